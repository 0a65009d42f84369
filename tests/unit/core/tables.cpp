// The protocol, system-id, control-prefix and flow-control tables.
#include "core/globals.h"
#include "core/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Tables, SysidListSortedUniqueAndComplete) {
    ASSERT_EQ(nxxsysids, 21);
    for (int i = 1; i < nxxsysids; i++)
        EXPECT_LT(std::strcmp(sysidlist[i - 1].id, sysidlist[i].id), 0) << sysidlist[i].id;
    for (int i = 0; i < nxxsysids; i++) {
        if (sysidlist[i].path_flag) {
            EXPECT_NE(sysidlist[i].path_sep, 0) << sysidlist[i].id;
        }
    }
}

TEST(Tables, SysidLookups) {
    EXPECT_STREQ(getsysid("U1"), "UNIX");
    EXPECT_STREQ(getsysid("UN"), "Windows-32");
    EXPECT_STREQ(getsysid("0"), "anonymous");
    EXPECT_STREQ(getsysid("ZZ"), "ZZ");
    EXPECT_STREQ(getsysid("U"), "U");     // no prefix matching
    EXPECT_STREQ(getsysid(nullptr), "");
    EXPECT_EQ(getsysix("U1"), 16);
    EXPECT_EQ(getsysix("UO"), 20);
    EXPECT_EQ(getsysix("0"), 0);
    EXPECT_EQ(getsysix("u1"), -1);        // ids are case-sensitive
    EXPECT_EQ(getsysix(nullptr), -1);
    EXPECT_EQ(sysidlist[getsysix("A3")].path_sep, ':');
    EXPECT_EQ(sysidlist[getsysix("K2")].path_sep, '\\');
}

TEST(Tables, ProtocolRowsInOrder) {
    ASSERT_EQ(nprotos, 7);
    const char *names[] = {"Tolvex", "XMODEM", "XMODEM-CRC", "YMODEM", "YMODEM-g", "ZMODEM", "Other"};
    for (int i = 0; i < nprotos; i++) EXPECT_STREQ(ptab[i].name, names[i]);
}

// Snapshot and restore of what the table functions change, so tests do not leak.
struct Saved {
    protocol_entry p[NPROTOS];
    int protocol_, urpsiz_, spsiz_, spmax_, spsizr_, spsizf_, wslotr_, prefixing_, fncact_,
        fncnv_, fnspath_, fnrpath_, flow_, network_, cxtype_;
    char mystch_, seol_;
    short ctlp_[256];
    Saved() {
        std::memcpy(p, ptab, sizeof p);
        protocol_ = protocol; urpsiz_ = urpsiz; spsiz_ = spsiz; spmax_ = spmax; spsizr_ = spsizr;
        spsizf_ = spsizf; wslotr_ = wslotr; prefixing_ = prefixing; fncact_ = fncact;
        fncnv_ = fncnv; fnspath_ = fnspath; fnrpath_ = fnrpath; flow_ = flow;
        network_ = network; cxtype_ = cxtype; mystch_ = mystch; seol_ = seol;
        std::memcpy(ctlp_, ctlp, sizeof ctlp_);
    }
    ~Saved() {
        // Command strings are owned by the table; keep whatever the test stored.
        for (int i = 0; i < NPROTOS; i++) {
            protocol_entry cur = ptab[i];
            ptab[i] = p[i];
            ptab[i].host_bin_start = cur.host_bin_start;
            ptab[i].host_text_start = cur.host_text_start;
            ptab[i].host_server_start = cur.host_server_start;
            ptab[i].ext_send_bin = cur.ext_send_bin;
            ptab[i].ext_send_text = cur.ext_send_text;
            ptab[i].ext_recv_bin = cur.ext_recv_bin;
            ptab[i].ext_recv_text = cur.ext_recv_text;
        }
        protocol = protocol_; urpsiz = urpsiz_; spsiz = spsiz_; spmax = spmax_; spsizr = spsizr_;
        spsizf = spsizf_; wslotr = wslotr_; prefixing = prefixing_; fncact = fncact_;
        fncnv = fncnv_; fnspath = fnspath_; fnrpath = fnrpath_; flow = flow_;
        network = network_; cxtype = cxtype_; mystch = mystch_; seol = seol_;
        std::memcpy(ctlp, ctlp_, sizeof ctlp_);
    }
};

std::vector<int> marked() {
    std::vector<int> v;
    for (int i = 0; i < 256; i++)
        if (ctlp[i]) v.push_back(i);
    return v;
}

TEST(Tables, CtlpLoadTimeContents) {
    for (int i = 0; i < 256; i++) {
        bool want = i < 32 || (i >= 127 && i < 160) || i == 255;
        EXPECT_EQ(ctlp[i], want ? 1 : 0) << i;
    }
}

