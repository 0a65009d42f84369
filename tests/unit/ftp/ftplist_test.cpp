// The remote-list pieces that need no server: the MLSD fact reader and the check a
// server's name must pass before it may name a local file.
#include "ftp/ftplist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FactCase {
    const char *line;
    const char *name;      // nullptr: no name
    long size;
    int type;
    const char *mdtm;      // nullptr: none
};

TEST(FtpList, ParsefactsReadsTypeSizeAndModify) {
    const FactCase cases[] = {
        {"type=file;size=10;modify=20021024153012; y.txt", "y.txt", 10, 1, "20021024153012"},
        {"type=dir;size=0; x", "x", 0, 2, nullptr},
        {"Type=CDir;perm=el; .", ".", -1, 3, nullptr},
        {"TYPE=pdir; ..", "..", -1, 4, nullptr},
        {"type=OS.unix=slink;unique=1; link", "link", -1, 0, nullptr},
        {"size=12x;type=file; bad size", "bad size", -1, 1, nullptr},
        {"size=-3;type=file; neg", "neg", -1, 1, nullptr},
        {"size=99999999999999999999999;type=file; big", "big", -1, 1, nullptr},
        {"type=file;size=5;", nullptr, 5, 1, nullptr},
        {"type=file;size=5;  two blanks", "two blanks", 5, 1, nullptr},
        // A fact with no ";" ends fact reading: the rest is the name.
        {"type=file;size=7 name=with equals", "size=7 name=with equals", -1, 1, nullptr},
        // An "=" inside the name is not a fact.
        {"type=file; a=b;c", "a=b;c", -1, 1, nullptr},
        {"plain name", "plain name", -1, 0, nullptr},
        {"", nullptr, -1, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string buf = c.line;
        havesize = -1;
        havetype = 0;
        havemdtm = nullptr;
        const char *n = parsefacts(buf.data());
        if (c.name) {
            ASSERT_NE(n, nullptr);
            EXPECT_STREQ(n, c.name);
        } else {
            EXPECT_EQ(n, nullptr);
        }
        EXPECT_EQ(havesize, c.size);
        EXPECT_EQ(havetype, c.type);
        if (c.mdtm) {
            ASSERT_NE(havemdtm, nullptr);
            EXPECT_STREQ(havemdtm, c.mdtm);
        } else {
            EXPECT_EQ(havemdtm, nullptr);
        }
    }
    EXPECT_EQ(parsefacts(nullptr), nullptr);
}

TEST(FtpList, NameCheckKeepsNamesBelowTheDirectory) {
    const struct {
        const char *name;
        int ok;
    } cases[] = {
        {"file.txt", 1}, {"sub/file", 1}, {"..hidden", 1}, {"a..b", 1}, {".profile", 1},
        {"sub/.x", 1},   {"dir/", 1},     {"", 0},         {".", 0},    {"..", 0},
        {"../x", 0},     {"a/../b", 0},   {"a/..", 0},     {"/etc/x", 0}, {"/", 0},
        {"a\x01" "b", 0}, {"tab\there", 0}, {"nl\n", 0},     {"del\x7f", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ftp_namesafe(c.name), c.ok);
    }
    EXPECT_EQ(ftp_namesafe(nullptr), 0);
}

}  // namespace
