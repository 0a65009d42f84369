// The command-language and environment settings as a user types them at a terminal and
// as scripts use them: paging, byte size, quoting, recall, the prompt, SHOW KEY, the
// background; errors and echo of command files and macros, counters, the flag, the
// alarm, the ASK timer, PAUSE cancellation, function diagnostics, the debug log, the
// external programs, the printer, the directories and the start-up file.
#include "ptydriver.h"
#include "script_run.h"

#include <gtest/gtest.h>
#include <chrono>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::ScriptRun;
using e2e::TempDir;

namespace {

constexpr int kWait = 10000;

struct Prompt {
    PtyProcess p;
    explicit Prompt(const RunOptions &o = {}) : p({build_path(), "-Y"}, o) {
        EXPECT_TRUE(p.expect("Tolvex>", kWait)) << p.output();
    }
    // Types a command and waits for a text it prints (written differently in the command,
    // so that the typed echo can't match it).
    bool says(const std::string &cmd, const std::string &text) {
        p.sendline(cmd);
        bool ok = p.expect(text, kWait);
        EXPECT_TRUE(p.expect("Tolvex>", kWait));
        return ok;
    }
    // Types a command and waits for the prompt after it; the text in between.
    std::string run(const std::string &cmd, const std::string &prompt = "Tolvex>") {
        p.sendline(cmd);
        size_t from = p.output().size();
        EXPECT_TRUE(p.expect(prompt, kWait)) << cmd << "\n" << p.output();
        return p.output().substr(from);
    }
    ~Prompt() {
        p.sendline("exit");
        p.wait_exit(kWait);
    }
};

TEST(CommandSettings, MorePromptingPausesAndStops) {
    RunOptions o;
    o.rows = 10;   // SHOW VARIABLES takes the screen size from the terminal
    Prompt t(o);
    t.run("set command height 10");
    t.run("set command more-prompting on");
    for (int i = 0; i < 12; i++)
        t.run("define zm" + std::to_string(i) + " echo " + std::to_string(i));
    t.p.sendline("show macros zm*");
    ASSERT_TRUE(t.p.expect("more? ", kWait)) << t.p.output();
    t.p.send("n");
    ASSERT_TRUE(t.p.expect("Tolvex>", kWait));
    EXPECT_EQ(t.p.output().find("zm9 = echo 9"), std::string::npos) << t.p.output();
    t.p.sendline("show variables");
    ASSERT_TRUE(t.p.expect("more? ", kWait)) << t.p.output();
    t.p.send("n");
    ASSERT_TRUE(t.p.expect("Tolvex>", kWait));
    t.run("set command more-prompting off");
    std::string all = t.run("show macros zm*");
    EXPECT_NE(all.find("zm9 = echo 9"), std::string::npos) << all;
    EXPECT_EQ(all.find("more?"), std::string::npos);
}

TEST(CommandSettings, BytesizeQuotingAndPrompt) {
    Prompt t;
    t.run("set command bytesize 7");
    EXPECT_NE(t.run("echo [\xe9]").find("[i]"), std::string::npos);   // 0xe9 & 0x7f
    t.run("set command bytesize 8");
    EXPECT_NE(t.run("echo [\xe9]").find("[\xe9]"), std::string::npos);

    t.run("set command quoting off");
    EXPECT_NE(t.run("echo [\\v(cmdlevel)]").find("\n[\\v(cmdlevel)]"), std::string::npos);
    t.run("set command quoting on");
    EXPECT_TRUE(t.says("echo [\\v(cmdlevel)]", "[0]"));

    // The prompt is evaluated each time it is shown.
    t.run("set prompt {P\\%x> }", "P> ");
    t.run(".\\%x = 1", "P1> ");
    t.run(".\\%x = 22", "P22> ");
    t.run("set prompt", "Tolvex>");
}

TEST(CommandSettings, RecallKeepsWhatItsSizeSays) {
    Prompt t;
    for (const char *size : {"2", "10"}) {
        t.run(std::string("set command recall-buffer-size ") + size);
        t.run("echo one");
        t.run("echo two");
        t.run("echo three");
        t.p.send("\x10\x10\x10\r");   // three times back, then run it
        // A ring of 2 holds only the last two; 10 still holds the first.
        EXPECT_TRUE(t.p.expect(std::string(size) == "2" ? "\r\ntwo\r\n" : "\r\none\r\n", kWait))
            << size << ": " << t.p.output();
        t.run("echo done");
    }
}

TEST(CommandSettings, ShowKeyReadsAKey) {
    Prompt t;
    t.p.sendline("show key");
    ASSERT_TRUE(t.p.expect(" Press key: ", kWait));
    t.p.send("a");
    EXPECT_TRUE(t.p.expect(" Key code \\97 => Character: a \\97 (self, no translation)", kWait))
        << t.p.output();
    ASSERT_TRUE(t.p.expect("Tolvex>", kWait));
}

TEST(CommandSettings, BackgroundDropsThePrompt) {
    Prompt t;
    t.p.sendline("set background on");
    t.p.sendline("echo quietly");
    ASSERT_TRUE(t.p.expect("quietly", kWait));
    t.p.sendline("echo marker");
    ASSERT_TRUE(t.p.expect("marker", kWait));
    t.p.drain(300);
    EXPECT_EQ(t.p.pending().find("Tolvex>"), std::string::npos) << t.p.pending();
    t.run("set background off");
}

TEST(CommandSettings, AskTimerAndSleepCancellation) {
    Prompt t;
    t.run("set ask-timer 1");
    std::string out = t.run("ask \\%a {Name: }");
    EXPECT_NE(out.find("Name: "), std::string::npos);
    EXPECT_TRUE(t.says("if asktimeout echo TIMED\\{79}UT", "TIMEDOUT"));

    t.run("set sleep cancellation off");
    t.p.sendline("pause 1");
    t.p.send(" ");   // a key during the pause: the start of the next command
    EXPECT_TRUE(t.says("if success echo SLEPT\\{32}THROUGH", "SLEPT THROUGH"));
    t.run("set sleep cancellation on");
    auto start = std::chrono::steady_clock::now();
    t.p.sendline("pause 30");
    t.p.drain(200);
    t.p.send(" ");
    ASSERT_TRUE(t.p.expect("Tolvex>", kWait));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(t.says("if failure echo CANCEL\\{76}ED", "CANCELLED"));
}

TEST(CommandSettings, ErrorsStopTheirOwnLevelOnly) {
    ScriptRun s;
    s.dir.write("sub.tv", "set take error on\nbadcmd1\necho sub not reached\n");
    auto r = s.run("take sub.tv\necho main goes on\n"
                   "define inner set macro error on, badcmd2, echo inner not reached\n"
                   "define outer inner, echo outer goes on\n"
                   "outer\n"
                   "set take error on\nbadcmd3\necho main not reached\n");
    EXPECT_NE(r.output.find("main goes on"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("outer goes on"), std::string::npos) << r.output;
    for (const char *gone : {"sub not reached", "inner not reached", "main not reached"})
        EXPECT_EQ(r.output.find(gone), std::string::npos) << gone << "\n" << r.output;
    EXPECT_NE(r.output.find("badcmd3"), std::string::npos);
}

TEST(CommandSettings, EchoCountFlagAndDiagnostics) {
    ScriptRun s;
    s.dir.write("sub.tv", "echo in sub\n");
    auto r = s.run("set background off\n"   // echo is shown where prompts are
                   "set take echo on\ntake sub.tv\nset take echo off\n"
                   "define mymac echo in m\nset macro echo on\nmymac\nset macro echo off\n"
                   "set count 3\n:loop\necho tick\nif count goto loop\n"
                   "set flag on\nif flag echo flag up\nset flag off\nif not flag echo flag down\n"
                   "set function diagnostics off\necho [\\v(nosuchvariable)]\n");
    EXPECT_NE(r.output.find("  1. echo in sub\nin sub\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("echo in m\nin m\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("tick\ntick\ntick\nflag up\nflag down\n[]\n"), std::string::npos)
        << r.output;
}

// The depth limit stops a deeper S-expression; the largest limit lets one nest as deep as
// an expression can be written.
TEST(CommandSettings, SexpressionDepthLimit) {
    std::string deep;
    for (int i = 0; i < 60; i++) deep += "(- ";
    deep += "1" + std::string(60, ')');
    ScriptRun s;
    auto r = s.run("set sexpression depth-limit 50\n" + deep +
                   "\nif failure echo too deep\nset sexpression depth-limit 8192\n" + deep +
                   "\necho value [\\v(svalue)]\n");
    EXPECT_NE(r.output.find("?S-Expression depth limit exceeded: 50\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("too deep\nvalue [1]\n"), std::string::npos) << r.output;
}

TEST(CommandSettings, AlarmBySecondsAndTimeOfDay) {
    ScriptRun s;
    // A time of day equal to now is due at once; one a second ago is tomorrow (over
    // midnight).  The clock is frozen so that no second passes between the two.
    ASSERT_EQ(access("/usr/bin/faketime", X_OK), 0) << "faketime is needed (scripts/install-deps.sh)";
    s.dir.write("clock.tv", "set alarm 10:00:00\nif alarm echo due now\n"
                            "set alarm 09:59:59\nif not alarm echo not yet\nshow alarm\n");
    RunOptions o;
    o.cwd = s.dir.path();
    // The clock comes from a preloaded library; a sanitizer build must let it load first.
    const char *asan = std::getenv("ASAN_OPTIONS");
    o.env = {"TZ=UTC", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                           "verify_asan_link_order=0"};
    auto r = e2e::run({"/usr/bin/faketime", "-f", "2026-06-15 10:00:00", build_path(), "-Y", "+",
                       s.dir.file("clock.tv")},
                      "", o);
    EXPECT_NE(r.output.find("due now\nnot yet\nAlarm at 20260616 35999\n"), std::string::npos)
        << r.output;
    // A number of seconds comes due as the clock gets there.
    r = s.run("set alarm 1\nif not alarm echo waiting\n"
              "while not alarm { msleep 100 }\necho rang\n"
              "set alarm 0\nshow alarm\n");
    EXPECT_NE(r.output.find("waiting\nrang\n(no alarm set)\n"), std::string::npos) << r.output;
}

TEST(CommandSettings, DebugLogExternalProgramsPrinterAndDirectories) {
    ScriptRun s;
    std::string bin = s.dir.file("bin");
    mkdir(bin.c_str(), 0755);
    for (const char *prog : {"myedit", "mybrowse", "myftp"}) {
        s.dir.write(std::string("bin/") + prog, "#!/bin/sh\n");
        chmod((bin + "/" + prog).c_str(), 0755);
    }
    mkdir(s.dir.file("elsewhere").c_str(), 0755);
    s.dir.write("main.tv", "");
    RunOptions o;
    o.cwd = s.dir.path();
    o.env = {"PATH=/usr/bin:/bin:" + bin, "EDITOR=", "BROWSER="};
    s.dir.write("t.tv",
                "set debug on\nset debug off\n"
                "set editor myedit -n\nset browser mybrowse --new\nset ftp-client myftp -p\n"
                "show editor\nshow browser\n"
                "set printer |lpr -Pdesk\nshow printer\nset printer out.prn\nshow printer\n"
                "set temp-directory elsewhere\necho [\\v(tmpdir)]\n"
                "set syslog commands\nshow extended-options\n"
                "set default elsewhere\nshow default\n");
    auto r = e2e::run({build_path(), "-Y", "+", s.dir.file("t.tv")}, "", o);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(s.dir.read("debug.log").find("Debug Log Closed"), std::string::npos);
    EXPECT_NE(r.output.find("\n editor:  " + bin + "/myedit\n options: -n\n file:    (none)\n\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\n browser: " + bin + "/mybrowse\n options: --new\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Printer: | lpr -Pdesk\nPrinter: out.prn\n[elsewhere/]\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" --syslog:7\n"), std::string::npos);
    EXPECT_NE(r.output.find("\n" + s.dir.file("elsewhere") + "\n"), std::string::npos);

    // SHOW EDITOR takes the environment's editor when none is set.
    s.dir.write("u.tv", "show editor\n");
    o.env = {"EDITOR=vi"};
    r = e2e::run({build_path(), "-Y", "+", s.dir.file("u.tv")}, "", o);
    EXPECT_NE(r.output.find("\n editor:  vi\n options: (none)\n"), std::string::npos) << r.output;

    // A start-up file to discard is gone when the program ends.
    s.dir.write("once.tv", "set startup-file discard\necho ran once\nexit\n");
    r = e2e::run({build_path(), "-Y", "+", s.dir.file("once.tv")}, "", o);
    EXPECT_NE(r.output.find("ran once"), std::string::npos);
    EXPECT_NE(access(s.dir.file("once.tv").c_str(), F_OK), 0);
}

}  // namespace
