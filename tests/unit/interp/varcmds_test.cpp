// READ, which needs a read file that only OPEN READ opens from a script.
#include "interp/varcmds.h"

#include "commands/docmd.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "interptest.h"
#include "parsetest.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using parsetest::Capture;

namespace {

using VarCmds = InterpTest;

int read(const char *rest) {
    parsetest::command(rest);
    return doask(XXREAD);
}

TEST_F(VarCmds, ReadTakesOneLineAtATimeAndClosesAtTheEnd) {
    char path[] = "/tmp/varcmdsXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "first line\nsecond\n", 18), 18);
    close(fd);
    ASSERT_EQ(zopeni(ZREADFILE, path), 1);
    EXPECT_EQ(read("\\%a\r"), 1);
    EXPECT_EQ(value("\\%a"), "first line");
    EXPECT_EQ(readsize, 10);
    EXPECT_EQ(read("line\r"), 1);
    EXPECT_EQ(value("line"), "second");
    EXPECT_EQ(read("\\%a\r"), 0);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(value("\\%a"), "");   // removed at the end of the file
    EXPECT_EQ(chkfn(ZREADFILE), 0);
    {
        Capture out;
        EXPECT_EQ(read("\\%a\r"), 0);
        EXPECT_EQ(out.text(), "?Read file not open\n");
    }
    Capture out;
    EXPECT_EQ(read("\r"), -9);
    EXPECT_EQ(out.text(), "?Variable name required\n");
    std::remove(path);
}

}  // namespace
