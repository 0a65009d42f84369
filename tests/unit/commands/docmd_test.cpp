// The dispatcher's shared gates: host-sent commands, server permissions, shell and
// connection flags, protocol and FTP routing, the locus, counting, unknown codes.
#include "cmdrun.h"
#include "commands/docmd.h"
#include "connect/locus.h"
#include "ftp/ftpset.h"
#include "connect/conect.h"
#include "core/globals.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using cmdrun::dispatch;
using cmdrun::Outcome;

class Dispatcher : public ::testing::Test {
  protected:
    void SetUp() override {
        cmdini();
        saved_ = {apcactive, apcstatus, inserver, isguest, local, tcp_incoming, en_del, en_cwd,
                  nopush, nolocal, locus, ftpget, protocol};
    }
    void TearDown() override {
        apcactive = saved_[0];
        apcstatus = saved_[1];
        inserver = saved_[2];
        isguest = saved_[3];
        local = saved_[4];
        tcp_incoming = saved_[5];
        en_del = saved_[6];
        en_cwd = saved_[7];
        nopush = saved_[8];
        nolocal = saved_[9];
        locus = saved_[10];
        ftpget = saved_[11];
        protocol = saved_[12];
        while (cmdlvl > 0) popclvl();
    }
    std::vector<int> saved_;
};

constexpr const char *kNotYet = "?Sorry, not implemented yet - ";

TEST_F(Dispatcher, HostSentCommandsThatTouchFilesAreRefusedSilently) {
    const char *refused[] = {"take /dev/null", "copy a b",  "delete x",   "push",
                             "run ls",         "! ls",      "@ ls",       "mkdir x",
                             "rmdir x",        "log debug", "chmod 644 x", "tolvex -h",
                             "pipe ls",        "ssh host",  "save keymap", "fwrite 1 x",
                             "output x",       "redirect ls", "< ls"};
    for (int active : {1, 2}) {
        apcactive = active;
        apcstatus = 0;
        for (const char *cmd : refused) {
            success = 1;
            Outcome o = dispatch(cmd);
            EXPECT_EQ(o.rc, 0) << cmd;
            EXPECT_EQ(success, 0) << cmd;
            EXPECT_EQ(o.said, "") << cmd;
        }
    }
    apcactive = 1;
    Outcome echo = dispatch("echo still here");
    EXPECT_EQ(echo.said, "still here\n");
}

TEST_F(Dispatcher, UncheckedApcLetsOnlyItsOwnLevelThrough) {
    apcstatus = 2;
    apcactive = 1;
    int level = cmdlvl;
    Outcome o = dispatch("take /dev/null");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(cmdlvl, level + 1);   // the file was pushed
    apcactive = 2;                  // sent by an automatic download: never
    success = 1;
    EXPECT_EQ(dispatch("take /dev/null").rc, 0);
    EXPECT_EQ(success, 0);
}

TEST_F(Dispatcher, ServerPermissions) {
    inserver = 1;
    local = 0;
    en_del = 2;
    isguest = 1;
    Outcome del = dispatch("delete x");
    EXPECT_EQ(del.rc, -9);
    EXPECT_EQ(del.said, "?Sorry, DELETE is disabled\n");
    Outcome dir = dispatch("directory nosuch*");
    EXPECT_EQ(dir.said.rfind("?No files match", 0), 0u) << dir.said;   // allowed: reaches it
    isguest = 0;
    local = 1;
    tcp_incoming = 0;
    en_cwd = 2;   // allowed only when remote; this side made the connection
    Outcome cd = dispatch("cd /");
    EXPECT_EQ(cd.rc, -9);
    EXPECT_EQ(cd.said, "?Sorry, changing directories is disabled\n");
    tcp_incoming = 1;   // an accepted connection counts as remote
    EXPECT_NE(dispatch("cd /").said, "?Sorry, changing directories is disabled\n");
    tcp_incoming = 0;
    // With the locus remote CD becomes a REMOTE request before the permission is asked;
    // LCD always acts locally.
    locus = 0;
    sstate = 0;
    EXPECT_EQ(dispatch("cd /tmp").rc, 0);
    EXPECT_EQ(sstate, 'g');
    EXPECT_STREQ(cmarg, "C$/tmp");
    sstate = 0;
    EXPECT_EQ(dispatch("lcd /tmp").said, "?Sorry, changing directories is disabled\n");
}

TEST_F(Dispatcher, ShellAndConnectionFlags) {
    nopush = 1;
    Outcome push = dispatch("push");
    EXPECT_EQ(push.rc, -9);
    EXPECT_EQ(push.said, "?Access to system disabled\n");
    // EXEC has no shell flag: it reaches its handler, which refuses silently.
    Outcome exec = dispatch("exec ls");
    EXPECT_EQ(exec.rc, 0);
    EXPECT_EQ(exec.said, "");
    nopush = 0;
    nolocal = 1;
    EXPECT_EQ(dispatch("telnet somehost").said, "?Connections disabled\n");
    EXPECT_EQ(dispatch("c").said, "?Connections disabled\n");
}

TEST_F(Dispatcher, ProtocolAndFtpRouting) {
    protocol = 1;
    EXPECT_EQ(dispatch("finish extra words").said,
              "Sorry, FINISH only works with Tolvex protocol\n");
    EXPECT_EQ(dispatch("msend a b").said,
              "Sorry, you can only send one file at a time with XMODEM protocol\n");
    protocol = 0;
    EXPECT_EQ(dispatch("user someone").said, "?FTP connection is not open\n");
    ftpget = 1;   // FTP selected: BYE goes to the FTP client, which has nothing to close
    Outcome bye = dispatch("bye");
    EXPECT_EQ(bye.rc, 1);
    EXPECT_EQ(bye.said, "");
    // Each command the FTP client takes over reaches it, which has no connection to use.
    for (const char *line : {"get x", "mget x", "send x", "msend x", "remote dir", "ascii", "ftp pwd"}) {
        Outcome o = dispatch(line);
        EXPECT_EQ(o.rc, -9) << line;
        EXPECT_EQ(o.said, "?No FTP control connection\n") << line;
    }
    ftpget = 2;   // automatic, no connection open: the commands stay with our own protocol
    EXPECT_EQ(dispatch("send /nonexistent/x").said, "?File not found - \"/nonexistent/x\"\n");
    EXPECT_EQ(dispatch("login").said, "?No connection\n");
    EXPECT_EQ(dispatch("remote dir").said,
              "?\"remote dir\" has no effect in remote mode\n"
              "Hint: Try again with an output redirector.\n");
}

TEST_F(Dispatcher, CountsAndUnknownCodes) {
    cmdstats[0] = -1;
    dispatch("echo x");
    EXPECT_EQ(cmdstats[XXECHO], 1);
    EXPECT_EQ(cmdstats[0], 0);
    EXPECT_EQ(dispatch("options").rc, -2);          // a help topic only
    EXPECT_EQ(docmd(-3), 0);
    EXPECT_EQ(docmd(-9), -9);
    EXPECT_EQ(docmd(16), -2);                       // a code without a command
    dispatch("telnet x");
    EXPECT_EQ(doconx, 1);
    dispatch("echo y");
    EXPECT_EQ(doconx, 0);
}

}  // namespace
