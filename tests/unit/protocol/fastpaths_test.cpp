// The transfer's fast paths against the general forms they stand in for: the binary
// encoder of a file source makes the very fields of the general encoder, and the
// eight-bytes-a-step CRC gives the nibble tables' value.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/tables.h"
#include "core/zfile.h"
#include "pkt_fixture.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"

namespace {

std::string src;
size_t srcpos = 0;
int srcbyte() { return srcpos < src.size() ? static_cast<unsigned char>(src[srcpos++]) : -1; }

// Fields of the binary encoder, from the file buffer (fast) or from a function (general).
std::vector<std::string> fields(const std::string &s, bool fromfile) {
    std::vector<char> buf(s.begin(), s.end());
    buf.resize(s.size() + 8);
    char *saved = zinbuffer;
    if (fromfile) {
        zinbuffer = zinptr = buf.data();
        zincnt = static_cast<int>(s.size());
        funcstr = 0;
    } else {
        src = s;
        srcpos = 0;
        funcstr = 1;
        funcptr = srcbyte;
    }
    first = 1;
    std::vector<std::string> out;
    for (int guard = 0; guard < 100000; guard++) {
        int n = bgetpkt(spsiz);
        if (n <= 0) break;
        out.emplace_back(data, n);
    }
    funcstr = 0;
    funcptr = nullptr;
    zinbuffer = saved;
    zincnt = 0;
    return out;
}

std::string sample(unsigned seed) {
    std::mt19937 g(seed);
    std::string s;
    while (s.size() < 60000) {
        int kind = g() % 4;
        int c = static_cast<int>(g() & 0xFF);
        size_t n = kind == 0 ? 1 + g() % 200 : kind == 1 ? 2 : 1;
        if (kind == 3) c = "#~&\x01\x0d\x7f\x80\x81\xff\xa3\xfe"[g() % 11] & 0xFF;
        s += std::string(n, static_cast<char>(c));
    }
    return s;
}

class FastPath : public ::testing::Test {
  protected:
    void SetUp() override {
        pkttest::protodefaults();
        ASSERT_EQ(inibufs(290000, 290000), 0);
        ASSERT_EQ(window(1), 0);
        ASSERT_EQ(getsbuf(0), 0);
        lpcapu = 1;
    }
    void TearDown() override {
        setprefix(1);
        rptflg = 0;
        lpcapu = 0;
        pkttest::protodefaults();
    }
};

TEST_F(FastPath, FileEncoderMakesTheGeneralEncodersFields) {
    for (int level : {0, 1, 2, 3}) {
        for (int rpt : {0, 1}) {
            for (int len : {90, 1000, 9024}) {
                setprefix(level);
                rptflg = rpt;
                spsiz = len;
                for (unsigned seed : {1u, 2u}) {
                    std::string s = sample(seed);
                    long p0 = ccp, u0 = ccu, r0 = rptn;
                    std::vector<std::string> fast = fields(s, true);
                    long fp = ccp - p0, fu = ccu - u0, fr = rptn - r0;
                    p0 = ccp, u0 = ccu, r0 = rptn;
                    std::vector<std::string> slow = fields(s, false);
                    ASSERT_EQ(fast.size(), slow.size()) << level << rpt << len << seed;
                    for (size_t i = 0; i < fast.size(); i++)
                        ASSERT_EQ(fast[i], slow[i]) << "field " << i << " " << level << rpt << len;
                    EXPECT_EQ(fp, ccp - p0);
                    EXPECT_EQ(fu, ccu - u0);
                    EXPECT_EQ(fr, rptn - r0);
                }
            }
        }
    }
}

int nibblecrc(const std::string &s) {
    unsigned c = 0;
    for (unsigned char b : s) c = (c >> 8) ^ crcta[((c >> 4) ^ (b >> 4)) & 0x0F] ^ crctb[(c ^ b) & 0x0F];
    return static_cast<int>(c & 0xFFFF);
}

TEST(FastCrc, MatchesTheNibbleTablesAtEveryLength) {
    EXPECT_EQ(chk3("123456789", 9), 0x2189);
    std::string s = sample(3);
    for (size_t n = 0; n < 40; n++) EXPECT_EQ(chk3(s.data(), static_cast<long>(n)), nibblecrc(s.substr(0, n))) << n;
    EXPECT_EQ(chk3(s.data(), static_cast<long>(s.size())), nibblecrc(s));
}

}  // namespace
