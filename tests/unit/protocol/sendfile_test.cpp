// Sending files: the file list (wildcards, plain names, standard input, a pipe), the
// reasons an empty list gives, the header's name and mode, and the packets of one file
// read back from the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsets/csets.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "xfer_fixture.h"

using namespace xfertest;

namespace {

struct packet {
    int seq, type;
    std::string data;
};

class SendTest : public XferTest {
  protected:
    std::vector<std::string> names;
    std::vector<char *> list;

    void SetUp() override {
        XferTest::SetUp();
        pktnum = winlo = 0;
        filepeek = 0;
    }

    void files(const std::vector<const char *> &l) {
        names.assign(l.begin(), l.end());
        list.clear();
        for (auto &n : names) list.push_back(n.data());
        list.push_back(nullptr);
        cmlist = list.data();
        nfils = static_cast<int>(names.size());
        fnlist();
    }
    // Every name gnfile hands out, by its last component, then the final result.
    std::string walk() {
        std::string out;
        int x;
        while ((x = gnfile()) == 1) {
            std::string f = filnam;
            out += f.substr(f.rfind('/') + 1) + " ";
        }
        return out + std::to_string(x);
    }
    // The packets on the line (type-1 checks, no long packets).
    std::vector<packet> packets() {
        std::vector<packet> out;
        std::string w = wire();
        size_t i = 0;
        while ((i = w.find('\1', i)) != std::string::npos && i + 4 < w.size()) {
            int len = unchar(static_cast<unsigned char>(w[i + 1]));
            packet p{unchar(static_cast<unsigned char>(w[i + 2])), w[i + 3],
                     w.substr(i + 4, static_cast<size_t>(len - 3))};
            out.push_back(p);
            i += static_cast<size_t>(len) + 2;
        }
        return out;
    }
};

TEST_F(SendTest, FileListExpansion) {
    for (const char *f : {"a.txt", "b.txt", "c.bin"}) spit(f, f);
    mkdir("sub", 0755);
    struct {
        std::vector<const char *> list;
        const char *names;
        int error;
    } cases[] = {
        {{"*.txt"}, "a.txt b.txt 0", 0},
        {{"a.txt", "*.bin", "sub", "missing", "b.txt"}, "a.txt c.bin b.txt 0", 0},
        {{"*.zzz"}, "0", -1},
        {{"missing"}, "0", -1},
        {{"sub"}, "0", -2},
    };
    for (auto &c : cases) {
        files(c.list);
        EXPECT_EQ(walk(), c.names) << c.list[0];
        if (c.error) {
            EXPECT_EQ(gnferror, c.error) << c.list[0];
        }
    }
    // What the start of the send makes of an empty result: a pattern or a name.
    files({"*.zzz"});
    EXPECT_EQ(gnfile(), 0);
    EXPECT_TRUE(iswild(filnam));
    files({"missing"});
    EXPECT_EQ(gnfile(), 0);
    EXPECT_FALSE(iswild(filnam));

    sndsmaller = 1;
    files({"*.txt"});
    EXPECT_EQ(walk(), "0");
    EXPECT_EQ(gnferror, -6);
    sndsmaller = -1;
}

// A pattern in cmarg (as a server's GET gives it, after expanding it itself to count
// the matches): each match once, whatever the shared list of matches still holds.
TEST_F(SendTest, PatternSendsEachMatchOnce) {
    for (const char *f : {"m1.dat", "m2.dat", "x.txt"}) spit(f, f);
    struct {
        const char *spec;
        const char *names;
    } cases[] = {{"m1.dat", "m1.dat 0"}, {"x*", "x.txt 0"}, {"m*.dat", "m1.dat m2.dat 0"}};
    for (auto &c : cases) {
        int n = nzxpand(c.spec, ZX_FILONLY);
        ASSERT_GT(n, 0) << c.spec;
        nfils = -n;
        cmarg = const_cast<char *>(c.spec);
        fnlist();
        EXPECT_EQ(walk(), c.names) << c.spec;
    }
}

TEST_F(SendTest, ServerSearchesTheGetPathFirst) {
    mkdir("d1", 0755);
    mkdir("d2", 0755);
    spit("d2/f", "in d2");
    spit("f", "here");
    spit("g", "only here");
    char p1[] = "d1", p2[] = "d2/";
    getpath[0] = p1;
    getpath[1] = p2;
    ngetpath = 2;
    server = 1;
    files({"f", "g", "/nowhere/h"});
    ASSERT_EQ(gnfile(), 1);
    EXPECT_STREQ(filnam, "d2/f");
    EXPECT_EQ(fromgetpath, 1);
    ASSERT_EQ(gnfile(), 1);
    EXPECT_STREQ(filnam, "g");
    EXPECT_EQ(fromgetpath, 0);
    EXPECT_EQ(gnfile(), 0);
    EXPECT_EQ(gnferror, -1);
    ngetpath = 0;
    getpath[0] = getpath[1] = nullptr;
}

TEST_F(SendTest, StandardInputAndPipes) {
    nfils = 0;
    fnlist();
    EXPECT_EQ(sndsrc, 0);
    EXPECT_EQ(nfils, 1);
    EXPECT_EQ(walk(), "stdin 0");

    char as[] = "named";
    cmarg2 = as;
    nfils = 0;
    fnlist();
    EXPECT_EQ(walk(), "named 0");
    EXPECT_STREQ(cmarg2, "");

    // One pattern in cmarg, as the SEND command leaves a pattern.
    spit("p1", "1");
    spit("p2", "2");
    char spec[] = "p*";
    cmarg = spec;
    nfils = -1;
    fnlist();
    EXPECT_EQ(walk(), "p1 p2 0");
    nfils = -1;
    fnlist();
    char none[] = "q*";
    cmarg = none;
    EXPECT_EQ(walk(), "0");
    EXPECT_EQ(gnferror, -1);

    char cmd[] = "ls -l";
    cmarg = cmd;
    pipesend = 1;
    nfils = -1;
    fnlist();
    EXPECT_EQ(walk(), "ls -l 0");
    EXPECT_EQ(pipesend, 0);
}

TEST_F(SendTest, OneFileOnTheLine) {
    spit("my file.txt", "abc");
    binary = 1;
    files({"my file.txt"});
    ASSERT_EQ(gnfile(), 1);
    ASSERT_EQ(sfile(0), 1);
    EXPECT_EQ(filcnt, 1);
    EXPECT_EQ(sdata(), 0);          // end of data, the D packet still unacknowledged
    EXPECT_EQ(drain, 1);
    winlo = pktnum;                 // as if it was acknowledged
    EXPECT_EQ(sdata(), -1);
    clsif();
    EXPECT_EQ(seof(0), 0);
    EXPECT_EQ(seot(), 0);
    auto p = packets();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].type, 'F');
    EXPECT_EQ(p[0].data, "MY_FILE.TXT");
    EXPECT_EQ(p[1].type, 'D');
    EXPECT_EQ(p[1].data, "abc");
    EXPECT_EQ(p[2].type, 'Z');
    EXPECT_EQ(p[2].data, "");
    EXPECT_EQ(p[2].seq, p[1].seq + 1);
    EXPECT_EQ(p[3].type, 'B');
    EXPECT_EQ(tfc, 3);
}

