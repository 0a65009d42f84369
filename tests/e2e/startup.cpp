// The program as started by a user: banner and prompt, the ways out, the personality chosen
// by the program name or a URL, the fatal errors of the early argument scan, the debug-log
// letters and Ctrl-C at the prompt.
#include "ptydriver.h"
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace e2e;

namespace {

const char *const kBanner = "Tolvex 8.0.206, 24 Oct 2002, for Linux";
const char *const kHelpLine = "Type ? or HELP for help.";

// The program under another name: a link in a temporary directory.
std::string link_as(const TempDir &dir, const std::string &name) {
    std::string path = dir.file(name);
    EXPECT_EQ(symlink(build_path("tolvex").c_str(), path.c_str()), 0) << path;
    return path;
}

TEST(Startup, BannerAndPromptThenExit) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(p.expect(kBanner));
    EXPECT_TRUE(p.expect(kHelpLine));
    EXPECT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(Startup, QuitAndEndOfInputLeaveTheLoop) {
    {
        PtyProcess p({build_path(), "-Y"});
        ASSERT_TRUE(p.expect("Tolvex>"));
        p.sendline("quit");
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

TEST(Startup, OnPipesItRunsInTheBackgroundWithoutBanner) {
    auto r = run({build_path(), "-Y"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find(kBanner), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Tolvex>"), std::string::npos) << r.output;
}

TEST(Startup, CtrlCAtThePromptDropsTheLineAndPromptsAgain) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.send("exi");
    ASSERT_TRUE(p.expect("exi"));
    p.interrupt();
    EXPECT_TRUE(p.expect("^C..."));
    EXPECT_TRUE(p.expect("Tolvex>"));
    // The dropped text does not come back: "exit" alone must now be the whole command.
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0) << p.output();
}

// ---- Personalities ----

TEST(Personality, ServiceDaemonRefusesATerminal) {
    for (std::vector<std::string> argv : {std::vector<std::string>{build_path("ztvd")},
                                          std::vector<std::string>{build_path(), "-A"},
                                          std::vector<std::string>{build_path(), "-Y7"}}) {
        PtyProcess p(argv);
        EXPECT_TRUE(p.expect("Internet Tolvex Service cannot be started at a terminal."))
            << argv.back();
        EXPECT_EQ(p.wait_exit(), 1) << argv.back();
        EXPECT_EQ(p.output().find(kBanner), std::string::npos);
    }
}

// On a connection the service daemon runs no command before a user has logged in.
TEST(Personality, ServiceDaemonRunsNoCommandBeforeALogin) {
    // "exit" is taken as a user name, refused, and the input ends the login.
    auto r = run({build_path("ztvd")}, "exit\r\n");
    EXPECT_NE(r.output.find("Username: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Access denied."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Login cancelled"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ZTVD>"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Tolvex>"), std::string::npos) << r.output;
}

TEST(Personality, SshSubsystemNeverReachesThePrompt) {
    PtyProcess p({build_path("tolvex-sshsub"), "-Y"});
    // It serves on its terminal until a client's FINISH (packet 0, type G, data "F",
    // block check of type 1) ends it.
    ASSERT_TRUE(p.expect("TOLVEX READY TO SERVE...", 10000)) << p.output();
    std::string pkt = "$ GF";
    int sum = 0;
    for (unsigned char c : pkt) sum += c;
    pkt += static_cast<char>(((sum + ((sum & 192) / 64)) & 63) + 32);
    p.send("\001" + pkt + "\r");
    EXPECT_EQ(p.wait_exit(10000), 0);
    EXPECT_EQ(p.output().find(kHelpLine), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("Tolvex>"), std::string::npos) << p.output();
}

// Telnet by name, in any case, takes its first argument as the host; any other name takes
// it as a command file and leaves quietly when there is none.
TEST(Personality, TelnetByNameWholeAndWithoutCase) {
    TempDir dir;
    struct Case {
        std::string name;
        bool telnet;
    } cases[] = {{"telnet", true}, {"TELNET", true}, {"Telnet", true}, {"ttelnet", true},
                 {"telnet.exe", false}, {"xtelnet", false}};
    for (const auto &c : cases) {
        std::string prog = c.name == "telnet" ? build_path("telnet") : link_as(dir, c.name);
        PtyProcess p({prog, "127.0.0.1", "1"});
        int st = p.wait_exit(20000);
        EXPECT_EQ(st, 1) << c.name;
        bool refused = p.output().find("can't open host connection") != std::string::npos;
        EXPECT_EQ(refused, c.telnet) << c.name << ": " << p.output();
    }
}

TEST(Personality, HttpByNameMakesOneRequestAndLeaves) {
    PtyProcess p({build_path("http"), "-Y"});
    EXPECT_TRUE(p.expect("No http host given"));
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.output().find("Tolvex>"), std::string::npos);
}

// The FTP personality's early scan looks only at d, Y and h: -y needs no name there (it
// is the FTP options that refuse it, as a letter they do not know).
TEST(Personality, FtpByNameScansOnlyDebugAndInitLetters) {
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path("ftp"), "-dY", "-y"}, o);
    EXPECT_TRUE(p.expect("\"-y\" - unknown command-line option, type \"ftp -h\" for help"))
        << p.output();
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.output().find("missing name in -y"), std::string::npos) << p.output();
    struct stat st;
    EXPECT_EQ(stat(dir.file("debug.log").c_str(), &st), 0);
}

TEST(Personality, UrlArgumentChoosesThePersonality) {
    // A telnet URL under the normal name is a Telnet client.
    PtyProcess t({build_path(), "telnet://127.0.0.1:1", "-Y"});
    EXPECT_TRUE(t.expect("can't open host connection", 20000)) << t.output();
    EXPECT_EQ(t.wait_exit(20000), 1);

    // With a URL only d, Y and h are looked at: -y without a name is no error here.
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess f({build_path(), "ftp://127.0.0.1:1/", "-Y", "-y"}, o);
    EXPECT_TRUE(f.expect("?Can't FTP connect to 127.0.0.1:1")) << f.output();
    EXPECT_EQ(f.wait_exit(), 1);
    EXPECT_EQ(f.output().find("-y"), std::string::npos) << f.output();
}

// A plain first word is a command file, looked for here and then in the home directory;
// so is the word after a lone "+". A missing one ends the program before the banner.
TEST(Personality, PlainWordIsACommandFile) {
    TempDir cwd, home;
    cwd.write("here.tv", "\n");
    home.write("athome.tv", "\n");
    RunOptions o;
    o.cwd = cwd.path();
    o.home = home.path();
    struct Case {
        std::vector<std::string> args;
        bool found;
    } cases[] = {
        {{"here.tv", "-Y"}, true},
        {{"athome.tv", "-Y"}, true},
        {{"nosuchscript", "-Y"}, false},
        {{"-Y", "+", "here.tv"}, true},
        {{"-Y", "+", "nosuchscript"}, false},
        {{"adir", "-Y"}, false},
        {{"-Y", "+", "adir"}, false},
    };
    ASSERT_EQ(mkdir(cwd.file("adir").c_str(), 0755), 0);
    for (const auto &c : cases) {
        std::vector<std::string> argv{build_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        PtyProcess p(argv, o);
        if (c.found) {
            EXPECT_TRUE(p.expect("Tolvex>")) << c.args[0] << c.args.back() << ": " << p.output();
            p.sendline("exit");
            EXPECT_EQ(p.wait_exit(), 0);
        } else {
            EXPECT_EQ(p.wait_exit(), 1) << c.args.back();
            EXPECT_EQ(p.output().find(kBanner), std::string::npos) << p.output();
            if (c.args.back() == "adir" || c.args[0] == "adir") {
                EXPECT_NE(p.output().find("?Can't execute a directory - \"adir\""),
                          std::string::npos)
                    << p.output();
            }
        }
    }
}

// ---- The early argument scan ----

TEST(Prescan, FatalErrorsExitWithStatusOne) {
    const std::string longname(257, 'u');
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-y"}, "missing name in -y"},
        {{"-Y", "-y"}, "missing name in -y"},
        {{"-Mx", "user"}, "invalid argument bundling"},
        {{"-M"}, "missing username"},
        {{"-M", "-Y"}, "missing username"},
        {{"-M", longname}, "username too long"},
        {{"--nosuchoption"}, "Extended argument error"},
        {{"-+bannerfile"}, "Extended argument error"},      // needs a value
        {{"--nointerrupts:x"}, "Extended argument error"},  // takes none
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{build_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = run(argv);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << ": " << r.output;
    }
}

TEST(Prescan, GoodArgumentsReachThePrompt) {
    const std::string name63(63, 'u');   // the option parser takes at most 63
    std::vector<std::vector<std::string>> cases = {
        {"-Y", "-M", name63},           // the longest user name
        {"-Y", "-y", "nosuchinit"},     // the name is taken, not checked here
        {"-Y", "--", "-y"},             // "--" ends the scan
        {"-Y", "=", "-M"},              // so does an argument beginning with "="
        {"-Y", "-q"},                   // letters the scan does not know wait for later
    };
    for (const auto &args : cases) {
        std::vector<std::string> argv{build_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        PtyProcess p(argv);
        EXPECT_TRUE(p.expect("Tolvex>")) << args.back() << ": " << p.output();
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(), 0) << args.back();
    }
}

// "d" opens debug.log in the current directory; "dd" adds time stamps to its records.
TEST(Prescan, DebugLetters) {
    TempDir one, two;
    for (const TempDir *d : {&one, &two}) {
        RunOptions o;
        o.cwd = d->path();
        PtyProcess p({build_path(), d == &one ? "-dY" : "-ddY"}, o);
        ASSERT_TRUE(p.expect("Tolvex>"));
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(), 0);
    }
    std::string plain = one.read("debug.log"), stamped = two.read("debug.log");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(stamped.empty());
    // The log is opened before anything else, yet heads itself with the version.
    EXPECT_EQ(plain.rfind("Debug Log [Tolvex ", 0), 0u) << plain.substr(0, 40);
    // A time stamp is hh:mm:ss.mmm in front of the record.
    auto has_stamp = [](const std::string &log) {
        for (size_t i = 0; i + 12 <= log.size(); i++)
            if (log[i + 2] == ':' && log[i + 5] == ':' && log[i + 8] == '.' && isdigit(log[i]) &&
                isdigit(log[i + 11]))
                return true;
        return false;
    };
    EXPECT_FALSE(has_stamp(plain)) << plain;
    EXPECT_TRUE(has_stamp(stamped)) << stamped;
}

}  // namespace
