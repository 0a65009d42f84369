#include "interp/cmdfiles.h"

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/lexer.h"
#include "interptest.h"
#include "parsetest.h"
#include "ptydriver.h"
#include "security/tls.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using parsetest::Capture;

namespace {

class CmdFiles : public InterpTest {
  protected:
    e2e::TempDir dir;

    std::string write(const std::string &name, const std::string &text) {
        std::ofstream(dir.file(name), std::ios::binary) << text;
        return dir.file(name);
    }

    // Every command getnct reads from the text, then the result that ended the reading.
    std::vector<std::string> commands(const std::string &text, int max = CMDBL, int *end = nullptr) {
        std::string name = write("cmds", text);
        std::vector<std::string> got;
        EXPECT_EQ(dotake(name.c_str()), 1);
        std::string buf(static_cast<size_t>(max) + 4, '\0');
        int x;
        while ((x = getnct(buf.data(), max, tfile[tlevel], 0)) == 0) got.push_back(buf.c_str());
        if (end) *end = x;
        popclvl();
        return got;
    }
};

TEST_F(CmdFiles, CommandsOutOfLines) {
    struct Case {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"echo a ; a remark\necho b\t# another\n", {"echo a\n", "echo b\n"}},
        {"echo a;b#c\n", {"echo a;b#c\n"}},
        {"; whole line\n# whole line\n\n", {"\n", "\n", "\n"}},
        {"echo \\-\necho \\{\n", {"echo \\-\n", "echo \\{\n"}},
        {"echo one -\ntwo\n", {"echo one two\n"}},
        {"echo one-\n two\n", {"echo one two\n"}},
        {"define greet {\necho hello\n\n  \t\necho world\n}\nnext\n",
         {"define greet {echo hello,echo world }\n", "next\n"}},
        {"a {\nb {\nc\n}\nd\n}\n", {"a {b {c,},d }\n"}},
        {"do x {,-\necho y\n}\n", {"do x {echo y }\n"}},
        {"echo\ttabbed\r\n", {"echo tabbed\r"}},
        // Any terminator ends a line; a carriage return and line feed are one line end.
        {"echo a\recho b\rexit\r", {"echo a\r", "echo b\r", "exit\r"}},
        {"one\vtwo\fthree\r\n\r\nfour\n", {"one\v", "two\f", "three\r", "\r", "four\n"}},
        {"define m {\recho in\r}\rm\r", {"define m {echo in }\r", "m\r"}},
        {"echo one -\n", {}},   // an unfinished continuation at the end is dropped
    };
    for (const auto &c : cases) {
        int end = 0;
        EXPECT_EQ(commands(c.text, CMDBL, &end), c.want) << c.text;
        EXPECT_EQ(end, -1) << c.text;
    }
}

TEST_F(CmdFiles, LastLineWithoutTerminator) {
    Capture out;
    EXPECT_EQ(commands("echo a\necho last"), (std::vector<std::string>{"echo a\n", "echo last\n"}));
    EXPECT_EQ(out.text(), "WARNING: Last line of command file lacks terminator\n");
}

TEST_F(CmdFiles, OverlongAndBrokenLines) {
    int end = 0;
    EXPECT_TRUE(commands("0123456789012345678901234567\nnext\n", 20, &end).empty());
    EXPECT_EQ(end, -3);
    EXPECT_TRUE(commands(std::string("ab\0cd\nnext\n", 11), CMDBL, &end).empty());
    EXPECT_EQ(end, -3);
    Capture out;
    EXPECT_TRUE(commands("x {\naaaaaaaaaaaaaaa\n}\n", 20, &end).empty());
    EXPECT_EQ(end, -4);
    EXPECT_EQ(out.text(), "?Line too long, maximum length: 20.\n");
}

// A block still open at the end of the file is an error naming the line it opened on.
TEST_F(CmdFiles, AnUnclosedBlockIsAnError) {
    const struct {
        const char *text;
        int line;
        std::vector<std::string> before;
    } cases[] = {{"echo a\nb\nx {\ny\n\n", 3, {"echo a\n", "b\n"}},
                 {"echo a\ndo x {,-\necho y\n", 2, {"echo a\n"}}};
    for (const auto &c : cases) {
        Capture out;
        int end = 0;
        EXPECT_EQ(commands(c.text, CMDBL, &end), c.before) << c.text;
        EXPECT_EQ(end, -5) << c.text;
        EXPECT_EQ(out.text(), "?Unclosed \"{\" at line " + std::to_string(c.line) + " of " +
                                  dir.file("cmds") + "\n");
    }
}

