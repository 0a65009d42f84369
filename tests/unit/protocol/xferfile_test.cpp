// Transfer files: what happens to incomplete received files, appends and resends that are
// interrupted, backups, input refusals, the statistics, cancel requests in ACKs, and the
// quoting of the peer's texts for the mail and print commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "xfer_fixture.h"

using namespace xfertest;

namespace {

// An attribute record with nothing known, or with a disposition and a length.
struct attrs {
    fileattr a{};
    char dispbuf[8] = "";
    attrs(const char *disp = "", long length = -1) {
        a.lengthk = a.blksize = -1;
        a.length = length;
        vxstrncpy(dispbuf, disp, sizeof dispbuf);
        a.disp.val = dispbuf;
        a.disp.len = static_cast<int>(std::strlen(dispbuf));
    }
};

class XferFileTest : public XferTest {
  protected:
    // Opens name as the received file, writes text into it and closes it.
    int receive(const char *name, const std::string &text, int incomplete, const char *disp = "",
                long length = -1) {
        attrs at(disp, length);
        vxstrncpy(ofn1, name, sizeof ofn1);
        vxstrncpy(filnam, name, sizeof filnam);
        int x = opena(name, &at.a);
        if (x <= 0) return x;
        EXPECT_EQ(zsout(ZOFILE, text.c_str()), 0);
        clsof(incomplete);
        return x;
    }
};

TEST_F(XferFileTest, IncompleteFileFollowsKeep) {
    struct {
        int keep, binary;
        bool kept;
    } cases[] = {
        {0, 0, false}, {0, 1, false}, {1, 0, true}, {1, 1, true}, {2, 0, false}, {2, 1, true},
    };
    fncact = 1;
    for (auto &c : cases) {
        keep = c.keep;
        binary = c.binary;
        ASSERT_EQ(receive("part", "some data", 1), 1);
        EXPECT_EQ(exists("part"), c.kept) << "keep " << c.keep << " binary " << c.binary;
        EXPECT_EQ(o_isopen, 0);
        unlink("part");
    }
    keep = 0;
    ASSERT_EQ(receive("whole", "all of it", 0), 1);
    EXPECT_EQ(slurp("whole"), "all of it");
    ASSERT_NE(rfspec, nullptr);
    EXPECT_NE(std::string(rfspec).find("/whole"), std::string::npos);
}

TEST_F(XferFileTest, InterruptedAppendOrResendKeepsTheOldData) {
    struct {
        int keep;
        int action;
        const char *disp;
        const char *after;
    } cases[] = {
        {0, 3, "", "old\n"},                 // append, partial data dropped
        {2, 3, "", "old\n"},                 // text mode under auto: dropped too
        {1, 3, "", "old\nnew part"},         // kept as it is
        {0, 1, "R", "old\n"},                // resend appends after what is there
    };
    binary = 0;
    for (auto &c : cases) {
        spit("log", "old\n");
        keep = c.keep;
        fncact = c.action;
        ASSERT_EQ(receive("log", "new part", 1, c.disp, 100), 1);
        EXPECT_EQ(slurp("log"), c.after) << "keep " << c.keep << " action " << c.action;
    }
    // The exit path drops only what the transfer added.
    spit("log", "old\n");
    fncact = 3;
    attrs at;
    vxstrncpy(filnam, "log", sizeof filnam);
    ASSERT_EQ(opena("log", &at.a), 1);
    zsout(ZOFILE, "partial");
    zclose(ZOFILE);
    dropinc(filnam);
    EXPECT_EQ(slurp("log"), "old\n");
    o_isopen = 0;

    // Complete appends keep both.
    spit("log", "old\n");
    fncact = 3;
    ASSERT_EQ(receive("log", "more", 0), 1);
    EXPECT_EQ(slurp("log"), "old\nmore");
}

// A file whose channel the interrupt trap closed is left as the trap left it.
TEST_F(XferFileTest, CloseAfterTheTrapClosedTheChannel) {
    fncact = 1;
    keep = 0;
    attrs at;
    ASSERT_EQ(opena("trapped", &at.a), 1);
    zclose(ZOFILE);
    clsof(1);
    EXPECT_TRUE(exists("trapped"));
    EXPECT_EQ(o_isopen, 0);
}

TEST_F(XferFileTest, ResendOfACompleteFileIsSkipped) {
    spit("done", "12345");
    EXPECT_EQ(receive("done", "x", 0, "R", 5), -17);
    EXPECT_EQ(slurp("done"), "12345");
}

TEST_F(XferFileTest, BackupRenamesTheOldFileFirst) {
    spit("x", "old");
    fncact = 2;
    ofn1x = 1;
    char backup[] = "x.~1~";
    ofn2 = backup;
    ASSERT_EQ(receive("x", "new", 0), 1);
    EXPECT_EQ(slurp("x"), "new");
    EXPECT_EQ(slurp("x.~1~"), "old");

    char nowhere[] = "nodir/x.~2~";
    ofn2 = nowhere;
    EXPECT_EQ(receive("x", "newer", 0), 0);
    EXPECT_STREQ(rf_err, "Can't create backup file");
    EXPECT_EQ(slurp("x"), "new");
    ofn2 = nullptr;
    ofn1x = 0;
}

TEST_F(XferFileTest, OutputFailureSaysWhy) {
    fncact = 1;
    EXPECT_EQ(receive("nodir/f", "x", 0), 0);
    ASSERT_NE(rf_err, nullptr);
    EXPECT_STRNE(rf_err, "");
}

TEST_F(XferFileTest, ServerWithoutCdSendsOnlyPlainNames) {
    mkdir("sub", 0755);
    spit("sub/f", "inner");
    spit("f", "outer");
    server = 1;
    en_cwd = 0;
    sndsrc = 1;
    EXPECT_EQ(openi("sub/f"), 0);
    EXPECT_STREQ(epktmsg, "Access denied");
    EXPECT_EQ(openi("f"), 1);
    clsif();
    server = 0;
    EXPECT_EQ(openi("missing"), 0);
    EXPECT_STRNE(epktmsg, "");
}

TEST_F(XferFileTest, InputCloseCountsTheFile) {
    spit("f", "0123456789");
    sndsrc = 1;
    what = 2;
    ASSERT_EQ(openi("f"), 1);
    ffc = 10;
    fsize = 10;
    tfc = 0;
    clsif();
    EXPECT_EQ(i_isopen, 0);
    EXPECT_EQ(tfc, 10);
}

TEST_F(XferFileTest, StatisticsHaveAFloorAndACap) {
    filcnt = 1;
    filrej = 0;
    fpxfsecs = 0.001;
    xfsecs = 0;
    tfc = 1000;
    tstats();
    EXPECT_DOUBLE_EQ(fptsecs, 0.005);
    EXPECT_EQ(tfcps, 200000);

    fpfsecs = gftimer();
    ffc = 1000L * 1000 * 1000 * 1000;
    fcps();
    EXPECT_GE(fpxfsecs, 0.005);
    EXPECT_EQ(filcps, INT_MAX);
}

TEST_F(XferFileTest, CancelRequestsInAcks) {
    struct {
        const char *ack;
        int result, cx, cz;
    } cases[] = {{"X", 1, 1, 0}, {"Z", 1, 0, 1}, {"", 0, 0, 0}, {"Y", 0, 0, 0}};
    for (auto &c : cases) {
        cxseen = czseen = interrupted = 0;
        EXPECT_EQ(canned(c.ack), c.result) << c.ack;
        EXPECT_EQ(cxseen, c.cx);
        EXPECT_EQ(czseen, c.cz);
        EXPECT_EQ(interrupted, c.result);
    }
}

TEST(XferNames, HasNoPath) {
    struct {
        const char *name;
        int result;
    } cases[] = {{"f", 1}, {"a.b", 1}, {"d/f", 0}, {"/f", 0}, {"", 0}, {nullptr, 0}};
    for (auto &c : cases) EXPECT_EQ(hasnopath(c.name), c.result) << (c.name ? c.name : "NULL");
}

TEST(XferNames, ShellQuoting) {
    EXPECT_EQ(shquote(""), "''");
    EXPECT_EQ(shquote("a b"), "'a b'");
    EXPECT_EQ(shquote("it's"), "'it'\\''s'");
    EXPECT_EQ(shquote("$(x);`y`"), "'$(x);`y`'");
}

TEST_F(XferFileTest, MailAndPrintTakeThePeerTextLiterally) {
    spit("fake", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > args\ncat > body\n");
    chmod("fake", 0755);
    std::string fake = dir + "/fake";
    char *savemail = MAILCMD, *saveprint = PRINTCMD;
    MAILCMD = fake.data();
    PRINTCMD = fake.data();

    ASSERT_GT(openmail("a b;touch pwned", "it's $(here)"), 0);
    zsout(ZOFILE, "letter");
    clsof(0);
    EXPECT_EQ(slurp("args"), "[-s][it's $(here)][--][a b;touch pwned]");
    EXPECT_EQ(slurp("body"), "letter");
    EXPECT_FALSE(exists("pwned"));

    ASSERT_GT(openprnt("two words"), 0);
    clsof(0);
    EXPECT_EQ(slurp("args"), "[--][two][words]");

    EXPECT_EQ(openmail("-oQ/tmp x", "s"), 0);
    EXPECT_EQ(openprnt("-d other"), 0);
    EXPECT_EQ(o_isopen, 0);
    pipesend = 0;
    MAILCMD = savemail;
    PRINTCMD = saveprint;
}

}  // namespace

// An output file that cannot be opened, for a reason the system may not have given (no errno),
// still gets a reason: it goes into the Error packet the peer reads.
TEST_F(XferFileTest, AFailedOpenAlwaysSaysWhy) {
    attrs at;
    errno = 0;
    ASSERT_EQ(opena("first", &at.a), 1);
    rf_err = nullptr;
    EXPECT_EQ(opena("second", &at.a), 0);   // the output channel is still busy
    ASSERT_NE(rf_err, nullptr);
    EXPECT_STRNE(rf_err, "");
    zclose(ZOFILE);
    o_isopen = 0;

    ASSERT_EQ(mkdir("jail", 0700), 0);
    ASSERT_EQ(zsetroot((dir + "/jail").c_str()), 1);
    rf_err = nullptr;
    EXPECT_EQ(opena((dir + "/outside").c_str(), &at.a), 0);
    vxrootset = 0;
    ASSERT_NE(rf_err, nullptr);
    EXPECT_STRNE(rf_err, "");
    EXPECT_FALSE(exists("outside"));
}
