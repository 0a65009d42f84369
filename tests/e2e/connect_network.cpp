// CONNECT to commands and network peers: a command on pipes, a command on a pty, and a
// raw TCP listener (socat) on 127.0.0.1.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "closedport.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

// Starts the program on a pty in its own directory. The constructor doesn't wait for the first
// prompt, so each test must expect it before calling cmd(). The destructor body ends the program
// before dir is destroyed, as dir is its working directory.
struct Prog {
    TempDir dir;
    PtyProcess *p = nullptr;
    Prog() {
        RunOptions o;
        o.cwd = dir.path();
        p = new PtyProcess({build_path(), "-Y"}, o);
    }
    ~Prog() {
        p->sendline("exit");
        p->wait_exit(5000);
        delete p;
    }
    // True means only that the prompt came back, not that the command succeeded.
    bool cmd(const std::string &c) {
        p->sendline(c);
        return p->expect("Tolvex>", 10000);
    }
    // The first expect consumes the typed command's echo, so the next "[" is the printed one: from
    // "[103]" the pending text begins "103]" and is cut to "103".
    std::string status() {
        p->sendline("echo [\\v(cx_status)]");
        p->expect("[\\v(cx_status)]");
        p->expect("[");
        std::string rest = p->pending();
        p->expect("Tolvex>");
        return rest.substr(0, rest.find(']'));
    }
};

TEST(ConnectCommand, APipeCommandCarriesBothWaysAndItsEndEndsTheSession) {
    Prog g;
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    // The shell works out 6*7, so "ready-42" can only be output, never the echo of the typed
    // command.
    ASSERT_TRUE(g.cmd("set host /pipe {echo ready-$((6*7)); read x; echo \"got-$((6*7)) $x\"}"));
    g.p->sendline("connect");
    ASSERT_TRUE(g.p->expect("Connecting via command \"")) << g.p->output();
    ASSERT_TRUE(g.p->expect("ready-42")) << g.p->output();
    // A pipe has no terminal driver to turn CR into LF, and read needs the LF.
    g.p->send("hello\n");
    EXPECT_TRUE(g.p->expect("got-42 hello")) << g.p->output();
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000)) << g.p->output();
    EXPECT_EQ(g.status(), "103");
}

TEST(ConnectCommand, APtyCommandSeesATerminal) {
    Prog g;
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    // The exec'd cat keeps the session open, so the test has to leave it by the escape below.
    ASSERT_TRUE(g.cmd("set host /pty {sh -c 'if [ -t 0 ]; then echo tty-$((6*7)); fi; exec cat'}"));
    g.p->sendline("connect");
    ASSERT_TRUE(g.p->expect("tty-42")) << g.p->output();
    g.p->send("echoed back\r");
    EXPECT_TRUE(g.p->expect("echoed back")) << g.p->output();
    // The literal is split because "\x1cc" would be read as one hex escape.
    g.p->send("\x1c" "c");
    ASSERT_TRUE(g.p->expect("Tolvex>")) << g.p->output();
    EXPECT_EQ(g.status(), "1");
}

// A port on 127.0.0.1 for the peer, held for it until the test ends.
int freeport() { return e2e::held_port(); }

TEST(ConnectCommand, ARawTcpPeerGetsTheBytesUntouched) {
    TempDir peerdir;
    int port = freeport();
    std::string got = peerdir.file("got");
    // The peer greets, then keeps what it receives; bytes 255 and CR NUL pass as they are.
    peerdir.write("peer.sh", "printf 'hi\\377there\\r\\n'\nexec cat > '" + got + "'\n");
    pid_t peer = fork();
    if (peer == 0) {
        execlp("socat", "socat",
               ("TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr").c_str(),
               ("EXEC:/bin/sh " + peerdir.file("peer.sh")).c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    Prog g;
    ASSERT_TRUE(g.p->expect("Tolvex>", 10000));
    bool opened = false;
    // The peer may not be listening yet, so a failed open is retried, up to 50 times.
    for (int i = 0; i < 50 && !opened; i++) {
        g.p->sendline("set host 127.0.0.1 " + std::to_string(port) + " /raw-socket");
        g.p->expect("Tolvex>", 10000);
        g.p->sendline("echo [\\v(status)]");
        g.p->expect("[\\v(status)]");
        opened = g.p->expect("[0]", 2000);
        g.p->expect("Tolvex>");
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(opened) << g.p->output();
    g.p->sendline("connect");
    EXPECT_TRUE(g.p->expect("hi\xffthere\r\n")) << g.p->output();
    // Telnet would double the 255 and add a NUL after the CR; either would make the peer's file
    // differ from these 4 bytes.
    g.p->send(std::string("a\xff" "b\r", 4));
    g.p->send("\x1c" "c");
    ASSERT_TRUE(g.p->expect("Tolvex>")) << g.p->output();
    ASSERT_TRUE(g.cmd("close"));
    int st = 0;
    pid_t w = 0;
    // Polls for about 5 seconds. After a timeout w stays 0, so the check below still fails though
    // the peer is then killed and reaped.
    for (int i = 0; i < 100 && (w = waitpid(peer, &st, WNOHANG)) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (w == 0) {
        kill(peer, SIGTERM);
        waitpid(peer, &st, 0);
    }
    EXPECT_NE(w, 0) << "the peer saw the connection close: " << g.p->output();
    EXPECT_EQ(peerdir.read("got"), std::string("a\xff" "b\r", 4));
}

}  // namespace
