// TLS into the service daemon under xinetd: START-TLS from the program as a Telnet
// client, with the certificate login of ".tlslogin"; TLS from the start (TLS ONLY) to
// openssl s_client; and no TLS offered when the daemon's key may not be used.
#include "tlscerts.h"
#include "ztvd_env.h"

#include "ptydriver.h"

#include <gtest/gtest.h>

namespace {

using tlscerts::Peer;
using tlscerts::wait_for;
using ztvd::Ztvd;

class TlsDaemon : public ::testing::Test {
  protected:
    tlscerts::Certs certs;
    Ztvd env;
    std::string certdir;
    int tls = 0, only = 0, openkey = 0, onlyopen = 0;
    void SetUp() override {
        std::string why = Ztvd::skip_reason();
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(certs.ok()) << certs.why();
        // The daemon's certificate directory: its certificate and key under their
        // default names; a second one whose key anyone may read.
        certdir = certs.file("srv");
        std::string open = certs.file("srvopen");
        ztvd::sh("mkdir -p " + certdir + " " + open + " && cp " + certs.file("localhost.pem") + " " + certdir +
                 "/telnetd-rsa.pem && cp " + certs.file("localhost-key.pem") + " " + certdir +
                 "/telnetd-rsa-key.pem && cp " + certdir + "/* " + open + " && chmod 644 " + open +
                 "/telnetd-rsa-key.pem");
        env.dir.write("tls.conf", "set auth tls verify peer-cert\nset auth tls verify-file " +
                                      certs.file("ca.pem") + "\n");
        env.dir.write("only.conf", "set auth tls only on\n");
        tls = ztvd::free_port();
        only = ztvd::free_port();
        openkey = ztvd::free_port();
        onlyopen = ztvd::free_port();
        auto conf = [&](const std::string &f, const std::string &dir) {
            return "SSL_CERT_DIR=" + dir + " TOLVEX_TEST_ZTVD_CONF=" + env.dir.file(f);
        };
        env.extras = {{"tvxtls", tls, "", conf("tls.conf", certdir)},
                      {"tvxonly", only, "", conf("only.conf", certdir)},
                      {"tvxopen", openkey, "", conf("tls.conf", open)},
                      {"tvxonlyopen", onlyopen, "", conf("only.conf", open)}};
        ASSERT_TRUE(env.start(why)) << why;
    }
};

// The program as the client: its own certificate and key, the CA of the daemon.
struct Client {
    e2e::TempDir dir;
    std::unique_ptr<e2e::PtyProcess> p;
    Client(const tlscerts::Certs &c, const std::string &cert) {
        e2e::RunOptions o;
        o.cwd = dir.path();
        p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{e2e::build_path(), "-Y"}, o);
        p->expect("Tolvex>", 10000);
        for (const std::string &s : {"set auth tls verify-file " + c.file("ca.pem"), std::string("set auth tls verbose on"),
                                     "set auth tls rsa-cert-file " + c.file(cert + ".pem"),
                                     "set auth tls rsa-key-file " + c.file(cert + "-key.pem")}) {
            p->sendline(s);
            p->expect("Tolvex>", 10000);
        }
    }
    ~Client() {
        p->send("\x1c" "c");
        p->sendline("exit");
        if (p->wait_exit(5000) < 0) kill(p->pid(), SIGKILL);
    }
};

TEST_F(TlsDaemon, StartTlsAndTheCertificateLogin) {
    const ztvd::Account &u = env.users["user"];
    std::string login = u.home + "/.tlslogin";
    ztvd::sh("cat " + certs.file("client2.pem") + " " + certs.file("client.pem") + " > " + login +
             " && chmod 644 " + login);
    {
        Client c(certs, "client");
        c.p->sendline("set host " + u.name + "@localhost " + std::to_string(tls) + " /telnet");
        ASSERT_TRUE(c.p->expect("[TLS - OK]", 15000)) << c.p->output();
        ASSERT_TRUE(c.p->expect("Tolvex>", 10000)) << c.p->output();
        c.p->sendline("echo <\\v(secure)|\\v(x509_subject)>");
        EXPECT_TRUE(c.p->expect("<1|/CN=localhost>")) << c.p->output();
        c.p->sendline("connect");
        ASSERT_TRUE(c.p->expect("Authenticated using X.509 certificate", 15000)) << c.p->output();
        ASSERT_TRUE(c.p->expect("ZTVD>", 15000)) << c.p->output();
        c.p->send("echo <\\v(secure)|\\v(x509_subject)|\\v(x509_issuer)>\r");
        EXPECT_TRUE(c.p->expect("<1|/CN=tvclient|/O=Tolvex Test/CN=Tolvex Test CA>", 10000)) << c.p->output();
        EXPECT_EQ(c.p->output().find("Password: "), std::string::npos);
    }
    // Another certificate of the same CA does not speak for the account: a password is asked.
    ztvd::sh("cp " + certs.file("client2.pem") + " " + login);
    Client c(certs, "client");
    c.p->sendline("set host " + u.name + "@localhost " + std::to_string(tls) + " /telnet");
    ASSERT_TRUE(c.p->expect("[TLS - OK]", 15000)) << c.p->output();
    ASSERT_TRUE(c.p->expect("Tolvex>", 10000));
    c.p->sendline("connect");
    EXPECT_TRUE(c.p->expect("Password: ", 15000)) << c.p->output();
    EXPECT_EQ(c.p->output().find("Authenticated using X.509"), std::string::npos);
}

