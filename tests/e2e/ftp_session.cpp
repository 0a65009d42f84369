// An FTP session as a user runs it at a terminal: the log-in prompts, a failed log-in, the
// open's refusals, a server that drops the connection, Ctrl-C while a reply is awaited,
// FTP DEBUG with its masked password, the connection log, and the FTP help texts.
#include "closedport.h"
#include "ftpservers.h"
#include "ptydriver.h"
#include "script_run.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;

namespace {

const char *prompt = "Tolvex>";

std::string open_cmd(const ftpsrv::Server &s) {
    return "ftp open 127.0.0.1 " + std::to_string(s.port);
}

std::string me() {
    passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

// What the server received after the security negotiation: the AUTH attempts left out.
std::vector<std::string> loginlines(const ftpsrv::Server &s) {
    std::vector<std::string> v;
    for (const auto &l : s.commands())
        if (l.rfind("AUTH ", 0) != 0) v.push_back(l);
    return v;
}

// The automatic log-in asks for the name (the local one offered) and, unechoed, the
// password; then the server's type and the transfer mode.  BYE closes.
TEST(FtpSession, AutomaticLoginPromptsForNameAndPassword) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline(open_cmd(srv));
    ASSERT_TRUE(p.expect("Connected to 127.0.0.1.", 10000)) << p.output();
    ASSERT_TRUE(p.expect(" Name (127.0.0.1:" + me() + "): ", 10000)) << p.output();
    p.sendline("alice");
    ASSERT_TRUE(p.expect(" Password: ", 10000)) << p.output();
    p.sendline(srv.user.password);
    EXPECT_TRUE(p.expect("Switching LOCUS for file-management commands to REMOTE.", 10000));
    EXPECT_TRUE(p.expect("Remote system type is UNIX.", 10000)) << p.output();
    EXPECT_TRUE(p.expect("Default transfer mode is BINARY", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("ftp pwd");
    EXPECT_TRUE(p.expect("\"/\" is the current directory.", 10000)) << p.output();
    p.sendline("bye");
    EXPECT_TRUE(p.expect("Switching LOCUS for file-management commands to LOCAL.", 10000));
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    EXPECT_EQ(p.output().find(srv.user.password), std::string::npos) << "the password was echoed";
    // The server knows no AUTH (500): the negotiation stops after the first mechanism.
    ASSERT_FALSE(srv.commands().empty());
    EXPECT_EQ(srv.commands()[0], "AUTH GSSAPI");
    auto c = loginlines(srv);
    EXPECT_EQ(c.size() + 1, srv.commands().size());
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], "USER alice");
    EXPECT_EQ(c[1], "PASS " + srv.user.password);
    EXPECT_EQ(c.back(), "QUIT");
}

// Started as "ftp" with a host and a port: the program logs in, and BYE ends it.
TEST(FtpSession, PersonalityEndsWithBye) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    PtyProcess p({build_path("ftp"), "127.0.0.1", std::to_string(srv.port)});
    ASSERT_TRUE(p.expect(" Name (127.0.0.1:" + me() + "): ", 10000)) << p.output();
    p.sendline("alice");
    ASSERT_TRUE(p.expect(" Password: ", 10000)) << p.output();
    p.sendline(srv.user.password);
    ASSERT_TRUE(p.expect(prompt, 10000)) << p.output();
    p.sendline("bye");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    EXPECT_EQ(p.output().find("Switching LOCUS"), std::string::npos) << p.output();
    EXPECT_EQ(srv.commands().back(), "QUIT");
}

