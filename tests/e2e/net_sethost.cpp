// SET HOST, SET LINE and the network settings as scripts use them, grouped by the kind of
// connection: TCP hosts by name, number, IPv6, service and URL, with their progress lines
// and failures; files moved after SET HOST; commands on pipes and pseudo-terminals as the
// line; serial devices; network directories; closing; the TCP settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "closedport.h"
#include "net_tcp.h"

using namespace nettcp;

namespace {

struct Script {
    int status = -1;
    std::string out;
};

// Runs text as the script file of "tolvex -Y + main.tv" in the side's directory.
Script script(Side &side, const std::string &text, std::vector<std::string> env = {}) {
    spit(side.path("main.tv"), text);
    e2e::RunOptions o;
    o.cwd = side.dir.path();
    o.home = side.home.path();
    env.push_back("RES_OPTIONS=timeout:1 attempts:1");
    o.env = env;
    e2e::RunResult r = e2e::run({build_path(), "-Y", "+", side.path("main.tv")}, "", o, 30000);
    return {r.status, r.output};
}

bool has(const std::string &out, const std::string &what) {
    return out.find(what) != std::string::npos;
}

// What every connection script reports: the on_open argument, the outcome, the reason.
const std::string report =
    "define on_open echo OPENED[\\%1]\n";
const std::string outcome =
    "if success echo RESULT[ok]\n"
    "if failure echo RESULT[failed]\n"
    "echo REASON[\\v(setlinemsg)]\n";

// ---- TCP hosts ------------------------------------------------------------------------

TEST(SetHostTcp, NamesNumbersIpv6AndTheirProgressLines) {
    Listener l4("127.0.0.1"), l6("::1");
    ASSERT_TRUE(l4.ok());
    struct Case {
        std::string host;
        bool v6;
        std::vector<std::string> said;
    } cases[] = {
        {"localhost " + l4.port(), false,
         {" DNS Lookup...  Trying 127.0.0.1...  Reverse DNS Lookup... (OK)\n",
          " localhost connected on port " + l4.port() + "\n", "OPENED[localhost:" + l4.port() + "]"}},
        {"127.0.0.1 " + l4.port(), false,
         {" Trying 127.0.0.1... ", "OPENED[localhost:" + l4.port() + "]"}},
        {"127.0.0.1:" + l4.port(), false, {"OPENED[localhost:" + l4.port() + "]"}},
        {"::1 " + l6.port(), true, {" Trying ::1... ", "OPENED[[::1]:" + l6.port() + "]"}},
        {"[::1]:" + l6.port(), true, {"OPENED[[::1]:" + l6.port() + "]"}},
    };
    for (const auto &c : cases) {
        if (c.v6 && !l6.ok()) continue;
        Side s;
        Script r = script(s, report + "set host " + c.host + "\n" + outcome + "exit\n");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(has(r.out, "RESULT[ok]")) << c.host << "\n" << r.out;
        EXPECT_TRUE(has(r.out, "REASON[]")) << r.out;
        for (const auto &w : c.said) EXPECT_TRUE(has(r.out, w)) << c.host << ": " << w << "\n" << r.out;
    }
}

TEST(SetHostTcp, AnIpv6NameFromTheHostsFile) {
    std::ifstream hosts("/etc/hosts");
    std::string line, name;
    while (std::getline(hosts, line) && name.empty()) {
        std::istringstream w(line);
        std::string addr;
        w >> addr >> name;
        if (addr != "::1") name.clear();
    }
    if (name.empty() || !have_ipv6()) GTEST_SKIP() << "the hosts file has no name for ::1";
    Listener l("::1");
    Side s;
    Script r = script(s, report + "set host " + name + " " + l.port() + "\n" + outcome + "exit\n");
    EXPECT_TRUE(has(r.out, "RESULT[ok]")) << r.out;
    EXPECT_TRUE(has(r.out, " Trying ::1... ")) << r.out;
}

// Ports by service name: "telnet" from the services database, "tolvex" from the built-in
// table.  Each listens on a loopback address of its own, picked at random so that another
// copy of the suite running at the same time does not hold the same address and port.
// Both services speak Telnet; the listeners never answer, so nothing is waited for.
TEST(SetHostTcp, ServiceNamesGiveTheirPorts) {
    struct Case {
        const char *service;
        int port;
    } cases[] = {{"telnet", 23}, {"tolvex", 1649}};
    std::random_device rd;
    for (const auto &c : cases) {
        std::unique_ptr<Listener> l;
        std::string addr;
        for (int i = 0; i < 50 && !(l && l->ok()); i++) {
            addr = "127." + std::to_string(1 + rd() % 254) + "." + std::to_string(rd() % 256) + "." +
                   std::to_string(1 + rd() % 254);
            l = std::make_unique<Listener>(addr, c.port);
        }
        if (!l->ok()) {
            ADD_FAILURE() << "no loopback address could be bound on port " << c.port << " (tests are root)";
            continue;
        }
        Side s;
        Script r = script(s, report + "set tcp reverse-dns-lookup off\nset host /nowait " + addr + " " +
                                 c.service + "\n" + outcome + "exit\n");
        EXPECT_TRUE(has(r.out, "RESULT[ok]")) << r.out;
        EXPECT_TRUE(has(r.out, "OPENED[" + addr + ":" + std::to_string(c.port) + "]")) << r.out;
        EXPECT_EQ(l->caller(), "127.0.0.1") << "the connection reached the service's port";
    }
}

TEST(SetHostTcp, UrlsSetTheUserAndPasswordButShowNoPassword) {
    Listener l;
    Side s;
    Script r = script(s, report + "set host /nowait telnet://bob:secret@127.0.0.1:" + l.port() + "/\n" +
                             outcome + "exit\n");
    EXPECT_TRUE(has(r.out, "RESULT[ok]")) << r.out;
    EXPECT_TRUE(has(r.out, "OPENED[bob@localhost:" + l.port() + "]")) << r.out;
    EXPECT_FALSE(has(r.out, "secret")) << r.out;
}

// Scripts run without messages: the reason is in \v(setlinemsg), the progress lines show.
TEST(SetHostTcp, FailuresGiveTheirReasons) {
    const e2e::ClosedPort refusing;
    const std::string closed = refusing.port();
    struct Case {
        std::string host;
        std::vector<std::string> said;
    } cases[] = {
        {"127.0.0.1 " + closed,
         {" Trying 127.0.0.1... Failed: Connection refused\n", "RESULT[failed]",
          "REASON[Connection refused]"}},
        {"127.0.0.1 nosuchservice",
         {"Can't find port for service nosuchservice\n", "RESULT[failed]",
          "REASON[Network connection failure]"}},
        {"no-such-host.invalid",
         {"Can't get address for no-such-host.invalid\n", "RESULT[failed]",
          "REASON[Network connection failure]"}},
    };
    for (const auto &c : cases) {
        Side s;
        Script r = script(s, report + "set host " + c.host + "\n" + outcome + "exit\n");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(has(r.out, "OPENED[")) << r.out;
        for (const auto &w : c.said) EXPECT_TRUE(has(r.out, w)) << c.host << ": " << w << "\n" << r.out;
    }
}

// At the prompt the failures also give their messages.
TEST(SetHostTcp, AtThePromptFailuresGiveTheirMessages) {
    const e2e::ClosedPort refusing;
    const std::string closed = refusing.port();
    Listener l;
    e2e::RunOptions o;
    o.env = {"RES_OPTIONS=timeout:1 attempts:1"};
    e2e::PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set exit warning off");
    p.sendline("set host 127.0.0.1 " + closed);
    EXPECT_TRUE(p.expect("Can't connect to 127.0.0.1:" + closed + "\r\n")) << p.output();
    p.sendline("set host 127.0.0.1 nosuchservice");
    EXPECT_TRUE(p.expect("Can't open connection to 127.0.0.1:nosuchservice\r\n")) << p.output();
    p.sendline("set host 127.0.0.1 " + l.port());
    ASSERT_TRUE(p.expect("connected on port " + l.port())) << p.output();
    p.sendline("set host");
    EXPECT_TRUE(p.expect(" Closing connection\r\n")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(SetHostTcp, ATimeLimitEndsAConnectionThatIsNeverTaken) {
    Listener l("127.0.0.1", 0, 0);
    std::vector<int> filling;
    for (int i = 0; i < 3; i++) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(l.port())));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        filling.push_back(s);
    }
    Side s;
    Script r = script(s, "set host /timeout:1 127.0.0.1 " + l.port() + "\n" + outcome + "exit\n");
    EXPECT_TRUE(has(r.out, "RESULT[failed]")) << r.out;
    EXPECT_TRUE(has(r.out, "REASON[Connection timed out]")) << r.out;
    for (int f : filling) close(f);
}

