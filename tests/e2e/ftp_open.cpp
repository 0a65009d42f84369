// FTP OPEN as scripts use it (its switches, the port, the network directory, active mode
// for one connection, an IPv6 address with its port) and the program started under the
// name "ftp" as a user starts it: its options, their fatal errors and exit statuses, a
// host and port, "host:port" and ftp:// URLs.  Passwords given on the way are never shown,
// logged or left in the process's argument list.
#include "ftp_session.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;
using ftpe2e::slurp;

namespace {

using strings = std::vector<std::string>;

bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

struct Steps {
    std::string output;
    int status = -1;
    e2e::Steps s;
};

// The commands as numbered steps of one script, after the setup lines.
Steps script(e2e::ScriptRun &run, const strings &cmds, const std::string &setup = "") {
    std::string text = "set transfer display none\n" + setup + e2e::stepscript(cmds) + "exit 0\n";
    auto r = run.run(text, "", 60000);
    return {r.output, r.status, e2e::splitsteps(r.output, cmds.size())};
}

// The server's command lines, one list per log-in (each beginning at a USER).
std::vector<strings> sessions(const ftpsrv::Server &srv) {
    std::vector<strings> v;
    for (const auto &c : srv.commands()) {
        if (c.rfind("USER ", 0) == 0) v.emplace_back();
        if (!v.empty()) v.back().push_back(c);
    }
    return v;
}

bool sent(const strings &s, const std::string &prefix) {
    for (const auto &c : s)
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}

std::string login(const ftpsrv::Server &srv, const std::string &host = "127.0.0.1") {
    return host + " " + std::to_string(srv.port) + " /user:" + srv.user.name + " /password:" +
           srv.user.password;
}

// ---- FTP OPEN -----------------------------------------------------------------------------

TEST(FtpOpen, SwitchesGiveTheLogIn) {
    auto srv = ftpe2e::peer();
    e2e::ScriptRun run;
    const std::string p = std::to_string(srv.s->port);
    auto r = script(run,
                    {"ftp open " + login(*srv.s) + " /noinit", "ftp bye",
                     "ftp open 127.0.0.1 " + p + " /anonymous /password:guest@example.org", "ftp bye",
                     "ftp open 127.0.0.1 " + p + " /user:acct /password:Acct-pw2 /account:Dept-7",
                     "ftp bye", "ftp open 127.0.0.1 ftp-nosuch /anonymous",
                     "ftp open 127.0.0.1 " + p + " /anonymous /user:alice /passw:Secret-a1", "ftp bye"},
                    "log debug dbg.log\n");
    EXPECT_EQ(r.status, 0) << r.output;
    for (int i : {0, 2, 4, 7}) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    EXPECT_TRUE(has(r.s.said[2], " Logged in as anonymous (guest@example.org)")) << r.output;
    EXPECT_EQ(r.s.ok[6], 0);
    EXPECT_TRUE(has(r.s.said[6], "?Bad port name - \"ftp-nosuch\"")) << r.output;
    auto v = sessions(*srv.s);
    ASSERT_EQ(v.size(), 4u) << r.output;
    EXPECT_EQ(v[0][0], "USER alice");
    EXPECT_EQ(v[0][1], "PASS Secret-a1");
    EXPECT_FALSE(sent(v[0], "REST") || sent(v[0], "MODE") || sent(v[0], "STRU")) << "/NOINIT";
    EXPECT_EQ(v[1][0], "USER anonymous");
    EXPECT_EQ(v[1][1], "PASS guest@example.org");
    EXPECT_TRUE(sent(v[1], "REST 0") && sent(v[1], "MODE S")) << "/NOINIT lasts one OPEN";
    ASSERT_GE(v[2].size(), 3u);
    EXPECT_EQ(v[2][2], "ACCT Dept-7");
    EXPECT_EQ(v[3][0], "USER alice") << "/USER cancels /ANONYMOUS";
    const std::string dbg = run.dir.read("dbg.log");
    EXPECT_TRUE(has(dbg, "ftp open[127.0.0.1]") && has(dbg, "USER alice")) << "the log was written";
    for (const char *secret : {"Secret-a1", "Acct-pw2"}) {
        EXPECT_FALSE(has(r.output, secret)) << secret << "\n" << r.output;
        EXPECT_FALSE(has(dbg, secret)) << secret << " in the debug log";
    }
}

TEST(FtpOpen, SwitchErrorsSendNothing) {
    e2e::ScriptRun run;
    auto r = script(run, {"ftp open 127.0.0.1 1 /anonymous:yes", "ftp open 127.0.0.1 1 /user",
                          "ftp open 127.0.0.1 /password", "ftp open 127.0.0.1 1 /bogus"});
    const char *said[] = {"?This switch does not take arguments\n",
                          "?This switch requires an argument\n",
                          "?This switch requires an argument\n",
                          "?Not valid in this position: \"/bogus\""};
    for (size_t i = 0; i < std::size(said); i++) {
        EXPECT_EQ(r.s.ok[i], 0) << i;
        EXPECT_TRUE(has(r.s.said[i], said[i])) << i << ": " << r.s.said[i];
        EXPECT_FALSE(has(r.s.said[i], "connect")) << i << ": " << r.s.said[i];
    }
}

// /ACTIVE holds for its connection; the next OPEN puts back the mode from before it.
TEST(FtpOpen, ActiveLastsOneConnection) {
    auto srv = ftpe2e::peer();
    ftpe2e::serverfile(srv, "a.txt", "a\n");
    e2e::ScriptRun run;
    auto r = script(run, {"ftp open " + login(*srv.s) + " /active", "ftp dir", "ftp bye",
                          "ftp open " + login(*srv.s), "ftp dir", "ftp bye",
                          "set ftp passive-mode off", "ftp open " + login(*srv.s) + " /passive",
                          "ftp dir", "ftp bye", "ftp open " + login(*srv.s), "ftp dir", "ftp bye"});
    EXPECT_EQ(r.status, 0) << r.output;
    for (size_t i = 0; i < r.s.ok.size(); i++) EXPECT_EQ(r.s.ok[i], 1) << i << "\n" << r.output;
    auto v = sessions(*srv.s);
    ASSERT_EQ(v.size(), 4u) << r.output;
    auto active = [](const strings &s) { return sent(s, "PORT") || sent(s, "EPRT"); };
    auto passive = [](const strings &s) { return sent(s, "PASV") || sent(s, "EPSV"); };
    EXPECT_TRUE(active(v[0]) && !passive(v[0]));
    EXPECT_TRUE(passive(v[1]) && !active(v[1]));
    EXPECT_TRUE(passive(v[2]) && !active(v[2]));
    EXPECT_TRUE(active(v[3]) && !passive(v[3]));
}

// Typed at the prompt, an OPEN with a password stays out of the recall buffer; one
// without stays in.
TEST(FtpOpen, PasswordLineKeptOutOfRecall) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("ftp open 127.0.0.1 1 /user:u /passw:Zz-99 /noinit");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("ftp open 127.0.0.1 1 /passive /noinit");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("show history");
    ASSERT_TRUE(p.expect("show history", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    std::string shown = p.output().substr(p.output().find("show history"));
    EXPECT_TRUE(has(shown, "ftp open 127.0.0.1 1 /passive /noinit")) << shown;
    EXPECT_FALSE(has(shown, "Zz-99")) << shown;
    EXPECT_FALSE(has(shown, "/user:u")) << shown;
}

// Entries that are TCP/IP are tried in order (the first refuses); others are passed over;
// "=" and an address skip the directory.
TEST(FtpOpen, NetworkDirectoryEntriesTriedInTurn) {
    auto srv = ftpe2e::peer();
    e2e::ScriptRun run;
    run.dir.write("net.dir", "work decnet 127.0.0.3\n"
                             "work tcp/ip 127.0.0.2\n"
                             "work tcp 127.0.0.1\n");
    const std::string p = std::to_string(srv.s->port);
    auto r = script(run, {"ftp open " + login(*srv.s, "work"), "ftp bye",
                          "ftp open " + login(*srv.s, "=work")},
                    "set network directory net.dir\nset ftp progress-messages on\n");
    EXPECT_EQ(r.s.ok[0], 1) << r.output;
    EXPECT_FALSE(has(r.s.said[0], "127.0.0.3")) << r.output;
    size_t a = r.s.said[0].find(" ftp open trying \"127.0.0.2 " + p + "\"...\n");
    size_t b = r.s.said[0].find(" ftp open trying \"127.0.0.1 " + p + "\"...\n");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << r.output;
    EXPECT_EQ(r.s.ok[2], 0);
    EXPECT_TRUE(has(r.s.said[2], " ftp open trying \"work " + p + "\"...\n")) << r.output;
    EXPECT_EQ(sessions(*srv.s).size(), 1u);
}

TEST(FtpOpen, BracketedIpv6AddressWithItsPort) {
    auto srv = ftpe2e::peer("", "::1");
    e2e::ScriptRun run;
    auto r = script(run, {"ftp open [::1]:" + std::to_string(srv.s->port) + " /user:alice "
                          "/password:Secret-a1", "ftp pwd", "ftp bye"});
    EXPECT_EQ(r.s.ok[0], 1) << r.output;
    EXPECT_EQ(r.s.ok[1], 1) << r.output;
    auto v = sessions(*srv.s);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0][0], "USER alice");
}

