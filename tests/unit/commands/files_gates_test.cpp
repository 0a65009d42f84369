// The file commands' gates: service-mode permissions and guests, and commands sent by the
// remote host (APC) that would write a local file, refused silently with nothing touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cmdrun.h"
#include "core/globals.h"
#include "connect/conect.h"
#include "interp/cmdloop.h"

namespace {

using cmdrun::dispatch;

class FilesGates : public ::testing::Test {
  protected:
    void SetUp() override {
        cmdini();
        keep_(inserver)(isguest)(local)(tcp_incoming)(en_del)(en_typ)(en_ren)(en_cpy)(en_dir)
            (apcactive)(apcstatus)(success);
        char t[] = "/tmp/filesgatesXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir_ = t;
        ASSERT_EQ(getcwd(old_, sizeof old_), old_);
        ASSERT_EQ(chdir(t), 0);
        std::ofstream("a.txt") << "alpha\n";
        std::ofstream("b.txt") << "beta\n";
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static bool exists(const char *name) { return access(name, F_OK) == 0; }
    cmdrun::Keep keep_;
    std::string dir_;
    char old_[4096];
};

TEST_F(FilesGates, ServiceModePermissionsAndGuests) {
    inserver = 1;
    local = 0;
    const int all = 3;
    en_del = en_typ = en_ren = en_cpy = en_dir = all;
    en_typ = 1;   // this side counts as remote: GREP and TYPE are off
    EXPECT_EQ(dispatch("grep alpha a.txt").said, "?Sorry, GREP command disabled\n");
    EXPECT_EQ(dispatch("type a.txt").said, "?Sorry, TYPE command disabled\n");
    en_typ = all;
    isguest = 1;
    EXPECT_EQ(dispatch("chmod 600 a.txt").said, "?Sorry, CHMOD unavailable to guests\n");
    EXPECT_EQ(dispatch("delete a.txt").said, "?Sorry, DELETE is disabled\n");
    EXPECT_EQ(dispatch("rename a.txt b.txt").said, "?Sorry, renaming of files is disabled\n");
    isguest = 0;
    // Replacing an existing file needs the DELETE permission, for COPY and for RENAME.
    en_del = 1;
    EXPECT_EQ(dispatch("copy a.txt b.txt").said, "?Sorry, overwriting existing files is disabled\n");
    EXPECT_EQ(dispatch("rename a.txt b.txt").said, "?Sorry, overwriting existing files is disabled\n");
    ASSERT_EQ(mkdir("d", 0755), 0);
    std::ofstream("d/a.txt") << "old\n";
    EXPECT_EQ(dispatch("copy a.txt d").said, "?Sorry, overwriting existing files is disabled\n");
    EXPECT_TRUE(exists("a.txt"));
    EXPECT_TRUE(exists("b.txt"));
}

TEST_F(FilesGates, HostSentCommandsWriteNothing) {
    apcactive = 2;
    for (const char *cmd : {"directory /output:list.txt", "type /output:copy.txt a.txt",
                            "grep /output:hits.txt alpha a.txt", "copy a.txt c.txt",
                            "delete a.txt", "purge", "rename a.txt r.txt", "ls"}) {
        success = 1;
        cmdrun::Outcome o = dispatch(cmd);
        EXPECT_EQ(o.rc, 0) << cmd;
        EXPECT_EQ(success, 0) << cmd;
        EXPECT_EQ(o.said, "") << cmd;
    }
    for (const char *name : {"list.txt", "copy.txt", "hits.txt", "c.txt", "r.txt"})
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_TRUE(exists("a.txt"));
    // What only reads is allowed.
    EXPECT_EQ(dispatch("grep alpha a.txt").said, "alpha\n");
}

TEST_F(FilesGates, ParseErrorsTouchNothing) {
    for (const char *cmd : {"delete /page a.txt", "delete /after a.txt", "copy /append /swap a.txt b.txt",
                            "purge /keep:40", "chmod 9 a.txt", "grep", "type /prefix a.txt",
                            "directory /array:9"}) {
        cmdrun::Outcome o = dispatch(cmd);
        EXPECT_LT(o.rc, 0) << cmd << ": " << o.said;
    }
    EXPECT_TRUE(exists("a.txt"));
    EXPECT_TRUE(exists("b.txt"));
    std::ifstream b("b.txt");
    std::string text((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "beta\n");
}

}  // namespace
