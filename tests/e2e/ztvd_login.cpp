// The service daemon started by xinetd: the login dialogue for named and anonymous users,
// its refusals and limits, and what a login leaves in wtmp, lastlog and the session
// database.
#include "ztvd_env.h"

namespace {

using ztvd::Conn;
using ztvd::Ztvd;

Ztvd *env = nullptr;
std::string skipping;

class ZtvdLogin : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        skipping = Ztvd::skip_reason();
        if (!skipping.empty()) return;
        env = new Ztvd;
        if (!env->start(skipping)) {
            ADD_FAILURE() << skipping;
            skipping = "set-up failed: " + skipping;
        }
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }
    void SetUp() override {
        if (!skipping.empty()) E2E_MISSING_PEER(skipping);
    }
    const ztvd::Account &user(const char *role) { return env->users[role]; }
};

// One step of a dialogue: wait for `expect` (when not empty), then send `send` (when not
// NULL) as a line.
struct Step {
    std::string expect;
    const char *send;
    int pause_ms = 0;   // before sending
};

TEST_F(ZtvdLogin, DialoguesEndAsTheyShould) {
    const auto &u = user("user");
    const std::string pw = u.password;
    struct Case {
        const char *what;
        bool strict;              // the service with --timeout:4 --anonymous:off --privid:off
        std::vector<Step> steps;
        bool hangup;              // the client leaves after the steps
        std::vector<std::string> absent;   // texts that must not appear
        int status;               // the daemon's exit status
    };
    const std::string bad = "Access denied.\r\n\r\x00Username: ";
    const Case cases[] = {
        {"three wrong passwords",
         false,
         {{"Username: ", u.name.c_str()}, {"Password: ", "wrong1"}, {"Authentication failure\r\n", nullptr},
          {bad, u.name.c_str()}, {"Password: ", "wrong2"}, {bad, u.name.c_str()},
          {"Password: ", "wrong3"}, {"Access denied.\r\n", nullptr}},
         false, {"logged in"}, 1},
        {"unknown, forbidden and bad-shell users get no password prompt",
         false,
         {{"Username: ", "tvx-nobody-here"}, {bad, user("forbidden").name.c_str()},
          {bad, user("badshell").name.c_str()}, {"Access denied.\r\n", nullptr}},
         false, {"Password: "}, 1},
        {"a forbidden-user line forbids only that name (the file lists NAMEx)",
         false,
         {{"Username: ", u.name.c_str()}, {"Password: ", pw.c_str()},
          {"User " + u.name + " logged in.\r\n", nullptr}},
         true, {"Access denied"}, 0},
        {"anonymous with an empty address, then a good one",
         false,
         {{"Username: ", "ftp"}, {"Enter e-mail address as Password: ", ""},
          {bad, "anonymous"}, {"Enter e-mail address as Password: ", "me@example.org"},
          {"Anonymous login.\r\n", nullptr}, {"(/) ZTVD>", nullptr}},
         true, {}, 0},
        {"end of input at the user name", false, {{"Username: ", nullptr}}, true, {}, 0},
        {"anonymous logins turned off", true,
         {{"Username: ", "anonymous"}, {"Access denied.\r\n", nullptr}}, true, {"e-mail"}, 0},
        {"privileged ids turned off", true,
         {{"Username: ", "root"}, {"Access denied.\r\n", nullptr}}, true, {"Password: "}, 0},
        // Each read has the login time limit as its idle limit ...
        {"the time limit", true, {{"Username: ", nullptr}, {"\r\nZTVD IDLE TIMEOUT: 4 sec\r\n", nullptr}},
         false, {}, 0},
        // ... and no attempt starts once the whole login has taken longer (counted in whole
        // seconds: two reads of 3 s each pass 4 s with room to spare).
        {"the time limit ends the attempts early", true,
         {{"Username: ", u.name.c_str()}, {"Password: ", "wrong1", 3000}, {bad, u.name.c_str()},
          {"Password: ", "wrong2", 3000}, {"Access denied.\r\n", nullptr}},
         false, {"Access denied.\r\n\r\x00Username: " + std::string("tvx")}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = env->starts().size();
        Conn conn(c.strict ? env->strict : env->port);
        ASSERT_TRUE(conn.ok());
        int pid = env->newpid(before);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(conn.expect("\r\nInternet Tolvex Service ready at "));
        for (const auto &s : c.steps) {
            if (!s.expect.empty()) {
                ASSERT_TRUE(conn.expect(s.expect)) << conn.output();
            }
            if (s.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(s.pause_ms));
            if (s.send) conn.line(s.send);
        }
        if (c.hangup) {
            conn.hangup();
        } else {
            EXPECT_TRUE(conn.closed(10000)) << conn.output();
        }
        for (const auto &a : c.absent) EXPECT_EQ(conn.output().find(a), std::string::npos) << a;
        EXPECT_EQ(env->exit_of(pid, 10000), c.status) << ztvd::slurp(env->logfile);
    }
}

TEST_F(ZtvdLogin, NamedLoginLeavesItsRecords) {
    const auto &u = user("user");
    size_t before = env->starts().size();
    Conn c(env->port);
    int pid = env->newpid(before);
    ASSERT_TRUE(c.expect("Username: "));
    c.line(u.name);
    ASSERT_TRUE(c.expect("Password: "));
    c.line(u.password);
    ASSERT_TRUE(c.expect("User " + u.name + " logged in.\r\n"));
    ASSERT_TRUE(c.expect("(" + u.home + "/) ZTVD>")) << c.output();
    EXPECT_EQ(c.output().find(u.password), std::string::npos) << "the password was echoed";
    c.line("echo [\\$(USER)][\\$(LOGNAME)][\\$(HOME)]");
    EXPECT_TRUE(c.expect("[" + u.name + "][" + u.name + "][" + u.home + "]")) << c.output();
    // The settings can be looked at but, once the configuration file has run, not changed.
    c.line("set ztv timeout 5");
    c.line("show ztv");
    EXPECT_TRUE(c.expect("ZTV Settings\r\n")) << c.output();
    EXPECT_TRUE(c.expect("  Timeout (seconds):   300\r\n")) << c.output();
    EXPECT_TRUE(c.expect("  Wtmpfile:            " + env->dir.file("wtmp") + "\r\n")) << c.output();

    // While logged in: one slot, in use and logged in as a named user, in the home directory.
    std::string db = ztvd::slurp(env->dir.file("ztvd.db"));
    ASSERT_EQ(db.size() % 4096, 0u);
    EXPECT_EQ(ztvd::slotfield(db, pid, 0, 4), "0007");
    EXPECT_EQ(ztvd::slotfield(db, pid, 1024, u.name.size() + 1), u.name + " ");
    EXPECT_EQ(ztvd::slotfield(db, pid, 2048, u.home.size() + 1), u.home + " ");
    EXPECT_EQ(ztvd::slotfield(db, pid, 48, 16), "000000007F000001");

    c.hangup();
    EXPECT_EQ(env->exit_of(pid), 0);
    db = ztvd::slurp(env->dir.file("ztvd.db"));
    EXPECT_EQ(ztvd::slotfield(db, pid, 0, 4), "0002");

    char line[32];
    std::snprintf(line, sizeof line, "ztv_%04x", pid);
    std::string dump = ztvd::sh("utmpdump " + env->dir.file("wtmp") + " 2>/dev/null");
    std::istringstream in(dump);
    std::vector<std::string> mine;
    for (std::string l; std::getline(in, l);)
        if (l.find(line) != std::string::npos) mine.push_back(l);
    ASSERT_EQ(mine.size(), 2u) << dump;
    // The dump pads short fields with spaces: "[name ]" or "[name]".
    const std::size_t at = mine[0].find("[" + u.name);
    ASSERT_NE(at, std::string::npos) << mine[0];
    const char after = mine[0][at + 1 + u.name.size()];
    EXPECT_TRUE(after == ']' || after == ' ') << mine[0];
    const std::string from = ztvd::loopback_name();
    EXPECT_NE(mine[0].find("[" + from), std::string::npos) << mine[0];
    EXPECT_EQ(mine[1].find(u.name), std::string::npos) << mine[1];
    EXPECT_EQ(mine[1].find(from), std::string::npos) << mine[1];
    EXPECT_EQ(mine[0].rfind("[0] [00000]", 0), 0u) << mine[0];

    std::string last = ztvd::sh("lastlog -u " + u.name);
    EXPECT_NE(last.find(from.substr(0, 16)), std::string::npos) << last;
}

TEST_F(ZtvdLogin, AnonymousLoginIsJailed) {
    size_t before = env->starts().size();
    Conn c(env->port);
    int pid = env->newpid(before);
    ASSERT_TRUE(c.expect("Username: "));
    c.line("ftp");
    ASSERT_TRUE(c.expect("Enter e-mail address as Password: "));
    c.line("me@example.org");
    ASSERT_TRUE(c.expect("Anonymous login.\r\n"));
    ASSERT_TRUE(c.expect("(/) ZTVD>"));
    c.line("echo [\\$(USER)][\\$(HOME)][\\v(dir)]");
    EXPECT_TRUE(c.expect("[anonymous][/][/]")) << c.output();
    c.line("show ztv");
    EXPECT_TRUE(c.expect("?Command disabled\r\n")) << c.output();
    // The jail: its root is "/", and nothing outside it can be reached.
    c.line("cd ..");
    EXPECT_TRUE(c.expect("(/) ZTVD>")) << c.output();
    c.line("cd " + env->dir.path());
    EXPECT_TRUE(c.expect("(/) ZTVD>")) << c.output();
    c.line("cd pub");
    EXPECT_TRUE(c.expect("(/pub/) ZTVD>")) << c.output();
    std::string db = ztvd::slurp(env->dir.file("ztvd.db"));
    EXPECT_EQ(ztvd::slotfield(db, pid, 2048, env->anon.size() + 5), env->anon + "/pub ");
    c.line("cd /");
    EXPECT_TRUE(c.expect("(/) ZTVD>")) << c.output();

    db = ztvd::slurp(env->dir.file("ztvd.db"));
    EXPECT_EQ(ztvd::slotfield(db, pid, 0, 4), "0005");
    EXPECT_EQ(ztvd::slotfield(db, pid, 1024, 25), "anonymous:me@example.org ");
    EXPECT_EQ(ztvd::slotfield(db, pid, 2048, env->anon.size() + 2), env->anon + "/ ");
    c.hangup();
    EXPECT_EQ(env->exit_of(pid), 0);
    db = ztvd::slurp(env->dir.file("ztvd.db"));
    EXPECT_EQ(ztvd::slotfield(db, pid, 0, 4), "0000");
}

TEST_F(ZtvdLogin, InteractiveTelnetLogin) {
    if (!ztvd::have("inetutils-telnet") || ztvd::sh("python3 -c 'import pexpect' 2>&1").size())
        E2E_MISSING_PEER("inetutils-telnet or python3-pexpect is not installed");
    const auto &u = user("user");
    std::string script =
        "import pexpect, sys\n"
        "c = pexpect.spawn('inetutils-telnet', ['127.0.0.1', sys.argv[1]], timeout=10, encoding='latin-1')\n"
        "c.expect('Username: ')\n"
        "c.sendline(sys.argv[2])\n"
        "c.expect('Password: ')\n"
        "c.sendline(sys.argv[3])\n"
        "c.expect('User ' + sys.argv[2] + ' logged in.')\n"
        "c.expect('ZTVD>')\n"
        "c.sendline('echo hello-\\\\v(dir)')\n"
        "c.expect('hello-' + sys.argv[4] + '/')\n"
        "print('LOGGED-IN')\n"
        "c.sendcontrol(']')\n"
        "c.expect('telnet> ')\n"
        "c.sendline('quit')\n"
        "c.expect(pexpect.EOF)\n";
    env->dir.write("telnet.py", script);
    int st = -1;
    std::string out = ztvd::sh("python3 " + env->dir.file("telnet.py") + " " + std::to_string(env->port) + " " +
                                   u.name + " '" + u.password + "' '" + u.home + "'",
                               "", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("LOGGED-IN"), std::string::npos) << out;
}

}  // namespace