// A client that refuses START-TLS takes AUTHENTICATION type SSL instead: the TLS
// handshake follows START and ACCEPT, and the certificate login works inside it.
TEST_F(TlsDaemon, AuthenticationTypeSslWhenStartTlsIsRefused) {
    const ztvd::Account &u = env.users["user"];
    std::string login = u.home + "/.tlslogin";
    ztvd::sh("cp " + certs.file("client.pem") + " " + login + " && chmod 644 " + login);
    Client c(certs, "client");
    c.p->sendline("set telnet start-tls refused");
    c.p->sendline("set host " + u.name + "@localhost " + std::to_string(tls) + " /telnet");
    ASSERT_TRUE(c.p->expect("Authenticating with SSL", 15000)) << c.p->output();
    ASSERT_TRUE(c.p->expect("[SSL - OK]", 15000)) << c.p->output();
    ASSERT_TRUE(c.p->expect("Tolvex>", 10000)) << c.p->output();
    c.p->sendline("echo <\\v(secure)|\\v(authtype)|\\v(x509_subject)>");
    EXPECT_TRUE(c.p->expect("<1|SSL|/CN=localhost>")) << c.p->output();
    c.p->sendline("connect");
    ASSERT_TRUE(c.p->expect("Authenticated using SSL", 15000)) << c.p->output();
    ASSERT_TRUE(c.p->expect("ZTVD>", 15000)) << c.p->output();
    c.p->send("echo <\\v(authtype)|\\v(x509_subject)>\r");
    EXPECT_TRUE(c.p->expect("<SSL|/CN=tvclient>", 10000)) << c.p->output();
    EXPECT_EQ(c.p->output().find("Password: "), std::string::npos);
    // A certificate the account does not list is only TLS: a password is asked.
    Client o(certs, "client2");
    o.p->sendline("set telnet start-tls refused");
    o.p->sendline("set host " + u.name + "@localhost " + std::to_string(tls) + " /telnet");
    ASSERT_TRUE(o.p->expect("[SSL - OK]", 15000)) << o.p->output();
    ASSERT_TRUE(o.p->expect("Tolvex>", 10000)) << o.p->output();
    o.p->sendline("connect");
    EXPECT_TRUE(o.p->expect("Password: ", 15000)) << o.p->output();
    EXPECT_EQ(o.p->output().find("Authenticated using"), std::string::npos) << o.p->output();
}

// TLS from the first byte: s_client sees the daemon's certificate, then the daemon's
// Telnet negotiation inside TLS.
TEST_F(TlsDaemon, TlsOnlyServesInsideTlsAndNeverInClear) {
    Peer s({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(only), "-CAfile", certs.file("ca.pem"),
            "-servername", "localhost"},
           certs.file("s_client.log"));
    EXPECT_TRUE(wait_for([&] {
        std::string l = s.log();
        size_t v = l.find("Verify return code: 0 (ok)");
        return v != std::string::npos && l.find("\xff\xfd", v) != std::string::npos;
    }, 15000)) << s.log();
    EXPECT_NE(s.log().find("subject=CN = localhost"), std::string::npos) << s.log();
    EXPECT_NE(s.log().find("Verify return code: 0 (ok)"), std::string::npos) << s.log();

    size_t before = env.starts().size();
    ztvd::Conn plain(only);
    ASSERT_TRUE(plain.ok());
    int pid = env.newpid(before);
    plain.line("hello in clear");
    EXPECT_TRUE(plain.closed(15000));
    EXPECT_EQ(plain.output().find("Tolvex"), std::string::npos) << plain.output();
    EXPECT_NE(env.exit_of(pid), 0);

    // TLS required and no key to make it with: the service ends, it never goes on in clear.
    before = env.starts().size();
    ztvd::Conn nokey(onlyopen);
    ASSERT_TRUE(nokey.ok());
    pid = env.newpid(before);
    EXPECT_TRUE(nokey.closed(15000));
    EXPECT_EQ(nokey.output().find("Tolvex"), std::string::npos) << nokey.output();
    EXPECT_NE(env.exit_of(pid), 0);
}

// A key file anyone may read is not used: the daemon offers no START-TLS and logs in in
// clear, as one without a certificate does.
TEST_F(TlsDaemon, NoStartTlsWithoutAUsableKey) {
    for (int port : {openkey, env.port}) {
        ztvd::Conn conn(port);
        ASSERT_TRUE(conn.ok());
        ASSERT_TRUE(conn.expect("Internet Tolvex Service ready", 15000)) << conn.output();
        EXPECT_EQ(conn.output().find("\xff\xfd\x2e"), std::string::npos) << "DO START-TLS offered on " << port;
    }
    ztvd::Conn conn(tls);
    ASSERT_TRUE(conn.ok());
    EXPECT_TRUE(conn.expect("\xff\xfd\x2e", 15000)) << "the usable key offers it";
}

}  // namespace