// Streaming a small file: its data and its EOF leave in one gathering, nothing of the
// data before the EOF has joined it, so the receiver is not woken for each.
TEST_F(SendTest, StreamedDataAndItsEofGoOutTogether) {
    std::string body;
    for (int i = 0; i < 3000; i++) body += static_cast<char>('a' + i % 26);
    spit("s.bin", body);
    binary = 1;
    files({"s.bin"});
    ASSERT_EQ(gnfile(), 1);
    ASSERT_EQ(sfile(0), 1);
    ASSERT_EQ(packets().size(), 1u);   // the F packet went out by itself
    streaming = 1;
    winlo = pktnum;
    EXPECT_EQ(sdata(), -1);
    EXPECT_TRUE(ttobatching());
    EXPECT_EQ(wire(), "") << "the data went out ahead of its EOF";
    clsif();
    EXPECT_EQ(seof(0), 0);
    EXPECT_EQ(spbatch(0), 0);
    streaming = 0;
    auto p = packets();
    ASSERT_GE(p.size(), 2u);
    std::string data;
    for (size_t i = 0; i + 1 < p.size(); i++) {
        EXPECT_EQ(p[i].type, 'D');
        data += p[i].data;
    }
    EXPECT_EQ(data, body);
    EXPECT_EQ(p.back().type, 'Z');
    EXPECT_EQ(p.back().seq, (p[p.size() - 2].seq + 1) % 64);
}

