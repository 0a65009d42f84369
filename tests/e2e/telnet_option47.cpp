// Two instances over Telnet with option 47: one serving on the socket socat
// accepted (-F 0 -x), the other opening it with SET HOST ... /telnet from a
// command file and then sending or getting files.  The option and the start-of-
// packet characters go both ways, and a peer that cannot serve is reported.
#include <gtest/gtest.h>

#include "net_tcp.h"
#include "scriptedpeer.h"

using namespace nettcp;

namespace {

// The command file that opens the Telnet connection.
std::string opener(Side &s, int port) {
    std::string f = s.path("open.tlv");
    spit(f, "set host 127.0.0.1 " + std::to_string(port) + " /telnet\n");
    return f;
}

const std::string server_cmd() { return build_path() + " -Y -q -d -F 0 -x"; }

TEST(TelnetOption47, FilesGoBothWaysWithTheOptionAgreed) {
    Side client, server;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"random.bin", random_bytes(1 << 20, 5)}, {"lines.txt", text_lines(300000, 6)}};
    std::vector<std::string> names;
    for (const auto &f : files) {
        spit(client.path(f.first), f.second);
        names.push_back(f.first);
    }
    {
        Server srv;
        ASSERT_TRUE(srv.start(server, false, server_cmd()));
        std::vector<std::string> argv{build_path(), opener(client, srv.port), "-Y", "-q", "-d", "-s"};
        argv.insert(argv.end(), names.begin(), names.end());
        Ran r = run_in(client, argv);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(srv.wait(), 0) << slurp(srv.log);
    }
    for (const auto &f : files) EXPECT_TRUE(slurp(server.path(f.first)) == f.second) << f.first;
    std::string clog = slurp(client.path("debug.log")), slog = slurp(server.path("debug.log"));
    EXPECT_NE(clog.find("TELNET RCVD WILL TOLVEX"), std::string::npos) << clog;
    EXPECT_NE(clog.find("TELNET RCVD SB TOLVEX SOP"), std::string::npos);
    EXPECT_NE(clog.find("TELNET RCVD SB TOLVEX START"), std::string::npos) << "the server announced itself";
    EXPECT_NE(slog.find("TELNET RCVD SB TOLVEX SOP"), std::string::npos) << slog;
    EXPECT_EQ(clog.find("Telnet Protocol Timeout"), std::string::npos);

    // And back: the server sends what the client asks for.
    spit(server.path("there.bin"), random_bytes(700000, 7));
    {
        Server srv;
        ASSERT_TRUE(srv.start(server, false, server_cmd()));
        Ran r = run_in(client, {build_path(), opener(client, srv.port), "-Y", "-q", "-g", "there.bin"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(srv.wait(), 0);
    }
    EXPECT_TRUE(slurp(client.path("there.bin")) == slurp(server.path("there.bin")));
}

// A peer that agrees to option 47 but whose server does not run and will not start.
TEST(TelnetOption47, AGetFromAPeerThatCannotServeSaysSo) {
    using namespace tntest;
    Listener l;
    ASSERT_TRUE(l.ok());
    int ls = l.fd();
    Side client;
    std::string sop = sbf(47, bytes({4, 1}));
    // A GET needs the peer's server; a plain send would go ahead regardless.
    Proc p = spawn({build_path(), opener(client, std::stoi(l.port())), "-Y", "-g", "f.bin"},
                   client.dir.path(), client.home.path(), client.nextlog());
    pollfd pf{ls, POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, 10000), 0);
    int fd = accept(ls, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ScriptedPeer peer(fd);
    peer.accept_will = {47};
    peer.accept_do = {47};
    peer.on_seen = {{cmd(253, 47), sop}, {sbf(47, bytes({2})), sbf(47, bytes({9}))}};
    peer.start();
    int status = finish(p, 30000);
    peer.stop();
    close(fd);
    std::string said = slurp(p.log);
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(status, -1) << "it ended by itself";
    EXPECT_NE(said.find("A Tolvex Server is not available"), std::string::npos) << said;
    EXPECT_NE(peer.received().find(sbf(47, bytes({2}))), std::string::npos) << "it asked for the server";
}

}  // namespace
