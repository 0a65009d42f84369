// The FTP session against the scripted server: the automatic log-in's choice of user,
// password and account, what the server type decides, and what reset and close leave.
#include "tests/unit/commands/cmdrun.h"

#include "connect/locus.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/vxstring.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftplog.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftpservers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Opens FTP sessions to a scripted server on the loopback address and compares the commands it
// received with the log-in expected from the credentials set. A test calls start, sets the name,
// password or account globals, then calls open, which keeps the screen output in said; login then
// cuts the server's transcript down to the log-in. SetUp empties the credentials first, since the
// log-in is chosen by which of them are set, and registers ftpclose with keep so that a connection
// does not outlive its test.
class Session : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    ftpsrv::Peer srv;
    std::string said;
    void SetUp() override {
        keep(ftp_log)(ftp_psv)(autolocus)(quiet)(pwflg)(anonymous)(ftp_vbm)(servertype);
        keep.also([saved = std::string(uidbuf)] { vxstrncpy(uidbuf, saved.c_str(), sizeof uidbuf); });
        keep.also([saved = std::string(pwbuf)] { vxstrncpy(pwbuf, saved.c_str(), sizeof pwbuf); });
        keep.also([saved = std::string(myhost)] { vxstrncpy(myhost, saved.c_str(), sizeof myhost); });
        for (auto *s : {&ftp_logname, &ftp_tmp, &ftp_acc, &ftp_apw}) {
            char *old = *s ? strdup(*s) : nullptr;
            keep.also([s, old] {
                makestr(s, old);
                free(old);
            });
        }
        keep.also([] { ftpclose(); });
        autolocus = 0;
        quiet = 0;
        pwflg = 0;
        anonymous = 0;
        ftp_vbm = 0;
        for (auto *s : {&ftp_logname, &ftp_tmp, &ftp_acc, &ftp_apw}) makestr(s, nullptr);
        uidbuf[0] = 0;
        vxstrncpy(myhost, "client.example", sizeof myhost);
    }
    // The failure is recorded here with its reason, and the result is returned so that ASSERT_TRUE
    // in the caller can stop the test before it tries to open a port nobody serves.
    bool start(const std::string &modes = "") {
        std::string why;
        bool ok = srv.start(modes, why);
        EXPECT_TRUE(ok) << why;
        return ok;
    }
    int open() {
        // The capture has to exist before ftpopen runs, and its text is read while it is still
        // alive.
        cmdrun::Capture out;
        int r = ftpopen("127.0.0.1", std::to_string(srv.port).c_str(), 0);
        said = out.text();
        return r;
    }
    // The server's lines from the first, up to (not with) REST 0 of the session start; the
    // security negotiation before the log-in left out.
    strings login() {
        strings v;
        for (const auto &c : srv.commands()) {
            // Without a REST 0 in the transcript the loop runs to its end and returns everything
            // but the AUTH lines.
            if (c == "REST 0") break;
            if (c.rfind("AUTH ", 0) == 0) continue;
            v.push_back(c);
        }
        return v;
    }
};

TEST_F(Session, AnonymousWithTheSetPassword) {
    ASSERT_TRUE(start());
    // The name FTP, here in capitals, is taken as a request for anonymous access: both the USER
    // command and ftp_logname end up as anonymous.
    makestr(&ftp_logname, "FTP");
    makestr(&ftp_apw, "me@example.org");
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(login(), (strings{"USER anonymous", "PASS me@example.org"}));
    EXPECT_NE(said.find(" Logged in as anonymous (me@example.org)\n"), std::string::npos) << said;
    EXPECT_EQ(ftpisloggedin(), 1);
    EXPECT_STREQ(ftp_logname, "anonymous");
    // The text that supplied the password is used up.
    ASSERT_NE(ftp_apw, nullptr);
    EXPECT_EQ(ftp_apw[0], 0);
}

TEST_F(Session, AnonymousWithTheBuiltInPassword) {
    ASSERT_TRUE(start());
    makestr(&ftp_logname, "anonymous");
    vxstrncpy(uidbuf, "dave", sizeof uidbuf);
    EXPECT_EQ(open(), 1);
    // With ftp_apw null the password is put together from uidbuf and myhost: dave, an at sign,
    // client.example.
    EXPECT_EQ(login(), (strings{"USER anonymous", "PASS dave@client.example"}));
    // A connection log record names the user.
    EXPECT_NE(std::strstr(ftplogbuf, " anonymous "), nullptr) << ftplogbuf;
}

TEST_F(Session, NamedWithAOneTimePassword) {
    ASSERT_TRUE(start());
    makestr(&ftp_logname, "alice");
    makestr(&ftp_tmp, "Secret-a1");
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(login(), (strings{"USER alice", "PASS Secret-a1"}));
    // The one-time password is released once used, so a later open cannot send it again, and the
    // next check makes sure it was not echoed on the screen.
    EXPECT_EQ(ftp_tmp, nullptr);
    EXPECT_EQ(said.find("Secret-a1"), std::string::npos);
    EXPECT_NE(said.find("Remote system type is UNIX.\n"), std::string::npos) << said;
    // A UNIX server sets family 1, counts as like this system and makes binary the default
    // transfer type.
    EXPECT_EQ(servertype, 1);
    EXPECT_EQ(alike, 1);
    EXPECT_EQ(g_ftp_typ, 1);
}

TEST_F(Session, TheProgramsUserAndPassword) {
    ASSERT_TRUE(start());
    // ftp_logname is null here, so the name comes from uidbuf and the password from pwbuf, with
    // pwflg set to go with it.
    vxstrncpy(uidbuf, "alice", sizeof uidbuf);
    vxstrncpy(pwbuf, "Secret-a1", sizeof pwbuf);
    pwflg = 1;
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(login(), (strings{"USER alice", "PASS Secret-a1"}));
}

