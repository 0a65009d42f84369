// FTP subcommands, REMOTE over FTP and the top-level words routed to FTP, run as a script
// against real servers: what the server received, what the user was shown, and the
// command's success.
#include "ftpservers.h"
#include "script_run.h"
#include "script_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// One command of a session: the line typed, the command lines the server must receive
// for it (in order, nothing else), a text the user must see, and whether it succeeds.
struct Step {
    std::string cmd;
    std::vector<std::string> sent;
    std::string shown;
    bool ok;
};

struct Outcome {
    std::string output;                      // the whole session
    std::vector<std::string> said;           // per step, what it showed
    std::vector<int> ok;                     // per step, 1 success, 0 failure, -1 unseen
    std::vector<std::vector<std::string>> got;   // per step, the lines the server received
};

// Runs the steps after an explicit log-in; every step is preceded by a NOOP, which
// separates the steps in the server's log too.
Outcome session(ftpsrv::Server &srv, const std::string &login, const std::vector<Step> &steps,
                const std::string &setup = "") {
    std::string text = "set ftp autologin off\n" + setup + "ftp open 127.0.0.1 " +
                       std::to_string(srv.port) + "\n" + login + "\n";
    std::vector<std::string> lines;
    for (const auto &st : steps) lines.push_back(st.cmd);
    text += e2e::stepscript(lines, "ftp quote NOOP\n");
    e2e::ScriptRun s;
    auto r = s.run(text, "", 30000);
    Outcome o;
    o.output = r.output;
    e2e::Steps parts = e2e::splitsteps(r.output, steps.size());
    o.said = parts.said;
    o.ok = parts.ok;
    // The server's lines after the log-in, cut at each NOOP.
    auto cmds = srv.commands();
    size_t at = 0;
    while (at < cmds.size() && cmds[at] != "NOOP") at++;
    for (size_t i = 0; i < steps.size(); i++) {
        std::vector<std::string> g;
        for (at++; at < cmds.size() && cmds[at] != "NOOP"; at++) g.push_back(cmds[at]);
        o.got.push_back(g);
    }
    return o;
}

void check(const std::vector<Step> &steps, const Outcome &o) {
    ASSERT_EQ(o.said.size(), steps.size()) << o.output;
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE(steps[i].cmd);
        EXPECT_EQ(o.got[i], steps[i].sent) << o.output;
        EXPECT_NE(o.said[i].find(steps[i].shown), std::string::npos) << o.said[i];
        EXPECT_EQ(o.ok[i], steps[i].ok ? 1 : 0) << o.said[i];
    }
}

// A file of 11 bytes, owned by the account when one is named.
void touch(const std::string &path, const std::string &owner = "") {
    std::ofstream(path) << "0123456789\n";
    if (passwd *pw = owner.empty() ? nullptr : getpwnam(owner.c_str())) {
        EXPECT_EQ(chown(path.c_str(), pw->pw_uid, pw->pw_gid), 0);
    }
}

class FtpCommands : public ::testing::Test {};

