// Packet buffers: the block's split, cutting it for each window, taking and giving back
// slots, and the fast-transfer defaults.
#include <gtest/gtest.h>

#include <set>

#include "core/globals.h"
#include "core/tables.h"
#include "protocol/pktbuf.h"

// Checks how one block of memory is divided for packets. inibufs splits it into a send and a
// receive part, window cuts both into equal slots, and getsbuf, freesbuf, getrbuf and freerpkt
// hand slots out and take them back. Tables and counters are global, so the slot tests begin with
// inibufs, and window follows before a slot is taken.
TEST(PacketBuffers, BlockSplitAndRefusedSizes) {
    ASSERT_EQ(inibufs(290000, 290000), 0);
    EXPECT_EQ(bigsbsiz, 290015);
    EXPECT_EQ(bigrbsiz, 290015);
    EXPECT_EQ(bigrbuf, bigsbuf + 290020);
    EXPECT_EQ(srvcmdlen, 290099);
    char *block = bigbufp;
    EXPECT_EQ(inibufs(79, 290000), -1);
    EXPECT_EQ(inibufs(290000, 79), -1);
    EXPECT_EQ(bigbufp, block);   // a refused size changes nothing
    EXPECT_EQ(bigsbsiz, 290015);

    // An uneven split gives the send part its twentieths, rounded down.
    ASSERT_EQ(inibufs(1000, 3000), 0);
    // 1000 of 4000 bytes is 5 twentieths; a twentieth of 4040 is 202, so the send part takes 1010
    // and offers 1005, which leaves 3025 for receiving.
    EXPECT_EQ(bigsbsiz, (1000 * 20 / 4000) * (4040 / 20) - 5);
    EXPECT_EQ(bigrbsiz, 4040 - (bigsbsiz + 5) - 5);
    ASSERT_EQ(inibufs(290000, 290000), 0);
}

TEST(PacketBuffers, WindowsCutTheBlockIntoDisjointSlots) {
    ASSERT_EQ(inibufs(290000, 290000), 0);
    EXPECT_EQ(window(0), -1);
    EXPECT_EQ(window(33), -1);
    EXPECT_EQ(mksbuf(30), 9667);
    // 7 and 31 do not divide 290015: seven slots of 41430, for example, leave 5 bytes that belong
    // to no slot.
    for (int n : {1, 2, 7, 31, 32}) {
        ASSERT_EQ(window(n), 0) << n;
        EXPECT_EQ(wslots, n);
        EXPECT_EQ(sbufnum, n);
        EXPECT_EQ(rbufnum, n);
        for (pktslot *tab : {s_pkt, r_pkt}) {
            char *lo = tab == s_pkt ? bigsbuf : bigrbuf;
            int size = tab == s_pkt ? bigsbsiz : bigrbsiz;
            for (int j = 0; j < n; j++) {
                EXPECT_EQ(tab[j].bufsize, size / n);
                EXPECT_EQ(tab[j].buf, lo + j * (size / n));
                EXPECT_LE(tab[j].buf + tab[j].bufsize, lo + size);
                EXPECT_EQ(tab[j].seq, -1);
                EXPECT_EQ(tab[j].type, ' ');
            }
        }
    }
    EXPECT_EQ(makebuf(0, 1000, bigsbuf, s_pkt), -1);
    EXPECT_EQ(makebuf(33, 100000, bigsbuf, s_pkt), -1);
    // The slot count is in range here, but 99 bytes over 10 slots is under 10 bytes each, hence a
    // different code.
    EXPECT_EQ(makebuf(10, 99, bigsbuf, s_pkt), -2);
}

TEST(PacketBuffers, SendSlotsFollowTheirSequenceNumbers) {
    ASSERT_EQ(inibufs(290000, 290000), 0);
    ASSERT_EQ(window(3), 0);
    EXPECT_EQ(getsbuf(64), -4);
    EXPECT_EQ(getsbuf(-1), -4);
    std::set<char *> fields;
    // Sequence numbers run modulo 64, so 0 follows 63 and these three slots span the wrap.
    for (int seq : {62, 63, 0}) {
        ASSERT_EQ(getsbuf(seq), seq);
        int j = sseqtbl[seq];
        ASSERT_GE(j, 0);
        EXPECT_EQ(s_pkt[j].seq, seq);
        EXPECT_EQ(data, s_pkt[j].buf + PKTHDR);
        fields.insert(data);
    }
    EXPECT_EQ(fields.size(), 3u);
    // With all three slots taken the call fails, and it must leave sbufnum and sseqtbl as they
    // were.
    EXPECT_EQ(getsbuf(1), -3);
    EXPECT_EQ(sbufnum, 0);
    EXPECT_EQ(sseqtbl[1], -1);

    EXPECT_EQ(freesbuf(5), -1);   // no slot: nothing changes
    EXPECT_EQ(sbufnum, 0);
    EXPECT_EQ(freesbuf(63), 1);
    EXPECT_EQ(sseqtbl[63], -1);
    EXPECT_EQ(sbufnum, 1);
    EXPECT_EQ(getsbuf(1), 1);      // the freed slot serves the next number
    EXPECT_EQ(sbufnum, 0);
    EXPECT_EQ(freesbuf(64), -1);
}

TEST(PacketBuffers, ReceiveSlotsAndStatistics) {
    ASSERT_EQ(inibufs(290000, 290000), 0);
    ASSERT_EQ(window(2), 0);
    what = 4;   // receiving: slots count in wcur
    wmax = 0;
    int a = getrbuf(), b = getrbuf();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(getrbuf(), -3);
    EXPECT_EQ(wcur, 2);
    EXPECT_EQ(wmax, 2);
    // getrbuf returns a slot index and is given no sequence number, so the pairing is entered by
    // hand for freerpkt to look up.
    r_pkt[b].seq = 9;
    rseqtbl[9] = b;
    freerpkt(9);
    EXPECT_EQ(rseqtbl[9], -1);
    EXPECT_EQ(rbufnum, 1);
    EXPECT_EQ(wcur, 1);
    EXPECT_EQ(freerbuf(2), -1);   // not below wslots
    EXPECT_EQ(freerbuf(a), 1);
    EXPECT_EQ(rbufnum, 2);
    what = 0;
}

TEST(PacketBuffers, FastTransferDefaults) {
    int saveurp = urpsiz, saverp = rpsiz;
    dofast();
    EXPECT_EQ(wslotr, 30);
    EXPECT_EQ(urpsiz, 4000);   // 30 slots of 4006 fit in 290000
    EXPECT_EQ(ptab[PROTO_K].recv_pktlen, 4000);
    EXPECT_EQ(rpsiz, 94);
    EXPECT_EQ(prefixing, 1);
    urpsiz = saveurp;
    rpsiz = saverp;
}