// ---- The "ftp" personality ----------------------------------------------------------------

// The program under the name "ftp": a link in a temporary directory.
struct Ftp {
    TempDir dir;
    std::string path = dir.file("ftp");
    Ftp() { EXPECT_EQ(symlink(build_path("tolvex").c_str(), path.c_str()), 0) << path; }
    strings args(const strings &a) const {
        strings v{path, "-Y"};
        v.insert(v.end(), a.begin(), a.end());
        return v;
    }
    strings url(const std::string &u) const { return {path, u, "-Y"}; }
    RunOptions here() const {
        RunOptions o;
        o.cwd = dir.path();
        return o;
    }
};

std::string cmdline(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(FtpPersonality, OptionErrorsAreFatal) {
    Ftp ftp;
    ftp.dir.write("here.txt", "x");
    struct Case {
        strings args;
        std::string says;
    } cases[] = {
        {{"-ug", "x"}, "?Invalid argument bundling"},
        {{"-u"}, "?Required argument missing"},
        {{"-D", "-n"}, "?Required argument missing"},
        {{"-u", std::string(64, 'u')}, "username too long"},
        {{"-m", "sideways", "h"}, "Invalid mode"},
        {{"-m", "a", "-z", "verify=x", "h"}, "?Bad number: x"},
        {{"-z", "key", "h"}, "?Missing required value"},
        {{"-z", "nokerberos", "h"}, "\"nokerberos\" - invalid security option"},
        {{"-Q"}, "\"-Q\" - unknown command-line option, type \"ftp -h\" for help"},
        {{"-g"}, "No files to get"},
        {{"-p", "missing.txt", "nothing*.none"}, "No files to put"},
        {{"-gq", "x"}, "invalid argument bundling after -g"},
    };
    for (const auto &c : cases) {
        auto r = e2e::run(ftp.args(c.args), "", ftp.here());
        EXPECT_EQ(r.status, 1) << c.args[0] << ": " << r.output;
        EXPECT_TRUE(has(r.output, c.says)) << c.args[0] << ": " << r.output;
        EXPECT_FALSE(has(r.output, "Tolvex>")) << r.output;
    }
    struct Url {
        std::string url, says;
    } urls[] = {
        {"gopher://127.0.0.1/x.txt", "Non-FTP URL: service=gopher host=127.0.0.1"},
        {"ftp://127.0.0.1:1/a/../b", "?Unsafe name from server skipped: \"/a/../b\""},
        {"ftp://127.0.0.1:1/x.txt", "?Can't FTP connect to 127.0.0.1:1"},
        {"127.0.0.1:1", "?Can't FTP connect to 127.0.0.1:1"},
    };
    for (const auto &u : urls) {
        auto r = e2e::run(ftp.url(u.url), "", ftp.here());
        EXPECT_EQ(r.status, 1) << u.url << ": " << r.output;
        EXPECT_TRUE(has(r.output, u.says)) << u.url << ": " << r.output;
    }
    auto h = e2e::run(ftp.args({"-h"}), "", ftp.here());
    EXPECT_EQ(h.status, 0);
    for (const char *line : {"Tolvex's FTP client command-line personality.  Usage:\n",
                             " [ options ] host [ port ] [-pg files ]\n\nOptions:\n",
                             "  -P password  = password for autologin (RISKY)\n",
                             "  -R           = recursive (for use with -p)\n\nSecurity options:\n",
                             "  -z option    = Security options\n\n-p or -g, if given, should be "
                             "last.  Example:\n"})
        EXPECT_TRUE(has(h.output, line)) << line << "\n" << h.output;
}

// -u and -P log in; the password leaves the argument list; BYE ends the program with 0.
TEST(FtpPersonality, UserAndPasswordOptionsLogIn) {
    auto srv = ftpe2e::peer();
    ASSERT_EQ(mkdir((srv.home() + "/sub").c_str(), 0755), 0);
    Ftp ftp;
    PtyProcess p(ftp.args({"-u", "alice", "-P", "Secret-a1", "-D", "sub", "-a", "127.0.0.1",
                           std::to_string(srv.s->port)}), ftp.here());
    ASSERT_TRUE(p.expect("Default transfer mode is TEXT", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    EXPECT_FALSE(has(cmdline(p.pid()), "Secret-a1")) << "left in the argument list";
    EXPECT_TRUE(has(cmdline(p.pid()), "alice"));
    p.sendline("ftp pwd");
    EXPECT_TRUE(p.expect("\"/sub\" is the current directory.", 10000)) << p.output();
    p.sendline("bye");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    EXPECT_FALSE(has(p.output(), "Secret-a1")) << p.output();
    auto v = sessions(*srv.s);
    ASSERT_EQ(v.size(), 1u);
    ASSERT_GE(v[0].size(), 2u);
    EXPECT_EQ(v[0][0], "USER alice");
    EXPECT_EQ(v[0][1], "PASS Secret-a1");
    EXPECT_TRUE(sent(v[0], "CWD sub")) << p.output();
}

// -n: connected, no log-in; -m active: the listing's data connection is the client's.
TEST(FtpPersonality, NoLogInAndActiveMode) {
    auto srv = ftpe2e::peer();
    Ftp ftp;
    PtyProcess p(ftp.args({"-n", "-m", "act", "127.0.0.1", std::to_string(srv.s->port)}),
                 ftp.here());
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("ftp user alice Secret-a1");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("ftp dir");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("bye");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    // Only a security negotiation may come before FTP USER.
    strings c;
    for (const auto &l : srv.s->commands())
        if (l.rfind("AUTH ", 0) != 0) c.push_back(l);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0], "USER alice") << "nothing before FTP USER";
    bool port = false, pasv = false;
    for (const auto &l : c) {
        port |= l.rfind("PORT", 0) == 0 || l.rfind("EPRT", 0) == 0;
        pasv |= l.rfind("PASV", 0) == 0 || l.rfind("EPSV", 0) == 0;
    }
    EXPECT_TRUE(port && !pasv) << p.output();
}

// A URL's user and password log in (the password wiped from the argument list); a URL
// without a scheme is a host and a port.
TEST(FtpPersonality, UrlsGiveTheHostPortAndLogIn) {
    auto srv = ftpe2e::peer();
    const std::string port = std::to_string(srv.s->port);
    Ftp ftp;
    {
        PtyProcess p(ftp.url("ftp://alice:Secret-a1@127.0.0.1:" + port), ftp.here());
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_FALSE(has(cmdline(p.pid()), "Secret-a1")) << cmdline(p.pid());
        p.sendline("bye");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
        EXPECT_FALSE(has(p.output(), "Secret-a1")) << p.output();
    }
    {
        PtyProcess p({ftp.path, "127.0.0.1:" + port}, ftp.here());
        ASSERT_TRUE(p.expect(" Name (127.0.0.1:", 10000)) << p.output();
        p.sendline("alice");
        ASSERT_TRUE(p.expect(" Password: ", 10000)) << p.output();
        p.sendline("Secret-a1");
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        p.sendline("bye");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    }
    auto v = sessions(*srv.s);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0][1], "PASS Secret-a1");
    EXPECT_EQ(v[1][0], "USER alice");
}

