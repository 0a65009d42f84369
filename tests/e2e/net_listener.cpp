// The listening server: SET HOST * binds once, accepts callers (another instance, a
// plain socket, the inetutils telnet client, socat, openssl s_client), keeps the listener
// across connections and an interrupted wait, and replaces it for another port; its file
// server serves a caller with default settings; SSL/TLS on accepted connections.
#include <gtest/gtest.h>

#include "net_tcp.h"
#include "ptydriver.h"
#include "tlscerts.h"

using namespace nettcp;

namespace {

// A plain caller: connects to 127.0.0.1:port, retrying until the listener is there.
struct Caller {
    int fd = -1;
    int local_port = 0;
    bool call(int port, int timeout_ms = 10000) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                socklen_t len = sizeof a;
                getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
                local_port = ntohs(a.sin_port);
                return true;
            }
            close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~Caller() {
        if (fd >= 0) close(fd);
    }
};

bool wait_for_text(const tlscerts::Peer &p, const std::string &text) {
    return tlscerts::wait_for([&] { return p.log().find(text) != std::string::npos; }, 15000);
}

e2e::PtyProcess *listener_prompt(std::unique_ptr<e2e::PtyProcess> &p) {
    p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{build_path(), "-Y"});
    if (!p->expect("Tolvex>", 10000)) return nullptr;
    p->sendline("set exit warning off");
    p->sendline("set tcp reverse-dns-lookup off");
    return p.get();
}

TEST(Listener, BindsOnceAcceptsCallersAndReplacesThePort) {
    std::unique_ptr<e2e::PtyProcess> pp;
    e2e::PtyProcess *p = listener_prompt(pp);
    ASSERT_TRUE(p);
    const std::string port = std::to_string(free_port());
    p->sendline("set host /nowait * " + port);
    ASSERT_TRUE(p->expect("Binding socket to port " + port + " ...\r\nListening ...\r\n")) << p->output();
    ASSERT_TRUE(p->expect("Waiting to Accept a TCP/IP connection on port " + port + " ...")) << p->output();
    {
        Caller c;
        ASSERT_TRUE(c.call(std::stoi(port)));
        const std::string who = "127.0.0.1 connected on port " + std::to_string(c.local_port);
        ASSERT_TRUE(p->expect("(OK)\r\n" + who + "\r\n", 20000)) << p->output();
        p->sendline("show communications");
        EXPECT_TRUE(p->expect("127.0.0.1:" + std::to_string(c.local_port))) << p->output();
    }
    // The same port again: no new bind, the next caller is accepted.
    const size_t before = p->output().size();
    p->sendline("set host /nowait * " + port);
    ASSERT_TRUE(p->expect("Waiting to Accept a TCP/IP connection on port " + port)) << p->output();
    EXPECT_EQ(p->output().find("Binding", before), std::string::npos) << p->output();
    {
        Caller c;
        ASSERT_TRUE(c.call(std::stoi(port)));
        ASSERT_TRUE(p->expect("connected on port " + std::to_string(c.local_port), 20000)) << p->output();
    }
    // Another port replaces the listener: the first one is closed.
    const std::string other = std::to_string(free_port());
    p->sendline("set host /nowait * " + other);
    ASSERT_TRUE(p->expect("Binding socket to port " + other)) << p->output();
    ASSERT_TRUE(p->expect("Waiting to Accept")) << p->output();
    {
        Caller gone;
        EXPECT_FALSE(gone.call(std::stoi(port), 200)) << "the old listener is closed";
    }
    // A keyboard interrupt in the wait keeps the listener for the next attempt.
    const size_t interrupted = p->output().size();
    p->interrupt();
    ASSERT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
    {
        Caller queued;
        ASSERT_TRUE(queued.call(std::stoi(other), 2000)) << "still listening after ^C";
        p->sendline("set host /nowait * " + other);
        ASSERT_TRUE(p->expect("connected on port " + std::to_string(queued.local_port), 20000))
            << p->output();
        EXPECT_EQ(p->output().find("Binding", interrupted), std::string::npos);
    }
    p->sendline("exit");
    EXPECT_EQ(p->wait_exit(10000), 0);
}