TEST(SetHostTcp, TheNextAddressIsTriedWhenTheFirstRefuses) {
    if (!have_ipv6()) GTEST_SKIP() << "no IPv6 loopback here";
    Listener l("127.0.0.1");
    Side s;
    spit(s.path("main.tv"), report + "set host twoaddr " + l.port() + "\n" + outcome + "exit\n");
    Ran r;
    if (!run_with_hosts(s, "::1 twoaddr\n127.0.0.1 twoaddr\n127.0.0.1 localhost\n",
                        {build_path(), "-Y", "+", s.path("main.tv")}, r))
        GTEST_SKIP() << "no private hosts file here (unshare, mount)";
    EXPECT_TRUE(has(r.out, " Trying ::1... Connection refused\n Trying 127.0.0.1... ")) << r.out;
    EXPECT_TRUE(has(r.out, "RESULT[ok]")) << r.out;
}

TEST(SetHostTcp, TheLocalAddressShowsAtTheListener) {
    Listener l;
    Side s;
    Script r = script(s, "set tcp address 127.0.0.2\nset host 127.0.0.1 " + l.port() + "\n" +
                             outcome + "exit\n");
    EXPECT_TRUE(has(r.out, "RESULT[ok]")) << r.out;
    EXPECT_EQ(l.caller(), "127.0.0.2");
}

