// TLS connections as a user makes them: SET HOST /TLS to openssl s_server on 127.0.0.1
// (bytes both ways, the certificate questions and their answers, protocols and cipher
// lists), and START-TLS to a scripted Telnet server (tests/tools/starttls_peer.py).
#include "tlscerts.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net_tcp.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;

using tlscerts::Peer;
using tlscerts::slurp;
using tlscerts::wait_for;

namespace {

// openssl s_server with a certificate of the fixture, ready once it says ACCEPT.
struct SServer {
    // The port is chosen before the server starts, so the constructor can put it in the arguments
    // and the log name, and the test can hand the same number to the client.
    int port = nettcp::free_port();
    std::unique_ptr<Peer> peer;
    SServer(const tlscerts::Certs &c, const std::string &name, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                         "-cert", c.file(name + ".pem"), "-key", c.file(name + "-key.pem"),
                                         "-naccept", "1"};
        // These go last on purpose: s_server takes the last value of a repeated option, so
        // {"-naccept", "2"} in extra overrides the "-naccept 1" above and the server takes two
        // connections instead of one.
        argv.insert(argv.end(), extra.begin(), extra.end());
        peer = std::make_unique<Peer>(argv, c.file("s_server-" + std::to_string(port) + ".log"));
    }
    // Waits on the log rather than trying a connection: with "-naccept 1" a probe would use up the
    // one connection the test needs.
    bool ready() {
        return wait_for([&] { return peer->log().find("ACCEPT") != std::string::npos; });
    }
};

// The program at its prompt on a terminal, in a directory of its own, with the fixture's CA as
// verify file. Its methods share one output stream: expect() moves past what it matches, so each
// command must have its prompt consumed before the next one is typed.
struct Prog {
    // Declared before p, so it is destroyed after it: the directory outlives the process running
    // in it.
    TempDir dir;
    std::unique_ptr<PtyProcess> p;
    explicit Prog(const tlscerts::Certs &c, std::vector<std::string> env = {}) {
        RunOptions o;
        o.cwd = dir.path();
        o.env = std::move(env);
        p = std::make_unique<PtyProcess>(std::vector<std::string>{build_path(), "-Y"}, o);
        // The first prompt has to be taken here. Left unread, it would satisfy the wait in the
        // first cmd(), and each later wait would run one prompt behind.
        p->expect("Tolvex>", 10000);
        // With the test CA known, a good certificate for localhost raises no question, and the
        // tests that expect one get it for the fault they chose.
        cmd("set auth tls verify-file " + c.file("ca.pem"));
        cmd("set auth tls verbose on");
    }
    ~Prog() {
        p->sendline("exit");
        // A program still waiting at a question or inside a connection may not take "exit" as a
        // command; after five seconds it is killed so that it does not outlive the test.
        if (p->wait_exit(5000) < 0) kill(p->pid(), SIGKILL);
    }
    // True means only that the prompt came back within 15 seconds, not that the command succeeded;
    // for that the tests read \v(status).
    bool cmd(const std::string &c) {
        p->sendline(c);
        return p->expect("Tolvex>", 15000);
    }
    // The value of a variable or function, as echo shows it.
    std::string value(const std::string &v) {
        // The terminal echoes the typed line, so the first expect() skips that echo and the second
        // finds the "<" that opens the answer. For \v(secure) the echo is "<\v(secure)>" and the
        // answer "<1>", which is cut at its ">" to give "1".
        p->sendline("echo <" + v + ">");
        p->expect("<" + v + ">");
        p->expect("<");
        std::string rest = p->pending();
        p->expect("Tolvex>");
        return rest.substr(0, rest.find('>'));
    }
    // Types the command and does not wait, because questions and TLS messages come before the
    // prompt and the test has to match them first. The caller must consume the prompt before it
    // uses cmd() or value(). The host name matters too: it is what the certificate is compared
    // with.
    std::string open(int port, const std::string &host = "localhost", const std::string &sw = "/tls") {
        p->sendline("set host " + host + " " + std::to_string(port) + " " + sw);
        return "";
    }
};

