// Lookups: the order in which a service's port is found, DNS SRV and TXT
// answers walked from crafted bytes, the host-entry ring, and the name and
// address conversions on the loopback names every system has.
#include "nettest.h"
#include "connect/netlookup.h"

#include <netdb.h>

namespace {

// ---- Crafted DNS answers ------------------------------------------------------

using bytes = std::vector<unsigned char>;

void put16(bytes &b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v & 0xff));
}

void putname(bytes &b, const std::string &name) {
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        b.push_back(static_cast<unsigned char>(dot - start));
        b.insert(b.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    b.push_back(0);
}

struct rr {
    unsigned type, cls;
    bytes data;
};

rr srv(unsigned prio, unsigned weight, unsigned port, const std::string &target) {
    rr r{33, 1, {}};
    put16(r.data, prio);
    put16(r.data, weight);
    put16(r.data, port);
    putname(r.data, target);
    return r;
}

rr txt(const std::string &s) {
    rr r{16, 1, {}};
    r.data.push_back(static_cast<unsigned char>(s.size()));
    r.data.insert(r.data.end(), s.begin(), s.end());
    return r;
}

// A reply to one question for qname, with these answers (owner names point at it).
bytes answer(const std::vector<rr> &rrs, unsigned qtype = 33) {
    bytes b;
    put16(b, 0x1234);
    put16(b, 0x8180);
    put16(b, 1);
    put16(b, static_cast<unsigned>(rrs.size()));
    put16(b, 0);
    put16(b, 0);
    putname(b, "_telnet._tcp.example.org");
    put16(b, qtype);
    put16(b, 1);
    for (const auto &r : rrs) {
        put16(b, 0xC00C);
        put16(b, r.type);
        put16(b, r.cls);
        put16(b, 0);
        put16(b, 300);
        put16(b, static_cast<unsigned>(r.data.size()));
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

TEST(DnsAnswers, SrvRecordsComeInPriorityOrderTiesInAnswerOrder) {
    bytes a = answer({srv(20, 5, 2023, "c.example.org"), srv(10, 1, 2021, "a.example.org"),
                      txt("ignored"), srv(10, 9, 2022, "b.example.org")});
    std::vector<srv_record> got;
    ASSERT_EQ(srv_walk(a.data(), static_cast<int>(a.size()), got), 3);
    EXPECT_EQ(got[0].target, "a.example.org");
    EXPECT_EQ(got[0].port, 2021);
    EXPECT_EQ(got[1].target, "b.example.org");
    EXPECT_EQ(got[1].weight, 9);
    EXPECT_EQ(got[2].target, "c.example.org");
    EXPECT_EQ(got[2].priority, 20);
}

TEST(DnsAnswers, ARecordRunningPastTheEndEndsTheWalk) {
    bytes a = answer({srv(1, 0, 1, "a.example.org"), srv(2, 0, 2, "b.example.org")});
    std::vector<srv_record> got;
    // Cut inside the second record's data: the first stays, the second is dropped.
    EXPECT_EQ(srv_walk(a.data(), static_cast<int>(a.size()) - 3, got), 1);
    EXPECT_EQ(got[0].target, "a.example.org");
    // A record whose data length claims more than is there.
    bytes b = answer({srv(1, 0, 1, "a.example.org")});
    b[b.size() - 23] = 0x7f;   // the high byte of rdlength
    EXPECT_EQ(srv_walk(b.data(), static_cast<int>(b.size()), got), 0);
    // An SRV record too short for its fixed fields, and a header alone.
    rr tiny{33, 1, {0, 1, 0}};
    bytes c = answer({tiny});
    EXPECT_EQ(srv_walk(c.data(), static_cast<int>(c.size()), got), 0);
    EXPECT_EQ(srv_walk(a.data(), 11, got), 0);
    EXPECT_EQ(srv_walk(nullptr, 0, got), 0);
}

TEST(DnsAnswers, TxtGivesTheFirstStringWithoutItsFinalDot) {
    bytes a = answer({srv(1, 0, 1, "a.example.org"), txt("realm.example."), txt("second")}, 16);
    std::string s;
    ASSERT_EQ(txt_walk(a.data(), static_cast<int>(a.size()), s), 1);
    EXPECT_EQ(s, "realm.example");
    rr bad{16, 1, {9, 'a', 'b'}};   // a string longer than its record
    bytes b = answer({bad}, 16);
    EXPECT_EQ(txt_walk(b.data(), static_cast<int>(b.size()), s), 0);
}

// ---- Services ------------------------------------------------------------------------

TEST(Services, NumbersThenTheDatabaseThenTheBuiltInTable) {
    struct Case {
        const char *service;
        int port;   // 0: none
    } cases[] = {
        {"23", 23},       {"2323x", 2323},   {"telnet", 23},   {"login", 513},
        {"tolvex", 1649}, {"TOLVEX", 1649},  {"EKLOGIN", 2105}, {"nosuchservice", 0},
        {"70000", 0},     {"", 0},
    };
    for (const auto &c : cases) {
        servent *s = vxgetservice("localhost", c.service, nullptr, 0);
        if (!c.port) {
            EXPECT_EQ(s, nullptr) << c.service;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.service;
        EXPECT_EQ(ntohs(static_cast<uint16_t>(s->s_port)), c.port) << c.service;
    }
}

// ---- The host-entry ring --------------------------------------------------------------

TEST(HostRing, CopiesStayValidForFourMoreLookups) {
    char a0[] = "alias0", a1[] = "alias1";
    char *aliases[] = {a0, a1, nullptr};
    unsigned char addr1[4] = {127, 0, 0, 1}, addr2[4] = {10, 0, 0, 2};
    char *addrs[] = {reinterpret_cast<char *>(addr1), reinterpret_cast<char *>(addr2), nullptr};
    char name[] = "first.example";
    hostent h {};
    h.h_name = name;
    h.h_aliases = aliases;
    h.h_addrtype = AF_INET;
    h.h_length = 4;
    h.h_addr_list = addrs;
    EXPECT_EQ(vx_copyhostent(nullptr), nullptr);
    hostent *first = vx_copyhostent(&h);
    name[0] = 'X';   // the copy is deep
    addr1[0] = 0;
    std::vector<hostent *> later;
    for (int i = 0; i < HOSTRING - 1; i++) later.push_back(vx_copyhostent(&h));
    EXPECT_STREQ(first->h_name, "first.example");
    EXPECT_STREQ(first->h_aliases[1], "alias1");
    EXPECT_EQ(first->h_aliases[2], nullptr);
    EXPECT_EQ(static_cast<unsigned char>(first->h_addr_list[0][0]), 127);
    EXPECT_EQ(static_cast<unsigned char>(first->h_addr_list[1][3]), 2);
    EXPECT_EQ(first->h_addr_list[2], nullptr);
    for (hostent *p : later) EXPECT_NE(p, first);
    hostent *sixth = vx_copyhostent(&h);
    EXPECT_EQ(sixth, first) << "the sixth copy takes the first slot";
    EXPECT_STREQ(sixth->h_name, "Xirst.example");
}

// ---- Names and addresses ----------------------------------------------------------------

TEST(Names, LoopbackNamesAndAddresses) {
    EXPECT_STREQ(vxname2addr("localhost"), "127.0.0.1");
    EXPECT_STREQ(vxname2addr(""), "");
    EXPECT_STREQ(vxname2addr("no-such-host.invalid"), "");
    std::string n = vxaddr2name("127.0.0.1");
    EXPECT_FALSE(n.empty());
    EXPECT_STREQ(vxname2addr(n.c_str()), "127.0.0.1");
    EXPECT_STREQ(vxaddr2name(""), "");
    // A name and its port: the port is kept, the name becomes the full one.
    std::string fq = vxgetfqhostname("127.0.0.1:23");
    EXPECT_EQ(fq, n + ":23");
    EXPECT_STREQ(vxgetfqhostname("no-such-host.invalid:23"), "no-such-host.invalid:23");
    // This host's address: from the interface toward the outside address, else from its name.
    char *probe = tcp_probe_addr;
    char lo[] = "127.0.0.1", bad[] = "not-an-address";
    tcp_probe_addr = lo;
    EXPECT_EQ(getlocalipaddr(), 0);
    EXPECT_STREQ(myipaddr, "127.0.0.1");
    EXPECT_EQ(myxipaddr, 0x7f000001u);
    tcp_probe_addr = bad;
    char first[IPADDRLEN];
    EXPECT_EQ(getlocalipaddr(), getlocalipaddrs(first, sizeof first, 0));
    EXPECT_STREQ(myipaddr, first);
    tcp_probe_addr = probe;
    EXPECT_EQ(getlocalipaddrs(nullptr, 0, 0), -1);
    char buf[IPADDRLEN];
    EXPECT_EQ(getlocalipaddrs(buf, sizeof buf, 64), -1);
    EXPECT_STREQ(buf, "");
}

// ---- The peer of the connection --------------------------------------------------------

// A connection to a loopback listener from the source address `from`; the accepted end,
// or -1.  The connecting end goes to *other.
int accepted_from(const char *from, int *other) {
    *other = -1;
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    sockaddr_in src {};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    int c = socket(AF_INET, SOCK_STREAM, 0), got = -1;
    if (ls >= 0 && c >= 0 && bind(ls, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        listen(ls, 1) == 0 && getsockname(ls, reinterpret_cast<sockaddr *>(&a), &len) == 0 &&
        bind(c, reinterpret_cast<sockaddr *>(&src), sizeof src) == 0 &&
        connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        got = accept(ls, nullptr, nullptr);
    if (ls >= 0) close(ls);
    if (got < 0 && c >= 0) close(c);
    else *other = c;
    return got;
}

// What the peer's name must be: its host name when the address has one, else the address.
std::string name_of(const char *addr) {
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, addr, &sa.sin_addr);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) == 0)
        return host;
    return addr;
}

// The peer's name is kept for its connection, never handed to another one that comes to
// the same descriptor, whatever the order.
TEST(PeerName, EachConnectionOnTheLineGetsItsOwnName) {
    const char *from[] = {"127.0.0.1", "127.0.0.2"};
    int conn[2], other[2];
    for (int i = 0; i < 2; i++) {
        conn[i] = accepted_from(from[i], &other[i]);
        ASSERT_GE(conn[i], 0) << from[i];
    }
    const int saved = ttyfd;
    ttyfd = dup(conn[0]);
    ASSERT_GE(ttyfd, 0);
    for (int step : {0, 0, 1, 1, 0, 1}) {
        ASSERT_EQ(dup2(conn[step], ttyfd), ttyfd);
        const char *got = vxgetpeer();
        ASSERT_NE(got, nullptr) << "step from " << from[step];
        EXPECT_EQ(std::string(got), name_of(from[step])) << "step from " << from[step];
        in_addr want {};
        inet_pton(AF_INET, from[step], &want);
        EXPECT_EQ(peerxipaddr, ntohl(want.s_addr)) << "step from " << from[step];
    }
    close(ttyfd);
    ttyfd = -1;
    EXPECT_EQ(vxgetpeer(), nullptr) << "no line, no peer";
    ttyfd = saved;
    for (int i = 0; i < 2; i++) {
        close(conn[i]);
        close(other[i]);
    }
}

}  // namespace
