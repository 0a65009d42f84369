// Line input and output through a pipe line: one-byte and block reads, the
// hold-back ring, push-back, flushing, and the writers' doubling and retries.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <csignal>
#include <termios.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tcppair.h"
#include "ttline_fixture.h"

namespace {

using LineIO = PipeLine;

std::string readn(int n, int timo = 2) {
    std::string s;
    for (int i = 0; i < n; i++) {
        int c = ttinc(timo);
        if (c < 0) break;
        s += static_cast<char>(c);
    }
    return s;
}

TEST_F(LineIO, OneByteReadsAndTheirTimeout) {
    feed("ab");
    EXPECT_EQ(ttinc(1), 'a');
    EXPECT_EQ(ttchk(), 1) << "the byte still in the buffer";
    EXPECT_EQ(ttinc(0), 'b');
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ttinc(1), -1);
    EXPECT_EQ(ttinctimo, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    EXPECT_EQ(sig_alrm_pending, 0) << "a timed read leaves no alarm behind";
    sig_int_pending = 1;
    EXPECT_EQ(ttinc(0), -1) << "a pending interrupt ends an untimed read";
    EXPECT_EQ(ttinctimo, 0);
}

TEST_F(LineIO, ParityMaskAppliesToReads) {
    ttpmsk = 127;
    feed("\xc1");
    EXPECT_EQ(ttinc(1), 'A');
}

TEST_F(LineIO, PushedBackAndHeldBytesComeFirst) {
    feed("123456");
    EXPECT_EQ(ttinc(1), '1');   // five bytes left unread in the buffer
    ASSERT_EQ(ttpushback("abcdefghij", 10), 0);
    EXPECT_EQ(ttpeek(), 15);
    EXPECT_EQ(readn(15), "abcdefghij23456");
    EXPECT_EQ(ttpushback("x", 0), -1);
    EXPECT_EQ(ttpushback(std::string(TTBUFSIZ + 1, 'x').c_str(), TTBUFSIZ + 1), -1);

    ASSERT_EQ(le_putstr("held"), 0);
    ttpush = 'P';
    feed("line");
    EXPECT_EQ(ttchk(), 5) << "pushed-back byte and ring are counted first";
    char buf[16];
    EXPECT_EQ(ttxin(9, buf), 9);
    EXPECT_STREQ(buf, "Pheldline");
}

TEST_F(LineIO, RingHoldsOneLessThanItsSize) {
    le_init();
    int put = 0;
    while (le_putchar(static_cast<char>('a' + put % 26)) == 0) put++;
    EXPECT_EQ(put, LE_RING - 1);
    EXPECT_EQ(le_inbuf(), LE_RING - 1);
    char c;
    ASSERT_EQ(le_getchar(&c), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(le_putchar('z'), 0) << "a freed slot can be used again";
    le_clean();
    EXPECT_EQ(le_getchar(&c), 0);
}

TEST_F(LineIO, FlushDiscardsEverythingPending) {
    feed("buffered");
    EXPECT_EQ(ttinc(1), 'b');
    le_putstr("ring");
    ttpush = 'p';
    feed("in the pipe");
    ASSERT_EQ(ttflui(), 0);
    EXPECT_EQ(ttpeek(), 0);
    feed("Z");
    EXPECT_EQ(ttinc(1), 'Z');
}

// The writers, on a pipe line whose far end the test reads.
class LineOut : public ::testing::Test {
  protected:
    int rd = -1, wr = -1;
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        rd = p[0];
        wr = p[1];
        int lcl = 1;
        ASSERT_EQ(ttopen(std::to_string(wr).c_str(), &lcl, 0, 0), 0);
        dblflag = 0;
        for (short &d : dblt) d = 0;
    }
    void TearDown() override {
        ttclos(0);
        close(rd);
        close(wr);
        dblflag = 0;
    }
    std::string drain() {
        std::string s;
        char buf[4096];
        pollfd p{rd, POLLIN, 0};
        while (poll(&p, 1, 100) > 0) {
            ssize_t n = read(rd, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<size_t>(n));
        }
        return s;
    }
};

TEST_F(LineOut, DoublingKeepsEmbeddedNuls) {
    const char data[] = {'a', '\0', 'b', '\x10', 'c'};
    EXPECT_EQ(ttol(data, 5), 5);
    EXPECT_EQ(drain(), std::string(data, 5));
    dblflag = 1;
    dblt[0] = 2;
    dblt['\x10'] = 2;
    EXPECT_EQ(ttol(data, 5), 7) << "the doubled length";
    EXPECT_EQ(drain(), std::string("a\0\0b\x10\x10" "c", 7));
    EXPECT_EQ(ttoc('q'), 0);
    EXPECT_EQ(drain(), "q");
}

TEST_F(LineOut, PartialWritesAreRetriedThenGiveUp) {
    ASSERT_GE(fcntl(wr, F_SETPIPE_SZ, 4096), 4096);
    int cap = fcntl(wr, F_GETPIPE_SZ);
    ASSERT_EQ(fcntl(wr, F_SETFL, O_NONBLOCK), 0);
    // A reader that keeps up: two pipefuls go out within the tries.
    std::string got;
    std::atomic<size_t> total{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buf[65536];
        while (!stop) {
            ssize_t n = read(rd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n)), total += static_cast<size_t>(n);
        }
    });
    std::string big(static_cast<size_t>(2 * cap), 'x');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(ttol(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    for (int i = 0; i < 2000 && total < big.size(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    ttoc('!');   // wakes the reader
    reader.join();
    EXPECT_EQ(got.substr(0, big.size()), big);
    drain();
    // Nobody reads: five tries, then failure.
    std::string huge(static_cast<size_t>(8 * cap), 'y');
    EXPECT_EQ(ttol(huge.data(), static_cast<int>(huge.size())), -1);
}

// A raw pseudo-terminal pair whose slave side is opened as the line.
void rawptyline(int *master, int *slave) {
    ASSERT_EQ(openpty(master, slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(*slave, &t), 0);
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(*slave, TCSANOW, &t), 0);
    int lcl = 1;
    ASSERT_EQ(ttopen(std::to_string(*slave).c_str(), &lcl, 0, 0), 0);
}

// Batched output to a terminal goes out a gathering at a time: every byte must arrive
// once and in order whatever sizes the sender hands over, and a write that the terminal
// takes, whole or in part, is no failed try (many writes in a row must not give up).
TEST(LineOutTerminal, BatchedOutputArrivesWholeAndInOrder) {
    std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char *what;
        std::vector<int> sizes;   // one ttol call each, repeated until `total` bytes
        size_t total;
    } cases[] = {
        {"short packets", {94}, 40000},
        {"long packets", {4000, 4003}, 300000},
        {"one call bigger than a gathering", {20000, 1}, 100000},
        {"a single byte", {1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1, slave = -1;
        ASSERT_NO_FATAL_FAILURE(rawptyline(&master, &slave));
        std::string sent;
        for (size_t i = 0; sent.size() < c.total; i++) {
            size_t n = std::min(static_cast<size_t>(c.sizes[i % c.sizes.size()]), c.total - sent.size());
            for (size_t k = 0; k < n; k++) sent += static_cast<char>((sent.size() * 7 + i) % 251);
        }
        std::string got;
        std::thread reader([&] {
            char buf[65536];
            pollfd p{master, POLLIN, 0};
            while (got.size() < sent.size() && poll(&p, 1, 10000) > 0) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
        });
        ASSERT_EQ(ttobatch(1), 0);
        size_t at = 0;
        for (size_t i = 0; at < sent.size(); i++) {
            int n = static_cast<int>(std::min(static_cast<size_t>(c.sizes[i % c.sizes.size()]),
                                              sent.size() - at));
            EXPECT_EQ(ttol(sent.data() + at, n), n);
            at += static_cast<size_t>(n);
        }
        EXPECT_EQ(ttobatch(0), 0);
        reader.join();
        EXPECT_EQ(got.size(), sent.size());
        EXPECT_TRUE(got == sent) << "the bytes arrived changed or out of order";
        ttclos(0);
        close(master);
        close(slave);
    }
}

// The packet reader on a terminal line waits awake for a while before it sleeps: packets
// that come in pieces with pauses short and long still arrive whole, one that stops
// half-way still times out at its limit, and a packet after the stall still arrives.
TEST(PacketReaderTerminal, PausesAndAStallOnAPseudoTerminal) {
    std::signal(SIGPIPE, SIG_IGN);
    auto pkt = [](char seq, const std::string &data) {
        return "\x01" + std::string(1, static_cast<char>(32 + 3 + data.size())) +
               static_cast<char>(32 + seq) + "D" + data + "K";
    };
    int master = -1, slave = -1;
    ASSERT_NO_FATAL_FAILURE(rawptyline(&master, &slave));
    const std::string first = pkt(1, std::string(80, 'a'));
    const std::string second = pkt(2, "bb");
    const std::string stalled = pkt(3, "ccccc");
    const std::string after = pkt(4, "d");
    std::atomic<bool> timed_out{false};
    std::thread writer([&] {
        using std::chrono::milliseconds;
        auto put = [&](const std::string &s) { (void)!write(master, s.data(), s.size()); };
        put(first.substr(0, 10));
        std::this_thread::sleep_for(milliseconds(2));
        put(first.substr(10, 30));
        std::this_thread::sleep_for(milliseconds(60));
        put(first.substr(40));
        for (int i = 0; i < 5; i++) {   // several waits in a row that find nothing
            std::this_thread::sleep_for(milliseconds(20));
            put(second.substr(static_cast<size_t>(i), i < 4 ? 1 : std::string::npos));
        }
        put(stalled.substr(0, 4));
        while (!timed_out) std::this_thread::sleep_for(milliseconds(5));
        put(after);
    });
    auto next = [](int timo) {
        unsigned char buf[200];
        int n = ttinl(buf, sizeof buf, timo, 13, 1, 0);
        return n < 0 ? std::to_string(n) : std::string(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
    };
    EXPECT_EQ(next(5), first);
    EXPECT_EQ(next(5), second);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(next(1), "-1") << "half a packet, then nothing";
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    timed_out = true;
    EXPECT_EQ(next(5), after);
    writer.join();
    ttclos(0);
    close(master);
    close(slave);
}

// The pause before closing after the last reply: cut short only where closing loses the
// peer nothing (a TCP peer that has closed its side and sent nothing we have not read).
TEST(LineLinger, EndsEarlyOnlyWhenThePeerHasClosedWithNothingUnread) {
    std::signal(SIGPIPE, SIG_IGN);
    using clk = std::chrono::steady_clock;
    struct Case {
        const char *what;
        bool socket;
        const char *peer_sends;
        int peer_shuts;   // -1 stays connected, SHUT_WR, or SHUT_RDWR (a full close)
        bool whole;       // the whole pause is kept
    } cases[] = {
        {"closed, nothing unread", true, "", SHUT_RDWR, false},
        {"half closed, nothing unread", true, "", SHUT_WR, false},
        {"closed after sending", true, "x", SHUT_RDWR, true},
        {"still connected", true, "", -1, true},
        {"a pipe", false, "", SHUT_RDWR, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int ours = -1, peer = -1;
        if (c.socket) {
            ASSERT_TRUE(tcp_pair(&peer, &ours));
        } else {
            int p[2];
            ASSERT_EQ(pipe(p), 0);
            ours = p[0];
            peer = p[1];
        }
        if (*c.peer_sends) {
            ASSERT_EQ(write(peer, c.peer_sends, 1), 1);
        }
        if (c.peer_shuts == SHUT_WR) shutdown(peer, SHUT_WR);
        if (c.peer_shuts == SHUT_RDWR) {
            close(peer);
            peer = -1;
        }
        if (c.socket && c.peer_shuts >= 0) {   // the peer's end has arrived
            pollfd p{ours, POLLRDHUP, 0};
            ASSERT_EQ(poll(&p, 1, 10000), 1);
        }
        ttyfd = ours;
        const int pause = c.whole ? 300 : 60000;
        auto t0 = clk::now();
        EXPECT_EQ(ttlinger(pause), 0);
        auto took = clk::now() - t0;
        ttyfd = -1;
        if (c.whole) {
            EXPECT_GE(took, std::chrono::milliseconds(pause));
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(pause / 2)) << "the peer is done: no pause";
        }
        close(ours);
        if (peer >= 0) close(peer);
    }
}

TEST(LineNone, NoLineResults) {
    ASSERT_EQ(ttyfd, -1);
    unsigned char buf[8];
    EXPECT_EQ(ttinc(0), -2);
    EXPECT_EQ(ttchk(), -2);
    EXPECT_EQ(ttinl(buf, 8, 0, 13, 1, 0), -3);
    EXPECT_EQ(ttol("x", 1), -3);
    EXPECT_EQ(ttoc('x'), -1);
    EXPECT_EQ(ttflui(), -1);
}

}  // namespace
