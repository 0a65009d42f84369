// The FTP command channel on a socket pair: replies as a server may send them, what the
// reader makes of them and shows, and commands as they leave.
#include "tests/unit/commands/cmdrun.h"

#include "charsets/csets.h"
#include "connect/locus.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpsec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class Channel : public ::testing::Test {
  protected:
    int peer = -1;
    cmdrun::Keep keep;
    void SetUp() override {
        keep(ftp_deb)(ftp_vbm)(quiet)(dpyactive)(ftp_cmdlin)(printlines)(sizeok)(mdtmok)(ftp_aut)(
            mlstok)(anonymous)(ftp_cpl)(autolocus)(connected)(cpend)(loggedin);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        csocket = sv[0];
        peer = sv[1];
        connected = 1;
        cpend = 0;
        ftp_deb = ftp_vbm = quiet = dpyactive = ftp_cmdlin = printlines = anonymous = 0;
        autolocus = 0;
        reply_parse = nullptr;
        ftp_rdreset();
        sig_int_pending = 0;
    }
    void TearDown() override {
        if (csocket >= 0) close(csocket);
        csocket = -1;
        if (peer >= 0) close(peer);
        sig_int_pending = 0;
    }
    void feed(const std::string &s) {
        ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // What the client wrote to the server so far.
    std::string sent() {
        std::string got;
        fcntl(peer, F_SETFL, O_NONBLOCK);
        char buf[8192];
        ssize_t n;
        while ((n = read(peer, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        fcntl(peer, F_SETFL, 0);
        return got;
    }
    // One reply: its class, with what it showed.
    int reply(std::string &shown, int vbm = 0, int fc = 0, int expecteof = 0, int lcs = -1,
              int rcs = -1) {
        cmdrun::Capture out;
        int r = getreply(expecteof, lcs, rcs, vbm, fc);
        shown = out.text();
        return r;
    }
};

struct ReplyCase {
    const char *name;
    std::string bytes;
    int vbm;
    int cls;
    int code;
    const char *last;    // ftp_reply_str afterwards
    const char *shown;
};

TEST_F(Channel, RepliesTheirClassTextAndDisplay) {
    const ReplyCase cases[] = {
        {"multi-line", "230-Welcome\r\n230 Done\r\n", 1, 2, 230, "230 Done", "Welcome\nDone\n"},
        // The code's digits are never shown, wherever they stand in the first four places.
        {"look-alikes inside", "211-x\r\n211-y\r\n 211 z\r\n211 w\r\n", 1, 2, 211, "211 w",
         "x\ny\n  z\nw\n"},
        {"text lines", "214-Help\r\n ABOR CWD\r\n214 OK\r\n", 1, 2, 214, "214 OK",
         "Help\n ABOR CWD\nOK\n"},
        {"quiet 2xx", "250 Done\r\n", 0, 2, 250, "250 Done", ""},
        {"quiet 550", "550 No such file.\r\n", 0, 5, 550, "550 No such file.", "No such file.\n"},
        {"quiet 450", "450 Busy now\r\n", 0, 4, 450, "450 Busy now", "\n"},
        {"no code", "hello there\r\n", 1, 5, 0, "hello there", "hello there\n"},
        {"two digits", "22\r\n", 1, 5, 22, "22", "\n"},
        {"6xx unprotected", "631 abc\r\n", 1, 5, 631, "631 abc", "abc\n"},
        {"trailing blanks", "200 ok  \t \r\n", 1, 2, 200, "200 ok", "ok  \t \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed(c.bytes);
        std::string shown;
        EXPECT_EQ(reply(shown, c.vbm), c.cls);
        EXPECT_EQ(ftpcode, c.code);
        EXPECT_STREQ(ftp_reply_str, c.last);
        EXPECT_EQ(shown, c.shown);
    }
}

// The 227 address, bounded; a line longer than every buffer still ends at its line end.
TEST_F(Channel, PassiveAddressAndLongLines) {
    std::string shown;
    feed("227 Entering Passive Mode (10,0,0,5,4,1)\r\n");
    EXPECT_EQ(reply(shown), 2);
    EXPECT_STREQ(pasv, "10,0,0,5,4,1");
    feed("227 x (" + std::string(200, '9') + ")\r\n");
    EXPECT_EQ(reply(shown), 2);
    EXPECT_EQ(std::strlen(pasv), sizeof pasv - 1);
    feed("200 " + std::string(30000, 'a') + "\r\n201 next\r\n");
    EXPECT_EQ(reply(shown, 1), 2);
    EXPECT_EQ(std::strlen(ftp_reply_str), static_cast<size_t>(FTP_REPLYLEN - 1));
    EXPECT_EQ(shown.size(), 30000u + 1);
    EXPECT_EQ(reply(shown), 2);
    EXPECT_STREQ(ftp_reply_str, "201 next");
}

// Telnet commands are refused and never enter the reply.
TEST_F(Channel, TelnetCommandsAnsweredAndDropped) {
    feed("\xff\xfb\x01" "2\xff\xfd\x18" "20 re\xff\xf1" "ady\r\n");
    std::string shown;
    EXPECT_EQ(reply(shown, 1), 2);
    EXPECT_STREQ(ftp_reply_str, "220 ready");
    EXPECT_EQ(sent(), "\xff\xfe\x01\xff\xfc\x18");
}

TEST_F(Channel, PreliminaryReplyKeepsAReplyOwed) {
    cpend = 1;
    feed("150 Opening\r\n");
    std::string shown;
    EXPECT_EQ(reply(shown), 1);
    EXPECT_EQ(cpend, 1);
    feed("226 Done\r\n");
    EXPECT_EQ(reply(shown), 2);
    EXPECT_EQ(cpend, 0);
}

TEST_F(Channel, FeaturesAsTheUserAllows) {
    const std::string feat = "211-Features:\r\n MDTM\r\n SIZE\r\n AUTH TLS\r\n mlst x;\r\n"
                             " MDTMX\r\n UTF8\r\n211 End\r\n";
    std::string shown;
    std::fill(std::begin(sfttab), std::end(sfttab), 7);
    feed(feat);
    EXPECT_EQ(reply(shown, 0, 2), 2);
    EXPECT_EQ(sfttab[0], 5);
    for (int k : {FEAT_AUTH, FEAT_MDTM, FEAT_SIZE, FEAT_MLST, FEAT_UTF8}) EXPECT_EQ(sfttab[k], 1) << k;
    for (int k : {FEAT_LANG, FEAT_PBSZ, FEAT_PROT, FEAT_REST, FEAT_TVFS}) EXPECT_EQ(sfttab[k], 0) << k;
    // SIZE switched off stays off, and is not counted.
    sizeok = 0;
    feed(feat);
    EXPECT_EQ(reply(shown, 0, 2), 2);
    EXPECT_EQ(sfttab[FEAT_SIZE], 0);
    EXPECT_EQ(sfttab[0], 4);
}

TEST_F(Channel, EndOfConnection) {
    std::string shown;
    close(peer);
    peer = -1;
    EXPECT_EQ(reply(shown, 0, 0, 1), 0);   // after QUIT
    EXPECT_EQ(ftpcode, 221);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(reply(shown), 4);
    EXPECT_EQ(ftpcode, 421);
    EXPECT_EQ(shown, "Service not available, connection closed by server\n");
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(csocket, -1);
    EXPECT_EQ(ftpisloggedin(), 0);
}

TEST_F(Channel, A421ReplyEndsTheSession) {
    loggedin = 1;
    feed("421-Too idle.\r\n421 Closing.\r\n");
    std::string shown;
    EXPECT_EQ(reply(shown), 4);
    // Each 4xx line ends on the screen as it is read; the text follows once it is over.
    EXPECT_EQ(shown, "\n\nToo idle.\nClosing.\n");
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(ftpisloggedin(), 0);
}

TEST_F(Channel, ReplyParseFindsItsValue) {
    char want[] = "PBSZ=";
    reply_parse = want;
    feed("200-Fine\r\n200 PBSZ=4096 more\r\n");
    std::string shown;
    EXPECT_EQ(reply(shown), 2);
    ASSERT_NE(reply_parse, nullptr);
    EXPECT_STREQ(reply_parse, "4096");
    reply_parse = want;
    feed("200 nothing\r\n");
    EXPECT_EQ(reply(shown), 2);
    EXPECT_EQ(reply_parse, nullptr);
}

// Ctrl-C while nothing has come: the wait ends, the command is abandoned, a reply is
// still owed and the next one is read whole.
TEST_F(Channel, InterruptedWait) {
    cpend = 1;
    int cf = cancelfile, cg = cancelgroup;
    sig_int_pending = 1;
    std::string shown;
    EXPECT_EQ(reply(shown), -1);
    EXPECT_EQ(ftpcode, -1);
    EXPECT_EQ(cpend, 1);
    EXPECT_EQ(cancelfile, cf + 1);
    EXPECT_EQ(cancelgroup, cg + 1);
    sig_int_pending = 0;
    feed("200 Late but whole\r\n");
    EXPECT_EQ(reply(shown), 2);
    EXPECT_STREQ(ftp_reply_str, "200 Late but whole");
    EXPECT_EQ(cpend, 0);
}

TEST_F(Channel, UnprotectedReplyUnderGssapiIsIgnored) {
    char gss[] = "GSSAPI";
    auth_type = gss;
    ftp_cpl = 3;
    feed("200 plain\r\n699 x\r\n");
    std::string shown;
    int r = reply(shown, 1);
    auth_type = nullptr;
    ftp_cpl = 1;
    EXPECT_EQ(r, 5);
    // An unprotected line's code is not read, so its separator shows too.
    EXPECT_NE(shown.find("Unauthenticated reply received from server:\n plain\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Unknown reply: 699 x"), std::string::npos) << shown;
}

TEST_F(Channel, CommandsAsSentAndShown) {
    ftp_deb = 1;
    std::string shown;
    {
        cmdrun::Capture out;
        feed("331 more\r\n230 in\r\n202 ok\r\n");
        EXPECT_EQ(ftpcmd("USER", "bob", -1, -1, -1), 3);
        EXPECT_EQ(ftpcmd("PASS", "Pw-7", -1, -1, -1), 2);
        EXPECT_EQ(ftpcmd("acct", "Ac-8", -1, -1, -1), 2);
        shown = out.text();
    }
    EXPECT_EQ(sent(), "USER bob\r\nPASS Pw-7\r\nacct Ac-8\r\n");
    EXPECT_NE(shown.find("---> USER bob\n331 more\n---> PASS XXXX\n230 in\n---> ACCT XXXX\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Pw-7"), std::string::npos);
    EXPECT_EQ(shown.find("Ac-8"), std::string::npos);
    // An anonymous log-in's password is an address, shown as it is.
    anonymous = 1;
    {
        cmdrun::Capture out;
        feed("230 in\r\n");
        ftpcmd("PASS", "me@here", -1, -1, -1);
        shown = out.text();
    }
    EXPECT_NE(shown.find("---> PASS me@here\n"), std::string::npos) << shown;
}

TEST_F(Channel, TooLongCommandsAreNotSent) {
    std::string shown;
    {
        cmdrun::Capture out;
        EXPECT_EQ(ftpcmd("STOR", std::string(4100, 'x').c_str(), -1, -1, 0), 0);
        // Within the limit untranslated, over it once every byte becomes two.
        EXPECT_EQ(ftpcmd("STOR", std::string(2100, '\xe9').c_str(), FC_LATIN1_ISO, FC_UTF8, 0), 0);
        shown = out.text();
    }
    EXPECT_EQ(shown, "?FTP command too long: STOR + arg\n?FTP command too long: STOR + arg\n");
    EXPECT_EQ(ftpcode, -1);
    EXPECT_EQ(sent(), "");
}

TEST_F(Channel, NamesAndRepliesTranslated) {
    feed("250 caf\xc3\xa9 ok\r\n");
    cmdrun::Capture out;
    EXPECT_EQ(ftpcmd("CWD", "caf\xe9", FC_LATIN1_ISO, FC_UTF8, 1), 2);
    EXPECT_EQ(out.text(), "caf\xe9 ok\n");
    EXPECT_EQ(sent(), "CWD caf\xc3\xa9\r\n");
}

TEST_F(Channel, TypeSentOnlyWhenNeeded) {
    curtype = 0;
    typesent = 0;
    feed("200 I\r\n200 I\r\n");
    EXPECT_EQ(changetype(1, 0), 2);
    EXPECT_EQ(curtype, 1);
    EXPECT_EQ(changetype(1, 0), 2);   // found current: sent this once
    EXPECT_NE(changetype(1, 0), 0);   // and not again
    EXPECT_EQ(sent(), "TYPE I\r\nTYPE I\r\n");
    feed("200 A\r\n200 L\r\n");
    changetype(0, 0);
    changetype(6, 0);
    EXPECT_EQ(curtype, 6);
    EXPECT_EQ(sent(), "TYPE A\r\nTYPE L 8\r\n");
}

// Under private protection a 533 sends the command again under MIC, but never a password.
TEST_F(Channel, RetryUnderIntegrityProtection) {
    ftp_cpl = 3;
    feed("533 no ENC\r\n200 ok\r\n");
    std::string err;
    {
        cmdrun::Capture out;
        EXPECT_EQ(ftpcmd("CWD", "x", -1, -1, 0), 2);
    }
    EXPECT_EQ(ftp_cpl, 2);
    EXPECT_EQ(sent(), "CWD x\r\nCWD x\r\n");
    ftp_cpl = 3;
    feed("533 no ENC\r\n");
    {
        cmdrun::Capture out;
        EXPECT_EQ(ftpcmd("PASS", "pw", -1, -1, 0), 5);
    }
    EXPECT_EQ(ftp_cpl, 3);
    EXPECT_EQ(sent(), "PASS pw\r\n");
}

TEST_F(Channel, NoConnection) {
    close(csocket);
    csocket = -1;
    cmdrun::Capture out;
    EXPECT_EQ(ftpcmd("NOOP", nullptr, -1, -1, 0), 0);
    EXPECT_EQ(ftpcode, -1);
    EXPECT_NE(out.text().find("No control connection for command"), std::string::npos);
}

TEST(FtpFeatures, OneLineEach) {
    cmdrun::Keep keep;
    keep(mdtmok)(sizeok);
    mdtmok = sizeok = 1;
    struct {
        const char *line;
        int index;   // the element that counts it, 0 none
    } cases[] = {{" mdtm", FEAT_MDTM}, {"\tSIZE", FEAT_SIZE}, {" MDTMX", 0}, {" SIZ", 0},
                 {" REST STREAM", FEAT_REST}, {"", 0}, {"TVFS", FEAT_TVFS}};
    for (const auto &c : cases) {
        std::fill(std::begin(sfttab), std::end(sfttab), 0);
        parsefeat(c.line);
        EXPECT_EQ(sfttab[0], c.index ? 1 : 0) << c.line;
        if (c.index) {
            EXPECT_EQ(sfttab[c.index], 1) << c.line;
        }
    }
}

}  // namespace

namespace {

// FTP FEATURES follows the server's list for the commands of this session, but never
// turns security negotiation on or off for later connections.
TEST_F(Channel, FeaturesLeaveAutoAuthenticationAlone) {
    for (int aut : {0, 1}) {
        ftp_aut = aut;
        sizeok = mdtmok = 1;
        feed(std::string("211-Features:\r\n MDTM\r\n") + (aut ? "" : " AUTH TLS\r\n") +
             "211 End\r\n");
        auto o = cmdrun::dispatch("ftp features");
        EXPECT_EQ(o.rc, 1) << o.said;
        EXPECT_EQ(ftp_aut, aut);
        EXPECT_EQ(mdtmok, 1);
        EXPECT_EQ(sizeok, 0);
    }
    EXPECT_EQ(sent(), "FEAT\r\nFEAT\r\n");
}

// A PWD the server refuses is a failure, whatever the command before it did.
TEST_F(Channel, RefusedPwdFails) {
    success = 1;
    feed("550 Permission denied.\r\n");
    auto o = cmdrun::dispatch("ftp pwd");
    EXPECT_EQ(success, 0);
    EXPECT_EQ(o.said, "Permission denied.\n");
    EXPECT_EQ(sent(), "PWD\r\n");
}

}  // namespace