// (The default service's port, 1649, is left out: other tests bind it.)
TEST(Listener, ABusyPortAndAnUnknownServiceAreRefused) {
    Listener busy;
    ASSERT_TRUE(busy.ok());
    std::unique_ptr<e2e::PtyProcess> pp;
    e2e::PtyProcess *p = listener_prompt(pp);
    ASSERT_TRUE(p);
    p->sendline("set tcp address 127.0.0.1");
    p->sendline("set host * " + busy.port());
    EXPECT_TRUE(p->expect("?Unable to bind to socket (errno = 98)")) << p->output();
    ASSERT_TRUE(p->expect("Tolvex>")) << p->output();
    p->sendline("set host * nosuchservicehere");
    EXPECT_TRUE(p->expect("Cannot find port for service: nosuchservicehere")) << p->output();
    p->sendline("exit");
    EXPECT_EQ(p->wait_exit(10000), 0);
}

// A SERVER on the accepted connection, another instance sending, getting and finishing.
// The caller leaves option 47 off, so its first packet waits in the socket for the server
// instead of racing the server's announcement.
TEST(Listener, AServerOnTheAcceptedConnectionMovesFilesBothWays) {
    Side a, b;
    const std::string up = random_bytes(300000, 11), down = text_lines(20000, 12);
    spit(b.path("up.bin"), up);
    spit(a.path("down.txt"), down);
    const std::string port = std::to_string(free_port());
    spit(a.path("serve.tlv"), "set tcp reverse-dns-lookup off\nset host * " + port +
                                  "\nif fail exit 1\nserver\nexit 0\n");
    spit(b.path("call.tlv"),
         "set telopt /client tolvex refused refused\nset host 127.0.0.1 " + port + " /telnet\nif fail exit 2\nsend up.bin\nif fail exit 3\n"
         "get down.txt\nif fail exit 4\nfinish\nexit 0\n");
    Proc srv = spawn({build_path(), a.path("serve.tlv"), "-Y"}, a.dir.path(), a.home.path(), a.nextlog());
    for (int i = 0; i < 500 && slurp(srv.log).find("Waiting to Accept") == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Ran r = run_in(b, {build_path(), b.path("call.tlv"), "-Y"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(finish(srv, 60000), 0) << slurp(srv.log);
    EXPECT_TRUE(slurp(a.path("up.bin")) == up);
    EXPECT_TRUE(slurp(b.path("down.txt")) == down);
}

// A listener in server mode and a caller with every default: option 47 on, so the caller
// learns of the server from its announcement and asks before each request.  The listener
// runs from a command file with standard input at its end (/dev/null) or held open on a
// pipe; either way it serves until the caller's FINISH or BYE, and the caller's REMOTE
// PWD, SEND and GET work on files that arrive byte-identical.
TEST(Listener, ServerModeServesADefaultCallerWhateverStandardInputIs) {
    struct Case {
        const char *serve;   // the listener's commands after its settings
        bool stdin_pipe;
        const char *leave;   // how the caller ends the server
    } cases[] = {
        {"set host /server * %P\nif fail exit 1\n", false, "finish"},
        {"set host * %P\nif fail exit 1\nserver\n", false, "bye"},
        {"set host /server * %P\nif fail exit 1\n", true, "bye"},
        {"set host * %P\nif fail exit 1\nserver\n", true, "finish"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.serve) + (c.stdin_pipe ? " (stdin a pipe)" : " (stdin /dev/null)"));
        Side a, b;
        const std::string up = random_bytes(200000, 21), down = text_lines(30000, 22);
        spit(b.path("up.bin"), up);
        spit(a.path("down.txt"), down);
        const std::string port = std::to_string(free_port());
        std::string serve = c.serve;
        serve.replace(serve.find("%P"), 2, port);
        spit(a.path("serve.tlv"), "set tcp reverse-dns-lookup off\n" + serve + "echo served-until-the-end\nexit 0\n");
        const std::string log = a.nextlog();
        std::unique_ptr<tlscerts::Peer> piped;
        Proc srv;
        if (c.stdin_pipe)
            piped = std::make_unique<tlscerts::Peer>(
                std::vector<std::string>{build_path(), a.path("serve.tlv"), "-Y"}, log, a.dir.path());
        else
            srv = spawn({build_path(), a.path("serve.tlv"), "-Y"}, a.dir.path(), a.home.path(), log);
        struct Reap {   // a listener left by a failed step is ended with the case
            Proc &p;
            ~Reap() { finish(p, 0); }
        } reap {srv};
        ASSERT_TRUE(tlscerts::wait_for([&] { return slurp(log).find("Waiting to Accept") != std::string::npos; }))
            << slurp(log);

        e2e::RunOptions o;
        o.cwd = b.dir.path();
        o.home = b.home.path();
        e2e::PtyProcess caller({build_path(), "-Y"}, o);
        ASSERT_TRUE(caller.expect("Tolvex>", 10000));
        caller.sendline("set exit warning off");
        caller.sendline("set host 127.0.0.1 " + port + " /telnet");
        ASSERT_TRUE(caller.expect("connected on port " + port, 20000)) << caller.output();
        ASSERT_TRUE(caller.expect("Tolvex>", 20000)) << caller.output();
        caller.sendline("remote pwd");
        EXPECT_TRUE(caller.expect(a.dir.path(), 30000)) << caller.output();
        ASSERT_TRUE(caller.expect("Tolvex>", 30000)) << caller.output();
        for (const std::string &cmd : {std::string("send up.bin"), std::string("get down.txt")}) {
            caller.sendline(cmd);
            ASSERT_TRUE(caller.expect("Tolvex>", 60000)) << caller.output();
            caller.sendline("echo [" + cmd + " \\v(status)]");
            EXPECT_TRUE(caller.expect("[" + cmd + " 0]", 10000)) << caller.output() << slurp(log);
            // (A key typed during a transfer would act on it: the next command waits.)
            ASSERT_TRUE(caller.expect("Tolvex>", 10000)) << caller.output();
        }
        // Still serving after the transfers, until it is told to stop.
        EXPECT_EQ(slurp(log).find("served-until-the-end"), std::string::npos) << slurp(log);
        caller.sendline(c.leave);
        ASSERT_TRUE(caller.expect("Tolvex>", 30000)) << caller.output();
        caller.sendline("exit");
        EXPECT_EQ(caller.wait_exit(10000), 0);
        // FINISH ends server mode and the command file goes on; BYE on an accepted
        // connection ends the program.
        const bool finished = std::string(c.leave) == "finish";
        EXPECT_EQ(c.stdin_pipe ? piped->wait(30000) : finish(srv, 30000), 0) << slurp(log);
        EXPECT_EQ(slurp(log).find("served-until-the-end") != std::string::npos, finished) << slurp(log);
        EXPECT_TRUE(slurp(a.path("up.bin")) == up);
        EXPECT_TRUE(slurp(b.path("down.txt")) == down);
    }
}

// The program at its prompt on a pseudo-terminal, with the test certificates' CA; SSL_CERT_DIR
// names an empty directory, so only the certificate a test sets is the server's.
struct Prompt {
    TempDir dir;
    std::unique_ptr<e2e::PtyProcess> p;
    explicit Prompt(const tlscerts::Certs &c) {
        e2e::RunOptions o;
        o.cwd = dir.path();
        o.env = {"SSL_CERT_DIR=" + dir.path()};
        p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{build_path(), "-Y"}, o);
        p->expect("Tolvex>", 10000);
        for (const std::string &s : {std::string("set exit warning off"), std::string("set tcp reverse-dns-lookup off"),
                                     "set auth tls verify-file " + c.file("ca.pem"), std::string("set auth tls verbose on")})
            cmd(s);
    }
    ~Prompt() {
        p->sendline("exit");
        if (p->wait_exit(5000) < 0) kill(p->pid(), SIGKILL);
    }
    bool cmd(const std::string &c) {
        p->sendline(c);
        return p->expect("Tolvex>", 15000);
    }
    // The value of a variable, as echo shows it between marks.
    std::string value(const std::string &v) {
        p->sendline("echo <" + v + ">");
        p->expect("<" + v + ">");
        p->expect("<");
        std::string rest = p->pending();
        p->expect("Tolvex>");
        return rest.substr(0, rest.find('>'));
    }
    void serve_as(const tlscerts::Certs &c, const std::string &name) {
        cmd("set auth tls rsa-cert-file " + c.file(name + ".pem"));
        cmd("set auth tls rsa-key-file " + c.file(name + "-key.pem"));
    }
};

// TLS on accepted connections: START_TLS offered once the listener has a certificate (also
// after a plain listen without one), TLS from the first byte with /TLS to openssl s_client
// and to the program's own client, and bytes both ways inside it.
TEST(Listener, TlsOnAcceptedConnections) {
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    Prompt srv(certs), cli(certs);
    const std::string port = std::to_string(free_port());
    auto accept = [&](const std::string &sw) {
        srv.p->sendline("set host * " + port + sw);
        return srv.p->expect("Waiting to Accept", 15000);
    };
    auto accepted = [&] { return srv.p->expect("connected on port", 20000) && srv.p->expect("Tolvex>", 15000); };

    // No certificate: no TLS, nothing said about it.
    ASSERT_TRUE(accept(""));
    cli.p->sendline("set host localhost " + port + " /telnet");
    ASSERT_TRUE(cli.p->expect("Tolvex>", 20000)) << cli.p->output();
    ASSERT_TRUE(accepted()) << srv.p->output();
    EXPECT_EQ(cli.value("\\v(secure)"), "0");
    EXPECT_EQ(srv.value("\\v(secure)"), "0");
    EXPECT_EQ(srv.p->output().find("do_ssleay_init"), std::string::npos) << srv.p->output();
    ASSERT_TRUE(cli.cmd("close"));
    ASSERT_TRUE(srv.cmd("close"));

    // With one, START_TLS: the caller checks the listener's certificate; data goes inside.
    srv.serve_as(certs, "localhost");
    ASSERT_TRUE(accept(""));
    cli.p->sendline("set host localhost " + port + " /telnet");
    ASSERT_TRUE(cli.p->expect("[TLS - OK]", 20000)) << cli.p->output();
    ASSERT_TRUE(cli.p->expect("Tolvex>", 20000)) << cli.p->output();
    ASSERT_TRUE(accepted()) << srv.p->output();
    EXPECT_EQ(cli.value("\\v(secure)|\\v(x509_subject)"), "1|/CN=localhost");
    EXPECT_EQ(srv.value("\\v(secure)"), "1");
    ASSERT_TRUE(srv.cmd("output start-tls-data\\13"));
    ASSERT_TRUE(cli.cmd("input 10 start-tls-data"));
    EXPECT_EQ(cli.value("\\v(instatus)"), "0");
    ASSERT_TRUE(cli.cmd("close"));
    ASSERT_TRUE(srv.cmd("close"));

    // /TLS: openssl s_client verifies the listener and the bytes pass both ways.
    ASSERT_TRUE(accept(" /tls"));
    {
        tlscerts::Peer s({"openssl", "s_client", "-connect", "127.0.0.1:" + port, "-CAfile", certs.file("ca.pem"),
                          "-servername", "localhost"},
                         certs.file("s_client.log"));
        ASSERT_TRUE(accepted()) << srv.p->output() << s.log();
        EXPECT_TRUE(wait_for_text(s, "Verify return code: 0 (ok)")) << s.log();
        EXPECT_NE(s.log().find("subject=CN = localhost"), std::string::npos) << s.log();
        ASSERT_TRUE(srv.cmd("output from-listener\\13\\10"));
        EXPECT_TRUE(wait_for_text(s, "from-listener")) << s.log();
        s.say("from-s-client\n");
        ASSERT_TRUE(srv.cmd("input 10 from-s-client"));
        EXPECT_EQ(srv.value("\\v(instatus)|\\v(secure)"), "0|1");
        ASSERT_TRUE(srv.cmd("close"));
    }

    // /TLS on both ends.
    ASSERT_TRUE(accept(" /tls"));
    cli.p->sendline("set host localhost " + port + " /tls");
    ASSERT_TRUE(cli.p->expect("[TLS - OK]", 20000)) << cli.p->output();
    ASSERT_TRUE(cli.p->expect("Tolvex>", 20000)) << cli.p->output();
    ASSERT_TRUE(accepted()) << srv.p->output();
    ASSERT_TRUE(cli.cmd("output tls-only-data\\13"));
    ASSERT_TRUE(srv.cmd("input 10 tls-only-data"));
    EXPECT_EQ(srv.value("\\v(instatus)"), "0");
    EXPECT_EQ(cli.value("\\v(secure)"), "1");
}

// /TLS with no certificate to serve it: said so, the command fails, and nothing listens.
TEST(Listener, TlsOnlyWithoutACertificateDoesNotListen) {
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    Prompt srv(certs);
    const std::string port = std::to_string(free_port());
    ASSERT_TRUE(srv.cmd("set host * " + port + " /tls")) << srv.p->output();
    EXPECT_NE(srv.p->output().find("do_ssleay_init() failed"), std::string::npos) << srv.p->output();
    EXPECT_EQ(srv.p->output().find("Waiting to Accept"), std::string::npos) << srv.p->output();
    EXPECT_EQ(srv.value("\\v(status)"), "1");
    Caller none;
    EXPECT_FALSE(none.call(std::stoi(port), 200)) << "no listener is left";
}

// The inetutils telnet client in a tmux window of 100 by 30 with TERM vt100: the
// listener's programs see its terminal type and size.
TEST(Listener, ATelnetClientsTerminalTypeAndSizeReachTheListenersShell) {
    if (access("/usr/bin/inetutils-telnet", X_OK) != 0 || access("/usr/bin/tmux", X_OK) != 0)
        E2E_MISSING_PEER("inetutils-telnet or tmux is not installed");
    std::unique_ptr<e2e::PtyProcess> pp;
    e2e::PtyProcess *p = listener_prompt(pp);
    ASSERT_TRUE(p);
    const std::string port = std::to_string(free_port());
    p->sendline("set host * " + port);
    ASSERT_TRUE(p->expect("Waiting to Accept", 10000)) << p->output();
    TempDir t;
    auto tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/tmux", "-S", t.file("tmux.sock"), "-f", "/dev/null"});
        return e2e::run(args);
    };
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "100", "-y", "30", "-s", "t",
                    "env TERM=vt100 /usr/bin/inetutils-telnet 127.0.0.1 " + port + "; sleep 60"})
                  .status,
              0);
    EXPECT_TRUE(p->expect("connected on port", 20000)) << p->output();
    ASSERT_TRUE(p->expect("Tolvex>", 20000)) << p->output();
    // The size may follow the terminal type by a moment: asked again until it is there.
    bool seen = false;
    for (int i = 0; i < 20 && !seen; i++) {
        p->sendline("! echo $TERM $LINES $COLUMNS");
        seen = p->expect("vt100 30 100", 1000);
    }
    EXPECT_TRUE(seen) << p->output();
    p->sendline("exit");
    EXPECT_EQ(p->wait_exit(10000), 0);
    tmux({"kill-server"});
}