TEST(Tables, InitprotoAppliesOnlyNonNegativeColumns) {
    Saved s;
    urpsiz = 1000; spsiz = 500; spsizf = 1; spmax = spsizr = 0; wslotr = 7; prefixing = 0;
    fncact = 4; fncnv = 0; fnspath = 2; fnrpath = 2;
    initproto(PROTO_Y, "rb", "", nullptr, "sb %s", "sb -a %s", "rb", "rb");
    EXPECT_EQ(protocol, PROTO_Y);
    // Every numeric column of YMODEM is -1 except the path columns.
    EXPECT_EQ(urpsiz, 1000);
    EXPECT_EQ(spsiz, 500);
    EXPECT_EQ(spsizf, 1);
    EXPECT_EQ(spmax, 0);
    EXPECT_EQ(wslotr, 7);
    EXPECT_EQ(prefixing, 0);
    EXPECT_EQ(fncact, 4);
    EXPECT_EQ(fnspath, 0);
    EXPECT_EQ(fnrpath, 0);
    EXPECT_STREQ(ptab[PROTO_Y].host_bin_start, "rb");
    EXPECT_EQ(ptab[PROTO_Y].host_text_start, nullptr);    // empty becomes NULL
    EXPECT_EQ(ptab[PROTO_Y].host_server_start, nullptr);
    EXPECT_STREQ(ptab[PROTO_Y].ext_send_text, "sb -a %s");

    // XMODEM forces nothing but applies its lengths; a forced send length carries into the
    // bound and the requested length.
    initproto(PROTO_X, "rx %s", "rx %s", "", "sx %s", "sx -a %s", "rx %s", "rx %s");
    EXPECT_EQ(urpsiz, 128);
    EXPECT_EQ(spsiz, 128);
    EXPECT_EQ(spmax, 128);
    EXPECT_EQ(spsizr, 128);
    EXPECT_EQ(prefixing, 1);

    initproto(PROTO_K, "tolvex -ir", "tolvex -r", "tolvex -x", "", "", "", "");
    EXPECT_EQ(protocol, PROTO_K);
    EXPECT_EQ(urpsiz, 4095);
    EXPECT_EQ(spsiz, 90);
    EXPECT_EQ(spsizf, 0);
    EXPECT_EQ(spmax, 128);          // not forced: the bound stays
    EXPECT_EQ(wslotr, 30);
    EXPECT_EQ(fncact, 2);
    EXPECT_EQ(fncnv, 1);
    EXPECT_EQ(fnrpath, 4);
    EXPECT_STREQ(ptab[PROTO_K].host_server_start, "tolvex -x");
    EXPECT_EQ(ptab[PROTO_K].ext_send_bin, nullptr);

    initproto(-1, "a", "b", "c", "d", "e", "f", "g");   // out of range: nothing happens
    EXPECT_EQ(protocol, PROTO_K);
}

TEST(Tables, SetprefixLevels) {
    Saved s;
    protocol = PROTO_K;

    // None, serial line, xon/xoff: only CR, the flow characters, 255 and the start character.
    mystch = 1; seol = 13; flow = 1; network = 0;
    setprefix(3);
    EXPECT_EQ(marked(), (std::vector<int>{1, 13, 17, 19, 129, 145, 147, 255}));
    EXPECT_EQ(ptab[PROTO_K].prefixing, 3);
    EXPECT_EQ(prefixing, 3);

    // None on a network connection: DEL too, flow characters regardless of flow control.
    flow = 0; network = 1;
    setprefix(3);
    EXPECT_EQ(marked(), (std::vector<int>{1, 13, 17, 19, 127, 129, 255}));

    // None on a serial line without flow control.
    network = 0;
    setprefix(3);
    EXPECT_EQ(marked(), (std::vector<int>{1, 13, 129, 255}));

    // Minimal, no flow control, a different end-of-packet character.
    seol = 10; mystch = 2;
    setprefix(2);
    EXPECT_EQ(marked(), (std::vector<int>{0, 2, 4, 10, 13, 21, 130, 132, 138, 141, 149, 255}));

    // Minimal with xon/xoff adds the flow characters in both halves.
    flow = 1;
    setprefix(2);
    EXPECT_EQ(marked(),
              (std::vector<int>{0, 2, 4, 10, 13, 17, 19, 21, 130, 132, 138, 141, 145, 147, 149, 255}));

    // Cautious: the flow characters always, and the cautious set.
    flow = 0; seol = 13; mystch = 1;
    setprefix(1);
    EXPECT_EQ(marked(), (std::vector<int>{0, 1, 3, 4, 10, 13, 14, 15, 16, 17, 19, 21, 24, 25, 26,
                                          28, 29, 30, 129, 131, 132, 138, 141, 144, 145, 147, 149,
                                          154, 156, 157, 158, 255}));

    // All: every control byte, nothing printable.
    setprefix(0);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(ctlp[i], (i < 32 || (i >= 127 && i < 160) || i == 255) ? 1 : 0) << i;

    // An unknown level stores the setting and leaves the map.
    setprefix(9);
    EXPECT_EQ(prefixing, 9);
    EXPECT_EQ(ptab[PROTO_K].prefixing, 9);
    EXPECT_EQ(ctlp[5], 1);
}

TEST(Tables, InitflowAndExceptionLists) {
    Saved s;
    cxtype = CXT_MODEM;
    initflow();
    EXPECT_EQ(flow, 2);
    const int want[] = {0, 0, 2, 0, 0, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i <= CXT_MAX; i++) EXPECT_EQ(cxflow[i], want[i]) << i;
    cxtype = CXT_LAT;
    initflow();
    EXPECT_EQ(flow, 1);

    sndexcept[0] = strdup("*.o");
    rcvexcept[3] = strdup("core");
    initxlist();
    for (int i = 0; i < NSNDEXCEPT; i++) {
        EXPECT_EQ(sndexcept[i], nullptr);
        EXPECT_EQ(rcvexcept[i], nullptr);
    }
}

}  // namespace
