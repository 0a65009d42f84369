// FTP security against real servers: AUTH TLS on vsftpd (TLS forced for the log-in and
// the data, session reuse and TLS closes required, and its implicit-TLS listener) and on
// pyftpdlib's TLS handler; certificate checks; protection levels; GSSAPI against the
// scripted server tests/tools/gssftp.py with a realm of the test's own.
#include "ftp_session.h"
#include "ftpservers.h"
#include "krb5realm.h"
#include "ptydriver.h"
#include "script_run.h"
#include "script_steps.h"
#include "tlscerts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ftpe2e;

tlscerts::Certs &certs() {
    static tlscerts::Certs c;
    return c;
}

Srv tlsvsftpd(bool implicit = false) {
    EXPECT_TRUE(certs().ok()) << certs().why();
    ftpsrv::VsftpdOptions o;
    o.cert = certs().file("rsalocalhost.pem");
    o.key = certs().file("rsalocalhost-key.pem");
    o.implicit = implicit;
    return vsftpd(o);
}

Srv tlspeer(const std::string &modes = "") {
    EXPECT_TRUE(certs().ok()) << certs().why();
    auto p = std::make_unique<ftpsrv::Peer>();
    p->tls = certs().file("rsalocalhost-both.pem");
    std::string why;
    EXPECT_TRUE(p->start(modes, why)) << why;
    Srv r;
    r.login = "ftp user alice Secret-a1";
    r.s = std::move(p);
    return r;
}

std::string trusted() { return "set auth tls verify-file " + certs().file("ca.pem") + "\n"; }

// GET, PUT and DIRECTORY under PROT P, byte for byte, on both servers.
TEST(FtpSecurity, TlsPrivateTransfersOnBothServers) {
    for (bool vs : {true, false}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? tlsvsftpd() : tlspeer();
        ASSERT_TRUE(srv.s);
        e2e::ScriptRun run;
        const std::string big = randbytes(300000, 3), up = randbytes(70001, 4);
        serverfile(srv, "big", big);
        spit(run.dir.file("up"), up);
        auto o = session(srv, run,
                         {"ftp get /binary big", "ftp put /binary up up2", "ftp dir > list.txt",
                          "echo [\\v(ftp_security) \\v(ftp_cpl) \\v(ftp_dpl)]", "show ftp"},
                         trusted());
        allok(o);
        EXPECT_NE(o.output.find("TLS accepted as authentication type"), std::string::npos) << o.output;
        EXPECT_NE(o.output.find("FTP Command channel is Private (encrypted)"), std::string::npos);
        EXPECT_NE(o.output.find("FTP Data channel is Private (encrypted)"), std::string::npos);
        EXPECT_TRUE(slurp(run.dir.file("big")) == big);
        EXPECT_TRUE(slurp(srv.home() + "/up2") == up);
        EXPECT_NE(slurp(run.dir.file("list.txt")).find("big"), std::string::npos);
        EXPECT_NE(o.output.find("[TLS private private]"), std::string::npos) << o.output;
        EXPECT_NE(o.said[4].find(" ftp authtype:                  TLS"), std::string::npos) << o.output;
        // GSSAPI is tried first; its refusal (504, 502) is not the end of the negotiation.
        EXPECT_TRUE(o.sentline("AUTH GSSAPI")) << o.output;
        EXPECT_TRUE(o.sentline("AUTH TLS")) << o.output;
        EXPECT_TRUE(o.sentline("PBSZ 0"));
        EXPECT_TRUE(o.sentline("PROT P"));
        // The server refuses a log-in in the clear, so reaching it proves TLS; and the
        // password never reached a log.
        EXPECT_EQ(o.output.find(srv.s->user.password), std::string::npos);
    }
}

// FTP OPEN /TLS to the implicit-TLS listener: no AUTH, the data connection still in TLS.
TEST(FtpSecurity, ImplicitTls) {
    Srv srv = tlsvsftpd(true);
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", randbytes(5000, 9));
    std::string text = "set ftp autologin off\nset transfer display none\n" + trusted() +
                       "ftp open /tls 127.0.0.1 " + std::to_string(srv.s->port) + "\n" +
                       srv.login + "\n" + e2e::stepscript({"ftp get f"}) + "ftp bye\nexit 0\n";
    auto r = run.run(text, "", 60000);
    auto steps = e2e::splitsteps(r.output, 1);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(steps.ok[0], 1) << r.output;
    EXPECT_TRUE(slurp(run.dir.file("f")) == randbytes(5000, 9));
    for (const auto &c : srv.s->commands()) EXPECT_NE(c.rfind("AUTH", 0), 0u) << c;
}

