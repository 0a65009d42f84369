// Telnet authenticated by Kerberos 5 in both roles: our client (TELNET /AUTH:K5) against
// the service daemon under xinetd, with the test realm's keytab as its default.  An
// entitled principal logs in without a password; a mismatched service is refused.
#include "k5daemon.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using k5d::Client;
using k5d::K5Daemon;
using k5d::setup;

TEST(TelnetAuthK5, EntitledPrincipalLogsInWithoutPassword) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = setup();
    ASSERT_TRUE(s.why.empty()) << s.why;
    Client c(s);
    auto &p = *c.p;
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("authenticate kerberos5 initialize /password:" + s.pw + " " + s.user);
    ASSERT_TRUE(p.expect("Result from realm TEST.LOCAL: OK")) << p.output();
    const size_t typed = p.output().size();   // the command line itself echoes as typed
    p.sendline("set telnet debug on");
    p.sendline("telnet /auth:k5 /userid:" + s.user + " localhost " + std::to_string(s.port));
    ASSERT_TRUE(p.expect("Authenticating with KERBEROS_V5", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Remote machine has been mutually authenticated", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Kerberos V5 accepts you as " + s.user, 10000)) << p.output();
    ASSERT_TRUE(p.expect("Kerberos5 identifies him as ``" + s.user + "''", 10000)) << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
    EXPECT_EQ(p.output().find("Password:"), std::string::npos) << "no password was asked";
    EXPECT_NE(p.output().find("SEND KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_USING_TELOPT "
                              "KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL KERBEROS_V5 CLIENT_TO_SERVER|ONE_WAY"),
              std::string::npos)
        << p.output();
    EXPECT_EQ(p.output().find(s.pw, typed), std::string::npos) << "the password was shown";
    p.sendline("echo SERVER=\\v(authtype)/\\v(authstate)/\\v(authname)");
    EXPECT_TRUE(p.expect("SERVER=KERBEROS_V5/valid/" + s.user, 10000)) << p.output();
    p.send("\x1c" "c");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("echo CLIENT=\\v(authtype)/\\v(authstate)");
    EXPECT_TRUE(p.expect("CLIENT=KERBEROS_V5/user", 10000)) << p.output();
    p.sendline("set exit warning off");   // the connection may still be open
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

}  // namespace

namespace {

// Logs the client in with a ticket (forwardable when asked) and starts TELNET; the
// terminal after "Authenticating with KERBEROS_V5".
void connect_k5(Client &c, K5Daemon &s, const std::string &before, bool forwardable = false) {
    auto &p = *c.p;
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("authenticate kerberos5 initialize " + std::string(forwardable ? "/forwardable " : "") +
               "/password:" + s.pw + " " + s.user);
    ASSERT_TRUE(p.expect("Result from realm TEST.LOCAL: OK")) << p.output();
    if (!before.empty()) p.sendline(before);
    p.sendline("telnet /auth:k5 /userid:" + s.user + " localhost " + std::to_string(s.port));
    ASSERT_TRUE(p.expect("Authenticating with KERBEROS_V5", 10000)) << p.output();
}

// A ticket for another service of the host is refused by name, and a client that asked
// for Kerberos 5 does not go on without it.
TEST(TelnetAuthK5, AnotherServicesTicketIsRefused) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = setup();
    ASSERT_TRUE(s.why.empty()) << s.why;
    Client c(s);
    connect_k5(c, s, "set authentication kerberos5 service-name ftp");
    auto &p = *c.p;
    EXPECT_TRUE(p.expect("incorrect service name: host != ftp", 10000))
        << p.output();
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    EXPECT_EQ(p.output().find("ZTVD>"), std::string::npos) << "no session without the authentication asked for";
    p.sendline("echo CLIENT=\\v(authstate)");
    EXPECT_TRUE(p.expect("CLIENT=rejected", 10000)) << p.output();
    p.sendline("set exit warning off");   // the connection may still be open
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// Forwarding asked by the client and refused by a daemon that does not take it: the
// session goes on, logged in by the ticket.
TEST(TelnetAuthK5, ForwardingRefusedByDefaultTheSessionGoesOn) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = setup();
    ASSERT_TRUE(s.why.empty()) << s.why;
    Client c(s);
    connect_k5(c, s, "set telnet authentication forwarding on", true);
    auto &p = *c.p;
    EXPECT_TRUE(p.expect("Kerberos V5 refuses forwarded credentials because forwarded credentials are being refused.",
                         10000))
        << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
    p.sendline("echo SERVER=\\v(authstate)");
    EXPECT_TRUE(p.expect("SERVER=valid", 10000)) << p.output();
    p.send("\x1c" "c");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("set exit warning off");   // the connection may still be open
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

}  // namespace


namespace {

// The telnet personality: -a asks for authentication, -l names the account, -k the realm;
// the ticket comes from the library's own kinit.
TEST(TelnetAuthK5, TelnetPersonalityOptions) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = setup();
    ASSERT_TRUE(s.why.empty()) << s.why;
    e2e::TempDir d;
    e2e::RunOptions o;
    ASSERT_TRUE(k5d::kinit(s, d, o));
    e2e::PtyProcess p({e2e::build_path("telnet"), "-a", "-l", s.user, "-k", "TEST.LOCAL", "localhost",
                       std::to_string(s.port)},
                      o);
    ASSERT_TRUE(p.expect("Authenticating with KERBEROS_V5", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Remote machine has been mutually authenticated", 10000)) << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
    EXPECT_EQ(p.output().find("Password:"), std::string::npos) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << "the session ended as the user asked: " << p.output();
}

}  // namespace
