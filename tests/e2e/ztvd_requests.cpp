// Requests in packets to the service daemon: REMOTE LOGIN at the user-name prompt, then
// GET and BYE; what a guest may and may not do in the jail; nothing served before login.
#include "ztvd_env.h"

#include <filesystem>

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
