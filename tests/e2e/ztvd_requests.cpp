// Requests in packets to the service daemon: REMOTE LOGIN at the user-name prompt, then
// GET and BYE; what a guest may and may not do in the jail; nothing served before login.
#include "ztvd_env.h"

#include <filesystem>
#include <set>

namespace {

using ztvd::Ztvd;

Ztvd *env = nullptr;
std::string skipping;

class ZtvdRequests : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        skipping = Ztvd::skip_reason();
        if (!skipping.empty()) return;
        if (access((std::string(TOLVEX_SOURCE_DIR) + "/tests/tools/tvpeer.py").c_str(), F_OK) != 0) {
            skipping = "the scripted packet peer is not there yet";
            return;
        }
        env = new Ztvd;
        if (!env->start(skipping)) skipping = "set-up failed: " + skipping;
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }
    void SetUp() override {
        if (!skipping.empty()) E2E_MISSING_PEER(skipping);
    }

    // Runs a table of requests on one connection; its report and the daemon's exit status.
    struct Outcome {
        int rc, status;
        std::string report;
    };
    Outcome session(const std::string &login, const std::string &table, const std::string &into) {
        env->dir.write("table", table);
        size_t before = env->starts().size();
        int rc = -1;
        std::string report;
        std::thread t([&] {
            report = ztvd::sh("python3 " TOLVEX_SOURCE_DIR "/tests/tools/ztvdclient.py table " +
                                  std::to_string(env->port) + " '" + login + "' " + env->dir.file("table") +
                                  " " + into,
                              "", &rc, 60000);
        });
        int pid = env->newpid(before);
        t.join();
        return {rc, env->exit_of(pid, 10000), report};
    }
};

TEST_F(ZtvdRequests, RemoteLoginAtTheUserNamePrompt) {
    const auto &u = env->users["user"];
    const std::string body = "named user's file\n" + std::string(5000, 'n') + "\n";
    std::ofstream(u.home + "/mine.txt") << body;
    e2e::TempDir into;
    // Before a login nothing but the login is served.
    auto r = session("-",
                     "* | get mine.txt | error~[Ll]ogin\n"
                     "* | login " + u.name + " wrong-password | error:Access denied.\n"
                     "* | login " + u.name + " " + u.password + " | ack~Logged in\n"
                     "* | get mine.txt | files:mine.txt\n"
                     "* | query S HOME | ack:" + u.home + "\n"
                     "* | bye | ack\n",
                     into.path());
    EXPECT_EQ(r.rc, 0) << r.report;
    EXPECT_TRUE(into.read("mine.txt") == body) << "mine.txt differs";
    EXPECT_EQ(r.status, 0);
}

