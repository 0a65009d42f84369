// GET by the "http" personality (tolvex http://127.0.0.1:P/path) against the scripted
// server of tests/tools/httppeer.py: each kind of reply gives its file, its message and its
// exit status; Ctrl-C ends a stalled reply with a failure.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "net_tcp.h"

using namespace nettcp;

namespace {

bool has(const std::string &out, const std::string &what) {
    return out.find(what) != std::string::npos;
}

// Owns one server process: start() launches it and learns its port, and the destructor ends it,
// also when an ASSERT leaves the test early.
struct Peer {
    Proc p;
    int port = -1;
    // The server reports its port in its log, which is polled up to 1000 times at 10 ms, about ten
    // seconds. For "PORT 4321" the digits begin five characters after the match, and a port of 0
    // counts as failure.
    bool start(Side &side) {
        p = spawn({"/usr/bin/python3", e2e::source_path("tests/tools/httppeer.py"), "--root",
                   side.home.path()},
                  side.dir.path(), side.home.path(), side.nextlog());
        for (int i = 0; i < 1000; i++) {
            const std::string said = slurp(p.log);
            if (size_t at = said.find("PORT "); at != std::string::npos) {
                port = std::atoi(said.c_str() + at + 5);
                return port > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~Peer() {
        // A pid of zero or below would make kill() signal a whole group of processes, so only a
        // real child is signalled.
        if (p.pid > 0) {
            kill(p.pid, SIGTERM);
            finish(p, 10000);
        }
    }
};

TEST(HttpReplies, EachReplyGivesItsFileMessageAndStatus) {
    Side side;
    // Declared after side and so destroyed first: the server is stopped while the directories it
    // was given still have their owner.
    Peer peer;
    ASSERT_TRUE(peer.start(side)) << slurp(peer.p.log);
    spit(side.home.file("plain.txt"), "plain body\n");
    struct Case {
        const char *path;
        int status;
        // An empty string is not the same as null here: it selects the content comparison, while
        // null demands that the file be absent.
        const char *file;      // the file's bytes, NULL: no file left
        const char *said;      // in the output
    } cases[] = {
        {"plain.txt", 0, "plain body\n", ""},
        {"chunked", 0, "helloabc", ""},
        {"close10", 0, "to the close\n", ""},
        {"continue", 0, "ok", ""},
        {"dated", 0, "dated\n", ""},
        {"404", 1, nullptr, "Failure: Server reports 404 Not Found"},
        {"redirect", 1, nullptr, "Failure: Server reports 301 Moved Permanently"},
        {"ctl", 1, nullptr, "Failure: Server reports 500 Bad^GThing"},
        {"badlen", 1, nullptr, "?Bad Content-Length"},
        {"twolen", 1, nullptr, "?Bad Content-Length"},
        {"hugelen", 1, nullptr, "?Bad Content-Length"},
        {"longline", 1, nullptr, "?HTTP reply line too long"},
        {"bighead", 1, nullptr, "?HTTP reply head too long"},
        {"badchunk", 1, "", "?Bad chunk size in HTTP reply"},
        {"longchunk", 1, "", "?Bad chunk size in HTTP reply"},
        {"shortchunk", 1, "abc", "?HTTP reply body ended early"},
        {"short", 1, "abcd", "?HTTP reply body ended early"},
        {"cuthead", 1, nullptr, "?HTTP reply head ended early"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string local = side.path(c.path);
        // Whatever is found at this path afterwards was then put there by this run.
        unlink(local.c_str());
        Ran r = run_in(side, {build_path("http"), "http://127.0.0.1:" + std::to_string(peer.port) +
                                                      "/" + c.path},
                       30000);
        EXPECT_EQ(r.status, c.status) << r.out;
        // An empty expected message matches any output, so the successful cases are judged by
        // status and content alone.
        EXPECT_TRUE(has(r.out, c.said)) << r.out;
        if (c.file) {
            // A failing status does not rule out a file: "shortchunk" exits with 1 yet must leave
            // the "abc" that arrived before the end.
            EXPECT_EQ(slurp(local), c.file) << r.out;
        } else {
            EXPECT_FALSE(exists(local)) << r.out;
        }
    }
    // The server's Date and Last-Modified become the file's times.
    struct stat st {};
    // Uses the file the "dated" case left behind, so this has to follow the loop.
    ASSERT_EQ(stat(side.path("dated").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 981173106);
}

TEST(HttpReplies, CtrlCEndsAStalledReplyWithAFailure) {
    Side side;
    Peer peer;
    ASSERT_TRUE(peer.start(side)) << slurp(peer.p.log);
    e2e::RunOptions o;
    o.cwd = side.dir.path();
    o.home = side.home.path();
    e2e::PtyProcess p({build_path("http"), "http://127.0.0.1:" + std::to_string(peer.port) + "/stall"},
                      o);
    ASSERT_TRUE(p.expect("Connected to 127.0.0.1")) << p.output();
    // The connection message alone does not show that the client is already waiting for the reply;
    // the pause lets it get there before the interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.interrupt();
    EXPECT_EQ(p.wait_exit(15000), 1) << p.output();
}

}  // namespace
