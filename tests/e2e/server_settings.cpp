// Server, transfer-log, incomplete-file and file-selection settings made with SET in a
// command file before the command-line action, and REMOTE SET requests as a serving
// instance's packet log shows them.
#include <gtest/gtest.h>

#include <regex>

#include "transfer_link.h"

using namespace tlink;

namespace {

// A program on one end of a socketpair: its command file, then the options.
Proc start(Side &side, const std::string &commands, const std::vector<std::string> &opts,
           int line) {
    std::vector<std::string> av{build_path()};
    if (!commands.empty()) {
        spit(side.home.file("cmd.tv"), commands);
        av.push_back(side.home.file("cmd.tv"));
    }
    av.insert(av.end(), {"-Y", "-l", "3"});
    av.insert(av.end(), opts.begin(), opts.end());
    return spawn(av, side.dir.path(), side.home.path(), side.nextlog(), line);
}

TEST(ServerSettings, LoginRequiredRefusesASendAndIdleTimeoutEndsServing) {
    Side client, srv;
    SockPair sp;
    spit(client.path("up.bin"), random_bytes(20000, 61));
    Proc server = start(srv, "set server login alice sesame\nset server idle-timeout 2\n", {"-x"},
                        sp.fd[1]);
    Proc c = start(client, "", {"-s", "up.bin"}, sp.fd[0]);
    EXPECT_NE(finish(c, 30000), 0);
    EXPECT_NE(slurp(c.log).find("Login required"), std::string::npos) << slurp(c.log);
    EXPECT_FALSE(exists(srv.path("up.bin")));
    // Nobody talks to it any more: it stops serving by itself.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_GE(finish(server, 20000), 0) << slurp(server.log);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
}

TEST(ServerSettings, WithoutALoginTheSameServerAcceptsTheFile) {
    Side client, srv;
    SockPair sp;
    spit(client.path("up.bin"), random_bytes(20000, 62));
    Proc server = start(srv, "set server login\nset server idle-timeout 2\n", {"-x"}, sp.fd[1]);
    Proc c = start(client, "", {"-s", "up.bin"}, sp.fd[0]);
    EXPECT_EQ(finish(c, 30000), 0) << slurp(c.log);
    EXPECT_TRUE(slurp(srv.path("up.bin")) == slurp(client.path("up.bin")));
    EXPECT_GE(finish(server, 20000), 0);
}

// A sender killed in the middle of a file: SET INCOMPLETE decides what the receiver keeps.
TEST(ServerSettings, IncompleteDecidesThePartialFile) {
    struct Case {
        const char *mode;      // -i binary, -T text
        const char *setting;
        bool kept;
    } cases[] = {
        {"-i", "set incomplete discard\n", false},
        {"-T", "set incomplete keep\n", true},
    };
    for (const Case &c : cases) {
        Side a, b;
        std::string bytes = c.mode[1] == 'i' ? random_bytes(1 << 20, 63) : text_lines(1 << 20, 63);
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        SockPair sp;
        Proc r = start(b, c.setting, {"-r"}, sp.fd[1]);
        Proc s;
        {
            pid_t pid = fork();
            if (pid == 0) {
                dup2(in[0], 0);
                int log = open(a.nextlog().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(log, 1);
                dup2(log, 2);
                dup2(sp.fd[0], 3);
                for (int fd = 4; fd < 1024; fd++) close(fd);
                if (chdir(a.dir.path().c_str()) != 0) _exit(126);
                execl(build_path().c_str(), build_path().c_str(), "-Y", "-l", "3", c.mode, "-a",
                      "partial", "-s", "-", static_cast<char *>(nullptr));
                _exit(127);
            }
            s.pid = pid;
        }
        sp.close();
        close(in[0]);
        ASSERT_EQ(write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int i = 0; i < 3000 && fsize(b.path("partial")) < (64 << 10); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(fsize(b.path("partial")), 64 << 10) << c.setting;
        kill(s.pid, SIGKILL);
        finish(s);
        close(in[1]);
        EXPECT_NE(finish(r), 0) << c.setting;
        EXPECT_EQ(exists(b.path("partial")), c.kept) << c.setting;
        if (c.kept) {
            std::string got = slurp(b.path("partial"));
            EXPECT_TRUE(!got.empty() && bytes.compare(0, got.size(), got) == 0) << "not a prefix";
        }
    }
}

TEST(ServerSettings, BriefTransactionLog) {
    Side a, b;
    SockPair sp;
    spit(a.path("one.bin"), random_bytes(3000, 64));
    spit(a.path("two.txt"), text_lines(2000, 65));
    Proc r = start(b, "set transaction-log brief {;}\nlog transactions tx.log\n", {"-r"},
                   sp.fd[1]);
    Proc s = start(a, "", {"-s", "one.bin", "two.txt"}, sp.fd[0]);
    EXPECT_EQ(finish(s), 0) << slurp(s.log);
    EXPECT_EQ(finish(r), 0) << slurp(r.log);
    std::string log = slurp(b.path("tx.log"));
    std::regex line(R"(\d{8};\d\d:\d\d:\d\d;RECV;one\.bin;3000;binary;OK;"[0-9.]+sec \d+cps")");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
    EXPECT_NE(log.find(";RECV;two.txt;"), std::string::npos) << log;
    EXPECT_EQ(log.find("Transaction"), std::string::npos) << log;   // no verbose records
}

// What "-s *" sends: names beginning with "." only with SET MATCH DOTFILE ON.
TEST(ServerSettings, MatchDotfileDecidesWhatAWildcardSends) {
    for (bool dots : {false, true}) {
        Side a, b;
        SockPair sp;
        spit(a.path(".hidden"), "hidden\n");
        spit(a.path("visible"), "visible\n");
        Proc r = start(b, "", {"-r"}, sp.fd[1]);
        Proc s = start(a, dots ? "set match dotfile on\n" : "", {"-s", "*"}, sp.fd[0]);
        EXPECT_EQ(finish(s), 0) << slurp(s.log);
        EXPECT_EQ(finish(r), 0) << slurp(r.log);
        EXPECT_EQ(slurp(b.path("visible")), "visible\n");
        EXPECT_EQ(exists(b.path(".hidden")), dots);
    }
}

// A server never hands the names a client asks for to a shell, whatever SET
// WILDCARD-EXPANSION says: a name the shell would not take is still found.
TEST(ServerSettings, ServerExpandsRequestedNamesItself) {
    Side client, srv;
    SockPair sp;
    spit(srv.path("a&b.txt"), "ampersand\n");
    Proc server = start(srv, "set wildcard-expansion shell\nset server idle-timeout 2\n", {"-x"},
                        sp.fd[1]);
    Proc g = start(client, "", {"-g", "a&b*"}, sp.fd[0]);
    EXPECT_EQ(finish(g, 30000), 0) << slurp(g.log);
    EXPECT_EQ(slurp(client.path("a&b.txt")), "ampersand\n");
    EXPECT_GE(finish(server, 20000), 0);
}

// REMOTE SET: each request reaches the server as a generic 'S' command (the server's own
// answer belongs to the server side).
TEST(ServerSettings, RemoteSetRequestsReachTheServer) {
    struct Req {
        const char *command;
        const char *request;   // the data field: letter, then length and text of each field
    } reqs[] = {
        {"remote set window 10", "S#406\"10"},
        {"remote set block-check blank-free-2", "S#400!B"},
        {"remote set transfer character-set latin1-iso", "S#405*latin1-iso"},
        {"remote set transfer mode manual", "S#410!1"},
        {"remote set server timeout 5", "S#404!5"},
        {"remote set server cd-message on", "S#420!1"},
        {"remote set incomplete keep", "S#310!1"},
        {"remote set match dotfile on", "S#330!1"},
        {"remote set retry 20", "S#403\"20"},
        {"remote set receive packet-length 500", "S#401#500"},
        {"rset match fifo off", "S#331!0"},
    };
    std::string commands;
    for (const Req &r : reqs) commands += std::string(r.command) + "\n";
    commands += "remote set retry 1000\n";   // refused here: never sent
    Side client, srv;
    SockPair sp;
    Proc server = start(srv, "log packets pkt.log\n", {"-x"}, sp.fd[1]);
    // The line opens with the command-line options, after a command file has run: the
    // requests come from a TAKE file that -C starts at the prompt.
    spit(client.home.file("requests.tv"), commands);
    Proc c = start(client, "", {"-C", "take " + client.home.file("requests.tv") + ", exit"},
                   sp.fd[0]);
    EXPECT_GE(finish(c, 60000), 0) << slurp(c.log);
    EXPECT_NE(slurp(c.log).find("?Sorry, 999 is the maximum"), std::string::npos);
    Proc f = start(client, "", {"-f"}, sp.fd[0]);
    EXPECT_EQ(finish(f, 30000), 0) << slurp(f.log);
    EXPECT_GE(finish(server, 30000), 0) << slurp(server.log);   // its answers are its own
    std::string log = slurp(srv.path("pkt.log"));
    for (const Req &r : reqs) {
        // The data field as it travels: the control prefix "#" is itself prefixed.
        std::string wire;
        for (const char *p = r.request; *p; p++) wire += *p == '#' ? "##" : std::string(1, *p);
        EXPECT_NE(log.find("G" + wire), std::string::npos) << r.command << "\n" << log;
    }
    EXPECT_EQ(log.find("403$1000"), std::string::npos);
}

}  // namespace
