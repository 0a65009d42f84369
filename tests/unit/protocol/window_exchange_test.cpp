// Two engines back to back on a socketpair: a forked receiver and the test's sender
// negotiate, then move a file of every byte value (with runs for repeat counts) under
// each combination that matters, while their packet readers lose, damage, duplicate and
// reorder packets on a script.  The receiver checks what it got and reports by its exit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>

#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/xferfile.h"
#include "protocol/sinit.h"
#include "protocol/window.h"

namespace {

// What one side's reader does to its n-th packet: 'x' loses it, 'd' damages it, 'u'
// delivers it twice, 's' delivers the packet after it first.
using faultmap = std::map<int, char>;

struct side {
    int bctr = 3;
    int wslotr = 30;
    int urpsiz = 4095;
    int lpcapr = 1;
    int streamrq = 2;
    int reliable = 0;   // a link that may lose data: no streaming unless a case asks
    int parity = 0;
    int rptena = 1;
    faultmap faults;
};

struct xcase {
    const char *name;
    side snd, rcv;
    // What must come out: 0 a clean transfer, else the Error text both sides end with.
    const char *error = nullptr;
};

// The file: every byte value, long runs, and a pseudo-random tail.
std::string payload() {
    std::string s;
    for (int i = 0; i < 512; i++) s += static_cast<char>(i & 0xFF);
    s += std::string(100, 'A');
    s += std::string(50, '\0');
    s += std::string(70, '\xff');
    s += std::string(40, '~');
    s += std::string(40, '#');
    s += std::string(40, '&');
    unsigned x = 12345;
    for (int i = 0; i < 9000; i++) {
        x = x * 1103515245u + 12345u;
        s += static_cast<char>((x >> 16) & 0xFF);
    }
    return s;
}

// ---- One engine's packet reader with faults ---------------------------------------------

faultmap faults;
int nread = 0;
std::deque<std::string> later;   // packets to deliver before reading again
std::string held;                // a packet held back to come after the next one
bool holding = false;

int give(unsigned char *dest, int max, const std::string &p) {
    int n = static_cast<int>(p.size()) < max ? static_cast<int>(p.size()) : max;
    memcpy(dest, p.data(), n);
    return n;
}

int faulty(unsigned char *dest, int max, int timo, int eol, int start, int turn) {
    if (!later.empty()) {
        std::string p = later.front();
        later.pop_front();
        return give(dest, max, p);
    }
    for (;;) {
        int n = ttinl(dest, max, timo, eol, start, turn);
        if (n <= 0) {
            if (holding) {
                holding = false;
                return give(dest, max, held);
            }
            return n;
        }
        std::string p(reinterpret_cast<char *>(dest), n);
        auto it = faults.find(++nread);
        char f = it == faults.end() ? 0 : it->second;
        if (f == 'x') continue;
        if (f == 's' && !holding) {
            held = p;
            holding = true;
            continue;
        }
        if (f == 'd') dest[n > 6 ? n / 2 + 2 : n - 1] ^= 0x01;
        if (f == 'u') later.push_back(p);
        if (holding) {
            holding = false;
            later.push_back(held);
        }
        return n;
    }
}

// ---- Engine set-up and the two drivers -----------------------------------------------------

void setup(const side &c, int fd) {
    ttyfd = fd;
    network = 0;
    local = 0;
    server = 0;
    bctr = c.bctr;
    wslotr = c.wslotr;
    urpsiz = rpsiz = c.urpsiz;
    lpcapr = c.lpcapr;
    swcapr = atcapr = rscapr = 1;
    streamrq = c.streamrq;
    reliable = c.reliable;
    parity = ttprty = c.parity;   // a seventh-bit line: the reader strips bit 8
    rptena = c.rptena;
    rptflg = 0;
    pkttim = rtimo = 2;
    timef = 0;
    rttflg = 0;
    binary = b_save = 1;
    flow = 0;
    faults = c.faults;
    nread = 0;
    later.clear();
    holding = false;
    rpack_reader = faulty;
}

// An input that stops a side; a received Error packet's text goes to epktmsg, as the
// state machine keeps it.
int stop(int x) {
    if (x == 'E' && !epktsent && rdatap) vxstrncpy(epktmsg, rdatap, sizeof pktmsgbuf);
    return x;
}

// The result of a side: 0, or the input that stopped it (with epktmsg for 'E').
int sendfile(const side &c, int fd, const std::string &file) {
    setup(c, fd);
    static const std::string *src;
    static size_t pos;
    src = &file;
    pos = 0;
    if (tinit(1) < 0) return -10;
    resetc();
    sipkt('S');
    int x = input();
    if (x != 'Y') return stop(x);
    spar(rdatap);
    bctu = bctr;
    bctl = bctr == 4 ? 2 : bctr;
    what = 2;
    if (window(wslotn) < 0) return -11;
    if (streamok) {
        streaming = 1;
        timint = 0;
    }
    first = 1;
    funcstr = 1;
    funcptr = []() -> int {
        return pos < src->size() ? static_cast<unsigned char>((*src)[pos++]) : -1;
    };
    int len;
    for (;;) {
        while (nxtpkt() < 0)
            if ((x = input()) != 'Y') return stop(x);
        len = getpkt(spsiz, 0);
        if (len < 0) return -12;
        if (len == 0) break;
        if (spack('D', pktnum, len, data) < 0) return -13;
        if (streaming && (x = input()) != 'Y') return stop(x);
    }
    // The end of the file goes in the slot already taken, then the end of the batch.
    for (int type : {'Z', 'B'}) {
        if (type == 'B')
            while (nxtpkt() < 0)
                if ((x = input()) != 'Y') return stop(x);
        if (spack(type, pktnum, 0, "") < 0) return -13;
        while (winlo != (pktnum + 1) % 64)
            if ((x = input()) != 'Y') return stop(x);
    }
    return 0;
}

std::string got;
int keep(char c) {
    got += c;
    return 0;
}

int recvfile(const side &c, int fd) {
    setup(c, fd);
    got.clear();
    if (tinit(1) < 0) return -10;
    resetc();
    nakstate = 1;
    what = 4;
    int x = input();
    if (x != 'S') return stop(x);
    rinit(rdatap);
    bctu = bctr;
    bctl = bctr == 4 ? 2 : bctr;
    if (window(wslotn) < 0) return -11;
    if (streamok) {
        streaming = 1;
        timint = 0;
    }
    for (;;) {
        x = input();
        if (x == 'D') {
            if (decode(rdatap, keep, 0) < 0) return -12;
            if ((streaming ? fastack() : ack()) < 0) return -13;
        } else if (x == 'Z') {
            ack();
        } else if (x == 'B') {
            ack();
            return 0;
        } else {
            return stop(x);
        }
    }
}

class Exchange : public ::testing::TestWithParam<xcase> {
  protected:
    void SetUp() override { ASSERT_EQ(inibufs(290000, 290000), 0); }
    void TearDown() override {
        rpack_reader = nullptr;
        ttyfd = -1;
        parity = ttprty = 0;
        streaming = 0;
        bctu = bctl = 1;
        ebqflg = rptflg = 0;
        pkttim = 15;
        rtimo = 8;
        rttflg = 1;
        slostart = 1;
        wslotr = 30;
        spsiz = spmax = 90;
        urpsiz = rpsiz = 4095;
        timint = rcvtimo = 8;
        what = 0;
    }
};

TEST_P(Exchange, FileArrivesWhole) {
    const xcase &c = GetParam();
    const std::string file = payload();
    int sv[2], rep[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(pipe(rep), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(sv[0]);
        close(rep[0]);
        int r = recvfile(c.rcv, sv[1]);
        std::string msg = std::to_string(retrans + crunched + timeouts) + "\n" +
                          std::to_string(r) + " " + epktmsg;
        if (r == 0 && got != file)
            msg = "data differs: " + std::to_string(got.size()) + " bytes of " +
                  std::to_string(file.size());
        if (write(rep[1], msg.data(), msg.size()) < 0) _exit(3);
        _exit(r == 0 && got == file ? 0 : 1);
    }
    close(sv[1]);
    close(rep[1]);
    int r = sendfile(c.snd, sv[0], file);
    std::string smsg = epktmsg;
    const int s_fixed = retrans + crunched + timeouts, s_wslotn = wslotn, s_bctr = bctr;
    const int s_streamok = streamok, s_ebqflg = ebqflg, s_lpcapu = lpcapu;
    close(sv[0]);

    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the receiver did not finish";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    char buf[512];
    ssize_t n = read(rep[0], buf, sizeof buf);
    close(rep[0]);
    std::string rmsg(buf, n > 0 ? static_cast<size_t>(n) : 0);
    size_t nl = rmsg.find('\n');
    ASSERT_NE(nl, std::string::npos) << rmsg;
    int r_fixed = std::stoi(rmsg.substr(0, nl));
    rmsg.erase(0, nl + 1);

    // What was agreed is what the two sides asked for.
    EXPECT_EQ(s_wslotn, std::min(c.snd.wslotr, c.rcv.wslotr));
    EXPECT_EQ(s_bctr, c.snd.bctr);
    EXPECT_EQ(s_lpcapu, c.snd.lpcapr && c.rcv.lpcapr);
    EXPECT_EQ(s_streamok, c.snd.streamrq == 1 && c.rcv.streamrq == 1);
    EXPECT_EQ(s_ebqflg, c.snd.parity || c.rcv.parity);
    if (!c.snd.faults.empty() || !c.rcv.faults.empty()) {
        EXPECT_GT(s_fixed + r_fixed, 0) << "the faults were answered";
    }

    if (!c.error) {
        EXPECT_EQ(r, 0) << "sender: " << smsg;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "receiver: " << rmsg;
    } else {
        EXPECT_EQ(r, 'E');
        EXPECT_EQ(smsg, c.error);
        EXPECT_EQ(rmsg, std::string("69 ") + c.error);
    }
}

side with(side s, std::initializer_list<std::pair<const int, char>> f) {
    s.faults = f;
    return s;
}
side chk(int b, int slots) {
    side s;
    s.bctr = b;
    s.wslotr = slots;
    return s;
}

const side dflt;
side shortpk() {
    side s;
    s.lpcapr = 0;
    return s;
}
side streamer() {
    side s;
    s.streamrq = 1;
    s.reliable = 1;
    return s;
}
side nostream() {
    side s;
    s.streamrq = 0;
    s.reliable = 1;
    return s;
}
side seven(int slots) {
    side s;
    s.parity = 'e';
    s.wslotr = slots;
    return s;
}
side norpt() {
    side s;
    s.rptena = 0;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    BackToBack, Exchange,
    ::testing::Values(
        xcase{"ShortPacketsOneSlotCheck1", with(chk(1, 1), {}), shortpk()},
        xcase{"ShortPacketsWindow4Check2", chk(2, 4), shortpk()},
        xcase{"LongPackets32SlotsCrc", chk(3, 32), chk(3, 32)},
        xcase{"LongPacketsCheckB", chk(4, 8), dflt},
        // Losses, damage, duplicates and reordering on both sides, with windows.
        xcase{"FaultsWindow32", with(chk(3, 32), {{3, 'x'}, {6, 'u'}, {9, 'd'}}),
              with(chk(3, 32), {{2, 'u'}, {4, 'x'}, {6, 's'}, {10, 'd'}, {14, 'x'}})},
        xcase{"FaultsWindow4Check1", with(chk(1, 4), {{4, 'd'}, {7, 's'}}),
              with(chk(1, 4), {{3, 's'}, {5, 'd'}, {9, 'u'}, {12, 'x'}})},
        xcase{"FaultsOneSlot", with(chk(3, 1), {{3, 'x'}, {5, 'u'}}),
              with(chk(3, 1), {{2, 'd'}, {4, 'u'}, {6, 'x'}})},
        xcase{"FaultsCheckB", with(chk(4, 16), {{5, 'x'}}),
              with(chk(4, 16), {{3, 'd'}, {4, 's'}, {8, 'u'}})},
        xcase{"Streaming", streamer(), streamer()},
        xcase{"StreamingRefusedByOneSide", streamer(), nostream()},
        xcase{"StreamingDamageIsFatal", streamer(), with(streamer(), {{3, 'd'}}),
              "Transmission error on reliable link."},
        xcase{"SeventhBitLinkWithPrefixing", seven(4), with(seven(4), {{3, 'd'}})},
        xcase{"SeventhBitLinkOneSlot", seven(1), seven(30)},
        xcase{"NoRepeatCountsOneSide", norpt(), dflt},
        xcase{"NoRepeatCountsOtherSide", dflt, norpt()}),
    [](const ::testing::TestParamInfo<xcase> &i) { return std::string(i.param.name); });

}  // namespace