// IPv6: a bare address is never split at its colons; "[address]:port" and a URL's
// bracketed host give the port.
TEST(FtpPersonality, Ipv6HostWords) {
    auto srv = ftpe2e::peer("", "::1");
    const std::string port = std::to_string(srv.s->port);
    Ftp ftp;
    const std::vector<strings> runs = {
        ftp.args({"-u", "alice", "-P", "Secret-a1", "::1", port}),
        ftp.args({"-u", "alice", "-P", "Secret-a1", "[::1]:" + port}),
        ftp.url("ftp://alice:Secret-a1@[::1]:" + port),
    };
    for (const auto &argv : runs) {
        PtyProcess p(argv, ftp.here());
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << argv[argv.size() - 1] << "\n" << p.output();
        p.sendline("bye");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    }
    EXPECT_EQ(sessions(*srv.s).size(), runs.size());
}

// The transfers the command line asks: a URL's file, -g and -p fetch and send the files
// byte for byte, and the program ends with 0.
TEST(FtpPersonality, CommandLineTransfersMoveTheFiles) {
    auto srv = ftpe2e::peer();
    const std::string port = std::to_string(srv.s->port);
    const std::string a = ftpe2e::randbytes(70000, 1), b = ftpe2e::randbytes(3000, 2);
    ftpe2e::serverfile(srv, "a.bin", a);
    ftpe2e::serverfile(srv, "b.bin", b);
    Ftp ftp;
    auto r = e2e::run(ftp.url("ftp://alice:Secret-a1@127.0.0.1:" + port + "/a.bin"), "", ftp.here());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ftpe2e::slurp(ftp.dir.file("a.bin")) == a) << "the URL's file";
    unlink(ftp.dir.file("a.bin").c_str());
    r = e2e::run(ftp.args({"-u", "alice", "-P", "Secret-a1", "-b", "127.0.0.1", port,
                           "-g", "a.bin", "b.bin"}),
                 "", ftp.here());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ftpe2e::slurp(ftp.dir.file("a.bin")) == a) << "-g a.bin";
    EXPECT_TRUE(ftpe2e::slurp(ftp.dir.file("b.bin")) == b) << "-g b.bin";
    ftp.dir.write("up.bin", b + a);
    r = e2e::run(ftp.args({"-u", "alice", "-P", "Secret-a1", "-b", "127.0.0.1", port,
                           "-p", "up.bin"}),
                 "", ftp.here());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ftpe2e::slurp(srv.home() + "/up.bin") == b + a) << "-p up.bin";
    r = e2e::run(ftp.args({"-u", "alice", "-P", "Secret-a1", "127.0.0.1", port, "-g", "nothere.bin"}),
                 "", ftp.here());
    EXPECT_NE(r.status, 0) << "a file the server does not have: " << r.output;
}

