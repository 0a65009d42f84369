// Start-up helpers: personality by name, the version text, absolute names and the
// program's own directory.
#include "core/globals.h"
#include "app/startup.h"
#include "core/zname.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exercises the start-up helpers against real process state: global string pointers, the PATH
// variable, the current directory and a temporary tree. The helpers makever and getexedir take no
// arguments, so the tests set globals, call them, then read the globals they fill. A test that
// changes such state must put it back, because later tests run in the same process. The two
// table-driven tests only pass a name and compare the result.
TEST(Startup, PersonalityByProgramName) {
    struct Case {
        const char *name;
        int who;
    } cases[] = {
        {"telnet", I_AM_TELNET},        {"TELNET", I_AM_TELNET},    {"Telnet", I_AM_TELNET},
        {"ttelnet", I_AM_TELNET},       {"telnet.exe", I_AM_TOLVEX}, {"telnetd", I_AM_TOLVEX},
        {"ztvd", I_AM_ZTVD},            {"ZTVD", I_AM_ZTVD},        {"ftp", I_AM_FTP},
        {"http", I_AM_HTTP},            {"https", I_AM_TOLVEX},     {"tolvex-sshsub", I_AM_SSHSUB},
        {"TOLVEX-SSHSUB", I_AM_SSHSUB}, {"sshsub", I_AM_TOLVEX},    {"tolvex", I_AM_TOLVEX},
        {"ssh", I_AM_TOLVEX},           {"", I_AM_TOLVEX},          {nullptr, I_AM_TOLVEX},
    };
    // The whole name has to match, ignoring case: "telnetd" and "telnet.exe" fall back to
    // I_AM_TOLVEX, as do an empty and a null name.
    for (const auto &c : cases)
        EXPECT_EQ(vxpersonality(c.name), c.who) << (c.name ? c.name : "(null)");
}

TEST(Startup, Makever) {
    const char *who = vx_s_who, *test = vx_s_test, *tver = vx_s_tver, *name = vx_s_name;
    makever();
    EXPECT_STREQ(versio, "Tolvex 8.0.206, 24 Oct 2002");
    EXPECT_EQ(vernum, 800206);
    EXPECT_EQ(xvernum, 800206);

    vx_s_who = "site";
    vx_s_test = "Beta";
    vx_s_tver = "03";
    makever();
    EXPECT_STREQ(versio, "Tolvex 8.0.206-site Beta.03, 24 Oct 2002");

    // A piece that would reach 128 characters is left out; the others still go in.
    std::string longwho(120, 'w');
    // "Tolvex 8.0.206" is 14 characters, so "-" plus 120 more would make 135. The empty vx_s_test
    // also suppresses the "03" still held in vx_s_tver.
    vx_s_who = longwho.c_str();
    vx_s_test = "";
    makever();
    EXPECT_STREQ(versio, "Tolvex 8.0.206, 24 Oct 2002");

    // Name and version alone too long: just the product name.
    std::string longname(125, 'n');
    // Here 125 characters, a space and "8.0.206" come to 133, so even the shortest form does not
    // fit.
    vx_s_name = longname.c_str();
    makever();
    EXPECT_STREQ(versio, "Tolvex");

    // The globals still point into longwho and longname, so they must be reset before those
    // strings are destroyed. The last makever call then rebuilds versio for later tests.
    vx_s_who = who; vx_s_test = test; vx_s_tver = tver; vx_s_name = name;
    makever();
}

TEST(Startup, Isabsolute) {
    struct Case {
        const char *name;
        int want;
    } cases[] = {{"/etc/passwd", 1}, {"~/x", 1}, {"~user", 1}, {"./x", 0},
                 {"../x", 0},        {"x/y", 0}, {"", 0},      {nullptr, 0}};
    for (const auto &c : cases) EXPECT_EQ(isabsolute(c.name), c.want) << (c.name ? c.name : "(null)");
}

// Runs getexedir for a program name from a given directory and PATH.
class Exedir : public ::testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldcwd_ = cwd;
        const char *p = std::getenv("PATH");
        // Tells an unset PATH from an empty one, so that TearDown can restore either.
        havepath_ = p != nullptr;
        if (p) oldpath_ = p;
        char real[PATH_MAX];
        // Links are resolved first because the expected directories are compared as plain text.
        ASSERT_NE(realpath(tmp_.path().c_str(), real), nullptr);
        dir_ = real;
        ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0755), 0);
        tmp_.write("bin/prog", "#!/bin/sh\n");
        chmod((dir_ + "/bin/prog").c_str(), 0755);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(oldcwd_.c_str()), 0);
        if (havepath_) setenv("PATH", oldpath_.c_str(), 1);
        else unsetenv("PATH");
        // The pointer was left aimed at a local string of exedir_for that no longer exists.
        xarg0 = nullptr;
    }
    std::string exedir_for(const char *arg0) {
        std::string a(arg0);
        // xarg0 is the input and exedir the output of getexedir; the local copy gives it writable
        // characters.
        xarg0 = a.data();
        getexedir();
        return exedir ? exedir : "(null)";
    }
    e2e::TempDir tmp_;
    std::string dir_, oldcwd_, oldpath_;
    bool havepath_ = false;
};

TEST_F(Exedir, AbsoluteAndRelativeNamesWithADirectory) {
    EXPECT_EQ(exedir_for((dir_ + "/bin/prog").c_str()), dir_ + "/bin/");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_EQ(exedir_for("bin/prog"), dir_ + "/bin/");
    EXPECT_EQ(exedir_for("./bin/prog"), dir_ + "/bin/");
    // The directory exists but the file does not, which yields the root fallback.
    EXPECT_EQ(exedir_for("bin/missing"), "/");
}

TEST_F(Exedir, ThroughPath) {
    // The "::" makes an empty PATH element, which must not stop the search before the last one.
    setenv("PATH", ("/nonexistent::" + dir_ + "/bin").c_str(), 1);
    EXPECT_EQ(exedir_for("prog"), dir_ + "/bin/");
    setenv("PATH", ("/nonexistent:" + dir_ + "/bin/").c_str(), 1);   // element ending in "/"
    EXPECT_EQ(exedir_for("prog"), dir_ + "/bin/");
}

TEST_F(Exedir, CurrentDirectoryThenRoot) {
    unsetenv("PATH");
    ASSERT_EQ(chdir((dir_ + "/bin").c_str()), 0);
    EXPECT_EQ(exedir_for("prog"), dir_ + "/bin/");
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(exedir_for("prog"), dir_ + "/bin/");   // not on PATH, but here
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_EQ(exedir_for("prog"), "/");
}

}  // namespace
