// The service daemon under xinetd: an anonymous user can change no server permission.
#include "ztvd_env.h"

namespace {

using ztvd::Conn;
using ztvd::Ztvd;

Ztvd *env = nullptr;
// Empty means the daemon is up and the tests may run; any other text is the reason SetUp gives for
// skipping each test.
std::string skipping;

class ZtvdPermits : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        skipping = Ztvd::skip_reason();
        if (!skipping.empty()) return;
        env = new Ztvd;
        if (!env->start(skipping)) {
            // A daemon that fails to start is recorded as a failure here, since the skips that
            // follow would not fail the run by themselves.
            ADD_FAILURE() << skipping;
            skipping = "set-up failed: " + skipping;
        }
    }
    static void TearDownTestSuite() {
        // When set-up stopped at the skip reason, env is still null and the delete does nothing.
        delete env;
        env = nullptr;
    }
    void SetUp() override {
        if (!skipping.empty()) GTEST_SKIP() << skipping;
    }
};

TEST_F(ZtvdPermits, AGuestChangesNothing) {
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
        // STATUS reports how the previous command ended, so the check does not depend on the
        // wording of each refusal.
        c.line("status");
        EXPECT_TRUE(c.expect(" FAILURE\r\n")) << cmd << c.output();
    }
    // Still allowed as before: DISABLE GET did nothing.
    c.line("show server");
    EXPECT_TRUE(c.expect(" GET                Enabled")) << c.output();
    c.hangup();
}

}  // namespace
