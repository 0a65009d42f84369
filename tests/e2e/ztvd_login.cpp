// The service daemon started by xinetd: the login dialogue for named and anonymous users,
// its refusals and limits, and what a login leaves in wtmp, lastlog and the session
// database.
#include "ztvd_env.h"

#include <functional>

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
    // Logs the named user in on a new connection.
    static void namedlogin(Conn &c, const ztvd::Account &u) {
        ASSERT_TRUE(c.expect("Username: "));
        c.line(u.name);
        ASSERT_TRUE(c.expect("Password: "));
        c.line(u.password);
        ASSERT_TRUE(c.expect("User " + u.name + " logged in.\r\n")) << c.output();
    }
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
        // Refused names are asked for a password like any other (see RefusalsDoNotTellWhich).
        {"anonymous logins turned off", true,
         {{"Username: ", "anonymous"}, {"Password: ", "me@example.org"}, {"Access denied.\r\n", nullptr}},
         true, {"e-mail"}, 0},
        {"privileged ids turned off", true,
         {{"Username: ", "root"}, {"Password: ", "whatever"}, {"Authentication failure\r\n", nullptr},
          {"Access denied.\r\n", nullptr}},
         true, {}, 0},
        // The whole login has its time limit, whatever is being read when it runs out ...
        {"the time limit", true, {{"Username: ", nullptr}}, false, {"IDLE TIMEOUT", "Access denied"}, 1},
        // ... so the second attempt, begun after about 2.5 s, is cut short at 4 s.
        {"the time limit ends the attempt in progress", true,
         {{"Username: ", u.name.c_str()}, {"Password: ", "wrong1", 1500}, {bad, u.name.c_str()},
          {"Password: ", nullptr}},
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
            // The daemon's last words (its Telnet logout request) are not lost with it.
            const std::string logout = "\xff\xfd\x12";
            EXPECT_TRUE(conn.output().ends_with(logout)) << conn.output();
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
    namedlogin(c, u);
    if (HasFatalFailure()) return;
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

// An anonymous user can change no server permission.
TEST_F(ZtvdLogin, AGuestChangesNoPermission) {
    Conn c(env->port);
    ASSERT_TRUE(c.expect("Username: "));
    c.line("ftp");
    ASSERT_TRUE(c.expect("Enter e-mail address as Password: "));
    c.line("me@example.org");
    ASSERT_TRUE(c.expect("(/) ZTVD>")) << c.output();
    for (const char *cmd : {"disable get", "enable host", "enable all", "disable enable",
                            "enable delete local"}) {
        c.line(cmd);
        ASSERT_TRUE(c.expect("ZTVD>")) << c.output();
        c.line("status");
        EXPECT_TRUE(c.expect(" FAILURE\r\n")) << cmd << c.output();
    }
    // Still allowed as before: DISABLE GET did nothing.
    c.line("show server");
    EXPECT_TRUE(c.expect(" GET                Enabled")) << c.output();
    c.hangup();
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

// A name that does not exist, one whose shell, entry in the forbidden-user file or user id
// is refused, and a real account with a wrong password: the client sees one dialogue.
TEST_F(ZtvdLogin, RefusalsDoNotTellWhichAccountsExist) {
    const std::pair<const char *, std::string> names[] = {
        {"real account, wrong password", user("user").name},
        {"no such account", "tvxnobody" + std::to_string(getpid() % 100000)},
        {"shell refused", user("badshell").name},
        {"forbidden", user("forbidden").name},
        {"privileged", "root"},
    };
    std::string first;
    for (const auto &[what, name] : names) {
        SCOPED_TRACE(what);
        size_t before = env->starts().size();
        Conn c(env->port);
        ASSERT_TRUE(c.ok());
        int pid = env->newpid(before);
        ASSERT_TRUE(c.expect("Username: "));
        const size_t from = c.output().size() - c.rest().size();
        c.line(name);
        ASSERT_TRUE(c.expect("Password: ")) << c.output();
        c.line("not-the-password");
        ASSERT_TRUE(c.expect("Access denied.\r\n")) << c.output();
        const size_t to = c.output().size() - c.rest().size();
        std::string seen = c.output().substr(from, to - from);
        for (size_t at; (at = seen.find(name)) != std::string::npos;) seen.replace(at, name.size(), "NAME");
        if (first.empty()) first = seen;
        EXPECT_EQ(seen, first);
        c.hangup();
        EXPECT_EQ(env->exit_of(pid), 0);
    }
    EXPECT_NE(first.find("Authentication failure\r\n"), std::string::npos) << first;
}

// One byte every second keeps each read alive, never the login: the daemon ends at its
// time limit (4 s) with status 1 while the bytes still come.
TEST_F(ZtvdLogin, ATricklingClientMeetsTheTimeLimit) {
    size_t before = env->starts().size();
    Conn c(env->strict);
    ASSERT_TRUE(c.ok());
    int pid = env->newpid(before);
    ASSERT_TRUE(c.expect("Username: "));
    bool ended = false;
    for (int i = 0; i < 10 && !ended; i++) {
        c.send("x");
        ended = c.closed(1000);
    }
    EXPECT_TRUE(ended) << "still reading after 10 s: " << c.output();
    EXPECT_EQ(env->exit_of(pid), 1);
}

// The session database must be the daemon's own file: a FIFO (which would stall the
// daemon), a file of another user, a hard link or a file others may write is left alone,
// and the login goes on without the database.
TEST_F(ZtvdLogin, ADatabaseThatIsNotItsOwnIsLeftAlone) {
    const std::string db = env->dir.file("ztvd.db");
    const auto &u = user("user");
    const uid_t other = static_cast<uid_t>(std::stoul(ztvd::sh("id -u " + u.name)));
    struct Case {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(db.c_str(), 0660), 0); }},
        {"another user's file", [&] { env->dir.write("ztvd.db", "theirs\n"); ASSERT_EQ(chown(db.c_str(), other, 0), 0); }},
        {"a hard link", [&] { env->dir.write("elsewhere", "linked\n"); ASSERT_EQ(link(env->dir.file("elsewhere").c_str(), db.c_str()), 0); }},
        {"a file others may write", [&] { env->dir.write("ztvd.db", "open to all\n"); ASSERT_EQ(chmod(db.c_str(), 0666), 0); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        unlink(db.c_str());
        unlink(env->dir.file("elsewhere").c_str());
        k.make();
        struct stat was {};
        ASSERT_EQ(lstat(db.c_str(), &was), 0);
        const std::string content = S_ISREG(was.st_mode) ? ztvd::slurp(db) : "";
        size_t before = env->starts().size();
        Conn c(env->port);
        int pid = env->newpid(before);
        namedlogin(c, u);
        if (HasFatalFailure()) return;
        c.hangup();
        EXPECT_EQ(env->exit_of(pid), 0);
        struct stat now {};
        ASSERT_EQ(lstat(db.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode, was.st_mode);
        if (S_ISREG(now.st_mode)) {
            EXPECT_EQ(ztvd::slurp(db), content);
        }
    }
    unlink(db.c_str());
    unlink(env->dir.file("elsewhere").c_str());
}

}  // namespace