// ---- Closing ----------------------------------------------------------------------------

TEST(SetHostClose, NoHostClosesWithItsReasonOnceAndTheDefaultsReturn) {
    Listener l;
    Side s;
    Script r = script(s, report +
                             "define on_close echo CLOSED[\\%1]\n"
                             "set host 127.0.0.1 " + l.port() + "\n"
                             "echo LOCAL[\\v(local)]\n"
                             "set host\n" + outcome +
                             "echo LOCAL[\\v(local)]\n"
                             "set host\n"
                             "echo AGAIN\nexit\n");
    EXPECT_TRUE(has(r.out, "LOCAL[1]\nCLOSED[1]\n")) << r.out;
    EXPECT_TRUE(has(r.out, "RESULT[ok]\nREASON[]\nLOCAL[0]\nAGAIN\n")) << "a second close does nothing\n"
                                                                    << r.out;
}

// ---- Files moved after SET HOST -----------------------------------------------------------

TEST(SetHostTransfer, FilesGoByteIdenticalToTheServer) {
    Side client, server;
    spit(client.path("big.bin"), random_bytes(3 << 20, 21));
    spit(client.path("notes.txt"), text_lines(500000, 22));
    Server srv;
    ASSERT_TRUE(srv.start(server));
    spit(client.path("init.tv"), "set host 127.0.0.1 " + std::to_string(srv.port) + "\n");
    Ran r = run_in(client, {build_path(), "-y", client.path("init.tv"), "-s", "big.bin", "notes.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(srv.wait(), 0);
    for (const char *n : {"big.bin", "notes.txt"})
        EXPECT_TRUE(slurp(server.path(n)) == slurp(client.path(n))) << n;
}

// The program serving on a pair of pipes, and on a pseudo-terminal, is the line.  It runs in
// the same directory and receives the file sent from src/ there.
TEST(SetHostTransfer, PipesAndPseudoTerminalsRunTheCommandAsTheLine) {
    struct Case {
        const char *kind, *server;
    } cases[] = {{"/pipe", " -Y -l 0 -x"}, {"/pty", " -Y -x"}};
    for (const auto &c : cases) {
        Side side;
        mkdir(side.path("src").c_str(), 0755);
        spit(side.path("src/f.bin"), random_bytes(1 << 20, 23));
        spit(side.path("init.tv"),
             std::string("set host ") + c.kind + " {" + build_path() + c.server + "}\n");
        Ran r = run_in(side, {build_path(), "-y", side.path("init.tv"), "-s", "src/f.bin"});
        EXPECT_EQ(r.status, 0) << c.kind << "\n" << r.out;
        EXPECT_TRUE(slurp(side.path("f.bin")) == slurp(side.path("src/f.bin"))) << c.kind;
    }
}

TEST(SetHostTransfer, CommandsAsTheLineAreRefusedWithoutShellAccess) {
    Side s;
    Script r = script(s, "set host /pipe cat\n" + outcome + "set host /pty cat\n" + outcome + "exit\n",
                      {"VX_NOPUSH=1"});
    EXPECT_TRUE(has(r.out, "?Sorry, access to external commands is disabled\n")) << r.out;
    EXPECT_TRUE(has(r.out, "RESULT[failed]\nREASON[Access to external commands is disabled]\n"))
        << r.out;
}

// ---- Serial devices -------------------------------------------------------------------------

TEST(SetLine, OpensLocksAndClosesOneEndOfAPseudoTerminalPair) {
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    Side s;
    const std::string base = pty.a.substr(pty.a.rfind('/') + 1);
    Script r = script(s, "set line " + pty.a + "\n" + outcome +
                             "if exist /var/lock/LCK.." + base + " echo LOCKED\n"
                             "set line /dev/no-such-device\n" + outcome +
                             "set host\n"
                             "if not exist /var/lock/LCK.." + base + " echo UNLOCKED\nexit\n");
    EXPECT_TRUE(has(r.out, "RESULT[ok]\nREASON[]\nLOCKED\n")) << r.out;
    EXPECT_TRUE(has(r.out, "RESULT[failed]\nREASON[No such file or directory]\n")) << r.out;
    EXPECT_TRUE(has(r.out, "UNLOCKED")) << r.out;
}

TEST(SetLine, ADeviceHeldByAnotherInstanceIsInUse) {
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    Side holder, s;
    // The other instance keeps the device while it waits for a file.
    Proc other = spawn({build_path(), "-Y", "-l", pty.a, "-b", "9600", "-r"}, holder.dir.path(),
                       holder.home.path(), holder.nextlog());
    const std::string base = pty.a.substr(pty.a.rfind('/') + 1);
    for (int i = 0; i < 3000 && !exists("/var/lock/LCK.." + base); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists("/var/lock/LCK.." + base)) << slurp(other.log);
    const pid_t holder_pid = other.pid;
    Script r = script(s, "set line " + pty.a + "\n" + outcome + "exit\n");
    e2e::PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set line " + pty.a);
    EXPECT_TRUE(p.expect("Sorry, device is in use: " + pty.a + "\r\n")) << p.output();
    p.sendline(std::string("\x15") + "exit");   // the failed command is offered again: erase it
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    kill(other.pid, SIGKILL);
    finish(other, 10000);
    std::remove(("/var/lock/LCK.." + base).c_str());   // the holder could not remove them
    e2e::clear_stale_pty_lock(pty.a);
    EXPECT_TRUE(has(r.out, "Locked by process " + std::to_string(holder_pid) + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "RESULT[failed]\nREASON[Device is in use or unavailable]\n")) << r.out;
}

// ---- Network directories --------------------------------------------------------------------

TEST(NetworkDirectory, EntriesPrefixesAmbiguityAndTheNameItself) {
    Listener a, b;
    Side s;
    const e2e::ClosedPort refusing;
    const std::string closed = refusing.port();
    spit(s.home.file("first.dir"),
         "; a comment\n"
         "work tcp/ip 127.0.0.1 " + a.port() + " alice\n"
         "workshop tcp/ip 127.0.0.1:" + b.port() + "\n"
         "twice tcp/ip 127.0.0.1:" + closed + "\n");
    spit(s.home.file("second.dir"), "twice tcp/ip 127.0.0.1:" + b.port());   // no line end
    Script r = script(s, report +
                             "set network directory first.dir second.dir\n"
                             "set host works\n" + outcome +
                             "set host twice\n" + outcome +
                             "set host wor\n" + outcome +
                             "set host =work " + a.port() + "\n" + outcome + "exit\n");
    EXPECT_TRUE(has(r.out, "OPENED[localhost:" + b.port() + "]")) << "a prefix\n" << r.out;
    EXPECT_TRUE(has(r.out, "WARNING: Last line of directory file lacks terminator\n")) << r.out;
    EXPECT_TRUE(has(r.out, " Trying 127.0.0.1... Failed: Connection refused\n")) << r.out;
    EXPECT_TRUE(has(r.out, "OPENED[localhost:" + b.port() + "]\nRESULT[ok]")) << "tried in file order\n" << r.out;
    EXPECT_TRUE(has(r.out, "?\"wor\" - ambiguous in network directory\n"
                           " DNS Lookup... Can't get address for wor\n"))
        << "then the name itself\n" << r.out;
    EXPECT_TRUE(has(r.out, "Can't get address for work\n")) << "= skips the directory\n" << r.out;
}

TEST(NetworkDirectory, TheEnvironmentNamesTheFilesAndEntriesGiveServiceAndUser) {
    Listener a;
    Side s;
    spit(s.home.file("net.dir"), "far tcp/ip 127.0.0.1 " + a.port() + " alice\n");
    Script r = script(s, report + "set host far\n" + outcome + "exit\n",
                      {"T_NET_DIRECTORY=" + s.home.file("net.dir")});
    EXPECT_TRUE(has(r.out, "OPENED[localhost:" + a.port() + "]")) << r.out;
    EXPECT_TRUE(has(r.out, "RESULT[ok]")) << r.out;
}

}  // namespace
