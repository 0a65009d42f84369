// Kerberos 5 user-to-user: our client against tests/tools/k5u2u (the greeting, the peer's
// name, data as private messages, a message larger than one read, a foreign greeting
// refused), and our listener against our client, which checks the server's side.
#include "krb5_peer.h"
#include "net_tcp.h"

using namespace k5peer;

namespace {

// Peer hands the tool this same constant that addprinc registers, so the key the tool derives for
// bob and the key the realm holds cannot drift apart.
constexpr const char *bob_pw = "bob_u2u_pw";

// The static initializer runs once per process, so bob is added at the first call and later tests
// reuse the result. A failure is remembered too: added stays false, and each later call reports it
// and returns null, which the tests turn into a stop with ASSERT_TRUE.
krbtest::Realm *realm_with_bob() {
    krbtest::Realm *r = realm();
    static bool added = r && r->addprinc("bob", bob_pw);
    EXPECT_TRUE(added) << "cannot add bob";
    return added ? r : nullptr;
}

// The tool logs in as bob, so realm_with_bob must have succeeded before one of these is built.
struct Peer : Tool {
    Peer(krbtest::Realm &r, const std::string &mode) : Tool(r, "k5u2u", {mode, "bob", bob_pw}) {}
};

TEST(K5User2User, OurClientAgainstTheLibrarysPeer) {
    auto *r = realm_with_bob();
    ASSERT_TRUE(r);
    Peer s(*r, "echo");
    ASSERT_GT(s.port, 0);
    Client c(*r);
    auto &p = *c.p;
    p.sendline("set host localhost " + std::to_string(s.port) + " /k5user2user");
    ASSERT_TRUE(p.expect("Peer name is \"bob@TEST.LOCAL\"", 10000)) << p.output();
    // The typed command holds the unexpanded \v(...) text, so an echo of it cannot satisfy the
    // next expectation; only the evaluated values can.
    p.sendline("echo AUTH=\\v(authname)/\\v(authstate)");
    EXPECT_TRUE(p.expect("AUTH=bob@TEST.LOCAL/valid", 10000)) << p.output();
    p.sendline("connect");
    // The rule line is awaited before a key is sent, so that h goes to the peer and not to the
    // command parser.
    EXPECT_TRUE(p.expect("----\r\n", 10000)) << p.output();
    p.send("h");
    // The echo: prefix is added by the peer, which tells its answer from a plain local echo of the
    // key.
    EXPECT_TRUE(p.expect("echo:h", 10000)) << p.output();
    p.send("q");
    EXPECT_TRUE(p.expect("echo:q", 10000)) << p.output();
    EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    // The log is searched after the peer has exited, when it has nothing more to write.
    EXPECT_EQ(s.wait(), 0) << s.log();
    EXPECT_NE(s.log().find("peer=alice@TEST.LOCAL answer=ok"), std::string::npos) << s.log();
    EXPECT_NE(s.log().find("data h"), std::string::npos) << s.log();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
}

TEST(K5User2User, LargeMessageAndForeignGreeting) {
    auto *r = realm_with_bob();
    ASSERT_TRUE(r);
    {
        Peer s(*r, "big");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /k5user2user");
        ASSERT_TRUE(p.expect("Peer name is", 10000)) << p.output() << s.log();
        // From a command file, so that no key typed ends the INPUT.
        c.d.write("in.tv", "input 10 xxxend\necho IN=\\v(status)\n");
        // INPUT waits up to 10 seconds for xxxend and the file's second line prints its status, so
        // IN=0 means the text was found in the data received.
        p.sendline("take in.tv");
        EXPECT_TRUE(p.expect("IN=0", 10000)) << p.output();
    }
    {
        Peer s(*r, "greeting");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /k5user2user");
        EXPECT_TRUE(p.expect("the server's greeting is not ours", 10000)) << p.output();
        // Only the failed status is pinned here; whatever authstate holds after the slash is left
        // open.
        p.sendline("echo ST=\\v(status)/\\v(authstate)");
        EXPECT_TRUE(p.expect("ST=1/", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
        // The refusal must come before any peer name has been announced.
        EXPECT_EQ(p.output().find("Peer name is"), std::string::npos) << p.output();
    }
}

// A server's AP-REQ and greeting sent again on a new connection are refused.
TEST(K5User2User, AReplayedServerIsRefused) {
    auto *r = realm_with_bob();
    ASSERT_TRUE(r);
    // One tool process serves both connections below, which is why it is waited for only after the
    // second.
    Peer s(*r, "replay");
    ASSERT_GT(s.port, 0);
    Client c(*r);
    auto &p = *c.p;
    p.sendline("set host localhost " + std::to_string(s.port) + " /k5user2user");
    // The first login has to succeed, or there would be no accepted AP-REQ to send again.
    ASSERT_TRUE(p.expect("Peer name is \"bob@TEST.LOCAL\"", 10000)) << p.output();
    p.sendline("set host localhost " + std::to_string(s.port) + " /k5user2user");
    EXPECT_TRUE(p.expect("reading AP_REQ from server", 10000)) << p.output();
    p.sendline("echo ST=\\v(status)/\\v(authstate)");
    EXPECT_TRUE(p.expect("ST=1/rejected", 10000)) << p.output();
    EXPECT_EQ(s.wait(), 0) << s.log();
}

// Our listener against our client: each names the other; the listener's account is not
// alice's, so it knows her as a user, not as entitled; data goes both ways.
TEST(K5User2User, OurListenerAgainstOurClient) {
    auto *r = realm_with_bob();
    ASSERT_TRUE(r);
    // The listener logs in as bob with his password, while b keeps the default login, which the
    // listener sees as alice.
    Client a(*r, std::string("/password:") + bob_pw + " bob"), b(*r);
    const std::string port = std::to_string(nettcp::free_port());
    a.p->sendline("set host * " + port + " /k5user2user");
    // The client must not connect before the listener has its port open, or the connection would
    // be refused.
    ASSERT_TRUE(a.p->expect("Waiting to Accept", 10000)) << a.p->output();
    b.p->sendline("set host localhost " + port + " /k5user2user");
    ASSERT_TRUE(a.p->expect("Peer name is \"alice@TEST.LOCAL\".", 10000)) << a.p->output();
    ASSERT_TRUE(b.p->expect("Peer name is \"bob@TEST.LOCAL\"", 10000)) << b.p->output();
    a.p->sendline("echo AUTH=\\v(authname)/\\v(authstate)");
    EXPECT_TRUE(a.p->expect("AUTH=alice@TEST.LOCAL/user", 10000)) << a.p->output();
    a.d.write("in.tv", "input 10 ping-u2u\necho A=\\v(status)\n");
    b.d.write("in.tv", "input 10 pong-u2u\necho B=\\v(status)\n");
    a.p->sendline("take in.tv");
    b.p->sendline("output ping-u2u\\13");
    // The 15 seconds exceed INPUT's own 10, so a failed INPUT still gets to print its nonzero
    // status into the output shown on failure.
    EXPECT_TRUE(a.p->expect("A=0", 15000)) << a.p->output();
    // The other direction starts only after A=0, so each client is either reading or sending,
    // never both.
    b.p->sendline("take in.tv");
    a.p->sendline("output pong-u2u\\13");
    EXPECT_TRUE(b.p->expect("B=0", 15000)) << b.p->output();
    for (auto *c : {&a, &b}) {
        c->p->sendline("exit");
        EXPECT_EQ(c->p->wait_exit(10000), 0) << c->p->output();
    }
}

}  // namespace
