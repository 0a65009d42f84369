// A "ztvd:" URL on the command line: its refusals, and a fetch from a real service daemon
// (logged in through the client requests, never through command text).
#include "closedport.h"
#include "ztvd_env.h"

namespace {

using e2e::run;

std::string prog() { return std::string(TOLVEX_BUILD_DIR) + "/tolvex"; }

e2e::RunOptions in(const std::string &dir) {
    e2e::RunOptions o;
    o.cwd = dir;
    return o;
}

TEST(ZtvdUrl, RefusalsEndWithStatusOne) {
    struct Case {
        std::string url, said, absent;
    };
    const e2e::ClosedPort refusing;   // nothing listens there, nor can
    const int port = refusing.number();
    const Case cases[] = {
        {"tolvex://", "?Incomplete ZTVD URL", ""},
        {"ztvd://u:s3cret-word@127.0.0.1:" + std::to_string(port) + "/f", "?Connection failed: ztvd://u@127.0.0.1:",
         "s3cret-word"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        e2e::TempDir dir;
        auto r = run({prog(), c.url}, "", in(dir.path()));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        if (!c.absent.empty()) {
            EXPECT_EQ(r.output.find(c.absent), std::string::npos) << r.output;
        }
    }
}

class ZtvdUrlFetch : public ::testing::Test {
  protected:
    static inline ztvd::Ztvd *env = nullptr;
    static inline std::string skipping;
    static void SetUpTestSuite() {
        skipping = ztvd::Ztvd::skip_reason();
        if (!skipping.empty()) return;
        // The client end needs TCP connections of its own.
        e2e::TempDir d;
        auto probe = run({prog(), "ztvd://u:p@127.0.0.1:1/x"}, "", in(d.path()));
        if (probe.output.find("Network connections are not available") != std::string::npos) {
            skipping = "TCP connections are not built yet: the URL client cannot connect";
            return;
        }
        env = new ztvd::Ztvd;
        if (!env->start(skipping)) skipping = "set-up failed: " + skipping;
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }
    void SetUp() override {
        if (!skipping.empty()) E2E_MISSING_PEER(skipping);
    }
};

TEST_F(ZtvdUrlFetch, FetchesTheFileOrSaysTheLoginFailed) {
    const auto &u = env->users["user"];
    const std::string body = "line one\nline two\n" + std::string(3000, 'z') + "\n";
    {
        std::ofstream(u.home + "/fetch.txt") << body;
    }
    std::ofstream(env->anon + "/pub.txt") << "public\n";
    // A URL's path is the file's path on the server: the user's home is spelled out.
    const std::string base = "@127.0.0.1:" + std::to_string(env->port);
    struct Case {
        std::string url, file, want;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"ztvd://" + u.name + ":" + u.password + base + u.home + "/fetch.txt", "fetch.txt", body, 0, ""},
        // The server refuses the login and hangs up, which ends the client (exit on close).
        {"ztvd://" + u.name + ":wrong" + base + u.home + "/fetch.txt", "fetch.txt", "", 1, "Access denied"},
        {"ztvd://anonymous:me@example.org" + base + "/pub.txt", "pub.txt", "public\n", 0, ""},
        {"ztvd://" + u.name + ":" + u.password + base + "/nonesuch", "nonesuch", "", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        e2e::TempDir dir;
        auto r = run({prog(), c.url}, "", in(dir.path()), 30000);
        EXPECT_EQ(r.status, c.status) << r.output;
        if (!c.said.empty()) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        }
        if (!c.want.empty()) {
            EXPECT_EQ(dir.read(c.file), c.want);
        }
        EXPECT_EQ(r.output.find(u.password), std::string::npos) << "the password was shown";
    }
}

}  // namespace