TEST_F(FtpCommands, AgainstTheScriptedServer) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("", why)) << why;
    touch(srv.user.home + "/f1");
    touch(srv.user.home + "/f3");
    touch(srv.user.home + "/a file.txt");
    const std::vector<Step> steps = {
        {"ftp pwd", {"PWD"}, "\"/\" is the current directory.", true},
        {"ftp mkdir sub1", {"MKD sub1"}, "", true},
        {"ftp cd sub1", {"CWD sub1"}, "", true},
        {"ftp cdup", {"CDUP"}, "", true},
        {"ftp rmdir sub1", {"RMD sub1"}, "", true},
        {"ftp rmdir sub1", {"RMD sub1"}, "No such file or directory.", false},
        {"ftp rename f1 f2", {"RNFR f1", "RNTO f2"}, "", true},
        {"ftp delete f2", {"DELE f2"}, "", true},
        {"ftp rename {a file.txt} {b e.txt}", {"RNFR a file.txt", "RNTO b e.txt"}, "", true},
        {"ftp rename \"b e.txt\" \"c d.txt\"", {"RNFR b e.txt", "RNTO c d.txt"}, "", true},
        {"ftp delete {c d.txt}", {"DELE c d.txt"}, "", true},
        {"ftp chmod 600 f3", {"SITE CHMOD 600 f3"}, "", true},
        {"ftp site multi", {"SITE multi"}, "", true},
        {"ftp site slow", {"SITE slow"}, "", true},
        {"ftp idle", {"SITE IDLE"}, "Current idle time limit is 300 seconds.", true},
        {"ftp idle 60", {"SITE IDLE 60"}, "Maximum idle time set to 60 seconds.", true},
        {"ftp umask 077", {"SITE UMASK 077"}, "UMASK set to 077.", true},
        {"ftp type ascii", {"TYPE A"}, "", true},
        {"ftp type binary", {"TYPE I"}, "", true},
        {"ftp size f3", {"SIZE f3"}, "11", true},
        {"ftp modtime f3", {"MDTM f3"}, " f3 20", true},
        {"ftp system", {"SYST"}, "UNIX Type: L8", true},
        {"ftp status", {"STAT"}, "Logged in as: alice", true},
        {"ftp features", {"FEAT"}, "UTF8", true},
        {"ftp options UTF8 ON", {"OPTS UTF8 ON"}, "", true},
        {"ftp help", {"HELP"}, "XRMD", true},
        {"ftp quote SYST", {"SYST"}, "", true},
        {"ftp account acc1", {"ACCT acc1"}, "", true},
        {"ftp disable size", {}, "", true},
        {"ftp enable size", {}, "", true},
        {"remote pwd", {"PWD"}, "\"/\" is the current directory.", true},
        {"remote cd sub9", {"CWD sub9"}, "No such file or directory", false},
        {"remote login", {}, "?Not usable with FTP - \"login\"", false},
        {"set locus remote", {}, "", true},
        {"pwd", {"PWD"}, "\"/\" is the current directory.", true},
        {"mkdir sub2", {"MKD sub2"}, "", true},
        {"cd sub2", {"CWD sub2"}, "", true},
        {"cdup", {"CDUP"}, "", true},
        {"binary", {"TYPE I"}, "", true},
        {"ascii", {"TYPE A"}, "", true},
        // A group with no match (MLSD, as the server lists MLST) succeeds.
        {"ftp delete *.txt", {"PASV", "MLSD"}, "", true},
        {"site umask 022", {"SITE umask 022"}, "", true},
        {"passive off", {}, "", true},
        {"ftp reset", {"REIN"}, "", true},
        {"user alice Secret-a1", {"USER alice", "PASS Secret-a1", "REST 0", "SYST", "TYPE I",
                                  "MODE S", "STRU F", "FEAT"}, "Remote system type is UNIX.", true},
        {"ftp reset", {"REIN"}, "", true},
        {"ftp user nopass", {"USER nopass", "PWD", "REST 0", "SYST", "TYPE I", "MODE S", "STRU F",
                             "FEAT"}, "", true},
        {"ftp site drop", {"SITE drop"}, "Timeout, closing control connection.", false},
        {"ftp pwd", {}, "?No FTP control connection", false},
    };
    auto o = session(srv, "ftp user alice Secret-a1", steps, "set ftp verbose-mode on\n");
    check(steps, o);
}

