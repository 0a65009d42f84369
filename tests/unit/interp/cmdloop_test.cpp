#include "interp/cmdloop.h"

#include "core/globals.h"
#include "core/interrupts.h"
#include "protocol/packet.h"
#include "protocol/window.h"
#include "core/vxstring.h"
#include "interp/cmdfiles.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interptest.h"
#include "parsetest.h"
#include "ptydriver.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using parsetest::Capture;

namespace {

using CmdLoop = InterpTest;

// The commands getncm reads out of a macro text, with their line ends.
std::vector<std::string> macrocommands(const char *text) {
    std::vector<std::string> got;
    if (addmac("m", text) < 0 || dodo(mxlook(mactab, "m", nmac), nullptr, 0) != 1) return got;
    int level = cmdlvl;
    char buf[256];
    while (cmdlvl == level && getncm(buf, 200) == 0) got.push_back(buf);
    return got;
}

TEST_F(CmdLoop, MacroTextSplitsAtUnprotectedCommas) {
    struct Case {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"a,,b", {"a\r", "\r", "b\r"}},   // the blank command still ends its line
        {",a", {"\r", "a\r"}},
        {"a,b,", {"a\r", "b\r"}},
        {"f(x,y),{p,q},\"s,t\",u\\,v", {"f(x,y)\r", "{p,q}\r", "\"s,t\"\r", "u\\,v\r"}},
        {"x),y", {"x)\r", "y\r"}},   // a closing parenthesis at depth 0 is not counted
        {"echo \\{44},b", {"echo \\{44}\r", "b\r"}},
        {"echo \\{,b}", {"echo \\{\r", "b}\r"}},   // a quoted brace does not group
    };
    for (const auto &c : cases) {
        EXPECT_EQ(macrocommands(c.text), c.want) << c.text;
        EXPECT_EQ(cmdlvl, 0) << c.text;   // the used-up macro has been popped
        dostop();
    }
}

TEST_F(CmdLoop, MacroEchoShowsEachCommand) {
    mecho = 1;
    pflag = 1;
    Capture out;
    macrocommands("one,two");
    mecho = 0;
    EXPECT_EQ(out.text(), "one\ntwo\n");
}

TEST_F(CmdLoop, EndOfMacroText) {
    EXPECT_EQ(iseom(nullptr), 1);
    EXPECT_EQ(iseom(" ,\t,\r\n"), 1);
    EXPECT_EQ(iseom(" , x"), 0);
}

TEST_F(CmdLoop, PushCopiesTheLevelBelowAndPopRestores) {
    takerr[0] = 1;
    merror[0] = 1;
    count[0] = 7;
    ifcmd[0] = 2;
    iftest[0] = 1;
    quiet = 0;
    ASSERT_EQ(pushclvl(SRC_PROMPT, 0, CF_APC), 1);
    EXPECT_EQ(takerr[1], 1);
    EXPECT_EQ(merror[1], 1);
    EXPECT_EQ(count[1], 7);
    EXPECT_EQ(ifcmd[1], 0);
    EXPECT_EQ(iftest[1], 0);
    EXPECT_EQ(cmdstk[1].flags, CF_APC);
    quiet = 1;   // set at the pushed level
    makestr(&prstring[0], "Saved> ");
    cmsetp("Inner> ");
    EXPECT_EQ(popclvl(), 0);
    EXPECT_EQ(quiet, 0);
    EXPECT_EQ(std::string(cmgetp()), "Saved> ");
    EXPECT_EQ(prstring[0], nullptr);
    EXPECT_EQ(popclvl(), 0);   // harmless at the top
    takerr[0] = merror[0] = count[0] = ifcmd[0] = iftest[0] = 0;
    cmsetp(vxprompt);
    while (cmdlvl < CMDSTKL - 1) ASSERT_GT(pushclvl(SRC_PROMPT, 0, 0), 0);
    EXPECT_EQ(pushclvl(SRC_PROMPT, 0, 0), -1);
    EXPECT_EQ(cmdlvl, CMDSTKL - 1);
}

