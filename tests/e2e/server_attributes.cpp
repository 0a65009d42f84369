// Files between two instances carry their attributes: the receiver gives a file the
// sender's date and permissions (never a set-user or set-group bit), and with the update
// collision action a server refuses a file older than its own copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>

#include "transfer_link.h"

using namespace tlink;

namespace {

void stamp(const std::string &path, time_t when, mode_t mode) {
    struct timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct stat statof(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

TEST(ServerAttributes, DateAndPermissionsArriveWithTheFile) {
    Side a, b;
    spit(a.path("stamped.bin"), random_bytes(20000, 41));
    spit(a.path("setuid.bin"), "not for setuid\n");
    const time_t when = 981173106;   // 2001-02-03, some hours into the day
    stamp(a.path("stamped.bin"), when, 0640);
    stamp(a.path("setuid.bin"), when + 60, 04751);
    SockPair sp;
    Proc r = spawn({build_path(), "-Y", "-l", "3", "-r"}, b.dir.path(), b.home.path(),
                   b.nextlog(), sp.fd[1]);
    Proc s = spawn({build_path(), "-Y", "-l", "3", "-s", "stamped.bin", "setuid.bin"},
                   a.dir.path(), a.home.path(), a.nextlog(), sp.fd[0]);
    ASSERT_EQ(finish(s), 0) << slurp(s.log);
    ASSERT_EQ(finish(r), 0) << slurp(r.log);
    struct stat st = statof(b.path("stamped.bin"));
    EXPECT_EQ(st.st_mtime, when);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    st = statof(b.path("setuid.bin"));
    EXPECT_EQ(st.st_mtime, when + 60);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

// The client of the SET is the scripted peer (REMOTE SET is not yet a command here); the
// files come from this program's own sender.
TEST(ServerAttributes, UpdateRefusesAnOlderFileAndTakesANewerOne) {
    Side client, srv;
    spit(srv.path("doc.txt"), "server copy\n");
    stamp(srv.path("doc.txt"), 1500000000, 0644);
    spit(client.path("doc.txt"), "older copy\n");
    stamp(client.path("doc.txt"), 1400000000, 0644);
    std::string tab = client.home.file("set.table");
    spit(tab, "* | set 302 6 | ack:\n");

    SockPair sp;
    Proc server = spawn({build_path("tolvex-sshsub")}, srv.dir.path(), srv.home.path(),
                        srv.nextlog(), -1, sp.fd[1]);
    Proc peer = spawn({"/usr/bin/env", "python3", e2e::source_path("tests/tools/tvpeer.py"),
                       "fd:3", tab, "--ready", "READY TO SERVE"},
                      client.dir.path(), client.home.path(), client.nextlog(), sp.fd[0]);
    ASSERT_EQ(finish(peer, 60000), 0) << slurp(peer.log);

    auto run = [&](std::vector<std::string> args, int status) {
        std::vector<std::string> av{build_path(), "-Y", "-l", "3"};
        av.insert(av.end(), args.begin(), args.end());
        Proc p = spawn(av, client.dir.path(), client.home.path(), client.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(p), status) << slurp(p.log);
    };
    run({"-s", "doc.txt"}, 2);   // the sender's status tells of the refused file
    EXPECT_EQ(slurp(srv.path("doc.txt")), "server copy\n");
    EXPECT_FALSE(exists(srv.path("doc.txt.~1~")));

    spit(client.path("doc.txt"), "newer copy\n");
    stamp(client.path("doc.txt"), 1600000000, 0644);
    run({"-s", "doc.txt"}, 0);
    EXPECT_EQ(slurp(srv.path("doc.txt")), "newer copy\n");
    run({"-f"}, 0);
    EXPECT_EQ(finish(server, 30000), 0) << slurp(server.log);
}

}  // namespace
