// Kerberized rlogin against tests/tools/k5rlogind with the test realm: the handshake's
// strings and checksum, the encrypted and the clear stream, the window size, the server's
// refusal text, a bad inner length, stray bytes before a record and an in-band flush.
#include "krb5_peer.h"

using namespace k5peer;

namespace {

// The rlogin server for one connection: "enc" or "plain", and its mode.
struct Server : Tool {
    Server(krbtest::Realm &r, const std::string &stream, const std::string &mode)
        : Tool(r, "k5rlogind", {stream, mode}) {}
};

TEST(K5Rlogin, EncryptedAndClearSessions) {
    auto *r = realm();
    ASSERT_TRUE(r);
    for (std::string stream : {"enc", "plain"}) {
        SCOPED_TRACE(stream);
        Server s(*r, stream, "echo");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host /userid:bob localhost " + std::to_string(s.port) +
                   (stream == "enc" ? " /ek5login" : " /k5login"));
        p.sendline("if success connect");
        ASSERT_TRUE(p.expect("k5rlogind ready", 10000)) << p.output();
        EXPECT_TRUE(p.expect("window 30x100", 10000)) << p.output();
        p.send("hi");
        EXPECT_TRUE(p.expect("hi", 10000)) << p.output();
        p.send("q");   // the server ends the session; CONNECT returns by itself
        EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
        const std::string log = s.log();
        EXPECT_NE(log.find("ruser=bob term=vt100/"), std::string::npos) << log;
        EXPECT_NE(log.find(" luser=alice client=alice@TEST.LOCAL cksum=ok fwd=0"), std::string::npos) << log;
        EXPECT_NE(log.find("window 30 100"), std::string::npos) << log;
        EXPECT_NE(log.find("data h"), std::string::npos) << log;
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    }
}

TEST(K5Rlogin, RefusalTextAndBadRecords) {
    auto *r = realm();
    ASSERT_TRUE(r);
    {
        Server s(*r, "enc", "refuse");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
        EXPECT_TRUE(p.expect("Permission denied by the test server.", 10000)) << p.output();
        p.sendline("echo STATUS=\\v(status)");
        EXPECT_TRUE(p.expect("STATUS=1", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
    }
    {
        // The record lies about its length: the connection is given up, nothing shown.
        Server s(*r, "enc", "inner");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
        p.sendline("if success connect");
        // The prompt after SET HOST is already there: only the return from CONNECT says
        // that what is typed next reaches the command parser.
        EXPECT_TRUE(p.expect("(Back at", 10000)) << p.output();
        EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
        EXPECT_EQ(p.output().find("cut short"), std::string::npos) << p.output();
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    }
}

TEST(K5Rlogin, StrayBytesAndAnInBandFlush) {
    auto *r = realm();
    ASSERT_TRUE(r);
    for (std::string mode : {"junk", "ctrl"}) {
        SCOPED_TRACE(mode);
        Server s(*r, "enc", mode);
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
        p.sendline("if success connect");
        ASSERT_TRUE(p.expect("k5rlogind ready", 10000)) << p.output();
        if (mode == "ctrl") {
            EXPECT_NE(p.output().find("shown text"), std::string::npos) << p.output();
            EXPECT_EQ(p.output().find("lost text"), std::string::npos) << p.output();
        }
        p.send("q");
        EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
    }
}

TEST(K5Rlogin, ForwardedTickets) {
    auto *r = realm();
    ASSERT_TRUE(r);
    Server s(*r, "enc", "echo");
    ASSERT_GT(s.port, 0);
    Client c(*r, "/forwardable /password:alice_pw alice");
    auto &p = *c.p;
    p.sendline("set telnet authentication forwarding on");
    p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
    p.sendline("if success connect");
    ASSERT_TRUE(p.expect("k5rlogind ready", 10000)) << p.output();
    p.send("q");
    EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    EXPECT_EQ(s.wait(), 0) << s.log();
    EXPECT_NE(s.log().find("cksum=ok fwd="), std::string::npos) << s.log();
    EXPECT_EQ(s.log().find("fwd=0"), std::string::npos) << "credentials went with the login: " << s.log();
}

}  // namespace
