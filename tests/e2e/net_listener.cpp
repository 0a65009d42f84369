// The listening server: SET HOST * binds once, accepts callers (another instance, a
// plain socket, the inetutils telnet client, socat), keeps the listener across
// connections and an interrupted wait, and replaces it for another port.
#include <gtest/gtest.h>

#include "net_tcp.h"
#include "ptydriver.h"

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