// A cancel read while the sender waited for an ACK, with every packet acknowledged by
// then: nothing is left to wait for, so the discarding EOF goes out at once.
TEST_F(SendTest, ACancelWithNothingUnacknowledgedEndsTheFile) {
    spit("c.bin", std::string(5000, 'x'));
    binary = 1;
    files({"c.bin"});
    ASSERT_EQ(gnfile(), 1);
    ASSERT_EQ(sfile(0), 1);
    ASSERT_EQ(window(4), 0);
    winlo = (pktnum + 1) % 64;   // the F packet and all before it acknowledged
    cxseen = 1;
    EXPECT_EQ(sdata(), -1);
    EXPECT_EQ(seof(1), 0);
    auto p = packets();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].type, 'Z');
    EXPECT_EQ(p[1].data, "D");
    EXPECT_EQ(p[1].seq, winlo);
    cxseen = 0;
}

TEST_F(SendTest, HeaderNames) {
    mkdir("sub", 0755);
    spit("f", "x");
    struct {
        const char *file, *as;
        int conv;
        const char *sent;
    } cases[] = {
        {"sub/", "", 0, "FILE00"},   // nothing left after the path is dropped
        {"sub/", "", 0, "FILE01"},   // numbered by the files before it
        {"f", "", 1, "F"},
        {"f", "other name", 1, "other name"},
    };
    filcnt = 0;
    for (auto &c : cases) {
        std::string as = c.as;
        cmarg2 = as.data();
        fncnv = c.conv;
        sndsrc = 1;
        vxstrncpy(filnam, c.file, sizeof filnam);
        ASSERT_EQ(sfile(0), 1) << c.file;
        clsif();
        auto p = packets();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].data, c.sent);
        freesbuf(pktnum);
        winlo = pktnum;
    }
}

TEST_F(SendTest, HeaderRefusals) {
    spit("f", "x");
    sndsrc = 1;
    vxstrncpy(filnam, "f", sizeof filnam);
    sendmode = 2;
    binary = 0;
    EXPECT_EQ(sfile(0), 0);
    EXPECT_STREQ(epktmsg, "Recovery attempted in TEXT mode: f");
    sendmode = 0;

    std::string filter = "cat " + std::string(5000, 'x') + " \\v(filename)";
    sndfilter = filter.data();
    EXPECT_EQ(sfile(0), 0);
    sndfilter = nullptr;
    pipesend = 0;
    EXPECT_TRUE(packets().empty());
    EXPECT_EQ(i_isopen, 0);
}

TEST_F(SendTest, SendFilterGetsAQuotedName) {
    spit("it's", "quoted");
    std::string filter = "cat \\v(filename)";
    sndfilter = filter.data();
    binary = 1;
    files({"it's"});
    ASSERT_EQ(gnfile(), 1);
    ASSERT_EQ(sfile(0), 1);
    EXPECT_EQ(sdata(), 0);
    auto p = packets();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].data, "quoted");
    clsif();
    sndfilter = nullptr;
    pipesend = 0;
}

TEST_F(SendTest, ContentsChooseTheModeForOneFile) {
    spit("plain", "just ascii text\n");
    spit("blob", std::string("\0\1\2\3\xff\xfe binary", 14));
    filepeek = 1;
    xfrxla = 1;
    s_cset = 0;
    fcharset = FC_LATIN1_ISO;
    tcharset = TC_LATIN1_ISO;
    sndsrc = 1;

    vxstrncpy(filnam, "plain", sizeof filnam);
    binary = 1;
    ASSERT_EQ(sfile(0), 1);
    clsif();
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(fcharset, dcset7);

    vxstrncpy(filnam, "blob", sizeof filnam);
    ASSERT_EQ(sfile(0), 1);
    clsif();
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(fcharset, FC_LATIN1_ISO);   // the sets of before the text file are back
    EXPECT_EQ(tcharset, TC_LATIN1_ISO);
}

}  // namespace