class Tls : public ::testing::Test {
  protected:
    // Built anew for each test and outliving the servers and programs, which are locals of the
    // test body and read its files by path.
    tlscerts::Certs certs;
    void SetUp() override { ASSERT_TRUE(certs.ok()) << certs.why(); }
};

TEST_F(Tls, DirectTlsCarriesBytesBothWaysAndShowsThePeer) {
    SServer s(certs, "localhost");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    g.open(s.port);
    ASSERT_TRUE(g.p->expect("[TLS - OK]")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    EXPECT_EQ(g.value("\\v(secure)"), "1");
    EXPECT_EQ(g.value("\\v(x509_subject)"), "/CN=localhost");
    EXPECT_EQ(g.value("\\v(x509_issuer)"), "/O=Tolvex Test/CN=Tolvex Test CA");
    ASSERT_TRUE(g.cmd("output to-server-42\\13"));
    // The bytes cross two processes, so the log is polled; a single look right after the prompt
    // could come too early.
    EXPECT_TRUE(wait_for([&] { return s.peer->log().find("to-server-42") != std::string::npos; }))
        << s.peer->log();
    g.p->sendline("connect");
    ASSERT_TRUE(g.p->expect("Connecting to")) << g.p->output();
    // Gives the program a moment to settle into the connection before the server speaks.
    g.p->drain(200);
    s.peer->say("from-server-43\n");
    EXPECT_TRUE(g.p->expect("from-server-43")) << g.p->output();
    // The literal is split because c is a hex digit: written together, "\x1cc" would be read as
    // one escape too large for a char. Byte 0x1c is Ctrl-\, and with the c after it the program
    // returns to its prompt.
    g.p->send("\x1c" "c");
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000)) << g.p->output();
}

// A second connection to the same host and port offers the first one's session.
TEST_F(Tls, ASecondConnectionResumesTheSession) {
    // TLS 1.2 is fixed because its session is complete when the handshake ends; in TLS 1.3 the
    // ticket arrives afterwards, and a connection closed at once might never read it.
    SServer s(certs, "localhost", {"-tls1_2", "-naccept", "2"});
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    // Both rounds use the same program and the same server. CLOSE ends only the connection, so
    // what the first round left in the process is there for the second.
    for (int i = 0; i < 2; i++) {
        g.open(s.port);
        ASSERT_TRUE(g.p->expect("[TLS - OK]")) << g.p->output();
        ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
        ASSERT_TRUE(g.cmd("close"));
    }
    EXPECT_TRUE(wait_for([&] { return s.peer->log().find("Reused session-id") != std::string::npos; }))
        << s.peer->log();
}

// Each certificate problem asks; the answer decides, and no decides for good.
TEST_F(Tls, CertificateQuestionsAndTheirAnswers) {
    struct Case {
        const char *cert;
        // In the order they appear: each expect() searches after the previous match, so swapping
        // two entries would make the test fail.
        std::vector<std::string> said;
        const char *question;
    } cases[] = {
        {"other", {"Warning: Hostname (\"localhost\") does not match server's certificate (\"other.test\")"},
         "Continue? (Y/N) "},
        {"expired", {"Warning: certificate has expired", "subject=/CN=localhost", "notAfter=Feb  1 00:00:00 2020 GMT"},
         "Continue (Y/N) "},
        {"self", {"Warning: Server has a self-signed certificate", "[0] subject=/CN=localhost"}, "Continue? (Y/N) "},
    };
    for (const Case &c : cases) {
        // Three certificates with two answers make six runs, each with a new server and a new
        // program, so that no answer given in one run can affect another.
        for (const char *answer : {"n", "y"}) {
            SCOPED_TRACE(std::string(c.cert) + " " + answer);
            SServer s(certs, c.cert);
            ASSERT_TRUE(s.ready()) << s.peer->log();
            Prog g(certs);
            g.open(s.port);
            for (const std::string &t : c.said) ASSERT_TRUE(g.p->expect(t)) << g.p->output();
            ASSERT_TRUE(g.p->expect(c.question)) << g.p->output();
            g.p->sendline(answer);
            bool yes = *answer == 'y';
            ASSERT_TRUE(g.p->expect(yes ? "[TLS - OK]" : "[TLS - FAILED]")) << g.p->output();
            ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
            // A "y" gives status 0 and secure 1; an "n" gives status 1 and secure 0. Both are
            // checked, as one alone would not show that the command's result and the state of the
            // connection agree.
            EXPECT_EQ(g.value("\\v(status)"), yes ? "0" : "1");
            EXPECT_EQ(g.value("\\v(secure)"), yes ? "1" : "0");
        }
    }
}

