// A server as users run it, answering a scripted client (tests/tools/tvpeer.py, which
// frames and checks packets on its own, and fails a case that put anything but packets
// on the line) over a pseudo-terminal pair made by socat: the
// table of requests and answers in fixtures/server_requests.table, run against a local
// server (-x on a line it opened), a remote one (-x on its own terminal) and the
// SSH-subsystem personality; then what the answers did to the server's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "transfer_link.h"

using namespace tlink;

namespace {

const std::string longname = std::string(96, 'n') + ".txt";

std::string full() { return random_bytes(50000, 31); }

// The server's directory.
void fixture(Side &srv) {
    spit(srv.path("a.txt"), "alpha\n");
    spit(srv.path("b.txt"), "bravo\n");
    spit(srv.path("my file.txt"), "spaced\n");
    spit(srv.path("gone.txt"), "x\n");
    spit(srv.path("keep.txt"), "kept\n");
    spit(srv.path(longname), "long\n");
    mkdir(srv.path("sub").c_str(), 0755);
    spit(srv.path("sub/c.txt"), "charlie\n");
    spit(srv.path("newer.txt"), "current\n");
    spit(srv.path("part.bin"), full().substr(0, 10000));
}

// What the client sends.
void outgoing(Side &client) {
    spit(client.path("full.bin"), full());
    spit(client.path("notes.txt"), "some notes\n");
    spit(client.path("x.txt"), "x\n");
    spit(client.path("old.txt"), "old\n");
    spit(client.path("new.txt"), "new\n");
}

std::string table() {
    std::string t = slurp(e2e::source_path("tests/e2e/fixtures/server_requests.table"));
    for (size_t at; (at = t.find("LONGNAME")) != std::string::npos;) t.replace(at, 8, longname);
    return t;
}

// The server of one mode on side b of the pair: local opens the line itself; remote runs
// with the line as its controlling terminal; sshsub serves on standard input and output.
struct Server {
    PtyPair pty;       // local: the pair the server and the client share
    Proc proc;         // the server, or socat running it on a terminal of its own
    std::string line;  // the device the client opens
    std::string ready; // what the server says on the line when it serves
};

bool start(Server &s, const std::string &mode, Side &srv) {
    if (mode == "local") {
        if (!s.pty.start()) return false;
        s.line = s.pty.a;
        s.proc = spawn({build_path(), "-Y", "-l", s.pty.b, "-b", "115200", "-x"}, srv.dir.path(),
                       srv.home.path(), srv.nextlog());
        // Ready once the server holds its line open (what the client sends before is
        // flushed when the line is conditioned).
        char dev[PATH_MAX];
        if (!realpath(s.pty.b.c_str(), dev)) return false;
        std::string fds = "/proc/" + std::to_string(s.proc.pid) + "/fd/";
        for (int i = 0; i < 1000; i++) {
            for (int fd = 0; fd < 32; fd++) {
                char to[PATH_MAX];
                ssize_t n = readlink((fds + std::to_string(fd)).c_str(), to, sizeof to - 1);
                if (n > 0 && std::string(to, static_cast<size_t>(n)) == dev) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    s.line = srv.home.file("line");
    std::string exec = mode == "remote"
        ? "EXEC:" + build_path() + " -Y -x,pty,setsid,ctty,raw,echo=0"
        : "EXEC:" + build_path("tolvex-sshsub");
    s.ready = "READY TO SERVE";
    s.proc = spawn({"/usr/bin/socat", "PTY,link=" + s.line + ",raw,echo=0", exec},
                   srv.dir.path(), srv.home.path(), srv.nextlog());
    for (int i = 0; i < 1000; i++) {
        if (exists(s.line)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs a table's cases for the mode; the peer's report, and its exit status in st.
std::string peer(const Server &s, const std::string &mode, Side &client, int &st,
                 const std::string &cases = table()) {
    std::string tab = client.home.file("requests.table");
    spit(tab, cases);
    std::vector<std::string> av{"/usr/bin/env", "python3",
                                e2e::source_path("tests/tools/tvpeer.py"), s.line, tab,
                                "--mode", mode, "--into", client.dir.path(), "--trace",
                                "--packets-only"};
    if (!s.ready.empty()) av.insert(av.end(), {"--ready", s.ready});
    Proc p = spawn(av, client.dir.path(), client.home.path(), client.nextlog());
    st = finish(p, 180000);
    return slurp(p.log);
}

class ServerRequests : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerRequests, AnswerTheTable) {
    const std::string mode = GetParam();
    Side srv, client;
    fixture(srv);
    outgoing(client);
    Server s;
    ASSERT_TRUE(start(s, mode, srv)) << slurp(s.proc.log);
    int st = -1;
    std::string report = peer(s, mode, client, st);
    EXPECT_EQ(st, 0) << report;
    // It ends by itself on FINISH, EXIT or BYE (its status carries the refusals).
    int end = finish(s.proc, 20000);
    EXPECT_TRUE(end >= 0 && end < 128) << end << slurp(s.proc.log);

    // What the answers did here: deletions only with the remote bit; GET /DELETE took
    // the file it sent and nothing else.
    bool remote = mode != "local";
    EXPECT_EQ(exists(srv.path("gone.txt")), !remote);
    EXPECT_EQ(exists(srv.path("keep.txt")), !remote);
    EXPECT_TRUE(exists(srv.path("b.txt")));
    EXPECT_EQ(slurp(srv.path("a3.txt")), "alpha\n");
    EXPECT_EQ(exists(srv.path("newdir")), !remote);
    EXPECT_EQ(exists(srv.path("sub/c.txt")), !remote);
    EXPECT_TRUE(exists(srv.path("sub")));
    EXPECT_EQ(slurp(client.path("c.txt")), "charlie\n");
    EXPECT_EQ(slurp(client.path("a.txt")), "alpha\n");
    EXPECT_EQ(slurp(client.path("my file.txt")), "spaced\n");
    EXPECT_EQ(slurp(client.path(longname)), "long\n");
    if (remote) {
        EXPECT_EQ(slurp(client.path("keep.txt")), "kept\n");
    }
    EXPECT_FALSE(exists(client.path("nothere.txt")));
    EXPECT_TRUE(slurp(srv.path("part.bin")) == full()) << "resend did not complete the file";
    EXPECT_FALSE(exists(srv.path("notes.txt")));
    EXPECT_EQ(slurp(srv.path("newer.txt")), remote ? "new\n" : "current\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerRequests, ::testing::Values("local", "remote", "sshsub"),
                         [](const auto &info) { return info.param; });

// Every letter as a packet type: waiting for a command (before and after an I exchange)
// and waiting for a file after a Send-Init.  Only the protocol's own packet letters mean
// anything; the letters the state machine keeps for itself (a start letter, 'q') and the
// packet reader's own results ('T', 'Q') are unknown packets like any other.
std::string sweep() {
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string known = "ABCDEFGHIJKNORSVWXYZ";
    std::string t;
    auto row = [&t](const std::string &modes, const std::string &req, const std::string &want) {
        t += modes + " | " + req + " | " + want + "\n";
    };
    // Ends a transaction the peer began: an unexpected packet, refused at once.
    auto reset = [&row] { row("*", "packet Z \"\" 1", "error:Unexpected packet type"); };
    for (int pass = 0; pass < 2; pass++) {
        if (pass) row("*", "packet I", "ack");
        for (char c : letters) {
            const std::string p = std::string("packet ") + c;
            switch (known.find(c) == std::string::npos ? 0 : c) {
            case 'E': case 'Y': case 'N': row("*", p, "silence"); break;   // N: read as an echo
            case 'G': row("*", p, "error:Badly formed server command"); break;
            case 'I': row("*", p, "ack"); break;
            case 'S': case 'O': row("*", p, "ack"); reset(); break;
            case 'R': case 'J': case 'V': row("*", p + " nothere.txt", "error:File not found"); break;
            case 'H': case 'W':
                row("local", p + " nothere.txt", "error:Deleting files is disabled");
                row("remote,sshsub", p + " nothere.txt", "error:File not found");
                break;
            case 'C':
                row("local", p + " \"echo hi\"", "error:REMOTE HOST disabled");
                row("remote,sshsub", p + " \"echo hi\"", "text:hi\\n");
                break;
            default: row("*", p, "error:Unimplemented server function"); break;
            }
        }
    }
    for (char c : letters) {
        if (c == 'F' || c == 'X' || c == 'B') continue;   // what a file transfer is made of
        row("*", "sinit", "ack");
        const std::string p = std::string("packet ") + c + " \"\" 1";
        if (c == 'E') {
            row("*", p, "silence");
        } else if (c == 'N' || c == 'Y') {   // read over: a NAK, or what this side just sent
            row("*", p, "silence");
            reset();
        } else {
            row("*", p, "error:Unexpected packet type");
        }
    }
    // What would have written a file: a start letter of this side's own, then a file
    // (each refusal starts the server over, at sequence 0).
    for (const char *c : {"g", "k", "c", "v", "s"}) {
        row("*", std::string("packet ") + c, "error:Unimplemented server function");
        row("*", "packet F evil.txt", "error:Unimplemented server function");
        row("*", "packet D evil", "error:Unimplemented server function");
        row("*", "packet Z", "error:Unimplemented server function");
    }
    row("*", "pwd", "ack");
    row("local", "finish", "ack:");
    row("remote", "exit", "ack:");
    row("sshsub", "bye", "ack:");
    return t;
}

class ServerPacketTypes : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerPacketTypes, OnlyPacketLettersMeanAnything) {
    const std::string mode = GetParam();
    Side srv, client;
    spit(srv.path("a.txt"), "alpha\n");
    Server s;
    ASSERT_TRUE(start(s, mode, srv)) << slurp(s.proc.log);
    int st = -1;
    std::string report = peer(s, mode, client, st, sweep());
    EXPECT_EQ(st, 0) << report;
    int end = finish(s.proc, 20000);
    EXPECT_TRUE(end >= 0 && end < 128) << end << slurp(s.proc.log);
    EXPECT_FALSE(exists(srv.path("evil.txt")));
    EXPECT_FALSE(exists(client.path("evil.txt")));
    EXPECT_EQ(slurp(srv.path("a.txt")), "alpha\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerPacketTypes, ::testing::Values("local", "remote", "sshsub"),
                         [](const auto &info) { return info.param; });

}  // namespace

namespace {

// BYE ends the server and, only when the server's parent is the login shell of its
// session, that shell too.  Each server runs under a throwaway shell: "st" gets the
// server's status when the shell lives on.
void byeunder(bool sessionleader, bool &shellsurvived, int &serverstatus) {
    Side srv, client;
    SockPair sp;
    std::string st = srv.home.file("st");
    std::string script = build_path("tolvex-sshsub") + "; echo $? > '" + st + "'";
    std::vector<std::string> av{"/bin/sh", "-c", script};
    if (sessionleader) av.insert(av.begin(), "/usr/bin/setsid");
    Proc shell = spawn(av, srv.dir.path(), srv.home.path(), srv.nextlog(), -1, sp.fd[1]);
    std::string tab = client.home.file("bye.table");
    spit(tab, "* | bye | ack:\n");
    Proc peer = spawn({"/usr/bin/env", "python3", e2e::source_path("tests/tools/tvpeer.py"),
                       "fd:3", tab, "--ready", "READY TO SERVE"},
                      client.dir.path(), client.home.path(), client.nextlog(), sp.fd[0]);
    EXPECT_EQ(finish(peer, 60000), 0) << slurp(peer.log);
    int sh = finish(shell, 20000);
    shellsurvived = sh == 0;
    serverstatus = exists(st) ? std::atoi(slurp(st).c_str()) : -1;
}

TEST(ServerBye, EndsTheLoginShellOnlyWhenItIsTheParent) {
    bool survived = false;
    int status = -1;
    byeunder(false, survived, status);
    EXPECT_TRUE(survived);
    EXPECT_EQ(status, 0);
    byeunder(true, survived, status);
    EXPECT_FALSE(survived);   // the session's leader got its hang-up
    EXPECT_EQ(status, -1);
}

}  // namespace
