// INPUT, OUTPUT and SCRIPT logging in on every kind of line: a pty pair with a host at its
// far end, raw TCP, SET HOST /PIPE and /PTY, remote mode, and Telnet to the installed
// Telnet daemon with its own login and a throw-away account.  Each run is a command file
// that ends with the status of an INPUT after the host has gone (4) as its exit status;
// a failed step exits with 11 and above.
#include <gtest/gtest.h>

#include <sys/file.h>

#include "net_tcp.h"
#include "ztvd_env.h"

using namespace nettcp;

namespace {

const std::string host_py = e2e::source_path("tests/e2e/fixtures/loginhost.py");

// The dialogue by INPUT and LINEOUT, then the same by one SCRIPT; name is who the host
// says the user is.
std::string dialogue(const std::string &open, const std::string &user, const std::string &pw,
                     const std::string &name, bool script, bool serial = false,
                     bool prompted = false) {
    std::string s = "set input echo off\nset input case observe\n" + open + "\nif fail exit 19\n";
    if (script) {
        // A hyphen inside a piece is written ~055; the prompt may have come before the
        // script started, so a bare CR asks for it again.
        auto esc = [](std::string t) {
            for (size_t p = 0; (p = t.find('-', p)) != std::string::npos; p += 4) t.replace(p, 1, "~055");
            return t;
        };
        // A real login on a busy machine may take many seconds: long waits cost nothing
        // when the text comes.
        // A login that takes a bare CR as an empty name has no second prompt to give: there
        // INPUT waits for the first one, and the script opens with an empty expect.
        std::string first = prompted ? "input 30 login:\nif fail exit 11\nset take echo on\nscript ~w30 "
                                     : "set take echo on\nscript ~w3ogin:--~w30ogin: ";
        s += first + esc(user) + " ~w30assword: " + esc(pw) +
             " ~w30$~s echo~sHI~055$(id~s~055un) ~w30HI~055" + esc(name) + " exit\nif fail exit 11\n";
    } else {
        s += "input 30 login:\nif fail exit 11\nlineout " + user + "\n"
             "input 30 Password:\nif fail exit 12\nlineout " + pw + "\n"
             "input 30 {$ }\nif fail exit 13\n"
             "lineout echo HI-$(id -un)\ninput 30 HI-" + name + "\nif fail exit 15\n"
             "lineout exit\n";
    }
    // A serial line does not see the host go: its last INPUT times out (1) instead.
    s += std::string("input ") + (serial ? "2" : "10") + " never-comes\nexit \\v(instatus)\n";
    return s;
}

Ran runfile(Side &side, const std::string &cmds) {
    spit(side.path("login.tlv"), cmds);
    return run_in(side, {build_path(), side.path("login.tlv"), "-Y"}, 60000);
}

void both(Side &side, const std::string &open, const std::string &user, const std::string &pw,
          const std::string &name) {
    for (bool script : {false, true}) {
        SCOPED_TRACE(script ? "SCRIPT" : "INPUT and LINEOUT");
        Ran r = runfile(side, dialogue(open, user, pw, name, script));
        EXPECT_EQ(r.status, 4) << r.out;
        // A command file given on the command line, in the background: SCRIPT's own texts
        // stay away, whatever SET TAKE ECHO says.
        if (script) {
            EXPECT_EQ(r.out.find("Executing SCRIPT"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Script successful."), std::string::npos) << r.out;
        }
    }
}

std::string py(const std::string &args) { return "python3 " + host_py + " " + args; }

}  // namespace

TEST(InputLines, PipeAndPty) {
    Side side;
    both(side, "set host /pipe " + py("alice s3cret"), "alice", "s3cret", "root");
    both(side, "set host /pty " + py("alice s3cret"), "alice", "s3cret", "root");
}

TEST(InputLines, RawTcp) {
    Side side;
    for (bool script : {false, true}) {
        Server srv;
        ASSERT_TRUE(srv.start(side, false, py("bob pw")));
        Ran r = runfile(side, dialogue("set host 127.0.0.1 " + std::to_string(srv.port) +
                                           " /raw-socket",
                                       "bob", "pw", "root", script));
        EXPECT_EQ(r.status, 4) << r.out;
    }
}

TEST(InputLines, SerialPtyPair) {
    Side side;
    for (bool script : {false, true}) {
        PtyPair pair;
        ASSERT_TRUE(pair.start());
        Proc peer = spawn({"/usr/bin/python3", host_py, "carol", "pw", pair.b}, side.dir.path(),
                          side.home.path(), side.nextlog());
        Ran r = runfile(side, dialogue("set line " + pair.a,
                                       "carol", "pw", "root", script, true));
        EXPECT_EQ(r.status, 1) << r.out;
        finish(peer, 10000);
    }
}

TEST(InputLines, RemoteModeReadsStandardInputAndWritesTheConsole) {
    e2e::RunResult r = e2e::run(
        {build_path(), "-Y", "-C",
         "set input echo off, input 5 hello, output [got-\\v(instatus)], input 0 x, "
         "output [\\v(instatus)], exit 0"},
        "well hello\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("[got-0]"), std::string::npos) << r.output;
}

namespace {

// A throw-away account for the Telnet daemon's own login, made and removed under the
// lock the other account-changing tests take.
struct TempAccount {
    std::string name, password;
    bool made = false;
    struct Lock {
        int fd;
        Lock() : fd(open("/run/tolvex-ztvd-tests.lock", O_CREAT | O_RDWR, 0600)) { flock(fd, LOCK_EX); }
        ~Lock() { close(fd); }
    };
    TempAccount() {
        name = "tvi" + std::to_string(getpid() % 100000);
        password = "Pw-" + name + "-7";
        Lock l;
        int st = -1;
        ztvd::sh("userdel -f " + name + " 2>/dev/null; useradd -M -d /tmp -s /bin/sh " + name, "",
                 &st);
        if (st != 0) return;
        ztvd::sh("chpasswd", name + ":" + password + "\n", &st);
        made = st == 0;
    }
    ~TempAccount() {
        Lock l;
        ztvd::sh("userdel -f " + name + " 2>/dev/null");
    }
};

}  // namespace

TEST(InputLines, TelnetDaemonWithARealLogin) {
    ASSERT_EQ(geteuid(), 0u) << "the Telnet login test makes an account: run as root";
    ASSERT_EQ(access("/usr/sbin/telnetd", X_OK), 0) << "no telnetd (scripts/install-deps.sh)";
    TempAccount acct;
    ASSERT_TRUE(acct.made);
    Side side;
    for (bool script : {false, true}) {
        SCOPED_TRACE(script ? "SCRIPT" : "INPUT and LINEOUT");
        Server srv;
        ASSERT_TRUE(srv.start(side, false, "/usr/sbin/telnetd -h"));
        // The login prompt may come while the connection is being opened, and SCRIPT drops
        // what is waiting before its first step: INPUT takes the prompt first.
        Ran r = runfile(side, dialogue("set host /nowait 127.0.0.1 " + std::to_string(srv.port) +
                                           " /telnet",
                                       acct.name, acct.password, acct.name, script, false, true));
        EXPECT_EQ(r.status, 4) << r.out;
    }
}

TEST(InputLines, AKeyEndsInputWithStatusTwo) {
    e2e::PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set host /pipe sleep 30");
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("define m echo started, input 20 never, echo [\\v(instatus)][\\v(kbchar)]");
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("do m");
    ASSERT_TRUE(p.expect("started"));
    p.send("k");
    EXPECT_TRUE(p.expect("[2][k]", 15000)) << p.pending();
    p.sendline("exit");
    p.wait_exit(10000);
}
