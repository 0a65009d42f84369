// Transfers the other side starts while this program is not running its protocol: at
// the prompt in remote mode a Send-Init starts a receive and an Init-Info a server for one
// transaction; in CONNECT on a line the same, except that a server is started only when
// the user says so; and a ZMODEM sender on the line gets the protocol table's receiver run
// on it.  After the transfer the session resumes; here it then ends when the line has been
// quiet a while, and the program exits with the transfer's status.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "ptydriver.h"
#include "transfer_link.h"

using namespace tlink;

namespace {

std::string peerpath() { return e2e::source_path("tests/tools/tvpeer.py"); }

// Runs the scripted client with the table on the line; its exit status.
int runpeer(Side &client, const std::string &line, const std::string &table,
            std::vector<std::string> extra, std::string &report) {
    std::string tab = client.home.file("adl.table");
    spit(tab, table);
    std::vector<std::string> av{"/usr/bin/env", "python3", peerpath(), line, tab, "--trace"};
    av.insert(av.end(), extra.begin(), extra.end());
    Proc p = spawn(av, client.dir.path(), client.home.path(), client.nextlog());
    int st = finish(p, 120000);
    report = slurp(p.log);
    return st;
}

TEST(Autodownload, AtTheRemotePromptASendInitReceivesAndAnInitInfoServes) {
    Side client, here;
    spit(client.path("x.bin"), random_bytes(30000, 51));
    std::string line = client.home.file("line");
    Proc prog = spawn({"/usr/bin/socat", "PTY,link=" + line + ",raw,echo=0",
                       "EXEC:" + build_path() + " -Y,pty,setsid,ctty,raw,echo=0"},
                      here.dir.path(), here.home.path(), here.nextlog());
    for (int i = 0; i < 1000 && !exists(line); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string report;
    int st = runpeer(client, line,
                     "* | send x.bin x.bin binary | sent\n"
                     "* | help | text~Client Command\n"
                     "* | pause 1 | paused\n"   // its own line ends as the prompt returns
                     "* | keys exit\\\\r | keys\n",
                     {"--ready", ">"}, report);
    EXPECT_EQ(st, 0) << report;
    EXPECT_EQ(finish(prog, 20000), 0) << slurp(prog.log) << report;
    EXPECT_TRUE(slurp(here.path("x.bin")) == slurp(client.path("x.bin")));
}

// CONNECT on the line's far end from the client: it exits with the status of the transfer
// the client started (0 done, 1 failed, 255 none).
struct Watched {
    PtyPair pty;
    Side here;
    int keyboard[2] = {-1, -1};   // a keyboard that is not a terminal, for spawn
    bool start() {
        return pty.start() && socketpair(AF_UNIX, SOCK_STREAM, 0, keyboard) == 0;
    }
    ~Watched() {
        for (int fd : keyboard)
            if (fd >= 0) close(fd);
    }
    std::vector<std::string> driver() const {
        return {build_path(), "-Y", "-l", pty.b, "-b", "115200", "-C",
                "set exit warning off, set terminal idle-timeout 3,"
                " set terminal idle-action return, connect,"
                " exit \\v(xferstatus)"};
    }
    Proc spawndriver() {
        return spawn(driver(), here.dir.path(), here.home.path(), here.nextlog(), -1, keyboard[1]);
    }
};

TEST(Autodownload, OnAWatchedLineASendInitReceivesWithoutAsking) {
    Watched w;
    ASSERT_TRUE(w.start());
    Side client;
    spit(client.path("y.bin"), random_bytes(40000, 52));
    Proc drv = w.spawndriver();
    std::string report;
    EXPECT_EQ(runpeer(client, w.pty.a, "* | send y.bin y.bin binary | sent\n", {}, report), 0)
        << report;
    EXPECT_EQ(finish(drv, 20000), 0) << slurp(drv.log);
    EXPECT_TRUE(slurp(w.here.path("y.bin")) == slurp(client.path("y.bin")));
}

TEST(Autodownload, OnAWatchedLineAServerStartsOnlyWhenTheUserSaysSo) {
    // No terminal to ask: no server, and the client is told so.
    {
        Watched w;
        ASSERT_TRUE(w.start());
        Side client;
        Proc drv = w.spawndriver();
        std::string report;
        EXPECT_EQ(runpeer(client, w.pty.a, "* | help | error:Server start refused\n", {}, report),
                  0)
            << report;
        EXPECT_EQ(finish(drv, 20000), 255) << slurp(drv.log);
    }
    // Asked at the terminal: "no" refuses, "yes" serves the one transaction.
    for (const char *answer : {"no", "yes"}) {
        Watched w;
        ASSERT_TRUE(w.start());
        Side client;
        e2e::RunOptions opt;
        opt.cwd = w.here.dir.path();
        e2e::PtyProcess drv(w.driver(), opt);
        ASSERT_TRUE(drv.started());
        std::string tab = client.home.file("adl.table");
        bool yes = std::string(answer) == "yes";
        spit(tab, yes ? "* | help | text~Client Command\n" : "* | help | error:Server start refused\n");
        Proc peer = spawn({"/usr/bin/env", "python3", peerpath(), w.pty.a, tab, "--timeout", "30"},
                          client.dir.path(), client.home.path(), client.nextlog());
        EXPECT_TRUE(drv.expect("start one?", 20000)) << drv.output();
        drv.sendline(answer);
        EXPECT_EQ(finish(peer, 60000), 0) << answer << ": " << slurp(peer.log);
        EXPECT_EQ(drv.wait_exit(20000), yes ? 0 : 255) << drv.output();
    }
}

TEST(Autodownload, AZmodemSenderGetsTheReceiverRunOnTheLine) {
    Watched w;
    ASSERT_TRUE(w.start());
    Side client;
    spit(client.path("z.bin"), random_bytes(60000, 53));
    Proc drv = w.spawndriver();
    // sz talks to the line through pipes: on a terminal it flushes that terminal as it
    // ends, which can throw away its over-and-out before the far end has read it (more
    // often the busier the machine) and leaves the receiver waiting for it.
    Proc sz = spawn({"/bin/sh", "-c",
                     "exec 3<>'" + w.pty.a + "'; mkfifo in; cat <&3 >in & c=$!;"
                     " { sz z.bin <in; echo $? > sz.status; } | cat >&3; kill $c;"
                     " sleep 1; exit $(cat sz.status)"},
                    client.dir.path(), client.home.path(), client.nextlog());
    EXPECT_EQ(finish(sz, 60000), 0) << slurp(sz.log);
    EXPECT_EQ(finish(drv, 20000), 0) << slurp(drv.log);
    EXPECT_TRUE(slurp(w.here.path("z.bin")) == slurp(client.path("z.bin")));
}

}  // namespace
