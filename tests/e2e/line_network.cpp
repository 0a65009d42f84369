// A network line: a TCP connection to a loopback listener of the test's own,
// handed to the line layer as an inherited network descriptor.
#include <sys/socket.h>

#include <string>

#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "line_pair.h"
#include "tcppair.h"

namespace {

// The test holds both ends of the connection, so it can check the exact bytes the line layer sends
// and end the connection at a chosen moment.
class NetworkLine : public ::testing::Test {
  protected:
    int peer = -1;     // the listener's accepted end: the far computer
    int client = -1;   // our end, the line
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(tcp_pair(&client, &peer));
    }
    void TearDown() override {
        ttclos(0);
        telnetfd = 0;
        ttnproto = 0;
        if (peer >= 0) close(peer);
        close(client);
    }
    // telnetfd must be set before ttopen, so that the name, here the descriptor's number as text
    // such as "5", is taken as an inherited connection. Success is then 1, not the 0 of other
    // opens.
    int open_line(int proto) {
        telnetfd = 1;
        ttnproto = proto;
        int lcl = 0;
        int x = ttopen(std::to_string(client).c_str(), &lcl, -1, 0);
        EXPECT_EQ(lcl, 1);
        return x;
    }
    void send(const std::string &s) {
        ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // It may return more than n bytes, and after 5 seconds of silence or at the end of the
    // connection it returns fewer, so a missing byte fails the comparison instead of hanging the
    // test.
    std::string receive(size_t n) {
        std::string s;
        char buf[256];
        while (s.size() < n) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t k = read(peer, buf, sizeof buf);
            if (k <= 0) break;
            s.append(buf, static_cast<size_t>(k));
        }
        return s;
    }
};

TEST_F(NetworkLine, RawConnectionCarriesPacketsAndEnds) {
    ASSERT_EQ(open_line(8), 1) << "an inherited network descriptor";
    EXPECT_EQ(ttnproto, 8) << "raw stays raw";
    EXPECT_EQ(ttnet, 1);
    ASSERT_EQ(ttol("\x01#\x20YK", 5), 5);
    EXPECT_EQ(receive(5), "\x01#\x20YK");
    // After xx is skipped, the length character # (35 - 32 = 3) ends the packet at K, leaving \r,
    // \x01 and \xff for the single reads below.
    send("xx\x01#\x21NK\r\x01\xff");
    unsigned char pkt[64];
    EXPECT_EQ(ttinl(pkt, sizeof pkt, 5, 13, 1, 0), 5);
    EXPECT_EQ(pkt[2], 0x21);
    EXPECT_EQ(ttinc(5), '\r') << "the bytes after the packet are still there";
    EXPECT_EQ(ttinc(5), 0x01);
    // The byte must come back as 255 and not as a negative number, which would look like an error
    // code.
    EXPECT_EQ(ttinc(5), 0xff) << "a raw connection gives 255 as data";
    EXPECT_EQ(ttgmdm(), -2) << "no modem signals without remote port control";
    EXPECT_EQ(ttgspd(), -1);
    EXPECT_EQ(ttpkt(9600, 0, 0), 0);
    EXPECT_EQ(ttvt(9600, 0), 0);
    EXPECT_EQ(tvtflg, 1);

    close(peer);
    // Marks the descriptor as closed so that TearDown does not close it a second time.
    peer = -1;
    EXPECT_EQ(ttinl(pkt, sizeof pkt, 5, 13, 1, 0), -3);
    EXPECT_EQ(ttyfd, -1) << "a lost connection closes the line";
    EXPECT_EQ(ttchk(), -2);
}

TEST_F(NetworkLine, InheritedTcpSpeaksTelnet) {
    ASSERT_EQ(open_line(0), 1);
    EXPECT_EQ(ttnproto, 1) << "an inherited TCP descriptor speaks Telnet";
    EXPECT_EQ(sndbrk(300), 0) << "a BREAK is the Telnet command";
    // These are Telnet's IAC (255) and BREAK (243). The exact match also requires that nothing was
    // sent ahead of them.
    EXPECT_EQ(receive(2), "\xff\xf3");
}

}  // namespace