TEST_F(CmdFiles, LinesAreCountedAndEchoed) {
    std::string name = write("count", "one\n\ntwo -\nmore\n");
    ASSERT_EQ(dotake(name.c_str()), 1);
    char buf[100];
    int saved = techo;
    techo = 1;
    pflag = 1;
    Capture out;
    for (int i = 0; i < 3; i++) ASSERT_EQ(getnct(buf, 90, tfile[tlevel], 0), 0);
    techo = saved;
    EXPECT_EQ(tfline[tlevel], 4);
    EXPECT_EQ(out.text(), "  1. one\n  2. \n  3. two -\n  4. more\n");
}

TEST_F(CmdFiles, BareCarriageReturnsCountAsLines) {
    std::string name = write("cr", "one\rtwo\r\nthree\r");
    ASSERT_EQ(dotake(name.c_str()), 1);
    char buf[100];
    for (int i = 0; i < 3; i++) ASSERT_EQ(getnct(buf, 90, tfile[tlevel], 0), 0);
    EXPECT_EQ(tfline[tlevel], 3);
    EXPECT_EQ(getnct(buf, 90, tfile[tlevel], 0), -1);
    popclvl();
}

TEST_F(CmdFiles, DebugLogKeepsNoRecallCommandsOut) {
    std::string log = dir.file("debug.log");
    ASSERT_EQ(debopn(log.c_str(), 0), 1);
    commands("echo visible\n^ secret words\n");
    doclslog(0);
    std::ifstream f(log);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("CMD(F)[echo visible"), std::string::npos) << text;
    EXPECT_NE(text.find("CMD(F)[(not logged)]"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// Each family that knows which of its fields carry a password answers for its own lines.
TEST(LoggedAs, LinesWithPasswordsOfEachFamilyStayOut) {
    struct {
        const char *line;
        bool secret;
    } const cases[] = {
        {"echo hello", false},
        {"set login password abc", true},
        {"set login userid joe", false},
        {"ftp user joe abc", true},
        {"ftp dir", false},
        {"http get http://joe:abc@example.invalid/x", true},
        {"http get http://example.invalid/x", false},
        {"authenticate k5 init /password:abc", true},
        {"remote login joe abc", true},
        {"remote directory", false},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(loggedas(c.line), c.secret ? "(not logged)" : c.line) << c.line;
}

TEST_F(CmdFiles, TakePushesALevelWithinTheLimits) {
    {
        Capture out;
        EXPECT_EQ(dotake(dir.file("missing").c_str()), 0);
        EXPECT_EQ(success, 0);
        EXPECT_NE(out.text().find(dir.file("missing")), std::string::npos);
        EXPECT_EQ(dotake(""), 0);
    }
    EXPECT_EQ(cmdlvl, 0);
    EXPECT_EQ(tlevel, -1);
    std::string name = write("f", "x\n");
    for (int i = 0; i < MAXTAKE; i++) ASSERT_EQ(dotake(name.c_str()), 1) << i;
    EXPECT_EQ(cmdstk[cmdlvl].source, SRC_TAKE);
    EXPECT_EQ(cmdstk[cmdlvl].level, MAXTAKE - 1);
    {
        Capture out;
        EXPECT_EQ(dotake(name.c_str()), 0);
        EXPECT_EQ(out.text(), "?Take files nested too deeply\n");
    }
    dostop();
    EXPECT_EQ(tlevel, -1);
    EXPECT_EQ(tfile[0], nullptr);
    while (cmdlvl < CMDSTKL - 2) pushclvl(SRC_PROMPT, 0, 0);
    EXPECT_EQ(dotake(name.c_str()), 1);   // level 183, the last one
    EXPECT_EQ(cmdlvl, CMDSTKL - 1);
    Capture out;
    EXPECT_EQ(dotake(name.c_str()), 0);
    EXPECT_EQ(out.text(), "?TAKE files and/or DO commands nested too deeply\n");
    EXPECT_EQ(tlevel, 0);
}

// doinit with HOME and the environment as given; the file it pushed ("" none).
class InitFile : public CmdFiles {
  protected:
    void SetUp() override {
        CmdFiles::SetUp();
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        unsetenv("UTOLVEX.INI");
        unsetenv("UTOLVEX_INI");
        noinit = rcflag = 0;
        vxstrncpy(tolvrc, ".tolvrc", TOLVRCL + 1);
    }
    void TearDown() override {
        setenv("HOME", saved_home_.c_str(), 1);
        unsetenv("UTOLVEX.INI");
        unsetenv("UTOLVEX_INI");
        rcflag = 0;
        vxstrncpy(tolvrc, ".tolvrc", TOLVRCL + 1);
        CmdFiles::TearDown();
    }
    std::string pushed() {
        if (!rcflag) vxstrncpy(tolvrc, ".tolvrc", TOLVRCL + 1);
        doinit();
        std::string got = tlevel == 0 ? tfnam[0] : "";
        dostop();
        return got;
    }
    std::string saved_home_;
};

TEST_F(InitFile, SearchOrder) {
    setenv("HOME", (dir.path() + "/").c_str(), 1);
    EXPECT_EQ(pushed(), "");
    std::string my = write(".mytolvrc", "x\n");
    EXPECT_EQ(pushed(), my);   // joined with exactly one slash
    std::string rc = write(".tolvrc", "x\n");
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(pushed(), rc);
    EXPECT_EQ(std::string(inidir), dir.path() + "/");
    std::string other = write("other", "x\n");
    setenv("UTOLVEX_INI", other.c_str(), 1);
    EXPECT_EQ(pushed(), other);
    std::string dotted = write("dotted", "x\n");
    setenv("UTOLVEX.INI", dotted.c_str(), 1);
    EXPECT_EQ(pushed(), dotted);
    setenv("UTOLVEX.INI", dir.file("absent").c_str(), 1);
    EXPECT_EQ(pushed(), my);   // an unreadable choice falls back to .mytolvrc
    rcflag = 1;
    vxstrncpy(tolvrc, rc.c_str(), TOLVRCL + 1);
    EXPECT_EQ(pushed(), rc);   // -y wins over the environment
    noinit = 1;
    EXPECT_EQ(pushed(), "");
    EXPECT_EQ(std::string(inidir), "");
    noinit = 0;
}

TEST_F(InitFile, MissingFileFromTheOptionIsReported) {
    setenv("HOME", dir.path().c_str(), 1);
    rcflag = 1;
    std::string missing = dir.file("nothere");
    vxstrncpy(tolvrc, missing.c_str(), TOLVRCL + 1);
    Capture out;
    EXPECT_EQ(pushed(), "");
    EXPECT_EQ(out.text(), "?No such file or directory - " + missing + "\n");
}

TEST_F(InitFile, LongHomeIsBounded) {
    std::string deep = dir.path();
    while (deep.size() < 4000) {
        deep += "/" + std::string(std::min<size_t>(200, 4090 - deep.size()), 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    setenv("HOME", deep.c_str(), 1);
    EXPECT_EQ(pushed(), "");
    std::string longname(TOLVRCL + 10, 'x');
    setenv("UTOLVEX_INI", longname.c_str(), 1);
    EXPECT_EQ(pushed(), "");
}

TEST_F(CmdFiles, ServiceConfigurationFileIsTheFirstLevel) {
    std::string conf = write("ztvd.conf", "set something\n");
    char *saved = ztvdconf;
    ztvdconf = conf.data();
    ssl_verify_flag = 1;
    EXPECT_EQ(doztvdinit(), 1);
    EXPECT_EQ(ssl_verify_flag, 0);   // only the file itself may turn the checks on
    EXPECT_EQ(cmdlvl, 1);
    EXPECT_EQ(cmdstk[1].source, SRC_TAKE);
    EXPECT_EQ(std::string(tfnam[0]), conf);
    dostop();
    std::string missing = dir.file("none.conf");
    ztvdconf = missing.data();
    Capture out;
    EXPECT_EQ(doztvdinit(), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(cmdlvl, 0);
    ztvdconf = saved;
}

TEST_F(CmdFiles, CdBackAndCdup) {
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    parsetest::command(sub + "\r");
    EXPECT_EQ(docd(XXCWD), 1);
    char now[4096];
    EXPECT_EQ(std::string(getcwd(now, sizeof now)), sub);
    parsetest::command("\r");
    EXPECT_EQ(docd(XXCDUP), 1);
    EXPECT_EQ(std::string(getcwd(now, sizeof now)), dir.path());
    parsetest::command("\r");
    EXPECT_EQ(docd(XXBACK), 1);
    EXPECT_EQ(std::string(getcwd(now, sizeof now)), sub);
    parsetest::command("\r");
    EXPECT_EQ(docd(XXBACK), 1);
    EXPECT_EQ(std::string(getcwd(now, sizeof now)), dir.path());
    ASSERT_EQ(chdir(start), 0);
}

}  // namespace