// A URL naming a file never ends with 0 when the log-in fails or the file is missing.
TEST(FtpPersonality, UrlFetchFailuresExitOne) {
    auto srv = ftpe2e::peer();
    const std::string port = std::to_string(srv.s->port);
    Ftp ftp;
    for (const std::string &u : {"ftp://alice:wrong@127.0.0.1:" + port + "/x.txt",
                                 "ftp://alice:Secret-a1@127.0.0.1:" + port + "/missing.txt"}) {
        auto r = e2e::run(ftp.url(u), "", ftp.here());
        EXPECT_EQ(r.status, 1) << u << ": " << r.output;
        EXPECT_FALSE(has(r.output, "Tolvex>")) << r.output;
        EXPECT_FALSE(ftpe2e::exists(ftp.dir.file("x.txt")));
        EXPECT_FALSE(ftpe2e::exists(ftp.dir.file("missing.txt")));
    }
    EXPECT_TRUE(has(srv.s->logtext(), "PASS wrong"));
}

}  // namespace

namespace {

// vsftpd: FTP OPEN's switches and the personality's URL log in to a real server as well.
TEST(FtpPersonality, AgainstVsftpd) {
    std::string why = ftpsrv::Vsftpd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    ftpsrv::Vsftpd srv;
    ASSERT_TRUE(srv.start(why)) << why;
    e2e::ScriptRun run;
    auto r = script(run, {"ftp open " + login(srv) + " /passive", "ftp pwd", "ftp bye"});
    EXPECT_EQ(r.s.ok[0], 1) << r.output;
    EXPECT_TRUE(has(r.s.said[1], "\"" + srv.user.home + "\" is the current directory")) << r.output;
    Ftp ftp;
    PtyProcess p(ftp.url("ftp://" + srv.user.name + ":" + srv.user.password + "@127.0.0.1:" +
                         std::to_string(srv.port)),
                 ftp.here());
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    EXPECT_FALSE(has(cmdline(p.pid()), srv.user.password));
    p.sendline("bye");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    EXPECT_FALSE(has(p.output() + r.output, srv.user.password));
    auto v = sessions(srv);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1][0], "USER " + srv.user.name);
}

}  // namespace

