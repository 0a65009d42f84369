// What the service daemon REQUIRES holds: START-TLS, AUTHENTICATION and ENCRYPTION
// required by its configuration end the connection with status 1, never showing a login
// prompt, whether a scripted client refuses, fails or stays silent; a daemon that cannot
// offer what it requires refuses every connection.  The whole-login limit also covers a
// client holding a subnegotiation open; an oversize subnegotiation is no typed input;
// and our client ends a connection whose REQUIRED encryption does not come.
#include "connect/telnet.h"
#include "krb5realm.h"
#include "scriptedpeer.h"
#include "tlscerts.h"
#include "ztvd_env.h"

#include <gtest/gtest.h>

#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace tntest;
using ztvd::Ztvd;

// One daemon environment for the program: services requiring each option (a short login
// limit, so that a silent client is cut soon), and the same requirements without the
// means to meet them.
struct Required {
    std::unique_ptr<Ztvd> env;
    std::unique_ptr<tlscerts::Certs> certs;
    krbtest::Realm *realm = nullptr;
    std::map<std::string, int> ports;
    std::string why;
};

Required &daemon() {
    static Required r;
    if (r.env || !r.why.empty()) return r;
    r.why = Ztvd::skip_reason();
    if (!r.why.empty()) return r;
    r.realm = krbtest::shared_realm(r.why);
    if (!r.realm) return r;
    r.certs = std::make_unique<tlscerts::Certs>();
    if (!r.certs->ok()) {
        r.why = r.certs->why();
        return r;
    }
    r.env = std::make_unique<Ztvd>();
    Ztvd &e = *r.env;
    const std::string certdir = r.certs->file("srv"), nocert = r.certs->file("none");
    ztvd::sh("mkdir -p " + certdir + " " + nocert + " && cp " + r.certs->file("localhost.pem") + " " + certdir +
             "/telnetd-rsa.pem && cp " + r.certs->file("localhost-key.pem") + " " + certdir +
             "/telnetd-rsa-key.pem");
    std::string k5;
    for (const auto &v : r.realm->env()) k5 += (k5.empty() ? "" : " ") + v;
    e.dir.write("tls.conf", "set telopt /server start-tls required\n");
    e.dir.write("auth.conf", "set telopt /server authentication required\n");
    e.dir.write("enc.conf", "set telopt /server encryption required required\n");
    const std::string nokeytab = "KRB5_KTNAME=FILE:" + e.dir.file("no.keytab");
    const struct {
        const char *name, *conf;
        std::string env;
    } services[] = {
        {"tvxrqtls", "tls.conf", "SSL_CERT_DIR=" + certdir},
        {"tvxrqauth", "auth.conf", k5 + " KRB5CCNAME=FILE:" + e.dir.file("daemon-cc")},
        {"tvxrqenc", "enc.conf", k5 + " KRB5CCNAME=FILE:" + e.dir.file("daemon-cc")},
        {"tvxnocert", "tls.conf", "SSL_CERT_DIR=" + nocert},
        {"tvxnokeyauth", "auth.conf", nokeytab + " SSL_CERT_DIR=" + nocert},
        {"tvxnokeyenc", "enc.conf", nokeytab + " SSL_CERT_DIR=" + nocert},
    };
    for (const auto &s : services) {
        r.ports[s.name] = ztvd::free_port();
        e.extras.push_back({s.name, r.ports[s.name], "--timeout:6",
                            s.env + " TOLVEX_TEST_ZTVD_CONF=" + e.dir.file(s.conf)});
    }
    if (!e.start(r.why)) return r;
    const std::string user = e.users["user"].name;
    if (!r.realm->addprinc(user, "k5-" + user)) r.why = "cannot add the principal " + user;
    return r;
}

#define NEED_DAEMON(r)                                                                     \
    do {                                                                                   \
        if (!(r).why.empty()) {                                                            \
            if (geteuid() != 0) GTEST_SKIP() << (r).why;                                   \
            E2E_MISSING_PEER((r).why);                                                     \
        }                                                                                  \
    } while (0)

// How a scripted client meets what the daemon asks.
enum Client { REFUSES, SILENT, FAILS };

struct Outcome {
    int status = -1;
    bool closed = false;
    std::string got;
    double secs = 0;
};

