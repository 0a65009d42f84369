// Pieces of the service login that need no account: the forbidden-user file, the wtmp
// record and its writer, SHOW ZTV.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/globals.h"
#include "core/vxstring.h"
#include "app/xopts.h"
#include "app/ztvlogin.h"
#include "ptydriver.h"

namespace {

// The name must match a whole line: "al" and "alic" are prefixes of a listed name and pass. A
// line's ending does not count, so "bob" matches "bob\r\n" and "dave" matches a last line that has
// no newline.
TEST(Checkuser, WholeLinesOnlyCommentsSkipped) {
    e2e::TempDir dir;
    // The 300 x's make one line of 305 characters. If the tail of an overlong line were taken as a
    // fresh line, "carol" would wrongly be forbidden.
    dir.write("ftpusers", "# comment alice\nalice\n root\n\nbob\r\n" + std::string(300, 'x') + "carol\n#x\n" +
                              "dave");
    makestr(&userfile, dir.file("ftpusers").c_str());
    struct Case {
        const char *name;
        int forbidden;
    };
    const Case cases[] = {
        {"alice", 1}, {"al", 0},    {"alic", 0},   {"root", 0},   // " root" is a comment line
        {"bob", 1},   {"carol", 0},                            // carol only ends an overlong line
        {"dave", 1},  {"", 1},      {"mallory", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkuser(c.name), c.forbidden);
    }
    makestr(&userfile, dir.file("missing").c_str());
    EXPECT_EQ(checkuser("alice"), 0);   // no file: nothing is forbidden
    makestr(&userfile, nullptr);
}

TEST(Wtmp, RecordLayout) {
    unsigned char rec[WTMPRECSIZ];
    // Each byte of the time value is different, so the checks at 340 (4, the low byte) and 343 (1,
    // the high byte) pin the stored order as low byte first.
    mkwtmprec(rec, "ztv_1a2b", "alice", "client.example", 0x01020304L);
    EXPECT_EQ(rec[0], 0);   // type 0, pid 0
    EXPECT_EQ(std::memcmp(rec + 4, "\0\0\0\0", 4), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(rec + 8), "ztv_1a2b");
    EXPECT_STREQ(reinterpret_cast<char *>(rec + 44), "alice");
    EXPECT_STREQ(reinterpret_cast<char *>(rec + 76), "client.example");
    EXPECT_EQ(rec[340], 4);
    EXPECT_EQ(rec[343], 1);
    for (int i = 344; i < WTMPRECSIZ; i++) ASSERT_EQ(rec[i], 0) << i;

    // Texts are cut to their fields, terminated, and never carry control characters.
    std::string longhost(400, 'h');
    // The name field runs from 44 to 75, so 40 characters become 31 plus the NUL. The host field
    // holds 255 plus the NUL, from 76 to 331.
    mkwtmprec(rec, "l", std::string(40, 'u').c_str(), longhost.c_str(), 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<char *>(rec + 44)), 31u);
    EXPECT_EQ(std::strlen(reinterpret_cast<char *>(rec + 76)), 255u);
    mkwtmprec(rec, "l", "a\nb\033c", "", 0);
    EXPECT_STREQ(reinterpret_cast<char *>(rec + 44), "a_b_c");
}

TEST(Wtmp, AppendsWholeRecordsAndGivesUpOnAnOpenFailure) {
    e2e::TempDir dir;
    dir.write("wtmp", "");
    makestr(&wtmpfile, dir.file("wtmp").c_str());
    vxxwtmp = 1;
    // Zero stands for "not open yet", so the first logwtmp call has to open the file itself; the
    // second call must add to it, not overwrite.
    wtmpfd = 0;
    logwtmp("ztv_0001", "alice", "h");
    logwtmp("ztv_0001", "", "");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("wtmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2 * WTMPRECSIZ);
    std::string w = dir.read("wtmp");
    EXPECT_STREQ(w.c_str() + 44, "alice");
    EXPECT_STREQ(w.c_str() + WTMPRECSIZ + 44, "");
    close(wtmpfd);

    // The old descriptor was just closed, so its number must be forgotten or the next call would
    // not try the new path.
    wtmpfd = 0;
    makestr(&wtmpfile, dir.file("nodir/wtmp").c_str());
    logwtmp("ztv_0001", "alice", "h");
    EXPECT_EQ(vxxwtmp, 0);   // no further attempts
    logwtmp("ztv_0001", "alice", "h");
    EXPECT_EQ(wtmpfd, 0);
    // The failed open switched logging off, so it is turned on again for whatever runs next.
    vxxwtmp = 1;
    makestr(&wtmpfile, nullptr);
}

TEST(ShowZtv, ListsTheSettingsButNotToGuests) {
    isguest = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sho_ztv(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "?Command disabled\r\n");
    EXPECT_EQ(success, 0);
    isguest = 0;
    // A value other than the 300 put back below shows that the listing reads the variable.
    logintimo = 45;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sho_ztv(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // With a start position of 0, rfind can only match at the beginning, so this is a prefix test.
    EXPECT_EQ(out.rfind("ZTV Settings\r\n  Anonymous Initfile:  <none>\r\n  Anonymous Login:     1\r\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("  Timeout (seconds):   45\r\n"), std::string::npos);
    EXPECT_NE(out.find("  Userfile:            <none>\r\n"), std::string::npos);
    EXPECT_NE(out.find("  Xferlog:             0\r\n"), std::string::npos);
    logintimo = 300;
}

TEST(Login, NoPasswordWithoutAName) {
    // zvpass without an accepted name, and zvuser once logged in, refuse.
    askpasswd = 0;
    EXPECT_EQ(zvpass("secret"), 0);
    logged_in = 1;
    EXPECT_EQ(zvuser("anonymous"), 0);
    // Must be cleared before vxxlogin, so that its 0 comes from not being interactive and not from
    // an existing login.
    logged_in = 0;
    EXPECT_EQ(vxxlogin(nullptr, nullptr, nullptr, 0), 0);   // not interactive: nothing to ask
}

}  // namespace
