// setlin as SET HOST, SET LINE and the connection commands call it: switches
// and their values, the refusals, opening and closing through cx_net and
// cx_serial with their messages and reasons, and what a failed attempt puts back.
#include "nettest.h"

#include <pty.h>

#include "commands/set/setkrb.h"
#include "commands/set/setscript.h"
#include "commands/transfer/xfersave.h"
#include "core/console.h"
#include "connect/telnet.h"
#include "interp/macros.h"
#include "ptydriver.h"

namespace {

using nettest::Capture;
using nettest::Listener;

class SetLine : public nettest::NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        msgflg = 1;
        xitwarn = 0;   // replacing an open connection asks nothing
        initmac();
        makestr(&slmsg, nullptr);
        setreliable = 0;
        xreliable = -1;
    }
    void TearDown() override {
        initmac();
        NetTest::TearDown();
        clsconnx(0);
    }
    // Runs "text" as the rest of a command for setlin(cmd, setcmd, conncmd).
    int run(const std::string &text, int cmd = 44, int setcmd = 1, int conncmd = 0) {
        nettest::command(text);
        Capture out;
        int x = setlin(cmd, setcmd, conncmd);
        said = out.text();
        return x;
    }
    std::string reason() const { return slmsg ? slmsg : ""; }
    static std::string value(const char *name) {
        int isarray = 0, letter = 0, sub = 0;
        const char *v = vardef(name, &isarray, &letter, &sub);
        return v ? v : "";
    }
    std::string said;
};

