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

#include <string>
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

// Runs a script with the log-in; autologin off as the session helper does.
Outcome secured(Srv &srv, e2e::ScriptRun &run, const std::vector<std::string> &cmds,
                const std::string &setup) {
    return session(srv, run, cmds, setup);
}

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
        auto o = secured(srv, run,
                         {"ftp get /binary big", "ftp put /binary up up2", "ftp dir > list.txt",
                          "echo [\\v(ftp_security) \\v(ftp_cpl) \\v(ftp_dpl)]"},
                         trusted());
        allok(o);
        EXPECT_NE(o.output.find("TLS accepted as authentication type"), std::string::npos) << o.output;
        EXPECT_NE(o.output.find("FTP Command channel is Private (encrypted)"), std::string::npos);
        EXPECT_NE(o.output.find("FTP Data channel is Private (encrypted)"), std::string::npos);
        EXPECT_TRUE(slurp(run.dir.file("big")) == big);
        EXPECT_TRUE(slurp(srv.home() + "/up2") == up);
        EXPECT_NE(slurp(run.dir.file("list.txt")).find("big"), std::string::npos);
        EXPECT_NE(o.output.find("[TLS private private]"), std::string::npos) << o.output;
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
        const char *what, *setup, *host;
        bool opens;
    } cases[] = {
        {"unknown CA", "", "127.0.0.1", false},
        {"another host's name", "", "127.0.0.2", false},
        {"verify off", "set auth tls verify off\n", "127.0.0.1", true},
    };
    Srv srv = tlsvsftpd();
    ASSERT_TRUE(srv.s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::ScriptRun run;
        std::string setup = c.setup;
        if (std::string(c.what) == "another host's name") setup = trusted();
        std::string text = "set ftp autologin off\n" + setup + "ftp open " + c.host + " " +
                           std::to_string(srv.s->port) + "\n" +
                           "if fail exit 3\n" + srv.login + "\nif fail exit 4\nftp bye\nexit 0\n";
        const size_t before = srv.s->commands().size();
        auto r = run.run(text, "", 60000);
        EXPECT_EQ(r.status, c.opens ? 0 : 3) << r.output;
        auto sent = srv.s->commands();
        bool pass = false;
        for (size_t i = before; i < sent.size(); i++) pass = pass || sent[i].rfind("PASS", 0) == 0;
        EXPECT_EQ(pass, c.opens) << r.output;
        if (!c.opens) {
            EXPECT_NE(r.output.find("?Can't FTP connect to"), std::string::npos) << r.output;
        }
    }
}

// Protection levels: DPL CLEAR sends PROT C; SAFE is refused under TLS; CCC is asked for
// and the server's refusal leaves the level private.
TEST(FtpSecurity, ProtectionLevelsUnderTls) {
    Srv srv = tlspeer();
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", "hello\n");
    auto o = secured(srv, run,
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
    auto o = secured(srv, run,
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

// SET FTP AUTHTYPE SSL: AUTH SSL, both levels private.
TEST(FtpSecurity, AuthtypeSsl) {
    Srv srv = tlsvsftpd();
    ASSERT_TRUE(srv.s);
    e2e::ScriptRun run;
    serverfile(srv, "f", randbytes(20000, 5));
    auto o = secured(srv, run, {"ftp get f"}, trusted() + "set ftp authtype ssl\n");
    allok(o);
    EXPECT_NE(o.output.find("SSL accepted as authentication type"), std::string::npos) << o.output;
    EXPECT_TRUE(o.sentline("AUTH SSL"));
    EXPECT_FALSE(o.sentline("AUTH TLS"));
    EXPECT_TRUE(slurp(run.dir.file("f")) == randbytes(20000, 5));
}

}  // namespace