// Connects, plays the client, and waits for the daemon to end the connection.
Outcome play(Required &r, int port, Client how) {
    Ztvd &e = *r.env;
    Outcome o;
    const size_t before = e.starts().size();
    const auto t0 = std::chrono::steady_clock::now();
    ztvd::Conn conn(port);
    if (!conn.ok()) return o;
    ScriptedPeer peer(conn.fd());
    if (how == SILENT) peer.answer = false;
    if (how == FAILS) {
        // It agrees, then gives nothing usable: IS NULL NULL for authentication, and a
        // TLS handshake that is no handshake.
        peer.accept_do = {TELOPT_AUTHENTICATION, TELOPT_START_TLS};
        peer.on_seen = {{bytes({255, 250, TELOPT_AUTHENTICATION, 1}), sbf(TELOPT_AUTHENTICATION, bytes({0, 0, 0}))},
                        {sbf(TELOPT_START_TLS, bytes({1})), sbf(TELOPT_START_TLS, bytes({1})) + "no handshake\r\n"}};
    }
    peer.start();
    for (int i = 0; i < 1500 && !peer.ended(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    o.closed = peer.ended();
    o.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peer.stop();
    o.got = peer.received();
    int pid = e.newpid(before);
    o.status = pid > 0 ? e.exit_of(pid) : -2;
    return o;
}

TEST(ZtvdRequired, RefusedFailedOrSilentClientsNeverReachTheLogin) {
    Required &r = daemon();
    NEED_DAEMON(r);
    const struct {
        const char *service;
        Client how;
        const char *said;   // "" nothing in particular
        int asked;          // the option the daemon asks for at once
    } cases[] = {
        {"tvxrqtls", REFUSES, "Telnet Start-TLS refused.", TELOPT_START_TLS},
        {"tvxrqtls", FAILS, "", TELOPT_START_TLS},
        {"tvxrqtls", SILENT, "", TELOPT_START_TLS},
        {"tvxrqauth", REFUSES, "Telnet authentication refused.", TELOPT_AUTHENTICATION},
        {"tvxrqauth", FAILS, "", TELOPT_AUTHENTICATION},
        {"tvxrqauth", SILENT, "", TELOPT_AUTHENTICATION},
        // Encryption needs the key of an authentication, which is asked for first.
        {"tvxrqenc", REFUSES, "?Encryption required but not negotiated", TELOPT_AUTHENTICATION},
        {"tvxrqenc", FAILS, "?Encryption required but not negotiated", TELOPT_AUTHENTICATION},
        {"tvxrqenc", SILENT, "", TELOPT_AUTHENTICATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + std::to_string(c.how));
        Outcome o = play(r, r.ports.at(c.service), c.how);
        EXPECT_TRUE(o.closed) << o.got;
        EXPECT_EQ(o.status, 1) << o.got;
        EXPECT_EQ(o.got.find("Username:"), std::string::npos) << o.got;
        EXPECT_EQ(o.got.find("Password:"), std::string::npos) << o.got;
        EXPECT_NE(o.got.find(c.said), std::string::npos) << o.got;
        EXPECT_NE(o.got.find(cmd(253, c.asked)), std::string::npos) << o.got;
        if (c.how == SILENT) {
            EXPECT_LT(o.secs, 12) << "cut by the login limit";
        }
    }
}

TEST(ZtvdRequired, WhatCannotBeOfferedIsRefusedToEveryone) {
    Required &r = daemon();
    NEED_DAEMON(r);
    const struct {
        const char *service, *said;
    } cases[] = {
        {"tvxnocert", "Sorry, this service requires Telnet START-TLS and cannot offer it.\r\n"},
        {"tvxnokeyauth", "Sorry, this service requires Telnet AUTHENTICATION and cannot offer it.\r\n"},
        {"tvxnokeyenc", "Sorry, this service requires Telnet ENCRYPTION and cannot offer it.\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.service);
        // Even a client that would agree to everything is refused at once.
        Outcome o = play(r, r.ports.at(c.service), FAILS);
        EXPECT_TRUE(o.closed);
        EXPECT_EQ(o.status, 1);
        // The line first, not a byte of negotiation before it (only the closing DO LOGOUT).
        EXPECT_EQ(o.got.substr(0, std::strlen(c.said)), c.said) << o.got;
        EXPECT_EQ(o.got.find("\xff\xfd\x2e"), std::string::npos) << "START-TLS was never asked";
    }
}

// The refusal's system-log line, whatever the daemon's logging level: the daemon runs in a
// mount namespace of its own whose /dev/log is a socket of the test's.
TEST(ZtvdRequired, TheRefusalIsInTheSystemLog) {
    Required &r = daemon();
    NEED_DAEMON(r);
    if (!ztvd::have("unshare")) E2E_MISSING_PEER("unshare is not installed");
    e2e::TempDir d;
    mkdir(d.file("dev").c_str(), 0700);
    int log = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const std::string at = d.file("log");
    ASSERT_LT(at.size(), sizeof a.sun_path);
    std::strcpy(a.sun_path, at.c_str());
    ASSERT_EQ(bind(log, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string devs = d.file("dev");
    const std::string script = "mount --make-rprivate / && mount --bind /dev " + devs +
                               " && mount -t tmpfs none /dev && for f in null zero urandom random tty; do "
                               "touch /dev/$f && mount --bind " + devs + "/$f /dev/$f; done && touch /dev/log && "
                               "mount --bind " + at + " /dev/log && exec " TOLVEX_BUILD_DIR "/ztvd --timeout:6";
    const std::string conf = "TOLVEX_TEST_ZTVD_CONF=" + r.env->dir.file("tls.conf");
    const std::string certs = "SSL_CERT_DIR=" + r.certs->file("none");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 0);
        dup2(sv[1], 1);
        close(sv[0]);
        close(sv[1]);
        char *const argv[] = {const_cast<char *>("unshare"), const_cast<char *>("-m"), const_cast<char *>("sh"),
                              const_cast<char *>("-c"), const_cast<char *>(script.c_str()), nullptr};
        char *const envp[] = {const_cast<char *>(conf.c_str()), const_cast<char *>(certs.c_str()),
                              const_cast<char *>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
        execve("/usr/bin/unshare", argv, envp);
        _exit(127);
    }
    close(sv[1]);
    std::string got;
    for (;;) {
        pollfd p{sv[0], POLLIN, 0};
        if (poll(&p, 1, 15000) <= 0) break;
        char buf[512];
        ssize_t n = read(sv[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    close(sv[0]);
    int st = -1;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st << " " << got;
    EXPECT_EQ(got.rfind("Sorry, this service requires Telnet START-TLS and cannot offer it.\r\n", 0), 0u) << got;
    pollfd p{log, POLLIN, 0};
    std::string line;
    if (poll(&p, 1, 5000) > 0) {
        char buf[1024];
        ssize_t n = recv(log, buf, sizeof buf, 0);
        if (n > 0) line.assign(buf, static_cast<size_t>(n));
    }
    close(log);
    EXPECT_NE(line.find("ztvd["), std::string::npos) << line;
    EXPECT_NE(line.find("required Telnet START-TLS cannot be offered (no usable certificate): connection from"),
              std::string::npos) << line;
}

// Our client with a ticket meets each requirement: the session starts, and over an
// encrypted connection where encryption is required.
TEST(ZtvdRequired, AClientThatMeetsTheRequirementLogsIn) {
    Required &r = daemon();
    NEED_DAEMON(r);
    const std::string user = r.env->users["user"].name;
    for (const char *service : {"tvxrqauth", "tvxrqenc"}) {
        SCOPED_TRACE(service);
        e2e::TempDir d;
        e2e::RunOptions o;
        o.home = d.path();
        o.cwd = d.path();
        o.env = r.realm->env();
        o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
        e2e::PtyProcess p({e2e::build_path(), "-Y"}, o);
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        p.sendline("authenticate kerberos5 initialize /password:k5-" + user + " " + user);
        ASSERT_TRUE(p.expect("Result from realm TEST.LOCAL: OK", 15000)) << p.output();
        p.sendline("telnet /auth:k5 /userid:" + user + " localhost " + std::to_string(r.ports.at(service)));
        ASSERT_TRUE(p.expect("ZTVD>", 20000)) << p.output();
        p.send("echo <\\v(authstate)|\\v(authtype)>\r");
        EXPECT_TRUE(p.expect("<valid|KERBEROS_V5>", 10000)) << p.output();
        p.send("\x1c" "c");
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        if (std::string(service) == "tvxrqenc") {
            p.sendline("show encryption");
            ASSERT_TRUE(p.expect("in use: ", 10000)) << p.output();
            EXPECT_TRUE(p.expect(" input", 10000)) << p.output();
            EXPECT_EQ(p.output().find("plain text"), std::string::npos) << p.output();
        }
        p.sendline("set exit warning off");
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(10000), 0);
        EXPECT_EQ(p.output().find("Username:"), std::string::npos) << p.output();
    }
}

// A subnegotiation held open, silent or trickling, is cut by the whole-login limit (4 s
// on the strict service), and ends the session with status 1.
TEST(ZtvdRequired, TheLoginLimitCutsAnOpenSubnegotiation) {
    std::string why = Ztvd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    Ztvd env;
    ASSERT_TRUE(env.start(why)) << why;
    for (bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "a byte a second" : "silence");
        const size_t before = env.starts().size();
        const auto t0 = std::chrono::steady_clock::now();
        ztvd::Conn conn(env.strict);
        ASSERT_TRUE(conn.ok());
        // At once, while the daemon still negotiates: no prompt has started the clock.
        conn.send(bytes({255, 250, TELOPT_TTYPE, 0}));
        bool closed = false;
        for (int i = 0; i < 30 && !closed; i++) {
            closed = conn.closed(1000);
            if (trickle && !closed) conn.send("a");
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(closed);
        // The limit plus the half-second pause, with room for a loaded machine.
        EXPECT_LT(secs, 8) << conn.output();
        EXPECT_EQ(conn.output().find("Username:"), std::string::npos) << conn.output();
        int pid = env.newpid(before);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(env.exit_of(pid), 1);
    }
}

// 6000 bytes of subnegotiation before the password: none of them is typed, so the right
// password that follows logs in.
TEST(ZtvdRequired, AnOversizeSubnegotiationIsNoTypedInput) {
    std::string why = Ztvd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    Ztvd env;
    ASSERT_TRUE(env.start(why)) << why;
    const ztvd::Account &u = env.users["user"];
    ztvd::Conn conn(env.port);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn.expect("Username: ", 10000)) << conn.output();
    conn.line(u.name);
    ASSERT_TRUE(conn.expect("Password: ", 10000)) << conn.output();
    conn.send(bytes({255, 250, TELOPT_TTYPE, 0}) + std::string(6000, 'x') + bytes({255, 240}) + u.password + "\r\n");
    EXPECT_TRUE(conn.expect("User " + u.name + " logged in.", 10000)) << conn.output();
    conn.line("exit");
    EXPECT_TRUE(conn.closed(10000));
}

// Our client requires encryption (-x, /encrypt, SET TELOPT) of a daemon that has no
// authentication to offer: it says so and closes, never showing the login prompt.
TEST(ZtvdRequired, TheClientEndsAConnectionWithoutItsRequiredEncryption) {
    std::string why = Ztvd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    Ztvd env;
    ASSERT_TRUE(env.start(why)) << why;
    const std::string port = std::to_string(env.port);
    {
        e2e::PtyProcess p({e2e::build_path("telnet"), "-x", "127.0.0.1", port}, e2e::RunOptions{});
        EXPECT_TRUE(p.expect("?Encryption required but not negotiated", 15000)) << p.output();
        int st = p.wait_exit(15000);
        EXPECT_GT(st, 0) << p.output();
        EXPECT_EQ(p.output().find("Username:"), std::string::npos) << p.output();
    }
    for (const std::string &how : {std::string("telnet /encrypt:des_cfb64 127.0.0.1 ") + port,
                                   "set telopt encryption required required\rset host 127.0.0.1 " + port + " /telnet"}) {
        SCOPED_TRACE(how);
        e2e::PtyProcess p({e2e::build_path(), "-Y"}, e2e::RunOptions{});
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        p.sendline(how);
        EXPECT_TRUE(p.expect("?Encryption required but not negotiated", 15000)) << p.output();
        ASSERT_TRUE(p.expect("Tolvex>", 15000)) << p.output();
        p.sendline("exit");
        EXPECT_GE(p.wait_exit(10000), 0);
        EXPECT_EQ(p.output().find("Username:"), std::string::npos) << p.output();
    }
}

}  // namespace