TEST_F(ZtvdRequests, AGuestIsConfinedToTheJail) {
    std::ofstream(env->anon + "/pub/readme.txt") << "public text\n";
    chmod((env->anon + "/pub").c_str(), 0777);
    e2e::TempDir into;
    std::string up = into.file("up.txt");
    std::ofstream(up) << "uploaded\n";
    auto r = session("-",
                     "* | login anonymous guest@example.org | ack~guest\n"
                     "* | get pub/readme.txt | files:readme.txt\n"
                     "* | get /etc/passwd | error\n"
                     "* | get ../../etc/passwd | error\n"
                     "* | get " + env->dir.file("ftpusers") + " | error\n"
                     "* | mkdir pub/newdir | error\n"
                     "* | host ls | error\n"
                     "* | delete pub/readme.txt | error\n"
                     // The daemon's environment is not a guest's to read.
                     "* | query S PATH | ack:\n"
                     "* | query S HOME | ack:\n"
                     "* | query K \\\\$(PATH) | ack:\n"
                     "* | cd pub | ack\n"
                     "* | send " + up + " readme.txt | sent\n"
                     "* | send " + up + " readme.txt | sent\n"
                     "* | bye | ack\n",
                     into.path());
    EXPECT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(into.read("readme.txt"), "public text\n");
    // The uploads did not replace the file: each was stored under a new name.
    EXPECT_EQ(ztvd::slurp(env->anon + "/pub/readme.txt"), "public text\n");
    int copies = 0;
    for (const auto &e : std::filesystem::directory_iterator(env->anon + "/pub"))
        if (e.path().filename().string() != "readme.txt" &&
            e.path().filename().string().rfind("readme.txt", 0) == 0) {
            copies++;
            EXPECT_EQ(ztvd::slurp(e.path().string()), "uploaded\n");
        }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(access((env->anon + "/pub/newdir").c_str(), F_OK), -1);
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

TEST_F(ZtvdRequests, ALongNameIsRefusedAndTheSessionGoesOn) {
    const auto &u = env->users["user"];
    e2e::TempDir into;
    const std::string name(5000, 'n');
    auto r = session(u.name + ":" + u.password,
                     "* | type " + name + " | error\n"
                     "* | dir " + name + " | error\n"
                     "* | pwd | ack\n"
                     "* | bye | ack\n",
                     into.path());
    EXPECT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// Before a login the letters the state machine keeps for itself are unknown packets: each
// is refused and ends the attempt (three to a connection), and a start letter followed by
// a file writes nothing anywhere.
TEST_F(ZtvdRequests, BeforeALoginNoLetterOfTheMachinesOwnIsServed) {
    const std::string home = env->users["user"].home;
    // The daemon's own directories ("/" under xinetd is everyone's: only the name is
    // looked for there).
    auto listing = [&] {
        return ztvd::sh("ls -aR " + env->anon + " " + home + "; ls -a " + env->dir.path() + " | grep -vx table");
    };
    const std::string before = listing();
    e2e::TempDir into;
    auto refused = [](const std::string &packet) {
        return "* | get x | error:Login required\n"
               "* | packet " + packet + " | error:Unimplemented server function\n";
    };
    // A sample of each kind (every letter is swept against the other personalities and in
    // the unit tests: they share the packet reader): start letters, the quit, a generic
    // subcommand letter and the packet reader's own results.
    const std::string letters = "svxqdT";
    for (size_t i = 0; i < letters.size(); i += 3) {
        std::string table;
        size_t n = 0;
        for (; n < 3 && i + n < letters.size(); n++) {
            if (n) table += "* | await \"Username: \" | seen\n";
            table += refused(std::string(1, letters[i + n]));
        }
        auto r = session("-", table, into.path());
        SCOPED_TRACE(letters.substr(i, n));
        EXPECT_EQ(r.rc, 0) << r.report;
        EXPECT_EQ(r.status, n == 3 ? 1 : 0) << r.report;   // out of attempts, or left
    }
    for (const char *start : {"g", "k", "c"}) {
        SCOPED_TRACE(start);
        auto r = session("-",
                         refused(start) + "* | await \"Username: \" | seen\n" + refused("F ztvd-evil.txt") +
                             "* | await \"Username: \" | seen\n" + refused("D evil"),
                         into.path());
        EXPECT_EQ(r.rc, 0) << r.report;
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(access("/ztvd-evil.txt", F_OK), -1);
}

}  // namespace

namespace {

// A failed login and many requests refused before the next one do not cost the session
// its correct login.
TEST_F(ZtvdRequests, ACorrectLoginAfterRefusedRequests) {
    const auto &u = env->users["user"];
    std::ofstream(u.home + "/after.txt") << "served after all\n";
    e2e::TempDir into;
    std::string up = into.file("up.txt");
    std::ofstream(up) << "x\n";
    // Each kind ends the server's one transaction at the login prompt in its own way:
    // a text reply, a refusal that finishes, one that restarts.
    const std::string kinds[] = {"help | text", "get/delete x | error:Login required",
                                 "get/recursive x | error:Login required", "sinit | error:Login required",
                                 "send " + up + " x | error:Login required", "get x | error:Login required",
                                 "dir | error:Login required", "query S HOME | error:Login required"};
    std::string table = "* | login " + u.name + " wrong-password | error:Access denied.\n";
    for (size_t i = 0; i < 40; i++) table += "* | " + kinds[i % std::size(kinds)] + "\n";
    table += "* | login " + u.name + " " + u.password + " | ack~Logged in\n"
             "* | get after.txt | files:after.txt\n"
             "* | bye | ack\n";
    auto r = session("-", table, into.path());
    EXPECT_EQ(r.rc, 0) << r.report;
    EXPECT_EQ(into.read("after.txt"), "served after all\n");
    EXPECT_EQ(r.status, 0) << r.report;
}

}  // namespace

namespace {

// A name with a control character is stored for no one in the service: not for a guest in
// the jail, not for a named user at home.
TEST_F(ZtvdRequests, NamesWithControlCharactersAreRefused) {
    std::ofstream(env->anon + "/pub/keep.txt") << "k\n";
    chmod((env->anon + "/pub").c_str(), 0777);
    const auto &u = env->users["user"];
    e2e::TempDir into;
    std::string up = into.file("up.txt");
    std::ofstream(up) << "uploaded\n";
    const std::string names[] = {"nl\\nname", "t\\x1b]0;TITLE\\x07x", "del\\x7f", "\\x01lead"};
    auto listing = [](const std::string &dir) {
        std::set<std::string> all;
        for (const auto &e : std::filesystem::directory_iterator(dir)) all.insert(e.path().filename().string());
        return all;
    };
    struct Who {
        std::string login, dir, table;
    } const whos[] = {
        {"-", env->anon + "/pub", "* | login anonymous guest@example.org | ack~guest\n* | cd pub | ack\n"},
        {"-", u.home, "* | login " + u.name + " " + u.password + " | ack~Logged in\n"},
    };
    for (const Who &w : whos) {
        SCOPED_TRACE(w.dir);
        std::set<std::string> want = listing(w.dir);
        want.insert("plain.txt");
        std::string table = w.table;
        for (const auto &n : names) table += "* | send " + up + " '" + n + "' | error:Unsafe file name\n";
        table += "* | send " + up + " plain.txt | sent\n* | bye | ack\n";
        auto r = session(w.login, table, into.path());
        EXPECT_EQ(r.rc, 0) << r.report;
        EXPECT_EQ(r.status, 0) << r.report;
        EXPECT_EQ(listing(w.dir), want) << "only the plain name was stored";
    }
}

}  // namespace
