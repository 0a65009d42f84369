// The transfer commands as users type them: a client instance reads SEND, GET, RECEIVE,
// REMOTE, FINISH and BYE from a command file (or at its prompt on a pseudo-terminal) and
// works with a server instance, a sending or receiving instance, or an external protocol
// program at the other end of a socketpair or a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>

#include "transfer_link.h"

using namespace tlink;

namespace {

enum class Link { Socket, Pty };

// A line between two programs: the arguments each side needs to open its end, and the
// descriptors to hand them (socketpair) or none (pseudo-terminals).
struct Line {
    Link kind;
    SockPair sp;
    PtyPair pty;
    explicit Line(Link k) : kind(k) {
        if (k == Link::Pty) {
            EXPECT_TRUE(pty.start());
        }
    }
    std::vector<std::string> args(int side) const {
        if (kind == Link::Socket) return {"-l", "3"};
        return {"-l", side == 0 ? pty.a : pty.b, "-b", "115200"};
    }
    int fd(int side) const { return kind == Link::Socket ? sp.fd[side] : -1; }
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts the server side: the commands before SERVER (a log, settings) and SERVER itself.
Proc serve(Line &l, Side &s, const std::string &before = "") {
    std::string cmds = before.empty() ? "server" : before + ",server";
    return spawn(with(with({build_path(), "-Y"}, l.args(1)), {"-C", cmds}), s.dir.path(),
                 s.home.path(), s.nextlog(), l.fd(1));
}

// Runs the client's commands from a command file; its exit status and what it printed.
struct Outcome {
    int status;
    std::string out;
};
Outcome client(Line &l, Side &c, const std::string &commands, int timeout_ms = 60000) {
    std::string file = c.home.file("commands");
    spit(file, commands + "exit\n");
    Proc p = spawn(with(with({build_path(), "-Y"}, l.args(0)), {"-C", "take " + file}),
                   c.dir.path(), c.home.path(), c.nextlog(), l.fd(0));
    int st = finish(p, timeout_ms);
    return {st, slurp(p.log)};
}

bool same(const std::string &a, const std::string &b) {
    return exists(a) && exists(b) && slurp(a) == slurp(b);
}

// The types of the packets the log shows as received, in order.
std::string received_types(const std::string &log) {
    std::string types;
    std::istringstream in(slurp(log));
    std::string ln;
    while (std::getline(in, ln))
        if (ln.rfind("r-", 0) == 0 && ln.size() > 12) types += ln[12];
    return types;
}

// The command files echo \v(status) after the commands they check: 0 when the command
// succeeded, 1 when it failed.
class Families : public ::testing::TestWithParam<Link> {};

// SEND of one file, of a wildcard with an as-name template, MSEND of a list, SEND of the
// send list and PSEND from a byte position, then FINISH.
TEST_P(Families, SendFamilyToAServer) {
    Side c, s;
    spit(c.path("one.bin"), random_bytes(70000, 1));
    spit(c.path("a.txt"), text_lines(30000, 2));
    spit(c.path("b.txt"), text_lines(500, 3));
    spit(c.path("m1.dat"), random_bytes(9000, 4));
    spit(c.path("m2.dat"), random_bytes(1, 5));
    spit(c.path("l1.dat"), random_bytes(4000, 6));
    spit(c.path("l2.txt"), text_lines(3000, 7));
    spit(c.path("part.bin"), random_bytes(5000, 8));
    Line l(GetParam());
    Proc srv = serve(l, s);
    Outcome r = client(l, c,
                   "send one.bin\n"
                   "echo one=\\v(status)\n"
                   "send *.txt copy-\\v(filename)\n"
                   "echo wild=\\v(status)\n"
                   "msend m1.dat m2.dat\n"
                   "echo msend=\\v(status)\n"
                   "add send-list l1.dat binary\n"
                   "add send-list l2.txt text listed-l2.txt\n"
                   "send\n"
                   "echo list=\\v(status)\n"
                   "psend part.bin 1000 tail.bin\n"
                   "echo psend=\\v(status)\n"
                   "finish\n"
                   "echo finish=\\v(status)\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(finish(srv, 20000), 0) << slurp(srv.log);
    for (const char *m : {"one=0", "wild=0", "msend=0", "list=0", "psend=0", "finish=0"})
        EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
    EXPECT_TRUE(same(c.path("one.bin"), s.path("one.bin")));
    EXPECT_TRUE(same(c.path("a.txt"), s.path("copy-a.txt")));
    EXPECT_TRUE(same(c.path("b.txt"), s.path("copy-b.txt")));
    EXPECT_FALSE(exists(s.path("a.txt")));
    EXPECT_TRUE(same(c.path("m1.dat"), s.path("m1.dat")));
    EXPECT_TRUE(same(c.path("m2.dat"), s.path("m2.dat")));
    EXPECT_TRUE(same(c.path("l1.dat"), s.path("l1.dat")));
    EXPECT_TRUE(same(c.path("l2.txt"), s.path("listed-l2.txt")));
    EXPECT_TRUE(slurp(s.path("tail.bin")) == slurp(c.path("part.bin")).substr(1000));
}

// GET of a name and of a pattern, CGET into a local command, GET into a directory (the
// previous directory is current again afterwards), then FINISH.
TEST_P(Families, GetFamilyFromAServer) {
    Side c, s;
    spit(s.path("g1.bin"), random_bytes(60000, 11));
    spit(s.path("g2.txt"), text_lines(20000, 12));
    spit(s.path("g3.txt"), text_lines(100, 13));
    Line l(GetParam());
    Proc srv = serve(l, s);
    Outcome r = client(l, c,
                   "get g1.bin\n"
                   "echo get=\\v(status)\n"
                   "get g*.txt\n"
                   "echo wild=\\v(status)\n"
                   "cget g2.txt {wc -c > counted}\n"
                   "echo cget=\\v(status)\n"
                   "get g1.bin sub/\n"
                   "echo into=\\v(status) dir=\\v(directory)\n"
                   "finish\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(finish(srv, 20000), 0) << slurp(srv.log);
    for (const char *m : {"get=0", "wild=0", "cget=0", "into=0"})
        EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
    EXPECT_TRUE(same(s.path("g1.bin"), c.path("g1.bin")));
    EXPECT_TRUE(same(s.path("g2.txt"), c.path("g2.txt")));
    EXPECT_TRUE(same(s.path("g3.txt"), c.path("g3.txt")));
    EXPECT_FALSE(exists(c.path("g1.bin.~1~")));
    EXPECT_EQ(std::stol(slurp(c.path("counted"))), fsize(s.path("g2.txt")));
    EXPECT_TRUE(same(s.path("g1.bin"), c.path("sub/g1.bin")));
    EXPECT_NE(r.out.find("dir=" + c.dir.path() + "/"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Links, Families, ::testing::Values(Link::Socket, Link::Pty),
                         [](const auto &info) {
                             return info.param == Link::Socket ? "Socketpair" : "PtyPair";
                         });

// RECEIVE into a directory from an instance that sends; MOVE to an instance that receives
// deletes only the files that arrived.
TEST(TransferCommands, ReceiveFromASenderAndMoveOnlyWhatArrived) {
    Side c, s;
    spit(s.path("r1.bin"), random_bytes(30000, 21));
    spit(s.path("r2.txt"), text_lines(8000, 22));
    {
        Line l(Link::Socket);
        Proc sender = spawn({build_path(), "-Y", "-l", "3", "-s", "r1.bin", "r2.txt"},
                            s.dir.path(), s.home.path(), s.nextlog(), l.fd(1));
        Outcome r = client(l, c, "receive incoming/\necho got=\\v(status) dir=\\v(directory)\n");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(finish(sender), 0) << slurp(sender.log);
        EXPECT_TRUE(same(s.path("r1.bin"), c.path("incoming/r1.bin")));
        EXPECT_TRUE(same(s.path("r2.txt"), c.path("incoming/r2.txt")));
        EXPECT_NE(r.out.find("got=0 dir=" + c.dir.path() + "/\n"), std::string::npos) << r.out;
    }
    spit(c.path("mv1.bin"), random_bytes(5000, 23));
    spit(c.path("mv2.bin"), random_bytes(6000, 24));
    spit(c.path("keep.bin"), random_bytes(7000, 25));
    const std::string keep = slurp(c.path("keep.bin"));
    Line l(Link::Socket);
    Proc receiver = spawn({build_path(), "-Y", "-l", "3", "-C", "receive /except:keep.bin,exit"},
                          s.dir.path(), s.home.path(), s.nextlog(), l.fd(1));
    Outcome r = client(l, c, "move *.bin\n");
    EXPECT_EQ(finish(receiver), 0) << slurp(receiver.log);
    EXPECT_TRUE(exists(s.path("mv1.bin")));
    EXPECT_TRUE(exists(s.path("mv2.bin")));
    EXPECT_FALSE(exists(s.path("keep.bin")));
    EXPECT_FALSE(exists(c.path("mv1.bin"))) << r.out;
    EXPECT_FALSE(exists(c.path("mv2.bin")));
    EXPECT_TRUE(slurp(c.path("keep.bin")) == keep) << "a file that did not arrive was moved";
}

// Every REMOTE request reaches the server as its packet; BYE ends a server in remote mode
// (the SSH-subsystem personality) and the client goes on.
TEST(TransferCommands, RemoteRequestsOnTheWireAndBye) {
    Side c, s;
    Line l(Link::Socket);
    const std::string pk = s.home.file("packets.log");
    Proc srv = serve(l, s, "log packets " + pk);
    Outcome r = client(l, c,
                   "remote directory\n"
                   "remote cd sub\n"
                   "remote host echo hi\n"
                   "remote query system HOME\n"
                   "remote delete old.txt\n"
                   "remote type notes.txt\n"
                   "remote help\n"
                   "remote set file type binary\n"
                   "remote set receive timeout 20\n"
                   "remote set attributes date off\n"
                   "finish\n");
    // The server as it stands answers most requests with an error: it ends, failed.
    EXPECT_NE(finish(srv, 20000), -1) << slurp(srv.log);
    const std::string log = slurp(pk);
    for (const char *p : {"GD", "GC##sub", "Cecho hi", "GV!Q!S$HOME", "GE'old.txt",
                          "GT)notes.txt", "GH", "GS##300!1", "GS##402\"20", "GS##135!0", "GF"})
        EXPECT_NE(log.find(p), std::string::npos) << p << "\n" << log;

    Side c2, s2;
    SockPair sp;
    Proc sub = spawn({build_path("tolvex-sshsub")}, s2.dir.path(), s2.home.path(), s2.nextlog(),
                     -1, sp.fd[1]);
    std::string file = c2.home.file("commands");
    spit(file, "bye\necho bye=\\v(status)\nexit\n");
    Proc cl = spawn({build_path(), "-Y", "-l", "3", "-C", "take " + file}, c2.dir.path(),
                    c2.home.path(), c2.nextlog(), sp.fd[0]);
    EXPECT_EQ(finish(cl), 0) << slurp(cl.log);
    EXPECT_NE(slurp(cl.log).find("bye=0"), std::string::npos) << slurp(cl.log);
    EXPECT_EQ(finish(sub, 20000), 0) << slurp(sub.log);
}

// The server's answers: REMOTE replies on the screen, in a file, appended to it, through a
// command, stored for \v(query); the server's errors as it gives them; the GET and SEND
// forms that ask more of the server.  The server runs in remote mode, as the
// SSH-subsystem personality, where its REMOTE HOST and DELETE are allowed.
TEST(TransferCommands, RoundTripsWithTheServer) {
    Side c, s;
    mkdir(s.path("sub").c_str(), 0755);
    spit(s.path("sub/h.txt"), "hello\n");
    spit(s.path("t1.txt"), text_lines(3000, 41));
    spit(s.path("r1.bin"), random_bytes(20000, 42));
    spit(s.path("r2.bin"), random_bytes(30000, 43));
    spit(s.path("r3.txt"), text_lines(4000, 47));
    spit(s.path("ret.bin"), random_bytes(9000, 44));
    spit(s.path("part.bin"), random_bytes(50000, 45));
    spit(c.path("part.bin"), slurp(s.path("part.bin")).substr(0, 1000));
    spit(c.path("rs.bin"), random_bytes(40000, 46));
    spit(s.path("rs.bin"), slurp(c.path("rs.bin")).substr(0, 1500));
    const std::string t1 = slurp(s.path("t1.txt"));
    const long lines = static_cast<long>(std::count(t1.begin(), t1.end(), '\n'));
    SockPair sp;
    Proc srv = spawn({build_path("tolvex-sshsub")}, s.dir.path(), s.home.path(), s.nextlog(), -1,
                     sp.fd[1]);
    std::string file = c.home.file("commands");
    spit(file,
         "remote directory > list.txt\n"
         "remote directory >> list.txt\n"
         "remote pwd\n"
         "remote cd sub\n"
         "remote type h.txt\n"
         "remote cd ..\n"
         "remote type t1.txt | wc -l > counted.txt\n"
         "remote help\n"
         "remote query system HOME\n"
         "echo home=[\\v(query)]\n"
         "remote assign myvar 42\n"
         "remote query global myvar\n"
         "echo myvar=[\\v(query)]\n"
         "remote host echo hi from the host\n"
         "remote delete t1.txt\n"
         "echo delete=\\v(status)\n"
         "remote type nosuch.txt\n"
         "echo type=\\v(status)\n"
         "mget r1.bin r2.bin\n"
         "echo mget=\\v(status)\n"
         "mget ret.bin r3.txt\n"
         "echo list=\\v(status)\n"
         "remote delete r3.txt\n"
         "retrieve ret.bin\n"
         "echo retrieve=\\v(status)\n"
         "reget part.bin\n"
         "echo reget=\\v(status)\n"
         "resend rs.bin\n"
         "echo resend=\\v(status)\n"
         "get /recursive sub/*\n"
         "echo recursive=\\v(status)\n"
         "bye\n"
         "exit\n");
    Proc cl = spawn({build_path(), "-Y", "-l", "3", "-C", "take " + file}, c.dir.path(),
                    c.home.path(), c.nextlog(), sp.fd[0]);
    EXPECT_NE(finish(cl), -1);
    EXPECT_NE(finish(srv, 20000), -1) << slurp(srv.log);
    const std::string out = slurp(cl.log);
    const std::string list = slurp(c.path("list.txt"));
    EXPECT_NE(list.find("r1.bin"), std::string::npos) << list;
    EXPECT_NE(list.find("r1.bin", list.find("r1.bin") + 1), std::string::npos) << "not appended";
    EXPECT_NE(out.find(s.dir.path() + "/sub"), std::string::npos) << out;
    EXPECT_NE(out.find("hello"), std::string::npos) << out;
    EXPECT_EQ(std::stol(slurp(c.path("counted.txt"))), lines);
    EXPECT_NE(out.find("REMOTE HOST"), std::string::npos) << out;
    EXPECT_NE(out.find("home=[" + s.home.path() + "]"), std::string::npos) << out;
    EXPECT_NE(out.find("myvar=[42]"), std::string::npos) << out;
    EXPECT_NE(out.find("hi from the host"), std::string::npos) << out;
    EXPECT_NE(out.find("delete=0"), std::string::npos) << out;
    EXPECT_FALSE(exists(s.path("t1.txt")));
    EXPECT_NE(out.find("?Can't type file"), std::string::npos) << out;
    EXPECT_NE(out.find("type=1"), std::string::npos) << out;
    for (const char *m : {"mget=0", "list=0", "retrieve=0", "reget=0", "resend=0", "recursive=0"})
        EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
    EXPECT_TRUE(same(s.path("r1.bin"), c.path("r1.bin")));
    EXPECT_TRUE(same(s.path("r2.bin"), c.path("r2.bin")));
    EXPECT_TRUE(exists(c.path("r3.txt")));
    EXPECT_TRUE(exists(c.path("ret.bin")));
    EXPECT_FALSE(exists(s.path("ret.bin"))) << "RETRIEVE leaves the server's copy";
    // Recovered, not sent again: no backup of the partial copy on either side.
    EXPECT_TRUE(same(s.path("part.bin"), c.path("part.bin")));
    EXPECT_FALSE(exists(c.path("part.bin.~1~")));
    EXPECT_TRUE(same(c.path("rs.bin"), s.path("rs.bin")));
    EXPECT_FALSE(exists(s.path("rs.bin.~1~")));
    EXPECT_TRUE(same(s.path("sub/h.txt"), c.path("sub/h.txt")));
}

// A server that wants a login: requests are refused until REMOTE LOGIN gives the right
// password, and again after REMOTE LOGOUT; REMOTE SET changes the server's own settings.
// (Its collision action: this server, in local mode, may not overwrite, but may discard.)
TEST(TransferCommands, RemoteLoginLogoutAndSetOnTheServer) {
    Side c, s;
    spit(c.path("f.txt"), text_lines(2000, 51));
    spit(s.path("f.txt"), "old\n");
    Line l(Link::Socket);
    Proc srv = serve(l, s, "set server login alice Secret7");
    Outcome r = client(l, c,
                       "remote pwd\n"
                       "echo before=\\v(status)\n"
                       "remote login alice wrong\n"
                       "echo wrong=\\v(status)\n"
                       "remote login alice Secret7\n"
                       "echo right=\\v(status)\n"
                       "remote set file collision discard\n"
                       "echo set=\\v(status)\n"
                       "send f.txt\n"
                       "remote logout\n"
                       "echo logout=\\v(status)\n"
                       "remote pwd\n"
                       "echo after=\\v(status)\n");
    kill(srv.pid, SIGTERM);
    finish(srv, 10000);
    for (const char *m : {"before=1", "wrong=1", "right=0", "set=0", "logout=0", "after=1"})
        EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
    EXPECT_NE(r.out.find("?Login required"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("?Access denied."), std::string::npos) << r.out;
    // The server discards a file whose name it has, as it was told to.
    EXPECT_EQ(slurp(s.path("f.txt")), "old\n");
    EXPECT_FALSE(exists(s.path("f.txt.~1~"))) << "the server kept backing up";
}

// A refused command hands nothing to the engine: the server sees only the FINISH that
// follows them, and every refusal prints its message.
TEST(TransferCommands, RefusalsSendNothing) {
    Side c, s;
    spit(c.path("a.txt"), "alpha\n");
    Line l(Link::Socket);
    const std::string pk = s.home.file("packets.log");
    Proc srv = serve(l, s, "log packets " + pk);
    struct Case {
        const char *line, *said;
    } cases[] = {
        {"send nosuch.bin", "?File not found - \"nosuch.bin\""},
        {"send /filter:{cat} a.txt", "?Filter must contain a replacement variable for filename."},
        {"send /binary:on a.txt", "?This switch does not take arguments"},
        {"send /as-name a.txt", "?This switch requires an argument"},
        {"send /starting-at:-4 a.txt", "?Out of range - -4"},
        {"send /delete /rename-to:x a.txt", "?Sorry, /DELETE conflicts with /MOVE or /RENAME"},
        {"send *.txt same", "?As-name for file group must contain variables"},
        {"get", "?A remote file specification is required"},
        {"mget /as-name:x a b", "?Sorry, as-name not allowed with MGET"},
        {"get /filter:{cat} x", "?Filter must contain a replacement variable for filename."},
        {"receive /protocol:xmodem", "Sorry, you must specify a name when receiving"},
        {"psend a.txt -1", "?Out of range - -1"},
        {"remote cdup", "?Sorry, REMOTE CDUP not supported yet"},
        {"remote tolvex", "?Remote Tolvex command required"},
        {"remote dir >", "?Filename missing"},
        {"remote", "?You must specify a command for the remote server"},
        {"set send timeout -1", "?Out of range - -1"},
        {"set send control-prefix 63", "?Illegal value for prefix character"},
        {"remote set attributes all off", "Sorry, command not available"},
    };
    std::string cmds;
    for (const Case &k : cases) cmds += std::string(k.line) + "\necho failed=\\v(status)\n";
    cmds += "finish\n";
    Outcome r = client(l, c, cmds);
    EXPECT_EQ(finish(srv, 20000), 0) << slurp(srv.log);
    for (const Case &k : cases)
        EXPECT_NE(r.out.find(k.said), std::string::npos) << k.line << "\n" << r.out;
    size_t fails = 0;
    for (size_t at = 0; (at = r.out.find("failed=1", at)) != std::string::npos; at++) fails++;
    EXPECT_EQ(fails, std::size(cases)) << r.out;
    EXPECT_EQ(received_types(pk), "IG") << slurp(pk);
}

// External protocols on the pseudo-terminal pair: a shell at the far end runs the rz the
// program types for SEND /PROTOCOL:ZMODEM; for RECEIVE /PROTOCOL:XMODEM sx sends.
TEST(TransferCommands, ExternalProtocolsWithTheirPrograms) {
    Side c, s;
    spit(c.path("z.bin"), random_bytes(40000, 31));
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    // The far end as a login shell would have it: cooked, without echo.
    int far = open(pty.b.c_str(), O_RDWR | O_NOCTTY);
    Proc sh = spawn({"/bin/sh", "-c", "stty sane -echo; : > shell.ready; exec sh"}, s.dir.path(),
                    s.home.path(), s.nextlog(), -1, far);
    // What the program types must meet the shell's modes, not the new terminal's echo.
    for (int i = 0; i < 1000 && access(s.path("shell.ready").c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(access(s.path("shell.ready").c_str(), F_OK), 0);
    std::string file = c.home.file("commands");
    spit(file, "send /protocol:zmodem z.bin\necho zsend=\\v(status)\nexit\n");
    Proc cl = spawn({build_path(), "-Y", "-l", pty.a, "-b", "115200", "-C", "take " + file},
                    c.dir.path(), c.home.path(), c.nextlog());
    EXPECT_EQ(finish(cl), 0) << slurp(cl.log);
    EXPECT_NE(slurp(cl.log).find("zsend=0"), std::string::npos) << slurp(cl.log);
    EXPECT_TRUE(same(c.path("z.bin"), s.path("z.bin")));
    kill(sh.pid, SIGKILL);
    finish(sh);
    close(far);

    // A fresh pair: the shell left its terminal modes (flow control) on the old one.
    PtyPair pty2;
    ASSERT_TRUE(pty2.start());
    far = open(pty2.b.c_str(), O_RDWR | O_NOCTTY);
    spit(s.path("x.bin"), random_bytes(20000, 32));
    Proc sx = spawn({"/usr/bin/sx", "x.bin"}, s.dir.path(), s.home.path(), s.nextlog(), -1, far);
    close(far);
    spit(file, "receive /protocol:xmodem got.bin\necho xrecv=\\v(status)\nexit\n");
    cl = spawn({build_path(), "-Y", "-l", pty2.a, "-b", "115200", "-C", "take " + file},
               c.dir.path(), c.home.path(), c.nextlog());
    EXPECT_EQ(finish(cl), 0) << slurp(cl.log);
    EXPECT_NE(slurp(cl.log).find("xrecv=0"), std::string::npos) << slurp(cl.log);
    finish(sx);
    // XMODEM fills the last block: the data, then padding.
    std::string got = slurp(c.path("got.bin")), sent = slurp(s.path("x.bin"));
    EXPECT_EQ(got.size() % 128, 0u);
    EXPECT_TRUE(got.substr(0, sent.size()) == sent);
}

// REMOTE LOGIN at the prompt: the password is not echoed when prompted for, and no
// password reaches command recall or the debug log.
TEST(TransferCommands, RemoteLoginKeepsThePasswordOut) {
    Side c, s;
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    Proc srv = spawn({build_path(), "-Y", "-l", pty.b, "-b", "115200", "-x"}, s.dir.path(),
                     s.home.path(), s.nextlog());
    const std::string deb = c.home.file("debug.log");
    e2e::RunOptions opt;
    opt.cwd = c.dir.path();
    opt.home = c.home.path();
    e2e::PtyProcess p({build_path(), "-Y", "-l", pty.a, "-b", "115200"}, opt);
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("log debug " + deb);
    ASSERT_TRUE(p.expect("Tolvex>")) << p.output();
    p.sendline("remote login alice TypedSecret7");
    ASSERT_TRUE(p.expect("Tolvex>", 15000)) << p.output();
    p.sendline("remote login");
    ASSERT_TRUE(p.expect("Username: ")) << p.output();
    p.sendline("bob");
    ASSERT_TRUE(p.expect("Password: ")) << p.output();
    p.sendline("PromptedSecret8");
    ASSERT_TRUE(p.expect("Tolvex>", 15000)) << p.output();
    EXPECT_EQ(p.output().find("PromptedSecret8"), std::string::npos) << p.output();
    // Recall holds the prompted login (no password on its line) and, before it, the LOG
    // command: the login typed with its password is not there.
    p.send("\x10");
    p.drain(300);
    p.send("\x10");
    p.drain(300);
    std::string recalled = p.pending();
    EXPECT_NE(recalled.find("log debug"), std::string::npos) << recalled;
    EXPECT_EQ(recalled.find("Secret"), std::string::npos) << recalled;
    p.send("\x15");   // erase the recalled line
    p.sendline("exit");
    p.wait_exit(10000);
    const std::string log = slurp(deb);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("TypedSecret7"), std::string::npos) << log;
    EXPECT_EQ(log.find("PromptedSecret8"), std::string::npos) << log;
    kill(srv.pid, SIGKILL);
    finish(srv);
}

}  // namespace