namespace {

// Whether two trees hold the same names and bytes.
bool sametree(const std::string &a, const std::string &b) {
    return std::system(("diff -r '" + a + "' '" + b + "' >/dev/null 2>&1").c_str()) == 0;
}

// -p . puts the whole current directory, with or without -R; the brief display shows each
// file and the summary.
TEST(FtpPersonality, PutOfTheCurrentDirectoryCopiesTheTree) {
    for (const strings &how : {strings{"-p", "."}, strings{"-R", "-p", "."}}) {
        SCOPED_TRACE(how[0]);
        auto srv = ftpe2e::peer();
        TempDir tree;
        ASSERT_EQ(mkdir(tree.file("a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(tree.file("a/b").c_str(), 0755), 0);
        tree.write("top.txt", "top\n");
        tree.write("a/mid.bin", ftpe2e::randbytes(5000, 3));
        tree.write("a/b/deep.txt", "deep\n");
        Ftp ftp;
        strings args = {"-u", "alice", "-P", "Secret-a1", "127.0.0.1", std::to_string(srv.s->port)};
        args.insert(args.end(), how.begin(), how.end());
        RunOptions o;
        o.cwd = tree.path();
        PtyProcess p(ftp.args(args), o);
        EXPECT_EQ(p.wait_exit(20000), 0) << p.output();
        EXPECT_TRUE(sametree(tree.path(), srv.home())) << p.output();
        EXPECT_TRUE(has(p.output(), " PUT a/b/deep.txt (text) (5 bytes): OK")) << p.output();
        EXPECT_TRUE(has(p.output(), " SUMMARY: 3 files, 5009 bytes, ")) << p.output();
    }
}

// Every word after -g is a file, one beginning with "-" too (never the debug log's -d).
TEST(FtpPersonality, NamesAfterGetAreFilesAndEachIsShown) {
    auto srv = ftpe2e::peer();
    ftpe2e::serverfile(srv, "-lead.bin", ftpe2e::randbytes(3000, 4));
    ftpe2e::serverfile(srv, "b.bin", "abc");
    Ftp ftp;
    PtyProcess p(ftp.args({"-u", "alice", "-P", "Secret-a1", "127.0.0.1", std::to_string(srv.s->port),
                           "-g", "-lead.bin", "b.bin"}),
                 ftp.here());
    EXPECT_EQ(p.wait_exit(20000), 0) << p.output();
    EXPECT_TRUE(slurp(ftp.dir.file("-lead.bin")) == ftpe2e::randbytes(3000, 4));
    EXPECT_EQ(slurp(ftp.dir.file("b.bin")), "abc");
    EXPECT_FALSE(ftpe2e::exists(ftp.dir.file("debug.log")));
    EXPECT_TRUE(has(p.output(), " GET -lead.bin (")) << p.output();
    EXPECT_TRUE(has(p.output(), " SUMMARY: 2 files, 3003 bytes, ")) << p.output();
}

// A transfer that fails, a refused -D and a refused log-in end the program with a failure
// and the server's reply; after the refused log-in nothing more is sent.
TEST(FtpPersonality, FailuresExitNonZeroWithTheServersReply) {
    auto srv = ftpe2e::peer();
    ftpe2e::serverfile(srv, "a.bin", "here\n");
    const std::string port = std::to_string(srv.s->port);
    struct Case {
        strings args;
        std::string says;
    } cases[] = {
        {{"-u", "alice", "-P", "Secret-a1", "127.0.0.1", port, "-g", "nosuch.txt"}, "550 "},
        {{"-u", "alice", "-P", "Secret-a1", "127.0.0.1", port, "-g", "a.bin", "nosuch.txt"}, "550 "},
        {{"-u", "alice", "-P", "Secret-a1", "-D", "nodir", "127.0.0.1", port, "-g", "a.bin"}, "550 "},
        {{"-u", "alice", "-P", "wrong", "127.0.0.1", port, "-g", "a.bin"}, "530 "},
        {{"-A", "127.0.0.1", port, "-p", "up.txt"}, "550 "},   // anonymous may not store
    };
    Ftp ftp;
    ftp.dir.write("up.txt", "up\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[3] + " " + c.args.back());
        auto r = e2e::run(ftp.args(c.args), "", ftp.here());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(has(r.output, c.says)) << r.output;
    }
    const auto cmds = srv.s->commands();
    auto at = std::find(cmds.begin(), cmds.end(), "PASS wrong");
    ASSERT_NE(at, cmds.end());
    // Only the goodbye, then the next connection's security negotiation.
    if (++at != cmds.end() && *at == "QUIT") ++at;
    if (at != cmds.end()) {
        EXPECT_EQ(at->rfind("AUTH ", 0), 0u) << *at;
    }
}

// ftp:// URL paths are the login directory's, "%XX" decoded, "%2F" at the start absolute:
// a user without a chroot never gets a file from the file system's root by mistake.
TEST(FtpPersonality, UrlPathsAreRelativeAndDecoded) {
    std::string why = ftpsrv::Vsftpd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    auto srv = ftpe2e::vsftpd();
    ASSERT_EQ(mkdir((srv.home() + "/pub").c_str(), 0755), 0);
    ftpe2e::serverfile(srv, "a file.txt", "blank\n");
    ftpe2e::serverfile(srv, "pub/f", "in pub\n");
    ftpe2e::serverfile(srv, "abs.txt", "absolute\n");
    const std::string base = "ftp://" + srv.s->user.name + ":" + srv.s->user.password +
                             "@127.0.0.1:" + std::to_string(srv.s->port) + "/";
    struct Case {
        std::string path, local, data, sent;
    } cases[] = {
        {"a%20file.txt", "a file.txt", "blank\n", "RETR a file.txt"},
        {"pub/f", "f", "in pub\n", "CWD pub"},
        {"%2F" + srv.home().substr(1) + "/abs.txt", "abs.txt", "absolute\n", "CWD " + srv.home()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Ftp ftp;
        auto r = e2e::run(ftp.url(base + c.path), "", ftp.here());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(slurp(ftp.dir.file(c.local)), c.data) << r.output;
        const auto cmds = srv.s->commands();
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), c.sent), cmds.end()) << r.output;
    }
    for (const auto &c : srv.s->commands()) EXPECT_NE(c.rfind("RETR /", 0), 0u) << c;
    Ftp ftp;
    auto r = e2e::run(ftp.url(base + "bad%zz"), "", ftp.here());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, "?Invalid %XX in URL path")) << r.output;
}

}  // namespace
