// Two instances of the program moving files over a line, as users run them from the
// command line: -s sends, -r receives, -x serves, -g gets, -f finishes, -a gives an
// as-name; the line is an inherited descriptor (a socketpair), a pseudo-terminal pair
// (-l DEVICE -b SPEED), or standard input and output of the SSH-subsystem personality.
#include <gtest/gtest.h>

#include <algorithm>
#include <poll.h>

#include <cstdio>
#include <dirent.h>

#include "transfer_link.h"

using namespace tlink;

namespace {

enum class Link { Socket, Pty };

// One transfer between a sender side and a receiver side over a fresh link.
struct Transfer {
    int sender_status = -1, receiver_status = -1;
    std::string sender_log, receiver_log;
};

Transfer transfer(Link link, Side &from, const std::vector<std::string> &send_args, Side &to,
                  const std::vector<std::string> &recv_args) {
    Transfer t;
    std::vector<std::string> a{build_path(), "-Y"}, b{build_path(), "-Y"};
    SockPair sp;
    PtyPair pty;
    int la = -1, lb = -1;
    if (link == Link::Socket) {
        a.insert(a.end(), {"-l", "3"});
        b.insert(b.end(), {"-l", "3"});
        la = sp.fd[0];
        lb = sp.fd[1];
    } else {
        EXPECT_TRUE(pty.start());
        a.insert(a.end(), {"-l", pty.a, "-b", "115200"});
        b.insert(b.end(), {"-l", pty.b, "-b", "115200"});
    }
    a.insert(a.end(), send_args.begin(), send_args.end());
    b.insert(b.end(), recv_args.begin(), recv_args.end());
    Proc r = spawn(b, to.dir.path(), to.home.path(), to.nextlog(), lb);
    Proc s = spawn(a, from.dir.path(), from.home.path(), from.nextlog(), la);
    t.sender_status = finish(s);
    t.receiver_status = finish(r);
    t.sender_log = slurp(s.log);
    t.receiver_log = slurp(r.log);
    return t;
}

// The group of files a side sends: text and binary, empty, several megabytes.
std::vector<std::string> make_group(Side &s, const std::string &prefix, unsigned seed) {
    std::vector<std::pair<std::string, std::string>> files = {
        {prefix + "notes.txt", text_lines(200000, seed)},
        {prefix + "table.bin", random_bytes(150000, seed + 1)},
        {prefix + "empty.txt", ""},
        {prefix + "empty.bin", ""},
        {prefix + "large.bin", random_bytes(5 << 20, seed + 2)},
        {prefix + "large.txt", text_lines(3 << 20, seed + 3)},
    };
    std::vector<std::string> names;
    for (auto &f : files) {
        spit(s.path(f.first), f.second);
        names.push_back(f.first);
    }
    return names;
}

void expect_same(const Side &from, const Side &to, const std::vector<std::string> &names) {
    for (const auto &n : names) {
        ASSERT_TRUE(exists(to.path(n))) << n;
        EXPECT_TRUE(slurp(from.path(n)) == slurp(to.path(n))) << n << " differs";
    }
}

// The names in a directory.
std::vector<std::string> listdir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TransferOver : public ::testing::TestWithParam<Link> {};

TEST_P(TransferOver, GroupsOfFilesBothWays) {
    Side a, b;
    std::vector<std::string> there = make_group(a, "a_", 1);
    std::vector<std::string> args{"-s"};
    args.insert(args.end(), there.begin(), there.end());
    Transfer t = transfer(GetParam(), a, args, b, {"-r"});
    EXPECT_EQ(t.sender_status, 0) << t.sender_log;
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    expect_same(a, b, there);

    std::vector<std::string> back = make_group(b, "b_", 7);
    args = {"-s"};
    args.insert(args.end(), back.begin(), back.end());
    t = transfer(GetParam(), b, args, a, {"-r"});
    EXPECT_EQ(t.sender_status, 0) << t.sender_log;
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    expect_same(b, a, back);
}

TEST_P(TransferOver, OneFileWithAsNames) {
    Side a, b;
    spit(a.path("data.bin"), random_bytes(70000, 3));
    Transfer t = transfer(GetParam(), a, {"-a", "sent-as.bin", "-s", "data.bin"}, b, {"-r"});
    EXPECT_EQ(t.sender_status, 0) << t.sender_log;
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    EXPECT_TRUE(slurp(b.path("sent-as.bin")) == slurp(a.path("data.bin")));

    t = transfer(GetParam(), a, {"-s", "data.bin"}, b, {"-a", "kept-as.bin", "-r"});
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    EXPECT_TRUE(slurp(b.path("kept-as.bin")) == slurp(a.path("data.bin")));
    EXPECT_FALSE(exists(b.path("data.bin")));
}

INSTANTIATE_TEST_SUITE_P(Links, TransferOver, ::testing::Values(Link::Socket, Link::Pty),
                         [](const auto &info) {
                             return info.param == Link::Socket ? "Socketpair" : "PtyPair";
                         });

// Between two systems of the same kind names go as they are, but a path never leads the
// file out of the receiving directory: the path part of a name is dropped.
TEST(TransferNames, LiteralButNeverOutsideTheDirectory) {
    Side a, b;
    mkdir(a.path("up").c_str(), 0755);
    mkdir(a.path("up/here").c_str(), 0755);
    spit(a.path("my file.tar.GZ"), "one\n");
    spit(a.path("up/parent.txt"), "two\n");
    Transfer t = transfer(Link::Socket, a, {"-s", "my file.tar.GZ", "up/parent.txt"}, b, {"-r"});
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    EXPECT_EQ(slurp(b.path("my file.tar.GZ")), "one\n");
    EXPECT_EQ(slurp(b.path("parent.txt")), "two\n");
    EXPECT_FALSE(exists(b.path("up")));

    // Run from a/up/here, "../parent.txt" names a file above the sender's directory.
    std::remove(b.path("parent.txt").c_str());
    Proc r, s;
    {
        SockPair sp;
        r = spawn({build_path(), "-Y", "-l", "3", "-r"}, b.dir.path(), b.home.path(),
                  b.nextlog(), sp.fd[1]);
        s = spawn({build_path(), "-Y", "-l", "3", "-s", "../parent.txt"}, a.path("up/here"),
                  a.home.path(), a.nextlog(), sp.fd[0]);
    }
    EXPECT_EQ(finish(s), 0) << slurp(s.log);
    EXPECT_EQ(finish(r), 0) << slurp(r.log);
    EXPECT_EQ(slurp(b.path("parent.txt")), "two\n");
    EXPECT_FALSE(exists(b.dir.path() + "/../parent.txt"));
}

// A name with control characters from the peer: converted (the default, even though the
// peer's kind would make names literal) they become "_"; kept with -P, and then shown
// made visible wherever the receiver reports it.
TEST(TransferNames, ControlCharactersConvertedOrShownVisibly) {
    const std::string sent = "x\x1b]0;TITLE\x07y";
    struct Case {
        std::vector<std::string> recv;
        const char *stored;
    } const cases[] = {
        {{"-r"}, "x_]0;TITLE_y"},
        {{"-P", "-C", "set file display brief, receive, where, exit"}, "x\x1b]0;TITLE\x07y"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.stored);
        Side a, b;
        spit(a.path("src.txt"), "one\n");
        Transfer t = transfer(Link::Socket, a, {"-s", "src.txt", "-a", sent}, b, k.recv);
        EXPECT_EQ(t.sender_status, 0) << t.sender_log;
        EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
        EXPECT_EQ(slurp(b.path(k.stored)), "one\n");
        EXPECT_EQ(t.receiver_log.find_first_of("\x1b\x07"), std::string::npos) << t.receiver_log;
        if (k.recv.size() > 1) {
            EXPECT_NE(t.receiver_log.find("Stored as:  " + b.path("x^[]0;TITLE^Gy")), std::string::npos)
                << t.receiver_log;
        }
    }
}

// An existing file is backed up by default and overwritten with -w.
TEST(TransferCollisions, BackupByDefaultOverwriteWithW) {
    Side a, b;
    spit(a.path("same.bin"), random_bytes(30000, 11));
    spit(b.path("same.bin"), "old contents\n");
    Transfer t = transfer(Link::Socket, a, {"-s", "same.bin"}, b, {"-r"});
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    EXPECT_TRUE(slurp(b.path("same.bin")) == slurp(a.path("same.bin")));
    EXPECT_EQ(slurp(b.path("same.bin.~1~")), "old contents\n");

    spit(b.path("same.bin"), "older still\n");
    t = transfer(Link::Socket, a, {"-s", "same.bin"}, b, {"-w", "-r"});
    EXPECT_EQ(t.receiver_status, 0) << t.receiver_log;
    EXPECT_TRUE(slurp(b.path("same.bin")) == slurp(a.path("same.bin")));
    EXPECT_FALSE(exists(b.path("same.bin.~2~")));
}

// A directory where the file would go: whatever the collision action, the file is not
// received and both ends say so in their status.
TEST(TransferCollisions, DirectoryInTheWayFails) {
    for (const std::vector<std::string> &recv :
         {std::vector<std::string>{"-r"}, std::vector<std::string>{"-w", "-r"}}) {
        Side a, b;
        spit(a.path("same.bin"), random_bytes(3000, 12));
        ASSERT_EQ(mkdir(b.path("same.bin").c_str(), 0755), 0);
        Transfer t = transfer(Link::Socket, a, {"-s", "same.bin"}, b, recv);
        EXPECT_NE(t.receiver_status, 0) << recv[0] << ": " << t.receiver_log;
        EXPECT_NE(t.sender_status, 0) << recv[0] << ": " << t.sender_log;
        EXPECT_EQ(listdir(b.dir.path()), std::vector<std::string>{"same.bin"});
    }
}

// A sender that dies in the middle of a file: with the default INCOMPLETE setting the
// receiver keeps what it got of a binary file (a true prefix) and deletes a text file.
TEST(TransferInterrupted, PartialFileKeptInBinaryDeletedInText) {
    struct Case {
        const char *mode;
        bool kept;
    } cases[] = {{"-i", true}, {"-T", false}};
    for (const Case &c : cases) {
        Side a, b;
        std::string bytes = c.kept ? random_bytes(1 << 20, 5) : text_lines(1 << 20, 5);
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        SockPair sp;
        Proc r = spawn({build_path(), "-Y", "-l", "3", "-r"}, b.dir.path(), b.home.path(),
                       b.nextlog(), sp.fd[1]);
        Proc s;
        {
            // The sender reads standard input: the pipe, and descriptor 3 the line.
            pid_t pid = fork();
            if (pid == 0) {
                dup2(in[0], 0);
                int log = open(a.nextlog().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(log, 1);
                dup2(log, 2);
                dup2(sp.fd[0], 3);
                for (int fd = 4; fd < 1024; fd++) close(fd);
                if (chdir(a.dir.path().c_str()) != 0) _exit(126);
                setenv("HOME", a.home.path().c_str(), 1);
                execl(build_path().c_str(), build_path().c_str(), "-Y", "-l", "3", c.mode,
                      "-a", "partial", "-s", "-", static_cast<char *>(nullptr));
                _exit(127);
            }
            s.pid = pid;
        }
        sp.close();   // the line is the two programs' alone: a death shows as a hang-up
        close(in[0]);
        ASSERT_EQ(write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Wait until the receiver has written part of it, then the sender dies.
        for (int i = 0; i < 3000 && fsize(b.path("partial")) < (64 << 10); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(fsize(b.path("partial")), 64 << 10) << c.mode;
        kill(s.pid, SIGKILL);
        finish(s);
        close(in[1]);
        EXPECT_NE(finish(r), 0) << c.mode;
        if (c.kept) {
            std::string got = slurp(b.path("partial"));
            EXPECT_GT(got.size(), 0u);
            EXPECT_LT(got.size(), bytes.size());
            EXPECT_TRUE(bytes.compare(0, got.size(), got) == 0) << "not a prefix";
        } else {
            EXPECT_FALSE(exists(b.path("partial"))) << c.mode;
        }
    }
}

// A client talks to a server in turn: sends a file, gets one back, and finishes it.
void client_session(Side &client, Side &srv, int line, Proc &server_proc) {
    spit(client.path("up.bin"), random_bytes(400000, 21));
    spit(srv.path("down.txt"), text_lines(300000, 22));
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> av{build_path(), "-Y", "-l", "3"};
        av.insert(av.end(), args.begin(), args.end());
        Proc p = spawn(av, client.dir.path(), client.home.path(), client.nextlog(), line);
        int st = finish(p);
        EXPECT_EQ(st, 0) << args[0] << ": " << slurp(p.log);
        return st;
    };
    run({"-s", "up.bin"});
    EXPECT_TRUE(slurp(srv.path("up.bin")) == slurp(client.path("up.bin")));
    run({"-g", "down.txt"});
    EXPECT_TRUE(slurp(client.path("down.txt")) == slurp(srv.path("down.txt")));
    run({"-f"});
    EXPECT_EQ(finish(server_proc, 30000), 0) << slurp(server_proc.log);
}

TEST(TransferServer, DashXServesSendGetAndFinish) {
    Side client, srv;
    SockPair sp;
    Proc server = spawn({build_path(), "-Y", "-l", "3", "-x"}, srv.dir.path(), srv.home.path(),
                        srv.nextlog(), sp.fd[1]);
    client_session(client, srv, sp.fd[0], server);
}

// A server sends each file a GET names once: an exact name, a pattern with one match,
// a pattern with several; -G writes the one file once into standard output.
TEST(TransferServer, GetSendsEachFileOnce) {
    Side srv;
    spit(srv.path("m1.dat"), "first file m1\n");
    spit(srv.path("m2.dat"), "second file m2\n");
    spit(srv.path("other.txt"), "other\n");
    SockPair sp;
    Proc server = spawn({build_path(), "-Y", "-l", "3", "-x"}, srv.dir.path(), srv.home.path(),
                        srv.nextlog(), sp.fd[1]);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> arrive;
    } cases[] = {
        {{"-g", "m1.dat"}, {"m1.dat"}},
        {{"-g", "o*"}, {"other.txt"}},
        {{"-g", "m*.dat"}, {"m1.dat", "m2.dat"}},
    };
    for (const auto &c : cases) {
        Side client;
        std::vector<std::string> av{build_path(), "-Y", "-l", "3"};
        av.insert(av.end(), c.args.begin(), c.args.end());
        Proc p = spawn(av, client.dir.path(), client.home.path(), client.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(p, 30000), 0) << c.args[1] << ": " << slurp(p.log);
        EXPECT_EQ(listdir(client.dir.path()), c.arrive) << c.args[1];
    }
    {
        Side client;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        Proc p = spawn({build_path(), "-Y", "-q", "-l", "3", "-G", "m1.dat"}, client.dir.path(),
                       client.home.path(), client.nextlog(), {sp.fd[0]}, out[1]);
        close(out[1]);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, n);
        close(out[0]);
        EXPECT_EQ(finish(p, 30000), 0) << slurp(p.log);
        EXPECT_EQ(got, "first file m1\n");
    }
    Side client;
    Proc f = spawn({build_path(), "-Y", "-l", "3", "-f"}, client.dir.path(), client.home.path(),
                   client.nextlog(), sp.fd[0]);
    EXPECT_EQ(finish(f, 30000), 0) << slurp(f.log);
    EXPECT_EQ(finish(server, 30000), 0) << slurp(server.log);
}

// Short receive packet lengths on one end or both: the two ends agree on what the cut
// Send-Init strings leave out, so the file arrives whole and under its own name.
TEST(TransferShortPackets, OneEndOrBoth) {
    struct Case {
        std::vector<std::string> send, recv;
        const char *name;
    } cases[] = {
        {{"-e", "12"}, {"-e", "12"}, "m1.dat"},
        {{"-e", "12"}, {}, "m1.dat"},
        {{}, {"-e", "12"}, "m1.dat"},
        {{"-e", "20"}, {"-e", "16"}, "m1.dat"},
        {{"-e", "11"}, {"-e", "11"}, "a.b"},
    };
    for (const auto &c : cases) {
        Side a, b;
        std::string bytes = random_bytes(20000, 31);
        spit(a.path(c.name), bytes);
        std::vector<std::string> send = c.send, recv = c.recv;
        send.insert(send.end(), {"-s", c.name});
        recv.push_back("-r");
        Transfer t = transfer(Link::Socket, a, send, b, recv);
        std::string what = (c.send.empty() ? "" : "send -e " + c.send[1]) +
                           (c.recv.empty() ? "" : " recv -e " + c.recv[1]);
        EXPECT_EQ(t.sender_status, 0) << what << ": " << t.sender_log;
        EXPECT_EQ(t.receiver_status, 0) << what << ": " << t.receiver_log;
        EXPECT_EQ(listdir(b.dir.path()), std::vector<std::string>{c.name}) << what;
        EXPECT_TRUE(slurp(b.path(c.name)) == bytes) << what;
    }
}

// The SSH subsystem streams when the client can: a client with a short receive length
// cuts the server's answer short, and the two must still agree not to stream.
TEST(TransferShortPackets, AgainstAStreamingServer) {
    Side client, srv;
    std::string bytes = random_bytes(50000, 32);
    spit(srv.path("dn.bin"), bytes);   // names of six: all a 12-byte packet holds
    spit(client.path("up.bin"), bytes);
    SockPair sp;
    Proc server = spawn({build_path("tolvex-sshsub")}, srv.dir.path(), srv.home.path(),
                        srv.nextlog(), -1, sp.fd[1]);
    for (const std::vector<std::string> &act :
         {std::vector<std::string>{"-g", "dn.bin"}, {"-s", "up.bin"}, {"-f"}}) {
        std::vector<std::string> av{build_path(), "-Y", "-l", "3", "-e", "12"};
        av.insert(av.end(), act.begin(), act.end());
        Proc p = spawn(av, client.dir.path(), client.home.path(), client.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(p, 30000), 0) << act[0] << ": " << slurp(p.log);
    }
    EXPECT_TRUE(slurp(client.path("dn.bin")) == bytes);
    EXPECT_TRUE(slurp(srv.path("up.bin")) == bytes);
    EXPECT_EQ(finish(server, 30000), 0) << slurp(server.log);
}

// SIGTERM or SIGHUP to either end of a transfer in progress ends that end at once with a
// failure, its partial binary file kept as an interrupt keeps it; the other end then sees
// the line go and fails too.
TEST(TransferSignals, TermOrHangupEndsATransferInProgress) {
    struct Case {
        bool receiver;
        int sig;
    } cases[] = {{true, SIGTERM}, {false, SIGTERM}, {true, SIGHUP}, {false, SIGHUP}};
    for (const Case &c : cases) {
        std::string what = std::string(c.receiver ? "receiver " : "sender ") +
                           (c.sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        Side a, b;
        std::string bytes = random_bytes(4 << 20, 33);
        spit(a.path("big.bin"), bytes);
        SockPair sp;
        Proc r = spawn({build_path(), "-Y", "-l", "3", "-r"}, b.dir.path(), b.home.path(),
                       b.nextlog(), sp.fd[1]);
        Proc s = spawn({build_path(), "-Y", "-l", "3", "-s", "big.bin"}, a.dir.path(),
                       a.home.path(), a.nextlog(), sp.fd[0]);
        sp.close();
        for (int i = 0; i < 3000 && fsize(b.path("big.bin")) < (64 << 10); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(fsize(b.path("big.bin")), 64 << 10) << what;
        // A stopped receiver holds the sender in its wait for the line.
        kill(r.pid, SIGSTOP);
        Proc &victim = c.receiver ? r : s;
        if (c.receiver) kill(r.pid, SIGCONT);
        kill(victim.pid, c.sig);
        int vs = finish(victim, 5000);
        if (!c.receiver) kill(r.pid, SIGCONT);
        int os = finish(c.receiver ? s : r, 60000);
        EXPECT_NE(vs, -1) << what << ": did not end";
        EXPECT_NE(vs, 0) << what;
        EXPECT_LT(vs, 128) << what << ": killed by the signal, not ended by it";
        EXPECT_NE(os, -1) << what << ": the other end hung";
        EXPECT_NE(os, 0) << what;
        std::string got = slurp(b.path("big.bin"));
        EXPECT_LT(got.size(), bytes.size()) << what;
        EXPECT_TRUE(bytes.compare(0, got.size(), got) == 0) << what << ": not a prefix";
    }
}

// The SSH-subsystem personality serves on its standard input and output.
TEST(TransferServer, SshSubsystemServesOnStandardInputAndOutput) {
    Side client, srv;
    SockPair sp;
    Proc server = spawn({build_path("tolvex-sshsub")}, srv.dir.path(), srv.home.path(),
                        srv.nextlog(), -1, sp.fd[1]);
    client_session(client, srv, sp.fd[0], server);
}

// As an SSH server runs it: standard input and output are two pipes (socat makes them
// and joins them to the client's line).
TEST(TransferServer, SshSubsystemServesOnAPairOfPipes) {
    Side client, srv;
    SockPair sp;
    Proc server = spawn({"/usr/bin/socat", "FD:3", "EXEC:" + build_path("tolvex-sshsub") + ",pipes"},
                        srv.dir.path(), srv.home.path(), srv.nextlog(), sp.fd[1]);
    client_session(client, srv, sp.fd[0], server);
}

// A receiver in remote mode watches the line for the cancellation character: three
// Ctrl-C in a row end the transfer with "^C..." wherever they come, also in the middle of a
// packet's body, which the reader otherwise takes in bulk, and also on a clear channel
// (-I), where Ctrl-C goes unprefixed in data; a Ctrl-C run broken by another byte does not.
TEST(TransferCancel, RemoteReceiverCancelsOnThreeCtrlC) {
    // The start of a packet announcing 90 characters: start, length, sequence, type.
    const std::string head = std::string("\x01") + static_cast<char>(90 + 32) + " S";
    struct Case {
        const char *name;
        const char *option;
        std::string bytes;
        bool cancels;
    } cases[] = {
        {"in a body, clear channel", "-I", head + "abcdefghijklmn\x03\x03\x03opq", true},
        {"in a body", "", head + "abcdefghijklmn\x03\x03\x03opq", true},
        {"at the body's start, clear channel", "-I", head + "ab\x03\x03\x03", true},
        {"between packets, clear channel", "-I", "noise\x03\x03\x03", true},
        {"broken run, clear channel", "-I", head + "abcdefgh\x03\x03x\x03\x03yz", false},
    };
    for (const Case &c : cases) {
        Side b;
        SockPair sp;
        std::vector<std::string> av{build_path(), "-Y", "-l", "0", "-r"};
        if (*c.option) av.push_back(c.option);
        Proc r = spawn(av, b.dir.path(), b.home.path(), b.nextlog(), -1, sp.fd[1]);
        ::close(sp.fd[1]);
        sp.fd[1] = -1;
        ASSERT_EQ(write(sp.fd[0], c.bytes.data(), c.bytes.size()),
                  static_cast<ssize_t>(c.bytes.size()));
        // What the receiver writes on its line, until it ends or nothing more comes.
        std::string out;
        char buf[4096];
        for (;;) {
            struct pollfd pfd {sp.fd[0], POLLIN, 0};
            if (poll(&pfd, 1, c.cancels ? 10000 : 1000) <= 0) break;
            ssize_t n = read(sp.fd[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
            if (out.find("^C...") != std::string::npos) break;
        }
        sp.close();   // a receiver still waiting sees the line go
        int st = finish(r, 20000);
        EXPECT_EQ(out.find("^C...") != std::string::npos, c.cancels) << c.name << ": " << out;
        EXPECT_GT(st, 0) << c.name;   // cancelled or cut off, never a success
    }
}

}  // namespace
