// The program's command-line options as a user gives them: help, errors and their exit
// status, actions that end the program or return to the prompt, and the HTTP, FTP and
// Telnet personalities' own command lines.
#include "ptydriver.h"
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

using Args = std::vector<std::string>;

// The path of the named program goes first, as argv[0], so a test writes only the options. The
// name picks whose command line is tried: with("http", {"-Y", "-h"}) gives the path of http, then
// -Y, then -h.
Args with(const std::string &prog, const Args &args) {
    Args argv{build_path(prog)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The search is case-sensitive and finds an empty text in any output, so an empty string proves
// nothing as a wanted text and cannot pass as an absent one.
bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

TEST(CmdlineHelp, ListsEveryOptionAndExits) {
    auto r = run(with("tolvex", {"-Y", "-h"}));
    EXPECT_EQ(r.status, 0);
    // The pieces are looked for one by one and in no order, so the listing may change between
    // them; the line breaks and indents inside a piece do have to match.
    for (const char *text : {"Usage: ", " [filename] [-x arg [-x arg]...[-yyy]..] [ = text ] ]",
                             "Complete listing of command-line options:",
                             " -s <arg> (action option)\n     SEND file(s)\n",
                             " -q  Quiet (suppress most messages)\n     Argument: (none)\n",
                             "For a list of extended options use '"})
        EXPECT_TRUE(has(r.output, text)) << text << "\n" << r.output;
    // Help counts as an action here: without -S the program has to leave with no prompt shown.
    EXPECT_FALSE(has(r.output, "Tolvex>"));
}

TEST(CmdlineHelp, StayShowsThePromptAfterTheHelp) {
    PtyProcess p(with("tolvex", {"-Y", "-S", "-h"}));
    EXPECT_TRUE(p.expect("Complete listing of command-line options:"));
    EXPECT_TRUE(p.expect("Tolvex>")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(CmdlineErrors, EachEndsTheProgramWithStatusOne) {
    TempDir dir;
    // The file has to exist, so that the cases naming it fail for their mixed options and not
    // because nothing matches.
    dir.write("a.txt", "a");
    const std::string a = dir.file("a.txt");
    // The message is a std::string because one of them is put together at run time from the
    // temporary directory's path.
    struct Case {
        Args args;
        std::string message;
    } cases[] = {
        {{"-K"}, "\"-K\" - invalid command-line option, type \"tolvex -h\" for help"},
        {{"word"}, "\"word\" - invalid command-line option, type \"tolvex -h\" for help"},
        {{"-s", a, "-r"}, "conflicting actions"},
        {{"-s", a, "-"}, "invalid mixture of filenames and '-' in -s"},
        {{"-s"}, "No files for -s"},
        {{"-s", dir.file("*.none")}, "\"" + dir.file("*.none") + "\" - No files match"},
        {{"-v", "32"}, "missing or bad window size"},
        {{"-e", "9025"}, "Unsupported packet length"},
        {{"-p", "x"}, "invalid parity"},
        {{"-M", std::string(64, 'u')}, "username too long"},
        {{"-yq", "init.rc"}, "invalid argument bundling after -y"},
        {{"-a", "x"}, "-a without -s, -r, or -g"},
        {{"-c"}, "-l or -j or -X required"},
        {{"-C", ""}, "No commands given for -C"},
        {{"-l", dir.file("nosuchdevice")}, "can't open device"},
        {{"-j", "127.0.0.1", "1"}, "can't open host connection"},
    };
    for (const auto &c : cases) {
        // The list is built afresh for each case, so no options carry over. {"-v", "32"} runs as
        // -Y -v 32.
        Args args{"-Y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(with("tolvex", args));
        EXPECT_EQ(r.status, 1) << c.message << ": " << r.output;
        EXPECT_TRUE(has(r.output, c.message)) << c.message << ": " << r.output;
        // Status and message alone would not show that the program skipped the prompt on its way
        // out.
        EXPECT_FALSE(has(r.output, "Tolvex>")) << c.message;
    }
}

// Standard input and output are for transfers only when redirected.
TEST(CmdlineErrors, TerminalRefusals) {
    struct Case {
        Args args;
        const char *message;
    } cases[] = {
        {{"-Y", "-s", "-"}, "sending from terminal not allowed"},
        {{"-Y", "-k"}, "unredirected -k can only be used in local mode"},
    };
    for (const auto &c : cases) {
        // These run on a pseudo-terminal, since the refusals depend on standard input and output
        // not being redirected.
        PtyProcess p(with("tolvex", c.args));
        EXPECT_TRUE(p.expect(c.message)) << p.output();
        EXPECT_EQ(p.wait_exit(), 1);
    }
}

// An action ends the program when it is done, unless -S asks for the prompt.  Whether the
// transfer can run here does not matter; a transfer still waiting is cancelled with the
// three Ctrl-C characters that end a packet read in remote mode.
void cancel_transfer(PtyProcess &p) { p.send("\x03\x03\x03"); }

// Running out of the first wait is no failure: it only means a transfer is still waiting, which is
// then cancelled. The test fails only if the text is still missing up to a minute after that.
void finish_action(PtyProcess &p, const std::string &wanted, int ms) {
    if (!p.expect(wanted, ms)) {
        cancel_transfer(p);
        EXPECT_TRUE(p.expect(wanted, 60000)) << p.output();
    }
}

TEST(CmdlineActions, EndTheProgramOrStay) {
    TempDir dir;
    dir.write("a.txt", "a");
    const std::string a = dir.file("a.txt");
    {
        PtyProcess p(with("tolvex", {"-Y", "-s", a, "-S"}));
        finish_action(p, "Tolvex>", 3000);
        p.sendline("exit");
        // A result of -1 means the program had not ended in time, so any real exit status passes.
        EXPECT_NE(p.wait_exit(), -1);   // the status tells how the transfer went
    }
    // "=" ends the options but not the action before it.
    for (const Args &args : {Args{"-Y", "-s", a}, Args{"-Y", "-s", a, "=", "word"}}) {
        PtyProcess p(with("tolvex", args));
        // There is no prompt to wait for in these cases, so the exit itself is awaited: 3 seconds
        // for an action that fails by itself, then up to a minute after the cancel.
        if (p.wait_exit(3000) == -1) {
            cancel_transfer(p);
            EXPECT_NE(p.wait_exit(60000), -1);
        }
        // Looked at only after the exit, when no late prompt can follow.
        EXPECT_FALSE(has(p.output(), "Tolvex>")) << args.back() << ": " << p.output();
    }
}

// An action whose line cannot be opened (no controlling terminal behind /dev/tty) or
// conditioned (/dev/null is no terminal) did none of its work: the status says so.
TEST(CmdlineActions, ActionWithoutAUsableLineFails) {
    TempDir dir;
    dir.write("a.txt", "a");
    const std::string a = dir.file("a.txt");
    const Args actions[] = {{"-s", a}, {"-r"}, {"-g", "x"}, {"-G", "x"},
                            {"-k"},    {"-x"}, {"-f"}};
    // The empty list is the case with no -l at all. Two lines times seven actions make fourteen
    // runs.
    for (const Args &line : {Args{}, Args{"-l", "/dev/null"}}) {
        for (const Args &act : actions) {
            Args args{"-Y"};
            // The line options go in front of the action, as in -Y -l /dev/null -s followed by the
            // file.
            args.insert(args.end(), line.begin(), line.end());
            args.insert(args.end(), act.begin(), act.end());
            RunOptions o;
            // Keeps any file an action might create out of the directory the tests are run from.
            o.cwd = dir.path();
            auto r = run(with("tolvex", args), "", o, 20000);
            std::string what = act[0] + (line.empty() ? "" : " -l /dev/null");
            EXPECT_EQ(r.status, 1) << what << ": " << r.output;
            // Only the run without -l goes through /dev/tty, so only there is its message
            // expected; with /dev/null the status alone is checked.
            if (line.empty()) {
                EXPECT_TRUE(has(r.output, "/dev/tty is not a terminal device")) << what;
            }
        }
    }
}

// -l on a serial device makes the line local and runs the "on_open" hook with its name;
// -l on the controlling terminal leaves the program in remote mode.
TEST(CmdlineLines, SerialLineAndControllingTerminal) {
    int master = -1, slave = -1;
    // openpty takes no length for the name, so the buffer has to be large enough for any device
    // path.
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The system reuses pty names, so a lock left under this one by an earlier process could keep
    // -l from opening it.
    e2e::clear_stale_pty_lock(name);
    TempDir dir;
    // The hook receives the line's name as \%1. For a slave called /dev/pts/5 it prints OPENED
    // [/dev/pts/5], and the brackets show that nothing is cut off or added.
    dir.write("hook.tv", "define on_open echo OPENED [\\%1]\n");
    {
        // The command file has to have run before -l opens the line, or on_open would not yet be
        // defined and nothing would be printed.
        PtyProcess p(with("tolvex", {dir.file("hook.tv"), "-Y", "-l", name}));
        EXPECT_TRUE(p.expect(std::string("OPENED [") + name + "]")) << p.output();
        EXPECT_TRUE(p.expect("Tolvex>")) << p.output();
        // Keeps exit from stopping to ask about the open line, so that one exit is enough.
        p.sendline("set exit warning off");
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(20000), 0);
    }
    {
        // The refusal is the one -c gets with no line at all, which shows that naming the
        // controlling terminal did not make the line local.
        PtyProcess p(with("tolvex", {"-Y", "-l", "/dev/tty", "-c"}));
        EXPECT_TRUE(p.expect("-l or -j or -X required")) << p.output();
        EXPECT_EQ(p.wait_exit(), 1);
    }
    // Both ends stay open until here so that the device exists throughout the first run. Failed
    // EXPECTs do not return, so the closes are still reached.
    close(master);
    close(slave);
}

TEST(CmdlineOptions, CommandsRunBeforeThePrompt) {
    // The value of -C is a single argument, and its comma separates two commands.
    PtyProcess p(with("tolvex", {"-Y", "-C", "echo FIRST,echo SECOND"}));
    EXPECT_TRUE(p.expect("FIRST")) << p.output();
    EXPECT_TRUE(p.expect("SECOND")) << p.output();
    EXPECT_TRUE(p.expect("Tolvex>")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(CmdlineOptions, QuietLeavesOutTheGreeting) {
    PtyProcess p(with("tolvex", {"-Y", "-q"}));
    // An ASSERT, because a program that printed nothing would pass the check for the missing
    // greeting.
    ASSERT_TRUE(p.expect("Tolvex>")) << p.output();
    EXPECT_FALSE(has(p.output(), "Type ? or HELP for help.")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

// The HTTP personality makes one request and leaves; nothing listens on port 1.
TEST(CmdlineHttp, OptionsAndTheirErrors) {
    // All of texts must appear and absent must not; an empty absent skips that check. A bad option
    // value is caught before connecting, hence "Connection failed" as the absent text: verify=1x
    // is refused although it starts with a digit. An unknown option such as bogus is reported, but
    // the request still goes ahead and fails on the connection.
    struct Case {
        Args args;
        int status;
        std::vector<std::string> texts;
        std::string absent;
    } cases[] = {
        {{"127.0.0.1", "1"}, 1, {"?HTTP Connection failed."}, "Tolvex>"},
        {{"127.0.0.1", "1", "-q"}, 1, {}, "?HTTP Connection failed."},
        {{"127.0.0.1", "1", "-z", "cert"}, 1, {"?Missing required value"}, "Connection failed"},
        {{"127.0.0.1", "1", "-z", "key="}, 1, {"?Missing required value"}, "Connection failed"},
        {{"127.0.0.1", "1", "-z", "verify=x1"}, 1, {"Security option: \"verify", "?Bad number: x1"},
         "Connection failed"},
        {{"127.0.0.1", "1", "-z", "verify=1x"}, 1, {"?Bad number: 1x"}, "Connection failed"},
        {{"127.0.0.1", "1", "-z", "bogus"},
         1,
         {"?Invalid security option: \"bogus\"", "?HTTP Connection failed."},
         "Security option: \"bogus"},
        {{"127.0.0.1", "1", "-gq", "x"}, 1, {"Invalid argument bundling"}, "Connection failed"},
        {{"127.0.0.1", "1", "-g"}, 1, {"Missing argument"}, "Connection failed"},
        {{"127.0.0.1", "1", "-g", "-q"}, 1, {"Missing argument"}, "Connection failed"},
        {{"127.0.0.1", "1", "-p", "/x"}, 1, {"No local path for http PUT"}, "Connection failed"},
        {{"-q"}, 1, {"No http host given"}, ""},
        {{"-h"}, 0, {"Usage: ", " host [ options... ]\n", " -h             This message.\n",
                     "    verify=n    0 = none, 1 = peer , 2 = certificate required\n"}, ""},
        {{"-x"}, 0, {" host [ options... ]\n", " -g pathname    Get remote pathname.\n"}, "Tolvex>"},
    };
    for (const auto &c : cases) {
        Args args{"-Y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(with("http", args));
        // The last argument labels a failure, for example verify=x1.
        std::string what = args.back();
        EXPECT_EQ(r.status, c.status) << what << ": " << r.output;
        for (const auto &t : c.texts) EXPECT_TRUE(has(r.output, t)) << what << ": " << r.output;
        if (!c.absent.empty()) {
            EXPECT_FALSE(has(r.output, c.absent)) << what << ": " << r.output;
        }
    }
    // A URL is fetched the same way.
    auto r = run(with("tolvex", {"http://127.0.0.1:1/index.html", "-Y"}));
    // The port comes from the URL here, and the result matches the http case given host and port
    // as two arguments.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.output, "?HTTP Connection failed.")) << r.output;
}

TEST(CmdlinePersonalities, FtpAndTelnet) {
    // Nothing listens on port 1, so the connection fails; the program must then leave with status
    // 1 and not fall back to a prompt.
    auto f = run(with("ftp", {"-Y", "127.0.0.1", "1"}));
    EXPECT_EQ(f.status, 1) << f.output;
    EXPECT_FALSE(has(f.output, "Tolvex>"));

    auto t = run(with("telnet", {"-h"}));
    EXPECT_EQ(t.status, 0);
    // The wanted text starts after the program's name, so the path it was built under does not
    // matter.
    EXPECT_TRUE(has(t.output, " [option-list] host[:port] [port]\n")) << t.output;
    EXPECT_TRUE(has(t.output, "  -k realm          Set default Kerberos realm\n")) << t.output;
}

}  // namespace