TEST_F(Session, AccountGivenBeforehand) {
    ASSERT_TRUE(start());
    makestr(&ftp_logname, "acct");
    makestr(&ftp_tmp, "Acct-pw2");
    makestr(&ftp_acc, "dept-4");
    EXPECT_EQ(open(), 1);
    // The account goes out as a command of its own, after the password.
    EXPECT_EQ(login(), (strings{"USER acct", "PASS Acct-pw2", "ACCT dept-4"}));
    EXPECT_EQ(ftpisloggedin(), 1);
}

// USER answered 230: PWD first, and no password at all when it works.
TEST_F(Session, UserAloneLogsIn) {
    ASSERT_TRUE(start());
    makestr(&ftp_logname, "nopass");
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(login(), (strings{"USER nopass", "PWD"}));
    EXPECT_EQ(ftpisloggedin(), 1);
}

TEST_F(Session, FailedLoginKeepsTheConnection) {
    ASSERT_TRUE(start());
    makestr(&ftp_logname, "alice");
    makestr(&ftp_tmp, "wrong");
    // A result of 1 from ftpopen means connected, not logged in; the two states have to be asked
    // for separately.
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(ftpisconnected(), 1);
    EXPECT_EQ(ftpisloggedin(), 0);
    // A writable array, not a literal, because ftp_user overwrites the password in place.
    char pw[] = "Secret-a1";
    cmdrun::Capture out;
    // The same connection is used for the second attempt, with no new open between.
    EXPECT_EQ(ftp_user("alice", pw, nullptr), 1);
    EXPECT_EQ(pw[0], 0);   // wiped once sent
    EXPECT_EQ(ftpisloggedin(), 1);
}

// The server's type decides the family, the likeness and the default transfer type.
TEST_F(Session, SystemTypes) {
    struct {
        const char *syst;
        const char *type;
        int family, alike, binary;
    } cases[] = {
        {"UNIX Type: L8", "UNIX", 1, 1, 1},
        {"Windows_NT", "Windows_NT", 1, 0, 0},   // the family is kept from before
        {"OS/2. Warp 4", "OS/2", 2, 0, 0},
        {"VMS", "VMS", 3, 0, 0},
    };
    // The order of the rows matters: Windows_NT leaves servertype alone, so its expected 1 is what
    // the UNIX row before it set. The type kept in ftp_srvtyp is the first word of the answer
    // without a trailing dot: "OS/2. Warp 4" gives OS/2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.syst);
        // Each row needs its own server, as the SYST answer is fixed when the server starts.
        ftpsrv::Peer s;
        std::string why;
        ASSERT_TRUE(s.start(std::string("syst=") + c.syst, why)) << why;
        makestr(&ftp_logname, "alice");
        // Set again for each row, because a log-in uses up ftp_tmp.
        makestr(&ftp_tmp, "Secret-a1");
        cmdrun::Capture out;
        ASSERT_EQ(ftpopen("127.0.0.1", std::to_string(s.port).c_str(), 0), 1);
        EXPECT_STREQ(ftp_srvtyp, c.type);
        EXPECT_EQ(servertype, c.family);
        EXPECT_EQ(alike, c.alike);
        EXPECT_EQ(g_ftp_typ, c.binary);
        // Closed here so that the next row starts unconnected and this row's server is still there
        // to be told.
        ftpclose();
    }
}

TEST_F(Session, ResetAndClose) {
    ASSERT_TRUE(start());
    // With automatic log-in off, open only connects, which leaves the log-in to the explicit
    // ftp_user call below.
    ftp_log = 0;
    ftp_psv = 0;
    EXPECT_EQ(open(), 1);
    // passivemode is the session's working value and takes its start from ftp_psv, set to 0 above.
    EXPECT_EQ(passivemode, 0);
    EXPECT_STREQ(ftp_host, "127.0.0.1");
    EXPECT_EQ(ftp_port, srv.port);
    // The log record begins with the connection, before anyone has logged in.
    EXPECT_EQ(ftplogactive, 1);
    {
        cmdrun::Capture out;
        char pw[] = "Secret-a1";
        ASSERT_EQ(ftp_user("alice", pw, nullptr), 1);
        // A reset ends the log-in but keeps the control connection, as the two checks after this
        // block show.
        EXPECT_EQ(ftp_reset(), 1);
    }
    EXPECT_EQ(ftpisloggedin(), 0);
    EXPECT_EQ(ftpisconnected(), 1);
    // Cleared by hand, as if the server had lacked both commands, so that the checks below can see
    // ftpclose put them back to 1 for the next server.
    mdtmok = sizeok = 0;
    {
        cmdrun::Capture out;
        EXPECT_EQ(ftpclose(), 0);
    }
    EXPECT_EQ(ftpisconnected(), 0);
    EXPECT_EQ(csocket, -1);
    EXPECT_EQ(mdtmok, 1);
    EXPECT_EQ(sizeok, 1);
    // Closing the connection also ends its log record.
    EXPECT_EQ(ftplogactive, 0);
    EXPECT_EQ(srv.commands().back(), "QUIT");
    // Closing again is harmless, and the next open finds nothing left over.
    {
        cmdrun::Capture out;
        EXPECT_EQ(ftpclose(), 0);
    }
    EXPECT_EQ(open(), 1);
    EXPECT_NE(said.find("Connected to 127.0.0.1."), std::string::npos) << said;
}

}  // namespace