// An empty answer to the name prompt takes the local user name; the wrong password fails
// the log-in and leaves the connection open for FTP USER.
TEST(FtpSession, FailedLoginThenFtpUser) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline(open_cmd(srv));
    ASSERT_TRUE(p.expect("): ", 10000)) << p.output();
    p.sendline("");
    ASSERT_TRUE(p.expect(" Password: ", 10000)) << p.output();
    p.sendline("not-it");
    EXPECT_TRUE(p.expect("FTP login failed.", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("if success echo [ok] else echo [failed]");
    EXPECT_TRUE(p.expect("[ok]", 10000)) << p.output();   // connected, though not logged in
    p.sendline("ftp user alice");
    ASSERT_TRUE(p.expect(" Password: ", 10000)) << p.output();
    p.sendline(srv.user.password);
    EXPECT_TRUE(p.expect("Remote system type is UNIX.", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    auto c = loginlines(srv);
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], "USER " + me());
    EXPECT_EQ(c[2], "USER alice");
}

// Ctrl-C at the password prompt abandons the log-in: no empty password is sent.
TEST(FtpSession, CtrlCAtThePasswordPrompt) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("set ftp autologin off");
    p.sendline(open_cmd(srv));
    p.sendline("ftp user alice");
    ASSERT_TRUE(p.expect(" Password: ", 10000)) << p.output();
    p.interrupt();
    EXPECT_TRUE(p.expect("^C...", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("echo [\\v(ftp_connected) \\v(ftp_loggedin)]");
    EXPECT_TRUE(p.expect("[1 0]", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    EXPECT_EQ(loginlines(srv), (std::vector<std::string>{"USER alice", "QUIT"}));
}

// SET FTP AUTOLOGIN OFF, then FTP USER with a server that wants an account: the account
// is asked for without echo.
TEST(FtpSession, AccountPrompt) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("set ftp autologin off");
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline(open_cmd(srv));
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("ftp user acct Acct-pw2");
    ASSERT_TRUE(p.expect(" Account: ", 10000)) << p.output();
    p.sendline("acct-9");
    EXPECT_TRUE(p.expect("Remote system type is UNIX.", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    // Neither the log-in line nor an account command is kept for recall.
    p.sendline("ftp account acct-10");
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("show history");
    EXPECT_TRUE(p.expect("show history", 10000));
    ASSERT_TRUE(p.expect(prompt, 10000));
    EXPECT_EQ(p.output().find("Acct-pw2", p.output().find("show history")), std::string::npos)
        << p.output();
    EXPECT_EQ(p.output().find("acct-10", p.output().find("show history")), std::string::npos)
        << p.output();
    EXPECT_NE(p.output().find("set ftp autologin off", p.output().find("show history")),
              std::string::npos)
        << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    auto c = loginlines(srv);
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[2], "ACCT acct-9");
    EXPECT_EQ(p.output().find("acct-9"), std::string::npos) << "the account was echoed";
}

// The refusals of FTP OPEN, each with its message and a failure.
TEST(FtpSession, OpenRefusals) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    const e2e::ClosedPort refusing;
    const int closed = refusing.number();
    e2e::ScriptRun s;
    auto r = s.run("set ftp autologin off\n" + open_cmd(srv) +
                   "\nftp open 127.0.0.1 " + std::to_string(srv.port) +
                   "\nif failure echo [refused already]\nftp bye\n"
                   "ftp open 127.0.0.1 nosuchservice\nif failure echo [refused port]\n"
                   "ftp open 127.0.0.1 0\nif failure echo [refused zero]\n"
                   "ftp open nonesuch.invalid\nif failure echo [refused host]\n"
                   "ftp open 127.0.0.1 " + std::to_string(closed) +
                   "\nif failure echo [refused connect]\n"
                   "ftp open /tls 127.0.0.1 " + std::to_string(srv.port) +
                   "\nif failure echo [refused tls]\n");
    const char *want[] = {
        "?Already connected to 127.0.0.1, use FTP CLOSE first.\n",
        "[refused already]",
        "?Bad port name - \"nosuchservice\"\n",
        "[refused port]",
        "?Bad port name - \"0\"\n",
        "[refused zero]",
        "ftp: nonesuch.invalid: Unknown host\n",
        "?Can't FTP connect to nonesuch.invalid:ftp\n",
        "[refused host]",
        "ftp: connect: Connection refused\n",
        "[refused connect]",
        "ftp: SSL/TLS connect COMMAND error: ",
        "[refused tls]",
    };
    // Standard error and standard output arrive each in their own order.
    for (const char *w : want) EXPECT_NE(r.output.find(w), std::string::npos) << w << "\n" << r.output;
}

// A server that closes the connection without a word, and one that says 421 first: the
// session is over either way, and the next command says so.
TEST(FtpSession, ServerDropsTheConnection) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    e2e::ScriptRun s;
    // FTP followed by a host opens it as FTP OPEN does.
    const std::string login = "set ftp autologin off\nftp 127.0.0.1 " + std::to_string(srv.port) +
                              "\nftp user alice " + srv.user.password + "\n";
    auto r = s.run(login + "echo [\\v(ftp_connected) \\v(ftp_loggedin)]\n" +
                   "ftp site hangup\nif failure echo [dropped]\nftp pwd\n"
                   "echo [\\v(ftp_connected) \\v(ftp_loggedin) \\v(ftp_code)]\n" +
                   login + "ftp site drop\nif failure echo [closed]\nftp pwd\n");
    EXPECT_NE(r.output.find("[1 1]\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Service not available, connection closed by server\n[dropped]\n"
                            "?No FTP control connection"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[0 0 421]\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Timeout, closing control connection.\n[closed]\n"
                            "?No FTP control connection"),
              std::string::npos)
        << r.output;
}

// Ctrl-C while the server says nothing: the wait ends, the command is abandoned, and the
// session goes on with the next command.
TEST(FtpSession, CtrlCWhileWaitingForAReply) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("set ftp autologin off");
    p.sendline(open_cmd(srv));
    p.sendline("ftp user alice " + srv.user.password);
    ASSERT_TRUE(p.expect("Default transfer mode is BINARY", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("ftp site stall");
    p.drain(300);
    p.interrupt();
    EXPECT_TRUE(p.expect("^C...", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("set ftp verbose on");
    p.sendline("ftp system");
    EXPECT_TRUE(p.expect("UNIX Type: L8", 10000)) << p.output();
    ASSERT_TRUE(p.expect(prompt, 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// FTP DEBUG shows every command, PASS masked, and the debug log records them masked too.
TEST(FtpSession, DebugShowsAndLogsThePasswordMasked) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    e2e::ScriptRun s;
    auto r = s.run("log debug " + s.dir.file("debug.log") + "\nset ftp debug on\n" +
                   "set ftp autologin off\n" + open_cmd(srv) + "\nftp user alice " +
                   srv.user.password + "\nftp quote PASS " + srv.user.password +
                   "\nftp account Acct-secret\nuser alice " + srv.user.password +
                   "\naccount Acct-secret\nftp bye\nclose debug\n");
    EXPECT_NE(r.output.find("---> USER alice\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("---> PASS XXXX\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("---> ACCT XXXX\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("---> SYST\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("331 Username ok, send password."), std::string::npos) << r.output;
    const std::string log = s.dir.read("debug.log");
    EXPECT_NE(log.find("FTP SENT PASS XXXX"), std::string::npos) << log;
    EXPECT_NE(log.find("FTP RCVD 230 Login successful."), std::string::npos) << log;
    for (const std::string &secret : {srv.user.password, std::string("Acct-secret")}) {
        EXPECT_EQ(r.output.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// LOG CONNECTIONS gets one line per FTP connection, written when it closes.
TEST(FtpSession, ConnectionLogRecord) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    e2e::ScriptRun s;
    auto r = s.run("log connections " + s.dir.file("cx.log") + "\nset ftp autologin off\n" +
                   open_cmd(srv) + "\nftp user alice " + srv.user.password +
                   "\nftp bye\nclose connection\n");
    const std::string log = s.dir.read("cx.log");
    // The open begins a record before anyone logged in; FTP USER ends it and begins the
    // log-in's own.  Each: date, time, the log-in name, the process id, then the fields.
    const std::string pid = "[0-9]+";
    std::smatch m;
    const std::regex rec("^[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2} \\(none\\) ([0-9]+) T=FTP "
                         "N=127\\.0\\.0\\.1 H=[^ ]+ E=00:00:0[0-9]\n"
                         "[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2} alice ([0-9]+) T=FTP "
                         "N=127\\.0\\.0\\.1 H=[^ ]+ E=00:00:0[0-9]\n$");
    EXPECT_TRUE(std::regex_match(log, m, rec)) << log << r.output;
}

TEST(FtpSession, HelpTexts) {
    e2e::ScriptRun s;
    auto r = s.run("help ftp\nhelp ftp mkdir\nhelp set ftp\nhelp set ftp debug\n"
                   "help set ftp srp\n");
    for (const char *w : {"Syntax: FTP subcommand [ operands ]\n",
                          "Syntax: FTP MKDIR directory\n",
                          "\nSyntax: SET FTP parameter value\n",
                          "\nSyntax: SET FTP DEBUG { ON, OFF }\n",
                          "Sorry, help not available for \"set ftp srp\"\n"})
        EXPECT_NE(r.output.find(w), std::string::npos) << w << "\n" << r.output;
}

}  // namespace