TEST_F(SetLine, SwitchesAndTheLengthsOfTheirValues) {
    const std::string port = std::to_string(nettest::closed_port());
    struct Case {
        std::string text;
        int rc;
        const char *said;
    } cases[] = {
        {"/password:" + std::string(256, 'p') + " 127.0.0.1 " + port, -9,
         "?Sorry, too long - max = 255\n"},
        {"/userid:" + std::string(64, 'u') + " 127.0.0.1 " + port, -9,
         "?Sorry, too long - max = 63\n"},
        {"/timeout 127.0.0.1 " + port, -9, "?This switch requires an argument\n"},
        {"/network-type 127.0.0.1", -9, "?This switch requires an argument\n"},
        {"/connect:1 127.0.0.1 " + port, -9, "?This switch does not take arguments\n"},
        {"/pipe:x cat", -9, "?This switch does not take arguments\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.text), c.rc) << c.text;
        EXPECT_EQ(said, c.said) << c.text;
    }
    // A password and a user ID of the longest length are taken.
    EXPECT_EQ(run("/password:" + std::string(255, 'p') + " /userid:" + std::string(63, 'u') +
                  " 127.0.0.1 " + port),
              0);
    EXPECT_EQ(said, "Can't connect to 127.0.0.1:" + port + "\n");
}

TEST_F(SetLine, RefusalsStoreTheirReason) {
    nolocal = 1;
    EXPECT_EQ(run("127.0.0.1 23"), -9);
    EXPECT_EQ(said, "?Sorry, making connections is disabled\n");
    EXPECT_EQ(reason(), "Making connections is disabled");
    nolocal = 0;
    nopush = 1;
    for (const char *cmd : {"/pipe cat", "/pty cat", "/command cat", "/network-type:pipe cat"}) {
        makestr(&slmsg, nullptr);
        EXPECT_EQ(run(cmd), -9) << cmd;
        EXPECT_EQ(said, "?Sorry, access to external commands is disabled\n") << cmd;
        EXPECT_EQ(reason(), "Access to external commands is disabled");
    }
    EXPECT_EQ(run("ssh host", 156, 0, 1), -9);
    nopush = 0;
    EXPECT_EQ(run("    ", 156, 0, 1), -9);
    EXPECT_EQ(said, "?SSH to where?\n");
    // A command that does not fit whole is refused, never cut short.
    std::string tmpl(LINBUFSIZ - 9000, 's');
    sshcmd = tmpl.data();
    EXPECT_EQ(run("host " + std::string(9000, 'h'), 156, 0, 1), -9);
    EXPECT_EQ(said, "?Too long\n");
    EXPECT_EQ(ttyfd, -1);
    sshcmd = nullptr;
}

TEST_F(SetLine, AHostOpensClosesAndRunsTheHooks) {
    Listener l;
    addmac("on_open", "assign opened \\%1");
    addmac("on_close", "assign closed \\%1");
    EXPECT_EQ(run("127.0.0.1 " + l.portstr()), 1) << said;
    const std::string name = "127.0.0.1:" + l.portstr();
    EXPECT_STREQ(ttname, name.c_str());
    EXPECT_EQ(haveline, 1);
    EXPECT_EQ(network, 1);
    EXPECT_EQ(cxtype, CXT_TCPIP);
    EXPECT_EQ(reliable, 1) << "TCP makes the link reliable";
    EXPECT_EQ(ctlp[255], 1);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(slmsg, nullptr);
    EXPECT_EQ(mdmtyp, -1);
    EXPECT_EQ(value("opened"), name);

    // No host: the connection closes with reason 1 and the defaults return.
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(ttyfd, -1);
    EXPECT_EQ(value("closed"), "1");
    EXPECT_STREQ(ttname, dftty);
    EXPECT_EQ(mdmtyp, 0);
    EXPECT_EQ(network, 0);
    delmac("closed", 1);
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(value("closed"), "") << "a second close does nothing";
}

TEST_F(SetLine, AFailedOpenSaysWhyAndGoesBackToNoLine) {
    const std::string port = std::to_string(nettest::closed_port());
    mdmtyp = 3;
    EXPECT_EQ(run("127.0.0.1 " + port), 0);
    EXPECT_EQ(said, "Can't connect to 127.0.0.1:" + port + "\n");
    EXPECT_EQ(reason(), "Connection refused");
    EXPECT_EQ(success, 0);
    EXPECT_EQ(haveline, 0);
    EXPECT_EQ(mdmtyp, 3) << "the modem type is back";
    EXPECT_STREQ(ttname, dftty);
    EXPECT_EQ(run("127.0.0.1 nosuchservice"), 0);
    EXPECT_EQ(said, "Can't find port for service nosuchservice\n"
                    "Can't open connection to 127.0.0.1:nosuchservice\n");
    EXPECT_EQ(reason(), "Network connection failure");
}

TEST_F(SetLine, APasswordSwitchHoldsForOneCommand) {
    Listener l;
    vxstrncpy(pwbuf, "standing", sizeof pwbuf);
    pwflg = 1;
    EXPECT_EQ(run("/password 127.0.0.1 " + l.portstr()), 1) << "no value: nothing changes";
    EXPECT_STREQ(pwbuf, "standing");
    EXPECT_EQ(run("/password:{for this one} 127.0.0.1 " + l.portstr()), 1);
    EXPECT_STREQ(pwbuf, "for this one");
    ftreset();   // the end of the command
    EXPECT_STREQ(pwbuf, "standing");
    EXPECT_EQ(pwflg, 1);
}

TEST_F(SetLine, AFailedAttemptPutsThePerConnectionSettingsBack) {
    const std::string port = std::to_string(nettest::closed_port());
    telopt_state &en = telopt_states[38];
    en.def_me_mode = en.def_u_mode = en.def_server_me_mode = en.def_server_u_mode = TN_NG_RQ;
    vxstrncpy(uidbuf, "me", sizeof uidbuf);
    tn_wait_flg = 1;
    // TELNET /ENCRYPT:NONE /USERID:other /NOWAIT, refused.
    ttnproto = NP_TELNET;
    EXPECT_EQ(run("/encrypt:none /userid:other /nowait 127.0.0.1 " + port, 44, 0, 1), 0);
    EXPECT_EQ(en.def_me_mode, TN_NG_RQ);
    EXPECT_EQ(en.def_server_u_mode, TN_NG_RQ);
    EXPECT_STREQ(uidbuf, "me");
    EXPECT_EQ(tn_wait_flg, 1);
    EXPECT_EQ(cx_type, 0);
    // The same to a listener: the settings stay in force.
    Listener l;
    ttnproto = NP_TELNET;
    run("/encrypt:none /userid:other /nowait 127.0.0.1 " + l.portstr(), 44, 0, 1);
    EXPECT_EQ(ttyfd >= 0, true) << said;
    EXPECT_EQ(en.def_me_mode, TN_NG_RF);
    EXPECT_EQ(en.def_server_me_mode, TN_NG_RF);
    EXPECT_EQ(cx_type, 999);
    EXPECT_STREQ(uidbuf, "other");
    EXPECT_EQ(tn_wait_flg, 0);
    slrestor();
    EXPECT_EQ(en.def_me_mode, TN_NG_RQ);
    EXPECT_STREQ(uidbuf, "me");
    tn_wait_flg = 1;
}

TEST_F(SetLine, RloginSwitchesInEitherOrderAndTheTicketCheck) {
    for (const char *sw : {"/kerberos5 /encrypt", "/encrypt /kerberos5"}) {
        ttnproto = NP_RLOGIN;
        EXPECT_EQ(run(std::string(sw) + " 127.0.0.1", 44, 0, 1), -9) << sw;
        EXPECT_EQ(ttnproto, NP_EK5LOGIN) << sw;
        EXPECT_EQ(said, "?Kerberos 5: Ticket Getting Ticket not valid.\n") << sw;
        EXPECT_EQ(ttyfd, -1) << "nothing was sent";
    }
}

TEST_F(SetLine, ThePtyCommandsNetworkTypeLastsOneCall) {
    nopush = 1;
    netsave = 1;
    nettype = 15;   // as the PTY command leaves it
    EXPECT_EQ(run("cat"), -9);
    EXPECT_EQ(nettype, 1);
    EXPECT_EQ(said, "?Sorry, access to external commands is disabled\n");
    nopush = 0;
}

TEST_F(SetLine, PipesRunTheCommandAsTheLine) {
    EXPECT_EQ(run("/pipe {cat -u}"), 1) << said;
    EXPECT_EQ(ttpipe, 1);
    EXPECT_STREQ(ttname, "cat -u");
    EXPECT_EQ(cxtype, CXT_SSH);
    EXPECT_EQ(netsave, 1) << "the next call puts nettype back";
    ASSERT_EQ(ttol("ping\n", 5), 5);
    EXPECT_EQ(ttinc(5), 'p');
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(ttpipe, 0);

    // A command longer than the line name can show: the name is cut, the command is not,
    // and opening the line by its shown name keeps the same connection.
    const std::string longcmd = "cat -u #" + std::string(700, 'x');
    EXPECT_EQ(run("/pipe {" + longcmd + "}"), 1) << said;
    EXPECT_EQ(std::strlen(ttname), 511u);
    EXPECT_EQ(ttgname(), longcmd);
    const int fd = ttyfd;
    int lcl = 1;
    EXPECT_EQ(ttopen(ttname, &lcl, mdmtyp, 0), 0);
    EXPECT_EQ(ttyfd, fd);
    ASSERT_EQ(ttol("again\n", 6), 6);
    EXPECT_EQ(ttinc(5), 'a');
}

TEST_F(SetLine, SerialDevicesMissingLockedAndOpened) {
    EXPECT_EQ(run("/dev/no-such-device-here", 15), -9);
    EXPECT_EQ(said, "Connection to /dev/no-such-device-here failed: No such file or directory\n");
    EXPECT_EQ(reason(), "No such file or directory");
    EXPECT_EQ(haveline, 0);

    int master = -1, slave = -1;
    char dev[256];
    ASSERT_EQ(openpty(&master, &slave, dev, nullptr, nullptr), 0);
    const char *base = std::strrchr(dev, '/') + 1;
    const std::string lock = std::string("/var/lock/LCK..") + base;
    // Held by another live process (init).
    {
        FILE *f = std::fopen(lock.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%10d\n", 1);
        std::fclose(f);
    }
    quiet = 0;
    EXPECT_EQ(run(dev, 15), -9);
    EXPECT_EQ(said, std::string("Locked by process 1\nSorry, device is in use: ") + dev + "\n");
    EXPECT_EQ(reason(), "Device is in use or unavailable");
    std::remove(lock.c_str());

    // Free: opened and locked by us, in local mode, until it is closed.
    EXPECT_EQ(run(std::string("/server ") + dev, 15), 1) << said;
    EXPECT_EQ(local, 1);
    EXPECT_EQ(haveline, 1);
    EXPECT_EQ(cxtype, CXT_DIRECT);
    EXPECT_STREQ(ttname, dev);
    EXPECT_EQ(sstate, 'x') << "/server asks for server mode after the command";
    sstate = 0;
    EXPECT_EQ(ttrpid(lock.c_str()), static_cast<int>(getpid()));
    EXPECT_EQ(clsconnx(0), 1);
    EXPECT_EQ(ttrpid(lock.c_str()), -1) << "the lock is gone with the line";
    close(master);
    close(slave);
}

TEST_F(SetLine, NetworkDirectoryEntriesAndTheirFields) {
    Listener l;
    e2e::TempDir dir;
    const std::string closed = std::to_string(nettest::closed_port());
    dir.write("net.dir", "far tcp/ip 127.0.0.1 " + l.portstr() + " alice\n"
                         "dead tcp/ip 127.0.0.1:" + closed + "\n"
                         "dead tcp/ip 127.0.0.1:" + l.portstr() + "\n"
                         "localhost tcp/ip 127.0.0.1:" + closed + "\n"
                         "rl tcp/ip 127.0.0.1\n");
    makestr(&netdir[0], dir.file("net.dir").c_str());
    nnetdir = 1;
    EXPECT_EQ(run("far"), 1) << said;
    EXPECT_STREQ(ttname, ("127.0.0.1:" + l.portstr()).c_str()) << "the service field";
    EXPECT_STREQ(uidbuf, "alice") << "the user field";
    uidbuf[0] = '\0';
    run("");
    // A failed entry puts the user ID back as it was before the entry changed it.
    dir.write("net2.dir", "gone tcp/ip 127.0.0.1:" + closed + " telnet bob\n");
    makestr(&netdir[1], dir.file("net2.dir").c_str());
    nnetdir = 2;
    vxstrncpy(uidbuf, "me", sizeof uidbuf);
    EXPECT_EQ(run("gone"), 0);
    EXPECT_STREQ(uidbuf, "me");
    nnetdir = 1;
    uidbuf[0] = '\0';
    // Two entries of one name: the second is tried when the first fails.
    EXPECT_EQ(run("dead"), 1) << said;
    EXPECT_NE(said.find("2 entries found for \"dead\":\n"), std::string::npos) << said;
    EXPECT_STREQ(ttname, ("127.0.0.1:" + l.portstr()).c_str());
    // "=" bypasses the directory.
    EXPECT_EQ(run("localhost " + l.portstr()), 0) << "the entry's own port is refused";
    EXPECT_EQ(run("=localhost " + l.portstr()), 1) << said;
    // An rlogin entry needs a user name.
    ttnproto = NP_RLOGIN;
    EXPECT_EQ(run("rl", 44, 0, 1), -9);
    EXPECT_NE(said.find("?Username required\n"), std::string::npos) << said;
    EXPECT_EQ(reason(), "Username required");
    nnetdir = 0;
}

}  // namespace
