/*
 * Checks the console helpers by their exact results: how bytes are made printable, the time and
 * host name, the escape and modem lines, exit triggers and the more? pager. The functions read and
 * write globals shared by the whole process, so a test sets those it needs and puts them back. The
 * pager tests swap the askmore_getc hook for a reader that walks through a prepared string, so no
 * terminal is needed. Printed text is captured from standard output, and paths that end the
 * program run in a death test's child.
 */
#include "core/conutil.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connect/netlookup.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/lexer.h"

namespace {

TEST(ConUtil, PrintableBytes) {
    // A byte with the high bit set is shown as "~" plus its low seven bits: 0x8D is 0x80 + 0x0D,
    // so "~^M". -1 has the same low byte as 0xFF and must look the same.
    struct { int c; const char *shown; } cases[] = {
        {0x8D, "~^M"}, {0x7F, "^?"}, {'A', "A"}, {0x01, "^A"}, {0, "^@"},
        {0xFF, "~^?"}, {0xC1, "~A"}, {-1, "~^?"}};
    for (const auto &c : cases) EXPECT_STREQ(dbchr(c.c), c.shown) << c.c;
}

TEST(ConUtil, TimeOfDay) {
    const char *t = vx_time();
    EXPECT_EQ(std::strlen(t), 8u);
    EXPECT_EQ(vxmatch("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]", t, 1, 0), 1) << t;
}

TEST(ConUtil, HostName) {
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    std::string want = u.nodename;
    // The qualified name is expected only when the node name has no dot; a null or empty lookup
    // leaves the node name.
    if (!std::strchr(u.nodename, '.')) {
        const char *fq = vxgetfqhostname(u.nodename);
        if (fq && *fq) want = fq;
    }
    char buf[1024];
    vxhost(buf, sizeof buf);
    EXPECT_EQ(want, buf);

    // Four bytes hold three characters and the terminator. The 'x' fill makes a missing terminator
    // visible.
    char small[4];
    std::memset(small, 'x', sizeof small);
    vxhost(small, sizeof small);
    EXPECT_EQ(small[3], '\0');
    EXPECT_EQ(std::string(small), want.substr(0, 3));

    // With VX_NOPUSH in the environment, vxhost also changes these two globals, and the change
    // outlasts the call.
    int saved_push = nopush, saved_hos = en_hos;
    setenv("VX_NOPUSH", "1", 1);
    vxhost(buf, sizeof buf);
    unsetenv("VX_NOPUSH");
    EXPECT_EQ(nopush, 1);
    EXPECT_EQ(en_hos, 0);
    nopush = saved_push;
    en_hos = saved_hos;
}

TEST(ConUtil, EscapeLine) {
    struct { int code, enabled; const char *line; } cases[] = {
        {28, 1, " Escape character: Ctrl-\\ (ASCII 28, FS): enabled\r\n"},
        {127, 0, " Escape character: Ctrl-? (ASCII 127, DEL): disabled\r\n"},
        {200, 1, " Escape character: Code 200 (\xC8): enabled\r\n"},
        {65, 1, " Escape character: Code 65: enabled\r\n"}};
    int saved = tt_escape;
    for (const auto &c : cases) {
        tt_escape = c.enabled;
        testing::internal::CaptureStdout();
        EXPECT_EQ(shoesc(c.code), 0);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    tt_escape = saved;
}

TEST(ConUtil, ModemSignalsWithoutALine) {
    testing::internal::CaptureStdout();
    shomdm();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Modem signals unavailable\r\n");
}

TEST(ConUtil, Triggers) {
    char t0[] = "abc", t1[] = "", t2[] = "bc";
    tt_trigger[0] = t0;
    tt_trigger[1] = t1;   // empty triggers are skipped
    tt_trigger[2] = t2;
    tt_trigger[3] = nullptr;
    // Match progress is kept here between calls, so a leftover would shift the results below.
    for (char *&m : tt_trmatch) m = nullptr;
    // The second "a" resets the match and is not tried again as a start.
    std::vector<int> got;
    for (char c : std::string("aabc")) got.push_back(autoexitchk(c));
    EXPECT_EQ(got, (std::vector<int>{-1, -1, -1, 2}));
    // The final "c" completes both "abc" and "bc"; the lower index, 0, is returned.
    got.clear();
    for (char c : std::string("abc")) got.push_back(autoexitchk(c));
    EXPECT_EQ(got, (std::vector<int>{-1, -1, 0}));
    // The table points at this test's local arrays and must not keep them after the return.
    for (char *&t : tt_trigger) t = nullptr;
    for (char *&m : tt_trmatch) m = nullptr;
}

TEST(ConUtil, DeviceAndErrorTexts) {
    EXPECT_STREQ(ttgtpn(), "/dev/ttyS0");
    errno = ENOENT;
    EXPECT_STREQ(vx_errstr(), std::strerror(ENOENT));
}

// The pager reads its answers from here.
std::string answers;
size_t answer_at;
int scripted(int) {
    if (answer_at >= answers.size()) return -1;
    // The cast keeps bytes from 0x80 up from turning negative and passing for the -1 that means
    // end of input.
    return static_cast<unsigned char>(answers[answer_at++]);
}

class Pager : public testing::Test {
protected:
    void SetUp() override {
        askmore_getc = scripted;
        xaskmore = 1;
        saved_bg = backgrd;
        backgrd = 0;
    }
    void TearDown() override {
        askmore_getc = cmdgetc;
        xaskmore = 1;
        backgrd = saved_bg;
        inserver = 0;
    }
    // Runs the pager on the given keys; its result and what it printed.
    std::pair<int, std::string> ask(const std::string &keys) {
        answers = keys;
        answer_at = 0;
        testing::internal::CaptureStdout();
        int r = askmore();
        std::fflush(stdout);
        return {r, testing::internal::GetCapturedStdout()};
    }
    int saved_bg = 0;
};

TEST_F(Pager, Answers) {
    // A yes wipes the six columns of "more? " with blanks and returns to the margin; a no ends the
    // line instead.
    struct { const char *keys; int result; const char *shown; } cases[] = {
        {"y", 1, "more? \r      \r"},
        {" ", 1, "more? \r      \r"},
        {"\r", 1, "more? \r      \r"},
        {"q", 0, "more? \r\n"},
        {"N", 0, "more? \r\n"},
        {"\x03", 0, "more? ^C...\r\n"},
        {"\x1a", 0, "more? ^Z...\r\n"},
        {"", 0, "more? \r\n"},   // end of input counts as no
        {"xy", 1, "more? Y or space-bar for yes, N for no, G to show the rest\nmore? \r      \r"},
    };
    for (const auto &c : cases) {
        auto [r, shown] = ask(c.keys);
        EXPECT_EQ(r, c.result) << c.keys;
        EXPECT_EQ(shown, c.shown) << c.keys;
        EXPECT_EQ(xaskmore, 1);
    }
}

TEST_F(Pager, GoShowsTheRestWithoutAsking) {
    auto [r, shown] = ask("g");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(xaskmore, 0);
    // Later listings page no more until paging is turned on again.
    auto [r2, shown2] = ask("n");
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(shown2, "");
    // No key was read, so the pager returned before asking.
    EXPECT_EQ(answer_at, 0u);
}

TEST_F(Pager, NeverAsksInTheBackground) {
    backgrd = 1;
    auto [r, shown] = ask("n");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(shown, "");
}

TEST_F(Pager, ServiceIdleTimeoutEndsTheProgram) {
    // In service mode end of input exits with 1 instead of counting as no, and -2 from the reader
    // exits with 0. The first reader gives -2 only when it is passed timelimit, 30; otherwise 'y'
    // would let askmore return and fail the check.
    inserver = 1;
    ztvdcf = 1;
    timelimit = 30;
    answers = "";
    // The child's console output goes to stderr, where the check reads it.
    askmore_getc = [](int timeout) { return timeout == 30 ? -2 : 'y'; };
    EXPECT_EXIT((dup2(2, 1), askmore()), testing::ExitedWithCode(0),
                "\\?ZTV idle timeout - Goodbye\\.");
    askmore_getc = [](int) { return -1; };
    EXPECT_EXIT((dup2(2, 1), askmore()), testing::ExitedWithCode(1), "more\\? ");
    timelimit = 0;
    ztvdcf = 0;
}

}  // namespace