TEST_F(CmdLoop, PrepopLeavesOnlyLevelsWithCommands) {
    e2e::TempDir dir;
    std::ofstream(dir.file("empty")) << "";
    std::ofstream(dir.file("full")) << "echo x\n";
    ASSERT_EQ(dotake(dir.file("full").c_str()), 1);
    ASSERT_EQ(addmac("spent", " , ,"), 0);
    ASSERT_EQ(dodo(0, nullptr, 0), 1);
    ASSERT_EQ(dotake(dir.file("empty").c_str()), 1);
    EXPECT_EQ(cmdlvl, 3);
    EXPECT_EQ(prepop(), 1);
    EXPECT_EQ(cmdstk[1].source, SRC_TAKE);
    EXPECT_EQ(tlevel, 0);
    EXPECT_EQ(maclvl, -1);
}

TEST_F(CmdLoop, StackDisplay) {
    e2e::TempDir dir;
    std::ofstream(dir.file("f")) << "one\ntwo\n";
    ASSERT_EQ(dotake(dir.file("f").c_str()), 1);
    char buf[64];
    getnct(buf, 60, tfile[tlevel], 0);
    getnct(buf, 60, tfile[tlevel], 0);
    addmac("_while", "x");
    addmac("user", "x");
    addmac("_whi2", "x");
    dodo(mxlook(mactab, "user", nmac), nullptr, 0);
    dodo(mxlook(mactab, "_while", nmac), nullptr, 0);
    dodo(mxlook(mactab, "_whi2", nmac), nullptr, 0);
    pushclvl(SRC_PROMPT, 0, 0);
    pushclvl(7, 0, 0);
    Capture out;
    shostack();
    EXPECT_EQ(out.text(), "  6. ERROR : Command source unknown\n"
                          "  5. Prompt:\n"
                          "  4. Macro : WHILE\n"
                          "  3. Macro : _while\n"
                          "  2. Macro : user\n"
                          "  1. File  : " + dir.file("f") + " (line 2)\n"
                          "  0. Prompt: (top level)\n");
}

TEST_F(CmdLoop, StopUnwindsEverything) {
    e2e::TempDir dir;
    std::ofstream(dir.file("f")) << "x\n";
    addmac("m", "a,b");
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(dotake(dir.file("f").c_str()), 1);
        ASSERT_EQ(dodo(mxlook(mactab, "m", nmac), "arg", 0), 1);
    }
    addmac("\\%1", "changed");
    EXPECT_EQ(dostop(), 0);
    EXPECT_EQ(cmdlvl, 0);
    EXPECT_EQ(tlevel, -1);
    EXPECT_EQ(maclvl, -1);
    EXPECT_EQ(xcmdsrc, 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(tfile[i], nullptr);
    EXPECT_EQ(a_ptr[0], topxarg);
}

// Runs a command file to its end with the loop, as start-up does; the output.
class Loop : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        defbuiltinmacros();
    }
    e2e::TempDir dir;
    std::string file(const std::string &text) {
        std::ofstream(dir.file("s.tv")) << text;
        return dir.file("s.tv");
    }
    std::string run(const std::string &text) {
        Capture out;
        EXPECT_EQ(dotake(file(text).c_str()), 1);
        while (tlevel > -1) parser(1);
        return out.text();
    }
    std::string stack(int line) const {
        return "Command stack:\n  1. File  : " + dir.file("s.tv") + " (line " +
               std::to_string(line) + ")\n  0. Prompt: (top level)\n";
    }
};

TEST_F(Loop, TakeErrorEndsTheFileAtTheFirstFailure) {
    EXPECT_EQ(run("echo a\nnosuchword\necho b\n"),
              "a\n?Not a command or macro name: \"nosuchword\"\n" + stack(2) + "b\n");
    takerr[0] = 1;
    EXPECT_EQ(run("echo a\nnosuchword\necho b\n"),
              "a\n?Not a command or macro name: \"nosuchword\"\n" + stack(2) +
                  "Command file terminated by error.\n");
    takerr[0] = 0;
    EXPECT_EQ(cmdlvl, 0);
}

