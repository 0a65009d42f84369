// The socket-option setters: what they store without a TCP socket, what they
// set and read back on one, and how they fail on a descriptor that is no socket.
#include "nettest.h"
#include "connect/netlookup.h"

#include <netinet/tcp.h>

namespace {

using nettest::Listener;

class SockOpts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(l.ok());
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(l.port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        saved = {tcp_keepalive, tcp_linger, tcp_linger_tmo, tcp_sendbuf, tcp_recvbuf,
                 tcp_dontroute, tcp_nodelay, nettype, ttmdm, inserver};
        nettype = 1;
        ttmdm = -1;
        inserver = 0;
    }
    void TearDown() override {
        close(fd);
        tcp_keepalive = saved[0];
        tcp_linger = saved[1];
        tcp_linger_tmo = saved[2];
        tcp_sendbuf = saved[3];
        tcp_recvbuf = saved[4];
        tcp_dontroute = saved[5];
        tcp_nodelay = saved[6];
        nettype = saved[7];
        ttmdm = saved[8];
        inserver = saved[9];
    }
    int get(int level, int opt) const {
        int v = -1;
        socklen_t len = sizeof v;
        getsockopt(fd, level, opt, &v, &len);
        return v;
    }
    Listener l;
    int fd = -1;
    std::vector<int> saved;
};

TEST_F(SockOpts, WithoutATcpSocketTheValuesAreOnlyKept) {
    struct Case {
        int sock, net, mdm;
    } cases[] = {{-1, 1, -1}, {fd, 11, -11}, {fd, 1, 0}};   // no socket, a pipe, a serial line
    for (const auto &c : cases) {
        nettype = c.net;
        ttmdm = c.mdm;
        EXPECT_EQ(no_delay(c.sock, 1), 1);
        EXPECT_EQ(sendbuf(c.sock, 12345), 1);
        EXPECT_EQ(vx_linger(c.sock, 1, 7), 1);
        EXPECT_EQ(tcp_nodelay, 1);
        EXPECT_EQ(tcp_sendbuf, 12345);
        EXPECT_EQ(tcp_linger_tmo, 7);
        EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 0) << "the socket is untouched";
        tcp_nodelay = 0;
    }
}

TEST_F(SockOpts, OnASocketTheSettingEndsAsWhatTheSocketHas) {
    EXPECT_EQ(no_delay(fd, 1), 1);
    EXPECT_NE(get(IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(tcp_nodelay, 1);
    EXPECT_EQ(keepalive(fd, 0), 1);
    EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_EQ(dontroute(fd, 1), 1);
    EXPECT_NE(get(SOL_SOCKET, SO_DONTROUTE), 0);
    EXPECT_EQ(tcp_dontroute, 1);

    // A size of -1 (or 0) takes what the system reports.
    EXPECT_EQ(sendbuf(fd, -1), 1);
    EXPECT_EQ(tcp_sendbuf, get(SOL_SOCKET, SO_SNDBUF));
    EXPECT_EQ(recvbuf(fd, 0), 1);
    EXPECT_EQ(tcp_recvbuf, get(SOL_SOCKET, SO_RCVBUF));
    EXPECT_EQ(sendbuf(fd, 65536), 1);
    EXPECT_EQ(tcp_sendbuf, 65536);
    EXPECT_GE(get(SOL_SOCKET, SO_SNDBUF), 65536);

    EXPECT_EQ(vx_linger(fd, 1, 3), 1);
    linger lg {};
    socklen_t len = sizeof lg;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, &len), 0);
    EXPECT_NE(lg.l_onoff, 0);
    EXPECT_EQ(lg.l_linger, 3);
    EXPECT_EQ(vx_linger(fd, 1, 3), 1) << "already so";
}

TEST_F(SockOpts, ADescriptorThatIsNoSocketFailsAndKeepsTheSetting) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    tcp_keepalive = 1;
    tcp_linger = 0;
    EXPECT_EQ(keepalive(p[0], 0), 0);
    EXPECT_EQ(tcp_keepalive, 1);
    EXPECT_EQ(vx_linger(p[0], 1, 5), 0);
    EXPECT_EQ(tcp_linger, 0);
    close(p[0]);
    close(p[1]);
}

}  // namespace
