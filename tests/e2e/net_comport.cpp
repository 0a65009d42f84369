// A serial port behind a terminal server, driven over Telnet COM-PORT-CONTROL: ser2net
// in front of the scripted modem on a pty (queries, settings reaching the pty, SHOW
// COMMUNICATIONS, a call and a file through it), and a scripted terminal server for what
// ser2net does not show (the one-byte speed index, its signature request, hang-up by
// DTR, BREAK from CONNECT, modem signals and carrier).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modempeer.h"
#include "net_tcp.h"
#include "ptydriver.h"

namespace {

bool has(const std::string &s, const std::string &t) { return s.find(t) != std::string::npos; }

pid_t spawn(std::vector<std::string> argv) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> a;
        for (auto &s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    return pid;
}

void reap(pid_t &pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Polls until something accepts on the port; false when nothing does in time.
bool accepting(int port, int ms = 10000) {
    for (int i = 0; i < ms / 20; i++) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ser2net serving the scripted modem's pty as an RFC 2217 port on 127.0.0.1.
struct Ser2net {
    e2e::TempDir dir;
    std::unique_ptr<e2e::ModemPeer> modem;
    int port = -1;
    pid_t pid = -1;
    explicit Ser2net(const e2e::ModemOptions &o) {
        std::signal(SIGPIPE, SIG_IGN);
        modem = std::make_unique<e2e::ModemPeer>(dir.path(), o);
        char slave[256] = "";
        ssize_t n = readlink(modem->device().c_str(), slave, sizeof slave - 1);
        if (n <= 0 || access("/usr/sbin/ser2net", X_OK) != 0) return;
        slave[n] = '\0';
        port = nettcp::free_port();
        dir.write("ser2net.yaml", "connection: &con1\n  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                                      std::to_string(port) + "\n  connector: serialdev," + slave +
                                      ",9600n81,local\n");
        pid = spawn({"/usr/sbin/ser2net", "-n", "-d", "-c", dir.file("ser2net.yaml"), "-P",
                     dir.file("ser2net.pid")});
        if (!accepting(port)) port = -1;
    }
    ~Ser2net() { reap(pid); }
    bool ok() const { return modem->ready() && port > 0; }
    // A script after SET HOST to the port, ending with EXIT of its own.
    e2e::RunResult run(const std::string &cmds, int timeout = 60000) {
        dir.write("main.tv", "set exit warning off\nset carrier-watch off\nset host 127.0.0.1 " +
                                 std::to_string(port) + "\nif fail exit 2\n" + cmds);
        return e2e::run({e2e::build_path(), "-Y", "+", dir.file("main.tv")}, "", {}, timeout);
    }
};

#define NEED_SER2NET(s)                                                      \
    if (!(s).ok()) E2E_MISSING_PEER("ser2net or the scripted modem did not start")

TEST(ComportSer2net, QueriesSettingsAndTheShowBlock) {
    Ser2net s({});
    NEED_SER2NET(s);
    auto r = s.run("echo SIG=[\\v(rfc2217_signature)]\nshow communications\nexit 0\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "SIG=[ser2net]")) << r.output;
    for (const char *line : {"  Signature            : ser2net\n", "  Speed                : 9600\n",
                             "  Outbound Flow Control: none\n", "  Inbound Flow Control : none\n",
                             "  Parity               : none\n", "  Data Size            : 8\n",
                             "  Stop Bits            : 1\n", "    RLSD (CD) Signal Off\n",
                             " Mode: local, TCP/IP, telnet protocol"})
        EXPECT_TRUE(has(r.output, line)) << line << r.output;
}

// Each setting reaches the device behind the server while the program waits at its prompt.
TEST(ComportSer2net, SettingsReachThePty) {
    Ser2net s({});
    NEED_SER2NET(s);
    e2e::PtyProcess p({e2e::build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("set exit warning off");
    p.sendline("set carrier-watch off");
    p.sendline("set host 127.0.0.1 " + std::to_string(s.port));
    struct Step {
        const char *cmd, *event;
    } steps[] = {{"set speed 19200", "SPEED 19200"},
                 {"set serial 8N2", "FRAME 8N2"},
                 {"set flow rts/cts", nullptr},
                 {"output AT\\13", "CRTSCTS 1"}};
    for (const auto &st : steps) {
        p.sendline(st.cmd);
        ASSERT_TRUE(p.expect(std::string(st.cmd) + "\r\n", 10000)) << p.output();
        ASSERT_TRUE(p.expect("Tolvex>", 20000)) << p.output();
        if (st.event) {
            EXPECT_TRUE(s.modem->wait_event(st.event, 5000)) << st.cmd << "\n" << p.output();
        }
    }
    // A pty keeps eight bits without parity, whatever it is told: the server's
    // answers show that 7E1 got there.
    p.sendline("set serial 7E1");
    ASSERT_TRUE(p.expect("Tolvex>", 20000)) << p.output();
    p.sendline("show communications");
    EXPECT_TRUE(p.expect("  Parity               : even", 20000)) << p.output();
    EXPECT_TRUE(p.expect("  Data Size            : 7", 20000)) << p.output();
    EXPECT_FALSE(has(p.output(), "?The remote serial port")) << p.output();
    p.sendline("exit 0");
    EXPECT_EQ(p.wait_exit(20000), 0) << p.output();
}

TEST(ComportSer2net, DialThroughItThenAFile) {
    e2e::TempDir recv;
    e2e::ModemOptions o;
    o.dial = "CONNECT 9600";
    o.relay = "cd " + recv.path() + " && exec socat STDIO EXEC:'" + e2e::build_path() +
              " -Y -x',pty,setsid,ctty,raw,echo=0";
    Ser2net s(o);
    NEED_SER2NET(s);
    std::string data;
    for (int i = 0; i < 20000; i++) data += static_cast<char>((i * 7919 + i / 13) & 0xff);
    s.dir.write("f.bin", data);
    auto r = s.run("set modem type generic\nset dial hangup off\ndial 5551212\nif fail exit 3\n"
                   "send " + s.dir.file("f.bin") + "\nif fail exit 4\nexit 0\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(s.modem->wait_event("DIAL 5551212", 100));
    EXPECT_EQ(recv.read("f.bin"), data);
}

// The scripted terminal server (tests/tools/comportpeer.py) and its event log.
struct PortPeer {
    e2e::TempDir dir;
    pid_t pid = -1;
    int port = -1;
    explicit PortPeer(std::vector<std::string> opts = {}) {
        std::signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> argv = {"python3", e2e::source_path("tests/tools/comportpeer.py"),
                                         dir.file("port"), dir.file("log")};
        argv.insert(argv.end(), opts.begin(), opts.end());
        pid = spawn(argv);
        for (int i = 0; i < 500 && port < 0; i++) {
            std::ifstream in(dir.file("port"));
            if (!(in >> port)) port = -1;
            if (port < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~PortPeer() { reap(pid); }
    std::string log() const { return dir.read("log"); }
    std::string script(const std::string &cmds) const {
        return "set exit warning off\nset host 127.0.0.1 " + std::to_string(port) + "\nif fail exit 2\n" +
               cmds;
    }
    e2e::RunResult run(const std::string &cmds, int timeout = 60000) {
        dir.write("main.tv", script(cmds));
        return e2e::run({e2e::build_path(), "-Y", "+", dir.file("main.tv")}, "", {}, timeout);
    }
};

TEST(ComportScripted, SpeedIndexFormAndTheSignatureRequest) {
    PortPeer p({"--index", "--ask-signature"});
    ASSERT_GT(p.port, 0);
    auto r = p.run("set carrier-watch off\necho SPEED=\\v(speed)\nset speed 19200\nif fail exit 3\n"
                   "echo SPEED=\\v(speed)\nexit 0\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "SPEED=9600")) << r.output;
    EXPECT_TRUE(has(r.output, "SPEED=19200")) << r.output;
    std::string log = p.log();
    // The first query in the four-byte form, the set in the index form the reply showed.
    EXPECT_TRUE(has(log, "SB 1 00000000\n")) << log;
    EXPECT_TRUE(has(log, "SB 1 0a\n")) << log;
    EXPECT_TRUE(has(log, "SIG Sdiaij Mtxjyp Anc Nnjf Mbkblj\n")) << log;
    EXPECT_TRUE(has(log, "SB 10 ff\n")) << log;   // line-state mask 255, doubled on the wire
}

TEST(ComportScripted, CarrierAtTheCallAndHangupByDtr) {
    PortPeer p;
    ASSERT_GT(p.port, 0);
    auto r = p.run("set modem type generic\nset dial hangup off\ndial 5551212\nif fail exit 3\n"
                   "echo SIGS=\\v(m_sig_cts)\\v(m_sig_dsr)\\v(m_sig_cd)\\v(m_sig_ri)\n"
                   "set dial modem-hangup off\nhangup\nif fail exit 4\necho CD=\\v(m_sig_cd)\nexit 0\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "SIGS=1110")) << r.output;   // CTS, DSR and carrier
    EXPECT_FALSE(has(r.output, "Carrier seems to have dropped")) << r.output;
    EXPECT_TRUE(has(r.output, "CD=0")) << r.output;
    std::string log = p.log();
    size_t call = log.find("LINE ATD5551212"), off = log.find("SB 5 09", call), on = log.find("SB 5 08", off);
    EXPECT_NE(call, std::string::npos) << log;
    EXPECT_NE(off, std::string::npos) << log;
    EXPECT_NE(on, std::string::npos) << log;
}

TEST(ComportScripted, NoCarrierAfterTheCallIsWarned) {
    PortPeer p({"--no-carrier"});
    ASSERT_GT(p.port, 0);
    auto r = p.run("set modem type generic\nset dial hangup off\ndial 5551212\nexit 0\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "WARNING: Carrier seems to have dropped...")) << r.output;
}

TEST(ComportScripted, BreakFromTheConnectEscape) {
    PortPeer p;
    ASSERT_GT(p.port, 0);
    p.dir.write("main.tv", p.script("set carrier-watch off\nconnect\necho BACK\nexit 0\n"));
    e2e::PtyProcess t({e2e::build_path(), "-Y", "+", p.dir.file("main.tv")});
    ASSERT_TRUE(t.expect("Type the escape character", 20000)) << t.output();
    for (int i = 0; i < 2; i++) t.send("\x1c" "b");
    t.send("AT\r");
    ASSERT_TRUE(t.expect("OK", 20000)) << t.output();   // the session goes on after both
    t.send("\x1c" "c");
    EXPECT_TRUE(t.expect("BACK", 20000)) << t.output();
    EXPECT_EQ(t.wait_exit(20000), 0);
    std::string log = p.log();
    size_t at = 0;
    for (int i = 0; i < 2; i++) {
        size_t on = log.find("SB 5 05", at), off = log.find("SB 5 06", on);
        ASSERT_NE(on, std::string::npos) << i << log;
        ASSERT_NE(off, std::string::npos) << i << log;
        at = off + 1;
    }
}

}  // namespace