// The same self-signed certificate that leads to a question under the default setting is an error
// here, and the connection ends with no chance to answer.
TEST_F(Tls, FailIfNoPeerCertRejectsWithoutAsking) {
    SServer s(certs, "self");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    g.cmd("set auth tls verify fail-if-no-peer-cert");
    g.cmd("set auth tls debug on");
    g.open(s.port);
    ASSERT_TRUE(g.p->expect("Error: Server has a self-signed certificate")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Rejecting Connection")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    // Searches the whole output, not just the unread part, and only after the prompt, when the
    // attempt is over and a question would already have been printed.
    EXPECT_EQ(g.p->output().find("(Y/N)"), std::string::npos);
    EXPECT_EQ(g.value("\\v(status)"), "1");
}

// The list is set before the connection is opened, so the check made during the handshake can find
// the certificate in it.
TEST_F(Tls, RevokedCertificateWithTheRevocationList) {
    SServer s(certs, "revoked");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    g.cmd("set auth tls crl-file " + certs.file("crl.pem"));
    g.open(s.port);
    ASSERT_TRUE(g.p->expect("Warning: certificate revoked")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Continue (Y/N) ")) << g.p->output();
    g.p->sendline("n");
    ASSERT_TRUE(g.p->expect("[TLS - FAILED]")) << g.p->output();
}

// Without a terminal nobody can answer: the question is a no, and the script sees it.
TEST_F(Tls, NoTerminalMeansNo) {
    SServer s(certs, "other");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    TempDir d;
    // The script names the CA itself, as there is no Prog to do it, which leaves the wrong host
    // name as the complaint. Status 3 can come only from the "if fail" line, which tells a refused
    // connection from one that went through (0).
    d.write("t.tv", "set auth tls verify-file " + certs.file("ca.pem") + "\nset host localhost " +
                        std::to_string(s.port) + " /tls\nif fail exit 3\nexit 0\n");
    RunOptions o;
    o.cwd = d.path();
    e2e::RunResult r = e2e::run({build_path(), d.file("t.tv")}, "", o);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("does not match server's certificate (\"other.test\")"), std::string::npos) << r.output;
}

// Protocol versions and cipher lists against s_server limited to one version.
TEST_F(Tls, ProtocolsAndCipherLists) {
    // In the TLS 1.1 rows the server is at SECLEVEL=0 both times, so the client's list alone
    // decides: the default fails, SECLEVEL=0 connects. In the last two rows the server has one
    // AES128 cipher: a client with only AES256 shares none and fails, one with the same cipher
    // connects.
    struct Case {
        std::vector<std::string> server;
        const char *ciphers;   // nullptr: the default list
        bool ok;
    } cases[] = {
        {{"-tls1_3"}, nullptr, true},
        {{"-tls1_2"}, nullptr, true},
        {{"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, nullptr, false},
        {{"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, "DEFAULT:@SECLEVEL=0", true},
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, "ECDHE-ECDSA-AES256-SHA", false},
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, "ECDHE-ECDSA-AES128-SHA", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server[0] + " " + (c.ciphers ? c.ciphers : "default"));
        SServer s(certs, "localhost", c.server);
        ASSERT_TRUE(s.ready()) << s.peer->log();
        Prog g(certs);
        // A null list must not reach the string concatenation; skipping the command also leaves
        // the program on its own default, which is what those rows test.
        if (c.ciphers) {
            ASSERT_TRUE(g.cmd(std::string("set auth tls cipher-list ") + c.ciphers));
        }
        g.open(s.port);
        ASSERT_TRUE(g.p->expect(c.ok ? "[TLS - OK]" : "[TLS - FAILED]")) << g.p->output();
        ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
        if (c.ciphers && std::string(c.ciphers).find("@SECLEVEL=0") != std::string::npos) {
            EXPECT_NE(g.p->output().find("Warning: the cipher list allows TLS 1.0 and 1.1"), std::string::npos);
        }
        EXPECT_EQ(g.value("\\v(secure)"), c.ok ? "1" : "0");
    }
}

// telnetd-ssl, unpacked by scripts/install-deps.sh (it conflicts with the Telnet tests'
// telnetd), started by socat for each connection; "-z ssl": Telnet inside TLS from the
// first byte, without it TLS only through AUTHENTICATION type SSL.
struct TelnetdSsl {
    int port = nettcp::free_port();
    std::unique_ptr<Peer> peer;
    // z is pasted in front of "-z cert=" as it is, so a value that is not empty must end with a
    // space: "-z ssl " gives "-z ssl -z cert=...".
    TelnetdSsl(const tlscerts::Certs &c, const std::string &z) {
        const std::string telnetd = "/opt/tolvex-test/telnetd-ssl/usr/sbin/in.telnetd";
        // Without the daemon peer stays null; a test must check it before calling open() or
        // reading the log.
        if (access(telnetd.c_str(), X_OK) != 0) return;
        peer = std::make_unique<Peer>(
            std::vector<std::string>{"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                                     "EXEC:" + telnetd + " -L /bin/login " + z + "-z cert=" +
                                         c.file("rsalocalhost-both.pem") + ",nofork"},
            c.file("socat-" + std::to_string(port) + ".log"));
    }
    // The connection with the switch, once it is up inside TLS.
    bool open(Prog &g, const std::string &sw) {
        // socat gives no sign here that it is listening, so the connection itself is retried: a
        // refused attempt comes back to the prompt with \v(secure) not "1", and the next round
        // tries again.
        return wait_for([&] {
            g.open(port, "localhost", sw);
            g.p->expect("Tolvex>", 15000);
            return g.p->pending().empty() && g.value("\\v(secure)") == "1";
        });
    }
    // CONNECT, then its login prompt.
    bool login(Prog &g) {
        g.p->sendline("connect");
        if (!g.p->expect("Connecting to")) return false;
        return wait_for([&] {
            g.p->drain(100);
            const std::string &o = g.p->output();
            // Either prompt counts, since a login that already has a user name goes straight to
            // the password.
            return o.find("login: ") != std::string::npos || o.find("Password: ") != std::string::npos;
        });
    }
};

TEST_F(Tls, TlsTelnetToTelnetdSslReachesItsLogin) {
    TelnetdSsl s(certs, "-z ssl ");
    ASSERT_TRUE(s.peer) << "run scripts/install-deps.sh as root";
    Prog g(certs);
    ASSERT_TRUE(s.open(g, "/tls-telnet")) << g.p->output() << s.peer->log();
    EXPECT_TRUE(s.login(g)) << g.p->output() << s.peer->log();
    // Its list under TLS is empty: the client says so and the login goes on.
    EXPECT_NE(g.p->output().find("Authentication failed: No authentication method available"), std::string::npos)
        << g.p->output();
}

// In clear Telnet it offers AUTHENTICATION type SSL: the client takes it, the TLS
// handshake and the certificate check follow, and the login comes inside TLS.
TEST_F(Tls, AuthenticationTypeSslToTelnetdSsl) {
    TelnetdSsl s(certs, "");
    ASSERT_TRUE(s.peer) << "run scripts/install-deps.sh as root";
    Prog g(certs);
    g.cmd("set telnet debug on");
    ASSERT_TRUE(s.open(g, "/telnet")) << g.p->output() << s.peer->log();
    // open() has already read past these messages, so they are looked up in the whole output;
    // expect() would search only what comes after.
    EXPECT_NE(g.p->output().find("Authenticating with SSL"), std::string::npos) << g.p->output();
    EXPECT_NE(g.p->output().find("TELNET SENT SB AUTHENTICATION IS SSL CLIENT_TO_SERVER|ONE_WAY START  IAC SE"),
              std::string::npos)
        << g.p->output();
    EXPECT_NE(g.p->output().find("[SSL - OK]"), std::string::npos) << g.p->output();
    EXPECT_EQ(g.value("\\v(authtype)"), "SSL");
    EXPECT_TRUE(s.login(g)) << g.p->output() << s.peer->log();
    g.p->send("\x1c" "c");
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000)) << g.p->output();
}

// The scripted START-TLS server, ready once its port file appears.
struct StartTls {
    TempDir d;
    // Stays -1 until ready() has read the number from the script's file, so ready() must succeed
    // before the port is used.
    int port = -1;
    std::unique_ptr<Peer> peer;
    StartTls(const tlscerts::Certs &c, const std::string &mode, const std::string &cert = "localhost") {
        std::vector<std::string> argv = {"python3", e2e::source_path("tests/tools/starttls_peer.py"),
                                         d.file("port"), mode, c.file(cert + ".pem"), c.file(cert + "-key.pem")};
        peer = std::make_unique<Peer>(argv, d.file("log"));
    }
    bool ready() {
        if (!wait_for([&] { return access(d.file("port").c_str(), F_OK) == 0; })) return false;
        port = std::stoi(slurp(d.file("port")));
        return true;
    }
};

TEST_F(Tls, StartTlsGoesOnInsideTls) {
    StartTls s(certs, "cert");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    g.cmd("set auth tls debug on");
    g.open(s.port, "localhost", "/telnet");
    ASSERT_TRUE(g.p->expect("[TLS - handshake starting]")) << g.p->output();
    ASSERT_TRUE(g.p->expect("TLS client finished: ")) << g.p->output();
    ASSERT_TRUE(g.p->expect("TLS server finished: ")) << g.p->output();
    ASSERT_TRUE(g.p->expect("[TLS - OK]")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    EXPECT_EQ(g.value("\\v(secure)"), "1");
    g.p->sendline("connect");
    ASSERT_TRUE(g.p->expect("login: ")) << g.p->output();
    // The server puts "got:" before the line, so the match below cannot be a mere echo of what was
    // typed.
    g.p->send("someone\r");
    EXPECT_TRUE(g.p->expect("got:someone")) << g.p->output();
    g.p->send("\x1c" "c");
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000)) << g.p->output();
}