TEST_F(FtpCommands, AgainstVsftpd) {
    std::string why = ftpsrv::Vsftpd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    ftpsrv::Vsftpd srv;
    ASSERT_TRUE(srv.start(why)) << why;
    touch(srv.user.home + "/f1", srv.user.name);
    touch(srv.user.home + "/f3", srv.user.name);
    const std::string home = "\"" + srv.user.home + "\" is the current directory";
    const std::vector<Step> steps = {
        {"ftp pwd", {"PWD"}, home, true},
        {"ftp mkdir sub1", {"MKD sub1"}, "created", true},
        {"ftp cd sub1", {"CWD sub1"}, "Directory successfully changed.", true},
        {"ftp cdup", {"CDUP"}, "Directory successfully changed.", true},
        {"ftp rmdir sub1", {"RMD sub1"}, "Remove directory operation successful.", true},
        {"ftp rename f1 f2", {"RNFR f1", "RNTO f2"}, "Rename successful.", true},
        {"ftp delete f2", {"DELE f2"}, "Delete operation successful.", true},
        {"ftp chmod 600 f3", {"SITE CHMOD 600 f3"}, "SITE CHMOD command ok.", true},
        {"ftp idle", {"SITE IDLE"}, "Unknown SITE command.", false},
        {"ftp umask 077", {"SITE UMASK 077"}, "UMASK set to 077", true},
        {"ftp type binary", {"TYPE I"}, "Switching to Binary mode.", true},
        {"ftp size f3", {"SIZE f3"}, "11", true},
        {"ftp modtime f3", {"MDTM f3"}, " f3 20", true},
        {"ftp system", {"SYST"}, "UNIX Type: L8", true},
        {"ftp status", {"STAT"}, "Logged in as " + srv.user.name, true},
        {"ftp features", {"FEAT"}, "REST STREAM", true},
        {"ftp options UTF8 ON", {"OPTS UTF8 ON"}, "Always in UTF8 mode.", true},
        {"ftp help", {"HELP"}, "The following commands are recognized.", true},
        {"ftp account acc1", {"ACCT acc1"}, "ACCT not implemented.", false},
        {"ftp quote XPWD", {"XPWD"}, home, true},
        {"remote pwd", {"PWD"}, home, true},
        {"set locus remote", {}, "", true},
        {"cd nonesuch", {"CWD nonesuch"}, "Failed to change directory.", false},
        {"ascii", {"TYPE A"}, "Switching to ASCII mode.", true},
        {"site help", {"SITE help"}, "CHMOD UMASK HELP", true},
        {"ftp reset", {"REIN"}, "REIN not implemented.", false},
        {"hangup", {"QUIT"}, "Goodbye.", true},
        {"ftp pwd", {}, "?No FTP control connection", false},
    };
    auto o = session(srv, "ftp user " + srv.user.name + " " + srv.user.password, steps,
                     "set ftp verbose-mode on\n");
    check(steps, o);
    EXPECT_EQ(o.output.find(srv.user.password), std::string::npos) << "a password was shown";
}

// A server that answers 502 to MKD, CWD, CDUP, PWD and RMD: the X forms follow, with their
// notices; USER answered 230 is followed by PWD, and by the placeholder PASS only because
// PWD failed; odd SYST and MDTM texts.
TEST_F(FtpCommands, OlderCommandsAndOddTexts) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("xcmds,syst=Windows_NT version 5.0,mdtm=2002102415", why)) << why;
    const std::vector<Step> steps = {
        {"ftp mkdir sub1", {"MKD sub1", "XMKD sub1"}, "MKD command not recognized, trying XMKD",
         true},
        {"ftp cd sub1", {"CWD sub1", "XCWD sub1"}, "CWD command not recognized, trying XCWD", true},
        {"ftp cdup", {"CDUP", "XCUP"}, "CDUP command not recognized, trying XCUP", true},
        {"ftp pwd", {"PWD", "XPWD"}, "\"/\" is the current directory.", true},
        {"ftp rmdir sub1", {"RMD sub1", "XRMD sub1"}, "RMD command not recognized, trying XRMD",
         true},
        {"ftp modtime f", {"MDTM f"}, "", false},
        {"ftp reset", {"REIN"}, "", true},
        {"ftp user nopass", {"USER nopass", "PWD", "PASS dummy"}, "Login failed.", false},
    };
    auto o = session(srv, "ftp user alice Secret-a1", steps);
    check(steps, o);
    EXPECT_NE(o.output.find("Remote system type is Windows_NT.\nDefault transfer mode is TEXT "
                            "(\"ASCII\")"),
              std::string::npos)
        << o.output;
    EXPECT_EQ(o.output.find("GMT"), std::string::npos) << o.output;
}

TEST_F(FtpCommands, SystemTypeWithFullStopAndModtime) {
    ftpsrv::Peer srv;
    std::string why;
    ASSERT_TRUE(srv.start("syst=OS/2. Warp 4,mdtm=20021024153012", why)) << why;
    const std::vector<Step> steps = {
        {"ftp modtime rpt.txt", {"MDTM rpt.txt"}, " rpt.txt 2002-10-24 15:30:12 GMT\n", true},
        {"ftp", {}, "?ftp what? \"help ftp\" for hints", false},
        {"ftp mput *.nothing-here", {}, "?No files match - \"*.nothing-here\"", false},
        {"ftp bye", {"QUIT"}, "", true},
    };
    auto o = session(srv, "ftp user alice Secret-a1", steps);
    check(steps, o);
    EXPECT_NE(o.output.find("Remote system type is OS/2.\nDefault transfer mode is TEXT"),
              std::string::npos)
        << o.output;
}

}  // namespace