// A certificate that cannot be verified, or names another host: without a yes the OPEN
// fails and the server never sees the password; with VERIFY OFF it goes on.
TEST(FtpSecurity, CertificateChecksEndTheOpen) {
    struct Case {
        const char *what, *setup, *pem;
        bool opens;
        const char *says;
    } cases[] = {
        {"unknown CA", "", "rsalocalhost-both.pem", false, "unable to get local issuer certificate"},
        {"another host's name", "ca", "other-both.pem", false,
         "Warning: Hostname (\"127.0.0.1\") does not match server's certificate"},
        {"verify off", "set auth tls verify off\n", "other-both.pem", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto p = std::make_unique<ftpsrv::Peer>();
        p->tls = certs().file(c.pem);
        std::string why;
        ASSERT_TRUE(p->start("", why)) << why;
        e2e::ScriptRun run;
        const std::string setup = std::string(c.setup) == "ca" ? trusted() : c.setup;
        std::string text = "set ftp autologin off\n" + setup + "ftp open 127.0.0.1 " +
                           std::to_string(p->port) + "\nif fail exit 3\n" +
                           "ftp user alice Secret-a1\nif fail exit 4\nftp bye\nexit 0\n";
        auto r = run.run(text, "", 60000);
        EXPECT_EQ(r.status, c.opens ? 0 : 3) << r.output;
        bool pass = false;
        for (const auto &l : p->commands()) pass = pass || l.rfind("PASS", 0) == 0;
        EXPECT_EQ(pass, c.opens) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        if (!c.opens) {
            EXPECT_NE(r.output.find("?Can't FTP connect to"), std::string::npos) << r.output;
        }
    }
}

// At a terminal the name mismatch is a question: n closes before any log-in, y goes on,
// and each data connection asks again.
TEST(FtpSecurity, CertificateQuestionAtATerminal) {
    ftpsrv::Peer srv;
    srv.tls = certs().file("other-both.pem");
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    spit(srv.user.home + "/seen.txt", "x");
    e2e::PtyProcess p({e2e::build_path(), "-Y"});
    const std::string prompt = "Tolvex>";
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("set auth tls verify-file " + certs().file("ca.pem"));
    p.sendline("set ftp autologin off");
    const std::string open = "ftp open 127.0.0.1 " + std::to_string(srv.port);
    p.sendline(open);
    ASSERT_TRUE(p.expect("Continue? (Y/N) ", 10000)) << p.output();
    p.sendline("n");
    ASSERT_TRUE(p.expect("?Can't FTP connect to", 10000)) << p.output();
    p.sendline(open);
    ASSERT_TRUE(p.expect("Continue? (Y/N) ", 10000)) << p.output();
    p.sendline("y");
    ASSERT_TRUE(p.expect("FTP Data channel is Private (encrypted)", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("ftp user alice Secret-a1");
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("ftp dir");
    ASSERT_TRUE(p.expect("Continue? (Y/N) ", 10000)) << p.output();
    p.sendline("y");
    ASSERT_TRUE(p.expect("seen.txt", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    int pass = 0;
    for (const auto &l : srv.commands()) pass += l.rfind("PASS", 0) == 0;
    EXPECT_EQ(pass, 1);
}

// Protection levels: DPL CLEAR sends PROT C; SAFE is refused under TLS; CCC is asked for
// and the server's refusal leaves the level private.
TEST(FtpSecurity, ProtectionLevelsUnderTls) {
    Srv srv = tlspeer();
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", "hello\n");
    auto o = session(srv, run,
                     {"set ftp data-protection-level safe", "set ftp command-protection-level clear",
                      "echo [\\v(ftp_cpl)]", "set ftp data-protection-level clear",
                      "echo [\\v(ftp_dpl)]"},
                     trusted());
    EXPECT_EQ(o.status, 0) << o.output;
    ASSERT_EQ(o.ok.size(), 5u) << o.output;
    EXPECT_EQ(o.ok[0], 0);
    EXPECT_NE(o.said[0].find("Cannot set protection level to safe"), std::string::npos) << o.output;
    EXPECT_TRUE(o.sentline("CCC"));
    EXPECT_EQ(o.ok[1], 0) << o.output;
    EXPECT_NE(o.said[2].find("[private]"), std::string::npos) << o.output;
    EXPECT_EQ(o.ok[3], 1) << o.output;
    EXPECT_TRUE(o.sentline("PROT C"));
    EXPECT_NE(o.said[4].find("[clear]"), std::string::npos) << o.output;
}

// A server that refuses PROT P: no transfer is made in the clear until the user asks for
// the clear level.
TEST(FtpSecurity, RefusedProtPStopsTransfers) {
    Srv srv = tlspeer("noprot");
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", "data\n");
    spit(run.dir.file("u"), "up\n");
    auto o = session(srv, run,
                     {"ftp get f", "ftp put u", "set ftp data-protection-level private",
                      "ftp dir", "set ftp data-protection-level clear", "ftp get f"},
                     trusted());
    EXPECT_EQ(o.status, 0) << o.output;
    ASSERT_EQ(o.ok.size(), 6u) << o.output;
    EXPECT_NE(o.output.find("?Unable to enable encryption on data channel"), std::string::npos);
    for (int i : {0, 1, 2, 3}) EXPECT_EQ(o.ok[i], 0) << "step " << i << "\n" << o.output;
    EXPECT_NE(o.said[0].find("nothing is sent in the clear"), std::string::npos) << o.output;
    EXPECT_EQ(o.ok[4], 1) << o.output;
    EXPECT_EQ(o.ok[5], 1) << o.output;
    // Only the transfer the user allowed in the clear reached the server.
    EXPECT_EQ(o.count("RETR"), 1) << o.output;
    EXPECT_EQ(o.count("STOR") + o.count("LIST") + o.count("PASV") + o.count("EPSV"), 1) << o.output;
    EXPECT_FALSE(exists(srv.home() + "/u"));
}

// AUTH accepted and no TLS after it: each failed handshake costs a fresh connection and the
// next mechanism; when all have failed the OPEN fails, and no log-in was ever sent.
TEST(FtpSecurity, AcceptedAuthThatFailsNeverLogsInClear) {
    Srv srv = peer("badtls");
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    std::string text = "set ftp autologin off\nftp open 127.0.0.1 " +
                       std::to_string(srv.s->port) + "\nif fail exit 3\n" + srv.login +
                       "\nexit 0\n";
    auto r = run.run(text, "", 60000);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("TLS authentication failed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SSL authentication failed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("?Can't FTP connect to"), std::string::npos) << r.output;
    auto sent = srv.s->commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "AUTH SSL"), sent.end());
    for (const auto &c : sent) EXPECT_TRUE(c.rfind("AUTH ", 0) == 0) << c;
}

// TLS accepted and its handshake failed: a fresh connection, its greeting, and SSL next,
// which works; the log-in and a transfer then go under TLS.
TEST(FtpSecurity, FailedTlsHandshakeThenSsl) {
    Srv srv = tlspeer("badtls=TLS");
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", randbytes(4000, 21));
    auto o = session(srv, run, {"ftp get f", "echo [\\v(ftp_security)]"}, trusted());
    allok(o);
    EXPECT_NE(o.output.find("TLS authentication failed"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("SSL accepted as authentication type"), std::string::npos);
    EXPECT_NE(o.said[1].find("[SSL]"), std::string::npos) << o.output;
    EXPECT_TRUE(slurp(run.dir.file("f")) == randbytes(4000, 21));
    // The second connection goes on with the next mechanism, not the list's start.
    EXPECT_EQ(o.count("AUTH TLS"), 1) << o.output;
    EXPECT_EQ(o.count("AUTH GSSAPI"), 1) << o.output;
    EXPECT_TRUE(o.sentline("AUTH SSL"));
}

// SET FTP AUTHTYPE SSL: AUTH SSL, both levels private.
TEST(FtpSecurity, AuthtypeSsl) {
    Srv srv = tlsvsftpd();
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", randbytes(20000, 5));
    auto o = session(srv, run, {"ftp get f"}, trusted() + "set ftp authtype ssl\n");
    allok(o);
    EXPECT_NE(o.output.find("SSL accepted as authentication type"), std::string::npos) << o.output;
    EXPECT_TRUE(o.sentline("AUTH SSL"));
    EXPECT_FALSE(o.sentline("AUTH TLS"));
    EXPECT_TRUE(slurp(run.dir.file("f")) == randbytes(20000, 5));
}

// ---- GSSAPI ------------------------------------------------------------------------------

// tests/tools/gssftp.py with the test realm's ftp/localhost key, alice's ticket in the
// realm's cache, and a script run with the realm's environment.
struct GssRig {
    krbtest::Realm *realm = nullptr;
    std::string why;
    e2e::TempDir dir;
    std::unique_ptr<tlscerts::Peer> srv;
    int port = 0;

    bool start(const std::string &modes) {
        realm = krbtest::shared_realm(why);
        if (!realm) return false;
        e2e::RunOptions o;
        o.env = realm->env();
        auto k = e2e::run({"/usr/bin/kinit", krbtest::Realm::user},
                          std::string(krbtest::Realm::password) + "\n", o);
        if (k.status != 0) {
            why = "kinit: " + k.output;
            return false;
        }
        mkdir(dir.file("root").c_str(), 0755);
        std::vector<std::string> av{"/usr/bin/env"};
        for (const auto &e : realm->env()) av.push_back(e);
        for (const std::string &a : {std::string("/usr/bin/python3"),
                                     e2e::source_path("tests/tools/gssftp.py"),
                                     "--log=" + dir.file("commands.log"), "--root=" + root(),
                                     "--mode=" + modes})
            av.push_back(a);
        srv = std::make_unique<tlscerts::Peer>(av, dir.file("server.out"));
        tlscerts::wait_for([&] { return srv->log().find("PORT ") != std::string::npos; });
        std::string out = srv->log();
        size_t at = out.find("PORT ");
        if (at == std::string::npos) {
            why = "gssftp.py did not start: " + out;
            return false;
        }
        port = std::atoi(out.c_str() + at + 5);
        return port > 0;
    }
    std::string root() const { return dir.file("root"); }
    std::vector<std::string> commands() const {
        std::vector<std::string> v;
        std::istringstream in(slurp(dir.file("commands.log")));
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    Outcome session(e2e::ScriptRun &run, const std::vector<std::string> &cmds,
                    const std::string &setup = "") {
        std::string text = "set ftp autologin off\nset transfer display none\n" + setup +
                           "ftp open localhost " + std::to_string(port) + "\nif fail exit 3\n" +
                           "ftp user alice Gss-pw1\n" + e2e::stepscript(cmds) +
                           "ftp bye\nexit 0\n";
        run.dir.write("main.tv", text);
        e2e::RunOptions o;
        o.cwd = run.dir.path();
        o.env = realm->env();
        auto r = e2e::run({e2e::build_path(), "-Y", "+", run.dir.file("main.tv")}, "", o, 60000);
        return outcome(r, cmds.size(), commands());
    }
};

// The whole exchange: ADAT, ENC commands, PBSZ, PROT P, data both ways in sealed buffers
// (a 0-byte upload as one empty buffer), the listing, and what the variables tell.
TEST(FtpSecurity, GssapiPrivateSession) {
    GssRig g;
    ASSERT_TRUE(g.start("")) << g.why;
    e2e::ScriptRun run;
    const std::string big = randbytes(50000, 11), up = randbytes(30000, 12);
    spit(g.root() + "/big", big);
    spit(run.dir.file("up"), up);
    spit(run.dir.file("empty"), "");
    spit(g.root() + "/small", "safe but signed\n");
    auto o = g.session(run,
                       {"ftp get /binary big", "ftp put /binary up", "ftp put /binary empty",
                        "ftp dir > list.txt", "ftp pwd",
                        "echo [\\v(ftp_security) \\v(ftp_cpl) \\v(ftp_dpl)]",
                        "set ftp data-protection-level safe", "ftp get /binary small",
                        "echo [\\v(ftp_dpl)]"},
                       "log debug " + run.dir.file("debug.log") + "\n");
    allok(o);
    EXPECT_TRUE(o.sentline("PROT S"));
    EXPECT_EQ(slurp(run.dir.file("small")), "safe but signed\n");
    EXPECT_NE(o.said[8].find("[safe]"), std::string::npos) << o.output;
    // The debug log has the commands as they were before sealing, the password masked.
    const std::string dbg = slurp(run.dir.file("debug.log"));
    EXPECT_NE(dbg.find("FTP SENT PBSZ 8192"), std::string::npos) << dbg;
    EXPECT_NE(dbg.find("FTP SENT PASS XXXX"), std::string::npos);
    EXPECT_EQ(dbg.find("Gss-pw1"), std::string::npos);
    EXPECT_NE(o.output.find("GSSAPI accepted as authentication type"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("GSSAPI authentication succeeded"), std::string::npos);
    EXPECT_NE(o.output.find("FTP Data channel is Private (encrypted)"), std::string::npos);
    EXPECT_TRUE(slurp(run.dir.file("big")) == big);
    EXPECT_TRUE(slurp(g.root() + "/up") == up);
    EXPECT_TRUE(exists(g.root() + "/empty"));
    EXPECT_EQ(slurp(g.root() + "/empty"), "");
    EXPECT_NE(slurp(run.dir.file("list.txt")).find("big"), std::string::npos);
    EXPECT_NE(o.said[4].find("\"/\" is the current directory."), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("[GSSAPI private private]"), std::string::npos) << o.output;
    // The server takes nothing unprotected after ADAT: these arrived sealed.
    EXPECT_TRUE(o.sentline("PBSZ 8192")) << o.output;
    EXPECT_TRUE(o.sentline("PROT P"));
    EXPECT_TRUE(o.sentline("PASS Gss-pw1"));
    // The empty upload was exactly one buffer, and empty.
    int after = -1, buffers = 0, empties = 0;
    for (size_t i = 0; i < o.sent.size(); i++) {
        if (o.sent[i] == "STOR empty") after = static_cast<int>(i);
        else if (after >= 0 && o.sent[i].rfind("#buffer", 0) == 0) {
            buffers++;
            empties += o.sent[i] == "#buffer 0";
        } else if (after >= 0) break;
    }
    EXPECT_EQ(buffers, 1) << o.output;
    EXPECT_EQ(empties, 1);
    EXPECT_EQ(o.output.find("Gss-pw1"), std::string::npos) << "the password was shown";
}

// What the client does with a server's odd answers.
TEST(FtpSecurity, GssapiServerFaults) {
    // ENC refused: the command goes again under MIC, but the password never does.
    {
        GssRig g;
        ASSERT_TRUE(g.start("noenc")) << g.why;
        e2e::ScriptRun run;
        auto o = g.session(run, {"ftp pwd"});
        EXPECT_NE(o.output.find("ENC command not supported at server; retrying under MIC..."),
                  std::string::npos) << o.output;
        EXPECT_TRUE(o.sentline("PBSZ 8192")) << o.output;
        for (const auto &c : o.sent) EXPECT_NE(c.rfind("PASS", 0), 0u) << c;
    }
    // A PBSZ answer below the smallest usable size fails the OPEN.
    {
        GssRig g;
        ASSERT_TRUE(g.start("smallpbsz")) << g.why;
        e2e::ScriptRun run;
        auto o = g.session(run, {"ftp pwd"});
        EXPECT_EQ(o.status, 3) << o.output;
        EXPECT_NE(o.output.find("?Unable to negotiate PROT buffer size with FTP server"),
                  std::string::npos) << o.output;
    }
    // A buffer longer than the PBSZ is refused before it is read; a 632 that does not
    // unseal is an error, never shown; an unprotected reply is shown as such and ignored.
    {
        GssRig g;
        ASSERT_TRUE(g.start("bigbuf")) << g.why;
        e2e::ScriptRun run;
        spit(g.root() + "/f", randbytes(20000, 13));
        auto o = g.session(run, {"ftp get /binary f"});
        ASSERT_EQ(o.ok.size(), 1u) << o.output;
        EXPECT_EQ(o.ok[0], 0) << o.output;
        EXPECT_NE(o.output.find("of PROT buffer > PBSZ="), std::string::npos) << o.output;
    }
    {
        GssRig g;
        ASSERT_TRUE(g.start("badseal")) << g.why;
        e2e::ScriptRun run;
        auto o = g.session(run, {"ftp pwd"});
        ASSERT_EQ(o.ok.size(), 1u) << o.output;
        EXPECT_EQ(o.ok[0], 0) << o.output;
        EXPECT_NE(o.output.find("failed unsealing reply"), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find("not a token at all"), std::string::npos) << o.output;
    }
    {
        GssRig g;
        ASSERT_TRUE(g.start("clearreply")) << g.why;
        e2e::ScriptRun run;
        auto o = g.session(run, {"set ftp verbose-mode on", "ftp pwd"});
        ASSERT_EQ(o.ok.size(), 2u) << o.output;
        EXPECT_EQ(o.ok[1], 1) << o.output;
        const size_t warn = o.said[1].find("Unauthenticated reply received from server:");
        EXPECT_NE(warn, std::string::npos) << o.output;
        EXPECT_LT(warn, o.said[1].find("/forged"));
        EXPECT_NE(o.said[1].find("\"/\" is the current directory."), std::string::npos) << o.output;
    }
}

}  // namespace