// A wrong name is refused for good: no reconnection in clear text.
TEST_F(Tls, StartTlsWithAWrongNameIsNeverRetriedInClear) {
    StartTls s(certs, "cert", "other");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    g.open(s.port, "localhost", "/telnet");
    ASSERT_TRUE(g.p->expect("does not match server's certificate (\"other.test\")")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Continue? (Y/N) ")) << g.p->output();
    g.p->sendline("n");
    ASSERT_TRUE(g.p->expect("[TLS - FAILED]")) << g.p->output();
    ASSERT_TRUE(g.p->expect("TLS failed:  Disconnecting")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    // Checked after the prompt, when a second attempt in clear would already have announced
    // itself.
    EXPECT_EQ(g.p->output().find("Warning: reconnecting without TLS"), std::string::npos);
    EXPECT_EQ(g.value("\\v(secure)"), "0");
}

TEST_F(Tls, StartTlsToAnAnonymousServerAsksAboutTheMissingCertificate) {
    for (const char *answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        StartTls s(certs, "anon");
        ASSERT_TRUE(s.ready()) << s.peer->log();
        Prog g(certs);
        // OpenSSL leaves suites without a certificate out of its default list and bars them above
        // security level 0, so both parts are needed to get as far as the question.
        g.cmd("set auth tls cipher-list aNULL:@SECLEVEL=0");
        g.open(s.port, "localhost", "/telnet");
        ASSERT_TRUE(g.p->expect("Warning: Server didn't provide a certificate")) << g.p->output();
        ASSERT_TRUE(g.p->expect("Continue? (Y/N) ")) << g.p->output();
        g.p->sendline(answer);
        bool yes = *answer == 'y';
        ASSERT_TRUE(g.p->expect(yes ? "[TLS - OK]" : "[TLS - FAILED]")) << g.p->output();
        ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
        EXPECT_EQ(g.value("\\v(secure)"), yes ? "1" : "0");
    }
}

// No cipher in common is no reason to go on in clear either: the client says how to.
TEST_F(Tls, StartTlsWithoutACommonCipherIsNeverRetriedInClear) {
    StartTls s(certs, "anon");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    // The same anonymous server as in the test before, but with the client's default list, so the
    // handshake fails before there is a certificate to ask about.
    g.open(s.port, "localhost", "/telnet");
    ASSERT_TRUE(g.p->expect("[TLS - FAILED]")) << g.p->output();
    ASSERT_TRUE(g.p->expect("?TLS negotiation failed; not reconnecting without TLS (SET TELOPT START-TLS "
                            "REFUSED to connect in clear)")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 15000)) << g.p->output();
    EXPECT_EQ(g.p->output().find("Warning: reconnecting without TLS"), std::string::npos);
    EXPECT_EQ(g.p->output().find("(Y/N)"), std::string::npos);
    EXPECT_EQ(g.value("\\v(secure)"), "0");
}

// TLS that cannot be set up: a /TLS connection fails, a Telnet one refuses START-TLS and
// goes on in clear.
TEST_F(Tls, ASetUpThatFailsFailsTlsAndRefusesStartTls) {
    SServer s(certs, "localhost");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    // The bad list comes through the environment, so it is in place when the program starts and
    // holds for both connections below.
    Prog g(certs, {"SSL_CIPHER=NOSUCHCIPHER"});
    g.open(s.port);
    ASSERT_TRUE(g.p->expect("?No usable cipher in the list: NOSUCHCIPHER")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    EXPECT_EQ(g.value("\\v(status)"), "1");

    StartTls t(certs, "cert");
    ASSERT_TRUE(t.ready()) << t.peer->log();
    g.open(t.port, "localhost", "/telnet");
    ASSERT_TRUE(g.p->expect("Tolvex>", 15000)) << g.p->output();
    // Status 0 with secure 0 is the point: the same broken set-up that failed the /tls connection
    // lets this one succeed, unencrypted.
    EXPECT_EQ(g.value("\\v(status)"), "0") << g.p->output();
    EXPECT_EQ(g.value("\\v(secure)"), "0");
    EXPECT_EQ(g.p->output().find("[TLS - handshake starting]"), std::string::npos);
}

// A handshake the server never answers ends at Ctrl-C.
TEST_F(Tls, AStalledHandshakeEndsAtAnInterrupt) {
    StartTls s(certs, "stall");
    ASSERT_TRUE(s.ready()) << s.peer->log();
    Prog g(certs);
    g.open(s.port, "localhost", "/telnet");
    ASSERT_TRUE(g.p->expect("[TLS - handshake starting]")) << g.p->output();
    // Lets the program get into its wait for the server's answer, so that the interrupt arrives
    // during the handshake.
    g.p->drain(300);
    g.p->interrupt();
    ASSERT_TRUE(g.p->expect("[TLS - FAILED]", 10000)) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000)) << g.p->output();
    EXPECT_EQ(g.value("\\v(secure)"), "0");
}

}  // namespace
