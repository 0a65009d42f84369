// Telnet authenticated by Kerberos 5 in both roles: our client (TELNET /AUTH:K5) against
// the service daemon under xinetd, with the test realm's keytab as its default.  An
// entitled principal logs in without a password; a mismatched service is refused.
#include "k5daemon.h"
#include "net_tcp.h"

#include <glob.h>
#include <future>
#include <pwd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <string>

namespace {

using k5d::Client;
using k5d::K5Daemon;

// The daemon of these tests: its defaults, a service taking forwarded credentials and one
// with a certificate for START-TLS.
K5Daemon &setup() {
    K5Daemon &s = k5d::setup({{"tvxk5fwd", "set telnet authentication forwarding on\n"}}, true);
    return s;
}
int fwdport(K5Daemon &s) { return s.ports["tvxk5fwd"]; }

// The tests that need the daemon: skipped where it cannot run (accounts, inetd).
class TelnetAuthK5 : public ::testing::Test {
  protected:
    K5Daemon *k5 = nullptr;
    void SetUp() override {
        std::string why = ztvd::Ztvd::skip_reason();
        if (!why.empty()) GTEST_SKIP() << why;
        k5 = &setup();
        ASSERT_TRUE(k5->why.empty()) << k5->why;
    }
};


TEST_F(TelnetAuthK5, EntitledPrincipalLogsInWithoutPassword) {
    K5Daemon &s = *k5;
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
// The daemon's port (0: the plain one) and the principal (empty: the account's own)
// may be given.
void connect_k5(Client &c, K5Daemon &s, const std::string &before, bool forwardable = false, int port = 0,
                const std::string &princ = "", const std::string &pw = "") {
    auto &p = *c.p;
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("authenticate kerberos5 initialize " + std::string(forwardable ? "/forwardable " : "") +
               "/password:" + (princ.empty() ? s.pw : pw) + " " + (princ.empty() ? s.user : princ));
    ASSERT_TRUE(p.expect("Result from realm TEST.LOCAL: OK")) << p.output();
    if (!before.empty()) p.sendline(before);
    p.sendline("telnet /auth:k5 /userid:" + s.user + " localhost " + std::to_string(port ? port : s.port));
    ASSERT_TRUE(p.expect("Authenticating with KERBEROS_V5", 10000)) << p.output();
}

// Back from a session (when in one) and out of the program, which must end well; the
// client's \v(authstate) then, when given.
void leave(e2e::PtyProcess &p, bool in_session, const char *state = nullptr) {
    if (in_session) {
        p.send("\x1c" "c");
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    }
    if (state) {
        p.sendline("echo CLIENT=\\v(authstate)");
        EXPECT_TRUE(p.expect(std::string("CLIENT=") + state, 10000)) << p.output();
    }
    p.sendline("set exit warning off");   // the connection may still be open
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// A ticket for another service of the host is refused by name, and a client that asked
// for Kerberos 5 does not go on without it.
TEST_F(TelnetAuthK5, AnotherServicesTicketIsRefused) {
    K5Daemon &s = *k5;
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
TEST_F(TelnetAuthK5, ForwardingRefusedByDefaultTheSessionGoesOn) {
    K5Daemon &s = *k5;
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
TEST_F(TelnetAuthK5, TelnetPersonalityOptions) {
    K5Daemon &s = *k5;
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


namespace {

// The value of what the session's ECHO evaluates (a variable's reference) at the ZTVD> prompt.
std::string session_value(e2e::PtyProcess &p, const std::string &ref) {
    const size_t from = p.output().size();
    const std::string cmd = "echo <" + ref + ">";
    p.send(cmd + "\r");
    if (!p.expect(cmd, 10000) || !p.expect("ZTVD>", 10000)) return "?";
    std::string o = p.output().substr(from);
    size_t v = o.find("\n<", o.find(cmd));
    if (v == std::string::npos) return "?";
    o = o.substr(v + 2);
    return o.substr(0, o.find('>'));
}
// The value of an environment variable in the session.
std::string session_env(e2e::PtyProcess &p, const std::string &name) {
    return session_value(p, "\\$(" + name + ")");
}

// The forwarded caches the daemon made (its names), with the principal each holds.
std::vector<std::pair<std::string, std::string>> forwarded_caches(K5Daemon &s) {
    std::vector<std::pair<std::string, std::string>> out;
    glob_t g {};
    if (glob("/tmp/krb5cc_tvd_*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) {
            e2e::RunOptions o;
            o.env = s.realm->env();
            auto k = e2e::run({"/usr/bin/klist", "-c", std::string("FILE:") + g.gl_pathv[i]}, "", o);
            out.emplace_back(g.gl_pathv[i], k.output);
        }
    }
    globfree(&g);
    return out;
}

// Forwarded credentials taken by a daemon that accepts them: the account entitled by the
// ticket finds them as its KRB5CCNAME, in a cache of its own that only it may read.
TEST_F(TelnetAuthK5, ForwardedCredentialsBecomeTheEntitledAccountsCache) {
    K5Daemon &s = *k5;
    Client c(s);
    connect_k5(c, s, "set telnet authentication forwarding on", true, fwdport(s));
    auto &p = *c.p;
    ASSERT_TRUE(p.expect("Remote machine has accepted forwarded credentials", 15000)) << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
    EXPECT_EQ(p.output().find("Password:"), std::string::npos) << p.output();
    std::string cc = session_env(p, "KRB5CCNAME");
    ASSERT_EQ(cc.rfind("FILE:/tmp/krb5cc_tvd_", 0), 0u) << cc << "\n" << p.output();
    struct stat st {};
    ASSERT_EQ(stat(cc.c_str() + 5, &st), 0) << cc;
    struct passwd *pw = getpwnam(s.user.c_str());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(st.st_uid, pw->pw_uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    e2e::RunOptions o;
    o.env = s.realm->env();
    auto k = e2e::run({"/usr/bin/klist", "-c", cc}, "", o);
    EXPECT_NE(k.output.find("Default principal: " + s.user + "@TEST.LOCAL"), std::string::npos) << k.output;
    EXPECT_NE(k.output.find("krbtgt/TEST.LOCAL@TEST.LOCAL"), std::string::npos) << k.output;
    leave(p, true);
    unlink(cc.c_str() + 5);
}

// The forwarded cache is the session's: \v(krb5cc) names it there, SHOW TELNET says the
// forwarding completed, and it is gone once the daemon has ended, however the session ends.
TEST_F(TelnetAuthK5, ForwardedCredentialsLiveAsLongAsTheSession) {
    K5Daemon &s = *k5;
    struct Way {
        const char *name;
        void (*out)(e2e::PtyProcess &p);
    } const ways[] = {
        {"exit", [](e2e::PtyProcess &p) { p.send("exit\r"); }},
        // The daemon serves; the client, back at its prompt, ends the session by packet.
        {"bye",
         [](e2e::PtyProcess &p) {
             p.send("server\r");
             ASSERT_TRUE(p.expect("READY TO SERVE", 10000)) << p.output();
             p.send("\x1c" "c");
             ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
             p.sendline("bye");
         }},
        {"idle timeout",
         [](e2e::PtyProcess &p) {
             p.send("set server idle-timeout 2\r");
             ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
             p.send("server\r");
             EXPECT_TRUE(p.expect("Remote Logout", 15000)) << p.output();
         }},
        {"dropped connection",
         [](e2e::PtyProcess &p) {
             p.send("\x1c" "c");
             ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
             p.sendline("set exit warning off");
             p.sendline("exit");   // the client goes, and its connection with it
         }},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.name);
        Client c(s);
        const size_t before = s.env->starts().size();
        connect_k5(c, s, "set telnet authentication forwarding on", true, fwdport(s));
        auto &p = *c.p;
        const int pid = s.env->newpid(before);
        ASSERT_TRUE(p.expect("Remote machine has accepted forwarded credentials", 15000)) << p.output();
        ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
        const std::string cc = session_env(p, "KRB5CCNAME");
        ASSERT_EQ(cc.rfind("FILE:/tmp/krb5cc_tvd_", 0), 0u) << cc << "\n" << p.output();
        EXPECT_EQ(session_value(p, "\\v(krb5cc)"), cc) << "the session's Kerberos commands use it too";
        p.send("show telnet\r");
        EXPECT_TRUE(p.expect("credentials forwarding requested and completed", 10000)) << p.output();
        ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
        ASSERT_EQ(access(cc.c_str() + 5, F_OK), 0) << cc;
        w.out(p);
        EXPECT_NE(s.env->exit_of(pid, 15000), -1) << "the daemon ended\n" << p.output();
        EXPECT_NE(access(cc.c_str() + 5, F_OK), 0) << cc << " outlived its session";
        unlink(cc.c_str() + 5);
    }
}

// A principal that is not entitled to the account it asks for logs in by password: the
// credentials it forwarded are removed, never handed to that account.
TEST_F(TelnetAuthK5, ForwardedCredentialsOfAnotherPrincipalAreRemoved) {
    K5Daemon &s = *k5;
    const std::string other = "k5o" + e2e::unique_tag(), opw = "pw-" + other;
    ASSERT_TRUE(s.realm->addprinc(other, opw));
    Client c(s);
    connect_k5(c, s, "set telnet authentication forwarding on", true, fwdport(s), other, opw);
    auto &p = *c.p;
    ASSERT_TRUE(p.expect("Remote machine has accepted forwarded credentials", 15000)) << p.output();
    ASSERT_TRUE(p.expect("Password:", 15000)) << p.output();
    p.send(s.env->users["user"].password + "\r");
    ASSERT_TRUE(p.expect("ZTVD>", 15000)) << p.output();
    std::string cc = session_env(p, "KRB5CCNAME");
    EXPECT_NE(cc, "?") << p.output();
    EXPECT_EQ(cc.find("krb5cc_tvd_"), std::string::npos) << cc;
    p.send("echo SERVER=\\v(authstate)\r");
    EXPECT_TRUE(p.expect("SERVER=user", 10000)) << p.output();
    for (const auto &[name, list] : forwarded_caches(s))
        EXPECT_EQ(list.find(other + "@TEST.LOCAL"), std::string::npos) << name << " kept:\n" << list;
    leave(p, true);
}

// Inside START-TLS the ticket is bound to the TLS session: the server proves with its
// verifier that it sees the same session, and the login needs no password.
TEST_F(TelnetAuthK5, KerberosBoundToStartTls) {
    K5Daemon &s = *k5;
    Client c(s);
    auto &p = *c.p;
    p.sendline("set auth tls verify-file " + s.certs->file("ca.pem"));
    connect_k5(c, s, "set telnet debug on", false, s.tls);
    EXPECT_NE(p.output().find("[TLS - OK]"), std::string::npos) << p.output();
    ASSERT_TRUE(p.expect("TLS session parameters verified by Kerberos 5", 15000)) << p.output();
    ASSERT_TRUE(p.expect("Remote machine has been mutually authenticated", 10000)) << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 10000)) << p.output();
    EXPECT_NE(p.output().find("SEND KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_START_TLS "
                              "KERBEROS_V5 CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_START_TLS"),
              std::string::npos)
        << p.output();
    EXPECT_NE(p.output().find("TLS_VERIFY"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("Password:"), std::string::npos) << p.output();
    p.send("echo SERVER=\\v(authtype)/\\v(authstate)\r");
    EXPECT_TRUE(p.expect("SERVER=KERBEROS_V5/valid", 10000)) << p.output();
    leave(p, true);
}

}  // namespace

namespace {

// The program at a terminal with the realm and a cache in dir holding principal's ticket;
// none when the ticket could not be had.
std::unique_ptr<e2e::PtyProcess> k5_client(krbtest::Realm &realm, e2e::TempDir &dir, const std::string &principal,
                                           const std::string &pw) {
    e2e::RunOptions o;
    o.home = dir.path();
    o.cwd = dir.path();
    o.env = realm.env();
    o.env.push_back("KRB5CCNAME=FILE:" + dir.file("cc"));
    auto p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{e2e::build_path(), "-Y"}, o);
    if (!p->expect("Tolvex>", 10000)) return nullptr;
    p->sendline("authenticate kerberos5 initialize /password:" + pw + " " + principal);
    if (!p->expect("Result from realm TEST.LOCAL: OK")) return nullptr;
    return p;
}

// inetutils-telnetd under socat, Kerberized, its login replaced by a stand-in: it cannot
// read the AP-REQ our client makes with the realm's keys and rejects it; the client says
// so and the session goes on to the login.
TEST(TelnetAuthK5Peers, InetutilsTelnetdRejectsTheSessionGoesOn) {
    if (access("/usr/sbin/telnetd", X_OK) != 0) E2E_MISSING_PEER("no telnetd (inetutils-telnetd)");
    std::string why;
    krbtest::Realm *realm = krbtest::shared_realm(why);
    ASSERT_TRUE(realm) << why;
    e2e::TempDir d;
    d.write("standin.sh", "#!/bin/sh\nprintf 'login: '\nread name\necho \"Welcome $name\"\nsleep 2\n");
    chmod(d.file("standin.sh").c_str(), 0755);
    std::string run = "#!/bin/sh\n";
    for (const auto &e : realm->env()) run += "export '" + e + "'\n";
    run += "export 'KRB5_KTNAME=FILE:" + realm->keytab() + "'\nexec /usr/sbin/telnetd -h -a none -E " +
           d.file("standin.sh") + "\n";
    d.write("telnetd.sh", run);
    chmod(d.file("telnetd.sh").c_str(), 0755);
    nettcp::Side side;
    nettcp::Server srv;   // a port taken meanwhile is tried again with another
    ASSERT_TRUE(srv.start(side, false, d.file("telnetd.sh")));
    const int port = srv.port;
    const std::string user = "k5i" + e2e::unique_tag(), pw = "pw-" + user;
    ASSERT_TRUE(realm->addprinc(user, pw));
    auto client = k5_client(*realm, d, user, pw);
    ASSERT_TRUE(client) << "no ticket for " << user;
    auto &p = *client;
    p.sendline("set telnet debug on");
    p.sendline("telnet /userid:" + user + " localhost " + std::to_string(port));
    ASSERT_TRUE(p.expect("Authenticating with KERBEROS_V5", 10000)) << p.output();
    EXPECT_TRUE(p.expect("Kerberos V5 refuses authentication", 10000)) << p.output();
    EXPECT_TRUE(p.expect("login: ", 10000)) << p.output();
    p.send("someone\r");
    EXPECT_TRUE(p.expect("Welcome someone", 10000)) << p.output();
    leave(p, true, "rejected");
}

}  // namespace

namespace {

// tests/tools/k5peer as the client of the daemon, with the realm and a cache of the
// principal's own: its exit status and what it saw.
e2e::RunResult k5peer_client(K5Daemon &s, e2e::TempDir &d, int port, const std::string &script) {
    d.write("script", script);
    e2e::RunOptions o;
    o.cwd = d.path();
    o.env = s.realm->env();
    o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
    return e2e::run({e2e::build_path("k5peer"), "connect", std::to_string(port), d.file("script")}, "", o);
}

// kinit of principal into cache, forwardable.
bool kinit(K5Daemon &s, const std::string &principal, const std::string &pw, const std::string &cache) {
    e2e::RunOptions o;
    o.env = s.realm->env();
    o.env.push_back("KRB5CCNAME=FILE:" + cache);
    return e2e::run({"/usr/bin/kinit", "-f", principal}, pw + "\n", o).status == 0;
}

// Credentials forwarded before the server accepted anyone, or for a principal other than
// the one it accepted, are refused; the session of the accepted principal goes on.
TEST_F(TelnetAuthK5, ForwardEarlyOrForAnotherPrincipalIsRefused) {
    K5Daemon &s = *k5;
    e2e::TempDir d;
    const std::string other = "k5f" + e2e::unique_tag();
    ASSERT_TRUE(s.realm->addprinc(other, "pw-" + other));
    ASSERT_TRUE(kinit(s, s.user, s.pw, d.file("cc")));
    ASSERT_TRUE(kinit(s, other, "pw-" + other, d.file("other-cc")));
    auto r = k5peer_client(s, d, fwdport(s),
                           "will 37\nexpect-sb 1 2\nname " + s.user +
                               "\nforward 2\nexpect-sb 2 2 2 6\n"
                               "auth 2\nexpect-sb 2 2 2 3\nexpect-sb 2 2 2 2\n"
                               "forward 2 FILE:" + d.file("other-cc") + "\nexpect-sb 2 2 2 6\nexpect ZTVD>\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("SB 2 2 2 6 <forwarded credentials are being refused.>"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SB 2 2 2 6 <Read forwarded creds failed: "), std::string::npos) << r.output;
    for (const auto &[name, list] : forwarded_caches(s))
        EXPECT_EQ(list.find(other + "@TEST.LOCAL"), std::string::npos) << name << " kept:\n" << list;
}

// An AP-REQ sent again on a new connection is refused as a replay by the daemon's replay
// cache; the first one logged its principal in.
TEST_F(TelnetAuthK5, AReplayedApReqIsRefused) {
    K5Daemon &s = *k5;
    e2e::TempDir d;
    ASSERT_TRUE(kinit(s, s.user, s.pw, d.file("cc")));
    const std::string script = "will 37\nexpect-sb 1 2\nname " + s.user + "\nauth 2 " + d.file("apreq") + "\n";
    auto first = k5peer_client(s, d, s.port, script + "expect-sb 2 2 2 2\nexpect ZTVD>\n");
    EXPECT_EQ(first.status, 0) << first.output;
    auto again = k5peer_client(s, d, s.port, script + "expect-sb 2 2 2 1\n");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("SB 2 2 2 1 <krb5_rd_req failed: "), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("replay"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("ZTVD>"), std::string::npos) << again.output;
}

// A pair the server did not offer, and an IS in another mode than the pair agreed, end
// the exchange: the server switches the option off and no one is logged in by it.
TEST_F(TelnetAuthK5, PairsNotOfferedAndModeMismatchesEndTheExchange) {
    K5Daemon &s = *k5;
    struct {
        const char *what, *steps, *said;
    } cases[] = {
        {"a pair not offered", "auth 8\n",
         "Invalid authentication type pair (KERBEROS_V5,CLIENT_TO_SERVER|ONE_WAY|CRED_FWD)"},
        // The first IS agrees the pair: an AP-REQ in another mode after it is refused.
        {"another mode than the agreed pair", "forward 2\nexpect-sb 2 2 2 6\nauth 0\n",
         "Authentication mode mismatch (CLIENT_TO_SERVER|ONE_WAY != CLIENT_TO_SERVER|MUTUAL)"},
    };
    for (const auto &c : cases) {
        e2e::TempDir d;
        ASSERT_TRUE(kinit(s, s.user, s.pw, d.file("cc")));
        auto r = k5peer_client(s, d, fwdport(s),
                               "will 37\nexpect-sb 1 2\nname " + s.user + "\n" + c.steps + "expect-opt 254 37\n");
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(r.output.find("ZTVD>"), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    }
}

// tests/tools/k5peer as the server of our client: replies that do not match the agreed
// pair fail the exchange with the client's message, and the session goes on.
TEST(TelnetAuthK5Peers, ClientRefusesRepliesOutsideTheAgreedPair) {
    std::string why;
    krbtest::Realm *realm = krbtest::shared_realm(why);
    ASSERT_TRUE(realm) << why;
    const std::string user = "k5c" + e2e::unique_tag(), pw = "pw-" + user;
    ASSERT_TRUE(realm->addprinc(user, pw));
    struct {
        const char *reply, *said, *then = nullptr;
    } cases[] = {
        {"2 2 0 2", "Authentication mode mismatch (CLIENT_TO_SERVER|ONE_WAY != CLIENT_TO_SERVER|MUTUAL)"},
        {"2 7 0 2", "Authentication version mismatch (SSL [7] != KERBEROS_V5 [2])"},
        {"2 2 2 2", "Kerberos V5 accepted you, but didn't provide mutual authentication"},
        {"2 2 2 1 110 111 112 101", "Kerberos V5 refuses authentication because", "nope"},
    };
    for (const auto &c : cases) {
        e2e::TempDir d;
        d.write("script", std::string("do 37\nexpect-opt 251 37\nsb 1 2 2\nexpect-sb 0 2 2 0\nsb ") + c.reply +
                              "\nline login-from-k5peer\nexpect went-on\n");
        e2e::RunOptions po;
        po.cwd = d.path();
        auto peer = std::async(std::launch::async, [&] {
            return e2e::run({e2e::build_path("k5peer"), "listen", d.file("port"), d.file("script")}, "", po);
        });
        ASSERT_TRUE(tlscerts::wait_for([&] { return access(d.file("port").c_str(), F_OK) == 0; }));
        const std::string port = tlscerts::slurp(d.file("port"));
        auto client = k5_client(*realm, d, user, pw);
        ASSERT_TRUE(client) << "no ticket for " << user;
        auto &p = *client;
        p.sendline("telnet /userid:" + user + " localhost " + port.substr(0, port.find('\n')));
        EXPECT_TRUE(p.expect(c.said, 10000)) << p.output();
        if (c.then) {
            EXPECT_TRUE(p.expect(c.then, 10000)) << p.output();
        }
        EXPECT_TRUE(p.expect("login-from-k5peer", 10000)) << p.output();
        p.send("went-on\r");
        auto r = peer.get();
        EXPECT_EQ(r.status, 0) << r.output;
        // The peer has hung up: the session ends by itself, with no escape to type.
        EXPECT_TRUE(p.expect("Communications disconnect", 15000)) << p.output();
        leave(p, false, "rejected");
    }
}

// tests/tools/k5peer as an encrypting server of our client: the exchange verified with the
// realm's keytab, then ENCRYPT with one type both ways.  after runs once both directions
// are encrypted and the first text has gone both ways; the terminal and the peer's report.
struct K5EncryptRun {
    std::string terminal, peer;
    int status = -1;
};
K5EncryptRun k5peer_encrypting(const char *word, int type, const std::string &after = "",
                               const std::string &after_text = "") {
    K5EncryptRun run;
    std::string why;
    krbtest::Realm *realm = krbtest::shared_realm(why);
    EXPECT_TRUE(realm) << why;
    if (!realm) return run;
    const std::string user = "k5e" + e2e::unique_tag(), pw = "pw-" + user;
    EXPECT_TRUE(realm->addprinc(user, pw));
    e2e::TempDir d;
    const std::string t = std::to_string(type);
    d.write("script", "encrypt " + t + "\ndo 37\nexpect-opt 251 37\nsb 1 2 6\naccept 6\n"
                      "will 38\ndo 38\nenc-sb 1 " + t + "\nexpect-encrypted\n"
                      "line from-k5peer\nexpect typed-at-client\n" + after);
    e2e::RunOptions po;
    po.cwd = d.path();
    po.env = realm->env();
    auto peer = std::async(std::launch::async, [&] {
        return e2e::run({e2e::build_path("k5peer"), "listen", d.file("port"), d.file("script")}, "", po);
    });
    EXPECT_TRUE(tlscerts::wait_for([&] { return access(d.file("port").c_str(), F_OK) == 0; }));
    const std::string port = tlscerts::slurp(d.file("port"));
    auto client = k5_client(*realm, d, user, pw);
    EXPECT_TRUE(client) << "no ticket for " << user;
    if (client) {
        auto &p = *client;
        p.sendline(std::string("telnet /auth:k5 /encrypt:") + word + " /userid:" + user + " localhost " +
                   port.substr(0, port.find('\n')));
        EXPECT_TRUE(p.expect("from-k5peer", 15000)) << p.output();
        p.send("typed-at-client\r");
        if (!after_text.empty()) {
            EXPECT_TRUE(p.expect(after_text, 15000)) << p.output();
            p.send("typed-after-restart\r");
        }
    }
    auto r = peer.get();
    run.peer = r.output;
    run.status = r.status;
    if (client) {
        // The peer's end closes the session: back at the prompt.
        EXPECT_TRUE(client->expect("Communications disconnect", 15000)) << client->output();
        EXPECT_TRUE(client->expect("Tolvex>", 10000)) << client->output();
        run.terminal = client->output();
        leave(*client, false);
    }
    return run;
}

// Each type the peer speaks: our streams and its own, keyed from the same Kerberos
// exchange, meet in both directions, and our end says so for both.
TEST(TelnetAuthK5Peers, EncryptsBothWaysWithAnIndependentPeer) {
    const struct {
        const char *word, *name;
        int type;
    } types[] = {{"des_cfb64", "DES_CFB64", 1},
                 {"des3_cfb64", "DES3_CFB64", 3},
                 {"cast128_cfb64", "CAST128_CFB64", 10},
                 {"cast128_ofb64", "CAST128_OFB64", 11}};
    for (const auto &t : types) {
        auto r = k5peer_encrypting(t.word, t.type);
        EXPECT_EQ(r.status, 0) << t.name << "\n" << r.peer;
        EXPECT_NE(r.peer.find("typed-at-client\r"), std::string::npos) << t.name << "\n" << r.peer;
        EXPECT_NE(r.terminal.find(std::string("Output is now encrypted with type ") + t.name), std::string::npos)
            << r.terminal;
        EXPECT_NE(r.terminal.find(std::string("Input is now decrypted with type ") + t.name), std::string::npos)
            << r.terminal;
    }
}

// The peer asks our client to end its encryption and then to start it again, and ends and
// restarts its own: no new IV is exchanged, so text after it decrypts on both sides only
// when both streams went on from where they were.
TEST(TelnetAuthK5Peers, RequestEndThenRequestStartResumesTheStream) {
    auto r = k5peer_encrypting("cast128_cfb64", 10,
                               "enc-sb 6\nexpect-enc 4\nenc-sb 5\nexpect-enc 3\nexpect-encrypted\n"
                               "enc-end\nenc-start\nline after-restart\nexpect typed-after-restart\n",
                               "after-restart");
    EXPECT_EQ(r.status, 0) << r.peer;
    EXPECT_NE(r.peer.find("typed-after-restart\r"), std::string::npos) << r.peer;
    const size_t iv = r.peer.find("ENC 0 10 1 ");
    EXPECT_NE(iv, std::string::npos) << r.peer;
    EXPECT_EQ(iv, r.peer.rfind("ENC 0 10 1 ")) << "one IV only\n" << r.peer;
    for (const char *said : {"Output is now clear text", "Input is now clear text"})
        EXPECT_NE(r.terminal.find(said), std::string::npos) << r.terminal;
    const std::string again = r.terminal.substr(r.terminal.find("Input is now clear text"));
    EXPECT_NE(again.find("Input is now decrypted with type CAST128_CFB64"), std::string::npos) << r.terminal;
    EXPECT_NE(again.find("after-restart"), std::string::npos) << r.terminal;
}

}  // namespace
