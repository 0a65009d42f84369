// netopen and netclos against listeners of the test's own on loopback
// addresses: names and numbers, IPv6, URLs, the failures and their reasons,
// the socket settings, the local address, reserved ports.
#include "nettest.h"
#include "connect/netlookup.h"
#include "connect/telnet.h"

#include <cerrno>
#include <chrono>
#include <netinet/tcp.h>
#include <random>

namespace {

using nettest::Capture;
using nettest::Listener;

class TcpOpen : public nettest::NetTest {
  protected:
    char name[2048] = "";
    // netopen on a copy of text; its result, the output in said.
    int open(const std::string &text) {
        vxstrncpy(name, text.c_str(), sizeof name);
        int lcl = -1;
        Capture out;
        // The listeners here never answer Telnet: a Telnet open does not wait for them.
        int wait = tn_wait_flg;
        tn_wait_flg = 0;
        int x = netopen(name, &lcl, 1);
        tn_wait_flg = wait;
        err = errno;
        said = out.text();
        if (x == 0) {
            EXPECT_EQ(lcl, 1);
        }
        return x;
    }
    int err = 0;
    std::string said;
};

// A loopback address of its own for a test that needs a fixed port.
std::string own_loopback() {
    std::random_device rd;
    return "127." + std::to_string(1 + rd() % 250) + "." + std::to_string(rd() % 250) + "." +
           std::to_string(2 + rd() % 250);
}

TEST_F(TcpOpen, NamesAndNumbersConnectAndTheNameIsRewritten) {
    Listener l4("127.0.0.1"), l6("::1");
    ASSERT_TRUE(l4.ok());
    struct Case {
        std::string text, shown;
        const Listener *l;
    } cases[] = {
        {"127.0.0.1:" + l4.portstr(), "127.0.0.1:" + l4.portstr(), &l4},
        {"localhost:" + l4.portstr(), "localhost:" + l4.portstr(), &l4},
        {"[::1]:" + l6.portstr(), "[::1]:" + l6.portstr(), &l6},
        {"telnet://127.0.0.1:" + l4.portstr(), "127.0.0.1:" + l4.portstr(), &l4},
    };
    for (const auto &c : cases) {
        if (!c.l->ok()) continue;   // no IPv6 here
        ttnproto = NP_DEFAULT;
        ASSERT_EQ(open(c.text), 0) << c.text << said;
        EXPECT_GE(ttyfd, 0);
        EXPECT_EQ(name, c.shown);
        EXPECT_EQ(ttnet, 1);
        EXPECT_STRNE(ipaddr, "");
        EXPECT_STRNE(myipaddr, "");
        EXPECT_EQ(ttnproto, c.text.rfind("telnet:", 0) == 0 ? NP_TELNET : NP_NONE) << c.text;
        int on = 0;
        socklen_t len = sizeof on;
        getsockopt(ttyfd, SOL_SOCKET, SO_OOBINLINE, &on, &len);
        EXPECT_NE(on, 0);
        EXPECT_EQ(netclos(), 0);
        EXPECT_EQ(ttyfd, -1);
        EXPECT_EQ(wasclosed, 1);
        EXPECT_STREQ(ipaddr, "");
        wasclosed = 0;
        EXPECT_EQ(netclos(), 0) << "a second close does nothing";
        EXPECT_EQ(wasclosed, 0);
    }
}

// A Telnet client that will not ask for START-TLS itself makes its TLS context only when
// the peer wants TLS; one that asks for it, and a raw socket's, as before.
TEST_F(TcpOpen, ATelnetClientMakesItsTlsContextWhenThePeerWantsTls) {
    if (!vx_ssleay_is_installed()) GTEST_SKIP() << "no SSL/TLS here";
    Listener l;
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(open("telnet://127.0.0.1:" + l.portstr()), 0) << said;
    EXPECT_EQ(ssl_initialized, 0) << "no context before the peer asks";
    EXPECT_EQ(ssl_tn_client_need(), 1);
    EXPECT_EQ(ssl_initialized, 1);
    EXPECT_NE(tls_con, nullptr);
    EXPECT_EQ(ssl_tn_client_need(), 1) << "made once, kept";
    netclos();
    telopt_state &t = telopt_states[TELOPT_START_TLS];
    const int was = t.def_u_mode;
    t.def_u_mode = TN_NG_RQ;
    ASSERT_EQ(open("telnet://127.0.0.1:" + l.portstr()), 0) << said;
    EXPECT_EQ(ssl_initialized, 1) << "asking for START-TLS needs the context at once";
    netclos();
    t.def_u_mode = was;
}

TEST_F(TcpOpen, ProgressLinesAndTheReverseLookup) {
    Listener l;
    quiet = 0;
    tcp_rdns = 1;
    ASSERT_EQ(open("localhost:" + l.portstr()), 0) << said;
    std::string n = vxaddr2name("127.0.0.1");
    EXPECT_EQ(said, " DNS Lookup...  Trying 127.0.0.1...  Reverse DNS Lookup... (OK)\n " + n +
                        " connected on port " + l.portstr() + "\n");
    EXPECT_EQ(name, n + ":" + l.portstr());
    netclos();
    tcp_rdns = 0;
    ASSERT_EQ(open("127.0.0.1:" + l.portstr()), 0);
    EXPECT_EQ(said, " Trying 127.0.0.1... (OK)\n") << "a number needs no lookup";
}

TEST_F(TcpOpen, UrlUserAndPasswordGoToTheLoginSettingsOnly) {
    Listener l;
    quiet = 0;
    ASSERT_EQ(open("telnet://bob:secret@127.0.0.1:" + l.portstr() + "/"), 0) << said;
    EXPECT_STREQ(uidbuf, "bob");
    EXPECT_STREQ(pwbuf, "secret");
    EXPECT_EQ(pwflg, 1);
    EXPECT_EQ(pwcrypt, 0);
    EXPECT_EQ(name, "bob@127.0.0.1:" + l.portstr());
    EXPECT_EQ(said.find("secret"), std::string::npos) << said;
    EXPECT_EQ(ttnproto, NP_TELNET) << "the scheme decides";
    // The name given back opens the same connection again.
    netclos();
    uidbuf[0] = '\0';
    ASSERT_EQ(open(std::string(name)), 0) << said;
    EXPECT_EQ(name, "bob@127.0.0.1:" + l.portstr());
    EXPECT_STREQ(uidbuf, "bob");
    EXPECT_STREQ(pwbuf, "secret") << "the password stays";
}

TEST_F(TcpOpen, FailuresSayWhyAndLeaveTheReason) {
    int port = nettest::closed_port();
    quiet = 0;
    ttnproto = NP_DEFAULT;
    EXPECT_EQ(open("127.0.0.1:" + std::to_string(port)), -1);
    EXPECT_EQ(err, ECONNREFUSED);
    EXPECT_EQ(said, " Trying 127.0.0.1... Failed: Connection refused\n");
    EXPECT_EQ(ttnproto, NP_NONE);
    EXPECT_EQ(ttyfd, -1);
    EXPECT_EQ(wasclosed, 1);

    struct Case {
        const char *text, *said;
    } cases[] = {
        {"127.0.0.1:nosuchservice", "Can't find port for service nosuchservice\n"},
        {"no-such-host.invalid:23", " DNS Lookup... Can't get address for no-such-host.invalid\n"},
        {"127.0.0.1:99999", "Can't find port for service 99999\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(open(c.text), -1) << c.text;
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(err, 0) << c.text << ": a lookup failure leaves no system reason";
    }
    EXPECT_EQ(open(std::string(1100, 'h')), -1);
    EXPECT_EQ(said, "?Host name too long - max = 1023\n");
}

TEST_F(TcpOpen, ATimeLimitEndsAConnectTheListenerNeverTakes) {
    Listener l("127.0.0.1", 0);
    std::vector<int> filling;
    for (int i = 0; i < 3; i++) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(l.port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        filling.push_back(s);
    }
    net_timeout = 1;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(open("127.0.0.1:" + l.portstr()), -1);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(err, ETIMEDOUT);
    EXPECT_LT(secs, 10.0);
    for (int s : filling) close(s);
}

TEST_F(TcpOpen, TheTcpSettingsAndTheLocalAddressApplyToTheSocket) {
    Listener l;
    int saved[] = {tcp_nodelay, tcp_keepalive, tcp_sendbuf};
    tcp_nodelay = 1;
    tcp_keepalive = 0;
    tcp_sendbuf = 65536;
    char local2[] = "127.0.0.2";
    tcp_address = local2;
    ASSERT_EQ(open("127.0.0.1:" + l.portstr()), 0) << said;
    auto get = [](int level, int opt) {
        int v = -1;
        socklen_t len = sizeof v;
        getsockopt(ttyfd, level, opt, &v, &len);
        return v;
    };
    EXPECT_NE(get(IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_GE(get(SOL_SOCKET, SO_SNDBUF), 65536);
    EXPECT_STREQ(myipaddr, "127.0.0.2");
    sockaddr_storage peer {};
    ASSERT_GE(l.accept_one(3000, &peer), 0);
    char a[64];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in &>(peer).sin_addr, a, sizeof a);
    EXPECT_STREQ(a, "127.0.0.2") << "the listener sees the chosen source";
    tcp_nodelay = saved[0];
    tcp_keepalive = saved[1];
    tcp_sendbuf = saved[2];
}

TEST_F(TcpOpen, RloginTakesAReservedPortInOneSweep) {
    std::string addr = own_loopback();
    std::vector<int> held;
    for (int p = 513; p <= 1023; p++) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) held.push_back(s);
        else close(s);
    }
    if (held.empty()) GTEST_SKIP() << "reserved ports cannot be bound here";
    tcp_address = addr.data();
    quiet = 0;
    EXPECT_EQ(open(addr + ":513"), -1);
    EXPECT_NE(said.find("\nNo reserved ports available.\n"), std::string::npos) << said;
    for (int s : held) close(s);

    Listener l(addr.c_str(), 8, 513);
    if (!l.ok()) GTEST_SKIP() << "port 513 cannot be bound here";
    EXPECT_EQ(open("rlogin://" + addr), -1) << "rlogin itself is not built yet";
    sockaddr_storage peer {};
    ASSERT_GE(l.accept_one(3000, &peer), 0) << said;
    int port = ntohs(reinterpret_cast<sockaddr_in &>(peer).sin_port);
    EXPECT_GE(port, 513);
    EXPECT_LE(port, 1023);
    EXPECT_EQ(ttnproto, NP_RLOGIN);
}

TEST_F(TcpOpen, FlushingDropsWhatIsWaiting) {
    Listener l;
    ASSERT_EQ(open("127.0.0.1:" + l.portstr()), 0);
    int c = l.accept_one();
    ASSERT_GE(c, 0);
    ASSERT_EQ(write(c, "abcdef", 6), 6);
    pollfd p{ttyfd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    EXPECT_EQ(netflui(), 0);
    EXPECT_EQ(ttchk(), 0);
    EXPECT_EQ(net_write(ttyfd, "xyz", 3), 3);
    char got[4] = {};
    EXPECT_EQ(read(c, got, 3), 3);
    EXPECT_STREQ(got, "xyz");
    ASSERT_EQ(write(c, "12345", 5), 5);
    char in[8] = {};
    EXPECT_EQ(net_read(ttyfd, in, 5), 5);
    EXPECT_STREQ(in, "12345");
}

}  // namespace