// socat as the caller of a listener that does not wait for negotiations: bytes go both ways.
TEST(Listener, SocatCallsAListenerThatDoesNotWait) {
    if (access("/usr/bin/socat", X_OK) != 0) E2E_MISSING_PEER("socat is not installed");
    std::unique_ptr<e2e::PtyProcess> pp;
    e2e::PtyProcess *p = listener_prompt(pp);
    ASSERT_TRUE(p);
    const std::string port = std::to_string(free_port());
    p->sendline("set host /nowait * " + port);
    ASSERT_TRUE(p->expect("Waiting to Accept", 10000)) << p->output();
    TempDir t;
    const std::string got = t.file("got");
    Proc socat = spawn({"/usr/bin/socat", "TCP:127.0.0.1:" + port,
                        "SYSTEM:printf ping; cat > " + got},
                       t.path(), t.path(), t.file("socat.log"));
    ASSERT_TRUE(p->expect("connected on port", 20000)) << p->output();
    ASSERT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
    // (A key typed during INPUT would end it: the next line waits for the prompt.)
    p->sendline("input 10 ping");
    ASSERT_TRUE(p->expect("Tolvex>", 15000)) << p->output();
    p->sendline("echo [\\v(instatus)]");
    EXPECT_TRUE(p->expect("[0]", 15000)) << p->output();
    p->sendline("output hello\\13");
    bool arrived = false;
    for (int i = 0; i < 500 && !arrived; i++) {
        arrived = slurp(got).find("hello\r") != std::string::npos;
        if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(arrived) << slurp(got);
    p->sendline("exit");
    EXPECT_EQ(p->wait_exit(10000), 0);
    EXPECT_EQ(finish(socat, 10000), 0) << slurp(t.file("socat.log"));
}

}  // namespace
