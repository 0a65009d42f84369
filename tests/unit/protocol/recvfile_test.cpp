// Receiving files: the local names given to peers' names, the collision actions, the
// refusals, the "!" command rule, and what reof does at the end of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "xfer_fixture.h"

using namespace xfertest;

namespace {

// Plays the sender's part without a line. header plants a name where rcvfil looks for a packet's
// data, announce has rcvfil turn it into a local name in filnam, and transfer carries on through
// opena, putfil and reof. The results come back partly in globals such as discard, success and
// rf_err, so tests set or clear these around their cases.
class RecvTest : public XferTest {
  protected:
    char pkt[512] = "";
    fileattr at{};
    char dispbuf[8] = "";

    void SetUp() override {
        XferTest::SetUp();
        // Value initialisation left these at 0, which is also a real length; -1 cannot be mistaken
        // for one.
        at.lengthk = at.blksize = at.length = -1;
        at.disp.val = dispbuf;
        at.disp.len = 0;
    }
    void TearDown() override {
        // rdatap may point into this object's pkt, which is gone once the test ends.
        rdatap = nullptr;
        rln = 0;
        XferTest::TearDown();
    }

    // The F packet's data field (names here need no prefixing).
    void header(const char *name) {
        vxstrncpy(pkt, name, sizeof pkt);
        rdatap = pkt;
        rln = static_cast<int>(std::strlen(pkt));
    }
    int announce(const char *name) {
        header(name);
        return rcvfil(filnam);
    }
    // One whole file: header, open, data (through the decoder's sink), end.  The result
    // of reof (1 closed, 0 nothing was open), or -100 refused.
    int transfer(const char *name, const std::string &data) {
        if (announce(name) != 1) return -100;
        // A discarded file is never opened, so reof finds nothing to close and transfer returns 0.
        if (!discard) {
            // -101 keeps a failed open apart from a refused header.
            if (opena(filnam, &at) <= 0) return -101;
            for (char c : data) putfil(c);
        }
        // The name is still in pkt; an empty field makes this a normal end, since reof reads a "D"
        // there as a cancel.
        rln = 0;
        std::string keepname = filnam;
        return reof(keepname.c_str(), &at);
    }
};

TEST_F(RecvTest, PeerNamesStayInTheReceiveDirectory) {
    struct {
        const char *peer;
        int conv, paths;
        const char *local;
    } cases[] = {
        {"FOO.TXT", 1, 0, "foo.txt"},
        {"Mixed.Txt", 1, 0, "Mixed.Txt"},
        {"FOO.TXT", 0, 0, "FOO.TXT"},
        {"../../etc/passwd", 0, 0, "passwd"},
        {"../../etc/passwd", 0, 1, "etc/passwd"},
        {"../../etc/passwd", 0, 2, "etc/passwd"},    // absolute is held to relative
        {"/abs/f", 0, 4, "f"},                       // automatic acts as none
        {"/abs/f", 0, 1, "abs/f"},
        {"", 0, 0, "NONAME"},
        {"", 1, 1, "NONAME"},
    };
    for (auto &c : cases) {
        fncnv = c.conv;
        fnrpath = c.paths;
        // Nothing is opened in this loop, so rows that give the same local name, such as
        // etc/passwd, do not collide.
        ASSERT_EQ(announce(c.peer), 1) << c.peer;
        EXPECT_STREQ(ofn1, c.local) << c.peer << " conv " << c.conv << " paths " << c.paths;
        EXPECT_STREQ(filnam, c.local);
        EXPECT_EQ(std::string(fspec), dir + "/" + c.local);
    }
    // The directories of a relative path are made below this one.
    fnrpath = 1;
    // The leading slash is dropped, as for /abs/f above, so the file lands in top/sub.
    EXPECT_EQ(transfer("/top/sub/f", "deep"), 1);
    EXPECT_EQ(slurp("top/sub/f"), "deep");
}

// A directory in the way is handled in two manners: actions 2 and 3 refuse the file with 0, while
// 1 and 6 accept the header and discard the data. The old x outlasts the action 2 row, as the
// action 4 row still finds it, so announcing alone does not rename it.
TEST_F(RecvTest, CollisionActionsDecideTheName) {
    spit("x", "old");
    mkdir("d", 0755);
    struct {
        int action;
        const char *name;
        int rc;
        const char *returned;
        int discarded;
        const char *err;
    } cases[] = {
        {0, "x", 1, "x.~1~", 0, nullptr},
        {1, "x", 1, "x", 0, nullptr},
        {2, "x", 1, "x", 0, nullptr},
        {3, "x", 1, "x", 0, nullptr},
        {4, "x", 1, "x", 1, nullptr},
        {6, "x", 1, "x", 0, nullptr},
        {0, "d", 1, "d.~1~", 0, nullptr},
        {1, "d", 1, "d", 1, "Can't overwrite existing directory"},
        {2, "d", 0, nullptr, 0, "Can't rename existing directory"},
        {3, "d", 0, nullptr, 0, "Can't append to a directory"},
        {6, "d", 1, "d", 1, "File has same name as existing directory"},
    };
    fncnv = 0;
    for (auto &c : cases) {
        fncact = c.action;
        // Both would otherwise carry the last row's outcome into this one's checks.
        discard = 0;
        rf_err = nullptr;
        int rc = announce(c.name);
        EXPECT_EQ(rc, c.rc) << "action " << c.action << " " << c.name;
        if (c.returned) {
            std::string got = filnam;
            // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is
            // compared.
            EXPECT_EQ(got.substr(got.rfind('/') + 1), c.returned) << "action " << c.action;
        }
        EXPECT_EQ(discard, c.discarded) << "action " << c.action << " " << c.name;
        if (c.err) {
            EXPECT_STREQ(rf_err, c.err);
        }
        EXPECT_EQ(ofn1x, 1);
    }
    discard = 0;
}

TEST_F(RecvTest, CollisionActionsOnDisk) {
    struct {
        int action;
        const char *x, *renamed;   // contents of x and of x.~1~ afterwards ("" absent)
    } cases[] = {
        {0, "old", "new"}, {1, "new", ""}, {2, "new", "old"},
        {3, "oldnew", ""}, {4, "old", ""}, {6, "new", ""},
    };
    fncnv = 0;
    for (auto &c : cases) {
        // Each row starts from the same disk: an old x and no backup left by an earlier row.
        spit("x", "old");
        unlink("x.~1~");
        fncact = c.action;
        success = 0;
        // Action 4 discards the data, so nothing was open and reof gives 0, yet success is still
        // 1. The action 6 row then writes its file, so the discard does not outlast the file it
        // was set for.
        EXPECT_EQ(transfer("x", "new"), c.action == 4 ? 0 : 1) << "action " << c.action;
        EXPECT_EQ(success, 1) << "action " << c.action;
        EXPECT_EQ(slurp("x"), c.x) << "action " << c.action;
        EXPECT_EQ(exists("x.~1~") ? slurp("x.~1~") : "", c.renamed) << "action " << c.action;
    }
}

TEST_F(RecvTest, RefusalsByPermissionAndExceptionList) {
    fncnv = 0;
    fnrpath = 1;
    // Without this permission a name with a directory is refused, while the plain "f" below still
    // passes.
    en_cwd = 0;
    EXPECT_EQ(announce("sub/f"), 0);
    EXPECT_STREQ(rf_err, "Access denied");
    EXPECT_EQ(announce("f"), 1);
    en_cwd = 3;

    char pat[] = "*.exe";
    rcvexcept[0] = pat;
    rcvexcept[1] = nullptr;
    filrej = 0;
    // 0 rather than -100 shows that the header was accepted and the data discarded: the transfer
    // counts as a success and filrej alone records the rejection.
    EXPECT_EQ(transfer("tool.exe", "MZ"), 0);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(filrej, 1);
    EXPECT_FALSE(exists("tool.exe"));
    // pat is local to this test, so the list must not keep pointing at it.
    rcvexcept[0] = nullptr;
}

// The first row grants everything and each later row takes one condition away. The name is then an
// ordinary file name, so a file called "!cat > out" appears and no command runs.
TEST_F(RecvTest, BangNamesArePipesOnlyWithEveryPermission) {
    struct {
        int pipes, hostperm, noshell;
        bool pipe;
    } cases[] = {
        {1, 3, 0, true}, {0, 3, 0, false}, {1, 0, 0, false}, {1, 3, 1, false},
    };
    fncnv = 0;
    fncact = 1;
    for (auto &c : cases) {
        usepipes = c.pipes;
        en_hos = c.hostperm;
        nopush = c.noshell;
        // Either file left from an earlier row would make the exists checks below meaningless.
        unlink("out");
        EXPECT_EQ(transfer("!cat > out", "piped"), 1);
        EXPECT_EQ(exists("out"), c.pipe) << c.pipes << c.hostperm << c.noshell;
        EXPECT_EQ(exists("!cat > out"), !c.pipe);
        EXPECT_EQ(slurp(c.pipe ? "out" : "!cat > out"), "piped");
        unlink("!cat > out");
        // The pipe setting must end with its file, or the next name would be taken for a command.
        EXPECT_EQ(pipesend, 0);
    }
}

TEST_F(RecvTest, EndOfFile) {
    fncnv = 0;
    fncact = 1;
    binary = 0;
    // In text mode this ends the file with a Ctrl-Z, but adds no second one when the data already
    // ends in it, as t2 shows.
    eofmethod = 1;
    EXPECT_EQ(transfer("t1", "abc"), 1);
    EXPECT_EQ(slurp("t1"), "abc\x1a");
    EXPECT_EQ(transfer("t2", "abc\x1a"), 1);
    EXPECT_EQ(slurp("t2"), "abc\x1a");
    eofmethod = 0;

    // Cancelled by the sender: a failure, the partial text file is discarded.
    ASSERT_EQ(announce("t3"), 1);
    ASSERT_GT(opena(filnam, &at), 0);
    for (char c : std::string("part")) putfil(c);
    // The steps are written out here because transfer empties the field that must carry the "D".
    header("D");
    filrej = 0;
    // 1 says only that an open file was closed; the cancel shows in success and filrej.
    EXPECT_EQ(reof("t3", &at), 1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(filrej, 1);
    EXPECT_FALSE(exists("t3"));
    cxseen = 0;
}

TEST_F(RecvTest, MoveAfterReceivingButNotMailOrPrint) {
    fncnv = 0;
    fncact = 1;
    mkdir("arrived", 0755);
    char to[] = "arrived";
    rcv_move = to;
    EXPECT_EQ(transfer("m1", "data"), 1);
    EXPECT_TRUE(exists("arrived/m1"));
    EXPECT_FALSE(exists("m1"));

    vxstrncpy(dispbuf, "M", sizeof dispbuf);
    // at.disp.val already points at dispbuf, so setting the length is enough to make the "M"
    // count.
    at.disp.len = 1;
    EXPECT_EQ(transfer("m2", "data"), 1);
    EXPECT_TRUE(exists("m2"));

    char nowhere[] = "nowhere/deeper";
    rcv_move = nowhere;
    // The disposition must be cleared first, or the move would be skipped and its failure never
    // reached.
    at.disp.len = 0;
    // The target directory does not exist, so the move fails with -4, but the received file stays
    // where it was written.
    EXPECT_EQ(transfer("m3", "data"), -4);
    EXPECT_TRUE(exists("m3"));
    rcv_move = nullptr;
}

}  // namespace