TEST_F(Loop, MacroErrorEndsTheMacro) {
    merror[0] = 1;
    std::string out = run("define m {echo in, nosuchword, echo skipped}\ndo m\necho after\n");
    merror[0] = 0;
    EXPECT_EQ(out, "in\n?Not a command or macro name: \"nosuchword\"\n"
                   "Command stack:\n  2. Macro : m\n  1. File  : " + dir.file("s.tv") +
                   " (line 2)\n  0. Prompt: (top level)\n"
                   "Command error: macro terminated.\nafter\n");
}

TEST_F(Loop, RunToEndReturnsWhenItsLevelReturns) {
    ASSERT_EQ(dotake(file("echo not yet\n").c_str()), 1);
    addmac("m", "echo in, return 7, echo not reached");
    ASSERT_EQ(dodo(mxlook(mactab, "m", nmac), nullptr, 0), 1);
    Capture out;
    EXPECT_EQ(parser(1), 0);
    EXPECT_EQ(out.text(), "in\n");
    EXPECT_EQ(cmdlvl, 1);   // the file below has not been read
    EXPECT_STREQ(mrval[0], "7");
}

TEST_F(Loop, HooksAndNestingThroughTheLoop) {
    std::string out = run("define r do r\ndo r\necho level \\v(cmdlevel)\n");
    EXPECT_EQ(out.find("Macros nested too deeply\n"), 0u) << out;
    EXPECT_NE(out.find("level 1\n"), std::string::npos) << out;
    EXPECT_EQ(maclvl, -1);
}

TEST_F(Loop, InterruptStopsTheLoopAndFixcmdRunsOnCtrlcOnce) {
    ASSERT_EQ(dotake(file("echo one\necho two\n").c_str()), 1);
    addmac("on_ctrlc", "echo caught \\v(cmdlevel)");
    sig_int_pending = 1;
    EXPECT_EQ(parser(1), 0);   // nothing read: the guard reports the interrupt
    sig_int_pending = 0;
    EXPECT_EQ(cmdlvl, 1);
    Capture out;
    fixcmd();
    EXPECT_EQ(out.text(), "caught 2\n");
    EXPECT_EQ(cmdlvl, 0);
    EXPECT_EQ(tlevel, -1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(mxlook(mactab, "on_ctrlc", nmac), -1);
    Capture again;
    fixcmd();
    EXPECT_EQ(again.text(), "");
}

TEST_F(Loop, TransferHintsOnlyAfterAFailureAtThePrompt) {
    struct Saved {
        int local_ = local, network_ = network, parity_ = parity, reliable_ = reliable;
        int prefixing_ = prefixing;
        ~Saved() {
            local = local_, network = network_, parity = parity_, reliable = reliable_;
            prefixing = prefixing_;
            spackets = rpackets = retrans = timeouts = crunched = epktrcvd = 0;
            epktmsg[0] = 0;
        }
    } saved;
    auto attempt = [](int source) {
        addmac("m", "echo next");
        dodo(mxlook(mactab, "m", nmac), nullptr, 0);
        xcmdsrc = source;   // where the failed command came from
        success = 0;
        sndcmd = 1;
        errno = 0;
        Capture out;
        parser(1);
        return out.text();
    };
    local = 1;
    network = 1;
    parity = 0;
    reliable = 0;
    prefixing = 1;
    spackets = 10;
    rpackets = 0;
    timeouts = 4;
    retrans = 1;
    std::snprintf(epktmsg, 100, "%s", "disk full");
    EXPECT_EQ(attempt(0),
              "\n*************************\nSEND-class command failed.\n Packets sent: 10\n"
              " Retransmissions: 1\n Timeouts: 4\n Damaged packets: 0\n"
              " Fatal Tolvex Protocol Error: disk full\n"
              "\nHINTS... If the preceding error message does not explain the failure:\n"
              " . Did you start a Tolvex receiver on the far end?\n"
              " . Adjust the timeout method (see HELP SET SEND).\n"
              " . Try it again with SET PARITY SPACE.\n"
              " . As a last resort, give a ROBUST command and try again.\nAlso:\n"
              " . Be sure the source file has read permission.\n"
              " . Be sure the target directory has write permission.\n"
              "(Use SET HINTS OFF to suppress hints.)\n*************************\n\nnext\n");
    EXPECT_EQ(sndcmd, 0);
    EXPECT_EQ(attempt(SRC_MACRO), "next\n");
}

}  // namespace
