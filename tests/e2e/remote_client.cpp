// A client's REMOTE requests and GETs from a command file, over TCP to a server (the
// program serving on the socket socat accepted), with the client's output going to a
// file: the order of what it shows there, requests on a connection the server has
// closed, and names with blanks in them.
#include <gtest/gtest.h>

#include "net_tcp.h"

using namespace nettcp;

namespace {

bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

// The client runs the commands after opening the connection; its output, both streams,
// into a file.
Ran client(Side &c, const Server &srv, const std::string &commands) {
    spit(c.path("cmds.tlv"), "set host 127.0.0.1 " + std::to_string(srv.port) + " /raw-socket\n" +
                                 commands + "exit 0\n");
    return run_in(c, {build_path(), c.path("cmds.tlv"), "-Y"});
}

// Each text where it happened: the connection's messages, each reply and each echo after
// it, in the order of the commands.
TEST(RemoteClient, OutputToAFileKeepsItsOrder) {
    Side c, s;
    spit(s.path("a.txt"), "alpha\n");
    Server srv;
    ASSERT_TRUE(srv.start(s));
    Ran r = client(c, srv,
                   "echo before-pwd\nremote pwd\necho after-pwd\nremote type a.txt\n"
                   "echo after-type\nremote directory a.txt\necho after-dir\n");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> order = {" Trying 127.0.0.1...", "before-pwd", s.dir.path(),
                                            "after-pwd", "alpha", "after-type", "a.txt",
                                            "after-dir"};
    size_t at = 0;
    for (const auto &t : order) {
        size_t next = r.out.find(t, at);
        ASSERT_NE(next, std::string::npos) << "\"" << t << "\" missing or out of place\n" << r.out;
        at = next + t.size();
    }
}

// Once the server has gone, every REMOTE request fails with a message, REMOTE LOGOUT
// among them; ending the session (BYE, FINISH, REMOTE EXIT) is done already and succeeds.
// The first request after the close may find the line gone only by trying it.
TEST(RemoteClient, RequestsOnAClosedConnection) {
    const struct {
        const char *cmd;
        bool fails;
    } cases[] = {
        {"remote pwd", true},      {"remote logout", true}, {"remote directory", true},
        {"remote type a.txt", true}, {"remote host echo hi", true}, {"bye", false},
        {"finish", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.cmd);
        Side c, s;
        spit(s.path("a.txt"), "alpha\n");
        Server srv;
        ASSERT_TRUE(srv.start(s));
        std::string cmds = "remote exit\necho exit=[\\v(status)]\n";
        for (int i = 0; i < 2; i++) cmds += std::string(k.cmd) + "\necho status=[\\v(status)]\n";
        Ran r = client(c, srv, cmds);
        ASSERT_TRUE(has(r.out, "exit=[0]")) << r.out;
        std::string after = r.out.substr(r.out.find("exit=[0]"));
        size_t first = after.find("status=["), second = after.find("status=[", first + 1);
        ASSERT_NE(second, std::string::npos) << r.out;
        for (const std::string &one : {after.substr(0, first), after.substr(first, second - first)}) {
            EXPECT_EQ(has(one, "?No connection"), k.fails) << one;
        }
        const std::string want = k.fails ? "status=[1]" : "status=[0]";
        EXPECT_EQ(after.find(want), first) << r.out;
        EXPECT_EQ(after.find(want, first + 1), second) << r.out;
    }
}

// A braced or quoted name with a blank is one file; MGET takes the names apart.
TEST(RemoteClient, GetANameWithABlank) {
    const struct {
        const char *cmd;
        std::vector<const char *> got, not_got;
    } cases[] = {
        {"get {with space.txt}", {"with space.txt"}, {"with", "space.txt"}},
        {"get \"with space.txt\"", {"with space.txt"}, {"with", "space.txt"}},
        {"get {with space.txt} kept.txt", {"kept.txt"}, {"with space.txt", "with", "space.txt"}},
        {"mget with space.txt", {"with", "space.txt"}, {"with space.txt"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.cmd);
        Side c, s;
        spit(s.path("with space.txt"), "one file\n");
        spit(s.path("with"), "first of two\n");
        spit(s.path("space.txt"), "second of two\n");
        Server srv;
        ASSERT_TRUE(srv.start(s));
        Ran r = client(c, srv, std::string(k.cmd) + "\necho status=[\\v(status)]\nbye\n");
        EXPECT_TRUE(has(r.out, "status=[0]")) << r.out;
        for (const char *f : k.got) EXPECT_TRUE(exists(c.path(f))) << f << "\n" << r.out;
        for (const char *f : k.not_got) EXPECT_FALSE(exists(c.path(f))) << f << "\n" << r.out;
        if (exists(c.path("kept.txt"))) {
            EXPECT_EQ(slurp(c.path("kept.txt")), "one file\n");
        }
    }
}

}  // namespace
