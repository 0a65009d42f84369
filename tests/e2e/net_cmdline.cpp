// TCP connections made from the command line (-j host[:port] [port]) to the program
// serving transfers on an accepted socket: files both ways over IPv4 and IPv6, by name and
// by number, the failures and their messages, and a host whose first address refuses.
#include <gtest/gtest.h>

#include "closedport.h"
#include "net_tcp.h"

using namespace nettcp;

namespace {

class NetCmdline : public ::testing::Test {
  protected:
    void SetUp() override { bound_resolver(); }
};

std::vector<std::pair<std::string, std::string>> files(unsigned seed) {
    return {{"notes.txt", text_lines(300000, seed)},
            {"table.bin", random_bytes(200000, seed + 1)},
            {"empty.bin", ""},
            {"large.bin", random_bytes(4 << 20, seed + 2)},
            {"large.txt", text_lines(3 << 20, seed + 3)}};
}

struct Target {
    const char *name;
    bool v6;
    // The -j arguments for the server's port.
    std::vector<std::string> (*args)(int port);
};

const Target targets[] = {
    {"Number", false, [](int p) { return std::vector<std::string>{"-j", "127.0.0.1:" + std::to_string(p)}; }},
    {"NameAndPortWord", false, [](int p) { return std::vector<std::string>{"-j", "localhost", std::to_string(p)}; }},
    {"Ipv6Brackets", true, [](int p) { return std::vector<std::string>{"-j", "[::1]:" + std::to_string(p)}; }},
    {"Ipv6PortWord", true, [](int p) { return std::vector<std::string>{"-j", "::1", std::to_string(p)}; }},
};

class TransferTo : public NetCmdline, public ::testing::WithParamInterface<Target> {};

TEST_P(TransferTo, SendsAndGetsByteIdenticalFiles) {
    const Target &t = GetParam();
    if (t.v6 && !have_ipv6()) GTEST_SKIP() << "no IPv6 loopback here";
    Side client, server;
    std::vector<std::string> names;
    for (const auto &f : files(3)) {
        spit(client.path(f.first), f.second);
        names.push_back(f.first);
    }
    {
        Server srv;
        ASSERT_TRUE(srv.start(server, t.v6));
        std::vector<std::string> argv{build_path(), "-Y"};
        auto j = t.args(srv.port);
        argv.insert(argv.end(), j.begin(), j.end());
        argv.push_back("-s");
        argv.insert(argv.end(), names.begin(), names.end());
        Ran r = run_in(client, argv);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(srv.wait(), 0) << slurp(srv.log);
    }
    for (const auto &n : names)
        EXPECT_TRUE(slurp(server.path(n)) == slurp(client.path(n))) << n << " differs";

    // And back: the server sends what the client asks for.
    spit(server.path("there.bin"), random_bytes(3 << 20, 9));
    spit(server.path("there.txt"), text_lines(1 << 20, 10));
    for (const char *want : {"there.bin", "there.txt"}) {
        Server srv;
        ASSERT_TRUE(srv.start(server, t.v6));
        std::vector<std::string> argv{build_path(), "-Y"};
        auto j = t.args(srv.port);
        argv.insert(argv.end(), j.begin(), j.end());
        argv.insert(argv.end(), {"-g", want});
        Ran r = run_in(client, argv);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(slurp(client.path(want)) == slurp(server.path(want))) << want << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, TransferTo, ::testing::ValuesIn(targets),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NetCmdline, FailuresSayWhyAndEndWithFailure) {
    Side s;
    spit(s.path("f"), "x\n");
    const e2e::ClosedPort refusing;
    const std::string closed = refusing.port();
    struct Case {
        std::vector<std::string> j;
        std::vector<std::string> said;
    } cases[] = {
        {{"-j", "127.0.0.1", closed}, {"Failed: Connection refused", "can't open host connection"}},
        {{"-j", "127.0.0.1:nosuchservice"}, {"Can't find port for service nosuchservice"}},
        {{"-j", "no-such-host.invalid"}, {"Can't get address for no-such-host.invalid"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{build_path(), "-Y"};
        argv.insert(argv.end(), c.j.begin(), c.j.end());
        argv.insert(argv.end(), {"-s", "f"});
        Ran r = run_in(s, argv, 20000);
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.status, -1) << "it ended by itself";
        for (const auto &w : c.said) EXPECT_NE(r.out.find(w), std::string::npos) << r.out;
    }
}

// A name with two addresses whose first refuses: the program says why and tries the next.
TEST_F(NetCmdline, TheNextAddressIsTriedWhenTheFirstRefuses) {
    if (!have_ipv6()) GTEST_SKIP() << "no IPv6 loopback here";
    Side client, server;
    spit(client.path("f.bin"), random_bytes(100000, 4));
    Server srv;
    ASSERT_TRUE(srv.start(server));   // 127.0.0.1 only: ::1 refuses on that port
    Ran r;
    if (!run_with_hosts(client, "::1 twoaddr\n127.0.0.1 twoaddr\n127.0.0.1 localhost\n",
                        {build_path(), "-Y", "-j", "twoaddr", std::to_string(srv.port), "-s",
                         "f.bin"},
                        r))
        GTEST_SKIP() << "no private hosts file here (unshare, mount)";
    EXPECT_EQ(r.status, 0) << r.out;
    size_t first = r.out.find(" Trying ::1... Connection refused\n");
    size_t second = r.out.find(" Trying 127.0.0.1... ");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(first, second) << r.out;
    EXPECT_EQ(srv.wait(), 0);
    EXPECT_TRUE(slurp(server.path("f.bin")) == slurp(client.path("f.bin")));
}

}  // namespace
