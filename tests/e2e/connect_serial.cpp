// CONNECT as a user runs it: the program on a terminal, a serial line (a socat pty pair)
// to a host the test plays.  Escape commands, how each session ends, triggers, APC,
// transparent print, the session log, key maps, character sets and LEARN.
#include <chrono>
#include <thread>

#include "line_pair.h"

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

// Drives the program through a pseudo-terminal while the test plays the host at the other end of a
// serial line. The fixture starts a fresh program on line.a() for a test and waits for its prompt.
// A typical test sets options with cmd(), enters the session with connect(), trades bytes through
// line.send() and hostgets(), leaves with back() and then asks value() how the session ended. The
// order of the expect() calls matters, because a match uses up the terminal output before it;
// output() still holds that earlier text and is searched for what must or must not have appeared.
class Connect : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir.path(), so it has to stay declared after dir: members are constructed in
    // declaration order and destroyed in reverse.
    SocatPair line{dir.path()};
    PtyProcess *p = nullptr;

    void SetUp() override {
        // Writing to a pipe or socket whose reader has gone would otherwise kill the whole test
        // program instead of failing one test.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(line.ready()) << "socat did not start";
        RunOptions o;
        o.cwd = dir.path();
        p = new PtyProcess({build_path(), "-Y", "-l", line.a(), "-b", "9600"}, o);
        ASSERT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
    }
    void TearDown() override {
        // Null when SetUp stopped before the program was started, or when a test has already
        // deleted the process itself.
        if (p) {
            p->sendline("exit");
            p->wait_exit(5000);
            delete p;
        }
    }
    // A command at the prompt; true when the prompt came back.
    bool cmd(const std::string &c, int ms = 5000) {
        p->sendline(c);
        // Says that the prompt came back, not that the command succeeded; a test that needs the
        // outcome has to check it separately.
        return p->expect("Tolvex>", ms);
    }
    // The value of a variable or expression as ECHO shows it.
    std::string value(const std::string &v) {
        p->sendline("echo [" + v + "]");
        // The first bracket is the terminal's echo of the typed command, the second belongs to the
        // printed result: "echo [\v(cx_status)]" and then "[1]". The result is cut at the first
        // "]", so a value containing one cannot be read this way.
        if (!p->expect("[", 5000) || !p->expect("[", 5000)) return "?";
        std::string rest = p->pending();
        p->expect("]");
        std::string got = rest.substr(0, rest.find(']'));
        p->expect("Tolvex>");
        return got;
    }
    // Starts CONNECT and waits for its banner line.
    void connect(const std::string &c = "connect") {
        p->sendline(c);
        // The row of dashes ends the banner. Waiting for it keeps the test from sending host text
        // before the session is there to show it. A failed ASSERT leaves this helper, not the test
        // that called it.
        ASSERT_TRUE(p->expect("-----\r\n", 5000)) << p->output();
    }
    // Ends the session with the escape character and C.
    void back() {
        // The literal is in two parts because a hex escape takes as many hex digits as follow:
        // "\x1cc" would be one character with an out-of-range code.
        p->send("\x1c" "c");
        ASSERT_TRUE(p->expect("Tolvex>", 5000)) << p->output();
    }
    // What the host receives within a short time (nothing more must come).
    std::string hostgets(size_t n, int ms = 3000) { return line.receive(n, ms); }
};

TEST_F(Connect, EscapeCommandsSendExactlyTheirBytes) {
    connect();
    line.send("Welcome, user\r\n");
    EXPECT_TRUE(p->expect("Welcome, user\r\n"));
    // Where an escape command must send nothing, the row adds a plain character after it. A byte
    // sent by mistake would then arrive in its place: a stray space would make the sixth row read
    // " " instead of "x".
    const struct {
        const char *name;
        // Strings that carry their length, since the NUL row expects one zero byte, which a C
        // string would show as empty.
        std::string keys, host;
    } cases[] = {
        {"typed text", "ls -l\r", "ls -l\r"},
        {"escape twice", "\x1c\x1c", "\x1c"},
        {"NUL", "\x1c" "0", std::string(1, '\0')},
        {"decimal code", "\x1c\\27\r", "\x1b"},
        {"hex code", "\x1c\\xff\r", "\xff"},
        {"space sends nothing", "\x1c x", "x"},
        {"A on a serial line sends nothing", "\x1c" "ay", "y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        p->send(c.keys);
        EXPECT_EQ(hostgets(c.host.size()), c.host);
    }
    // The status screen and the help for a serial line.
    p->send("\x1cs");
    EXPECT_TRUE(p->expect("Speed 9600")) << p->output();
    p->send("\x1c?");
    EXPECT_TRUE(p->expect("Press a key>")) << p->output();
    EXPECT_NE(p->output().find("L to send a Long BREAK"), std::string::npos);
    // The search covers all output so far, so the Telnet commands must be missing from the help
    // and from everything shown before it.
    EXPECT_EQ(p->output().find("Telnet"), std::string::npos);
    // Answers "Press a key>". The z that follows proves that the help consumed this space: had it
    // gone to the line, the host would read " " first.
    p->send(" ");
    p->send("z");
    EXPECT_EQ(hostgets(1), "z");
    back();
    EXPECT_EQ(value("\\v(cx_status)"), "1");
    EXPECT_EQ(hostgets(1, 300), "") << "nothing sent after the session";
}

TEST_F(Connect, HangupEndsTheSessionAndClosesTheLine) {
    connect();
    p->send("\x1cu");
    EXPECT_TRUE(p->expect("Hanging up")) << p->output();
    ASSERT_TRUE(p->expect("Tolvex>"));
    EXPECT_EQ(value("\\v(cx_status)"), "104");
}

TEST_F(Connect, QuitLeavesTheProgram) {
    connect();
    p->send("\x1cq");
    EXPECT_EQ(p->wait_exit(5000), 0) << p->output();
    // The program has ended, so the object is released here and the pointer cleared; TearDown
    // would otherwise send "exit" to a finished process and delete it a second time.
    delete p;
    p = nullptr;
}

TEST_F(Connect, ATriggerSplitAcrossReadsEndsTheSessionAndTheSettingIsPutBack) {
    ASSERT_TRUE(cmd("set terminal trigger {NO CARRIER}"));
    connect("connect /trigger:{{log out}{bye now}}");
    line.send("you may log");
    EXPECT_TRUE(p->expect("you may log"));
    // Gives the program time to read "you may log" by itself. The trigger "log out" is then spread
    // over two reads, and is found only if the matcher remembers "log" from the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    line.send(" out now\r\n");
    ASSERT_TRUE(p->expect("Tolvex>")) << p->output();
    EXPECT_EQ(value("\\v(cx_status)"), "2");
    EXPECT_EQ(value("\\v(trigger)"), "log out");
    // The session's triggers were for that session only.
    connect();
    // This was a trigger of the previous session. Now it must pass as plain text, and the later NO
    // CARRIER, from the SET command, must be what ends the session.
    line.send("bye now\r\n");
    EXPECT_TRUE(p->expect("bye now"));
    line.send("NO CARRIER\r\n");
    ASSERT_TRUE(p->expect("Tolvex>")) << p->output();
    EXPECT_EQ(value("\\v(trigger)"), "NO CARRIER");
}

TEST_F(Connect, IdleActionReturnsToThePrompt) {
    ASSERT_TRUE(cmd("set terminal idle-timeout 1"));
    ASSERT_TRUE(cmd("set terminal idle-action return"));
    connect();
    ASSERT_TRUE(p->expect("Tolvex>", 5000)) << p->output();
    EXPECT_EQ(value("\\v(cx_status)"), "5");
}

TEST_F(Connect, IdleActionOutputSendsItsText) {
    ASSERT_TRUE(cmd("set terminal idle-timeout 1"));
    ASSERT_TRUE(cmd("set terminal idle-action output {keep alive}"));
    connect();
    // "keep alive" is ten characters. The wait of 4 seconds leaves room for the idle time of 1
    // second, and back() then shows that the session was still open.
    EXPECT_EQ(hostgets(10, 4000), "keep alive");
    back();
}

TEST_F(Connect, ApcStringsRunUnderTheHostRestrictionAndTheSessionResumes) {
    ASSERT_TRUE(cmd("set terminal apc on"));
    connect();
    line.send("before\x1b_echo APC-RAN-\\v(cmdlevel)\x1b\\after\r\n");
    EXPECT_TRUE(p->expect("APC-RAN-")) << p->output();
    EXPECT_TRUE(p->expect("after")) << p->output();
    // The host cannot widen its own rights or remap keys.
    line.send("\x1b_set terminal apc unchecked, set key 97 z\x1b\\resumed\r\n");
    EXPECT_TRUE(p->expect("resumed")) << p->output();
    // Code 97 is "a". If the host's SET KEY had taken effect, this key would send "z".
    p->send("a");
    EXPECT_EQ(hostgets(1), "a");
    back();
    EXPECT_EQ(p->output().find("before\x1b_"), std::string::npos) << "the string is not shown";

    // Off: the string passes to the screen and nothing runs.
    ASSERT_TRUE(cmd("set terminal apc off"));
    connect();
    line.send("\x1b_echo NOT-RUN\x1b\\done\r\n");
    EXPECT_TRUE(p->expect("done"));
    back();
    // With APC off the words themselves may reach the screen, followed there by the ESC that ends
    // the string. The name followed by CR LF is what ECHO would print, so that form alone proves
    // execution.
    EXPECT_EQ(p->output().find("NOT-RUN\r\n"), std::string::npos);
}

TEST_F(Connect, ApcNoInputRefusesQuestions) {
    ASSERT_TRUE(cmd("set terminal apc no-input"));
    connect();
    line.send("\x1b_ask \\%a {Your name? }, echo [asked:\\%a]\x1b\\done\r\n");
    EXPECT_TRUE(p->expect("done")) << p->output();
    // The question must not appear at all, neither asked by ASK nor shown as the raw string.
    // Reaching "done" without any typed answer shows that the session did not stop to wait.
    EXPECT_EQ(p->output().find("Your name?"), std::string::npos) << p->output();
    back();
}

TEST_F(Connect, TransparentPrintGoesToThePrinterFile) {
    std::string out = dir.file("printed.txt");
    ASSERT_TRUE(cmd("set printer " + out));
    ASSERT_TRUE(cmd("set terminal print on"));
    connect();
    line.send("shown\x1b[5ito the printer\r\n\x1b[4iagain\r\n");
    EXPECT_TRUE(p->expect("again")) << p->output();
    back();
    // ESC [5i turns printing on and ESC [4i turns it off. The file gets exactly the bytes between
    // them, CR and LF included, while "shown" and "again" stay on the screen.
    EXPECT_EQ(dir.read("printed.txt"), "to the printer\r\n");
    EXPECT_EQ(p->output().find("to the printer"), std::string::npos);
}

TEST_F(Connect, TheSessionLogHasTheTextOfTheSession) {
    ASSERT_TRUE(cmd("log session session.log"));
    connect();
    EXPECT_NE(p->output().find("Session Log: " + dir.file("session.log") + ", text"),
              std::string::npos)
        << p->output();
    line.send("one\r\ntwo\r\n");
    EXPECT_TRUE(p->expect("two"));
    back();
    ASSERT_TRUE(cmd("close session"));
    // Text format drops the carriage returns: ten bytes came from the host, eight are in the log.
    EXPECT_EQ(dir.read("session.log"), "one\ntwo\n");
}

// SET SESSION-LOG: binary keeps every byte, timestamped text stamps each line, debug
// keeps the bytes as they came; the CONNECT banner names the format.
TEST_F(Connect, SessionLogFormats) {
    struct Case {
        const char *format, *banner;
    } cases[] = {{"binary", "binary"}, {"debug", "debug"}, {"timestamped-text", "timestamped-text"}};
    for (const auto &c : cases) {
        std::string name = std::string(c.format) + ".log";
        ASSERT_TRUE(cmd(std::string("set session-log ") + c.format));
        ASSERT_TRUE(cmd("log session " + name));
        connect();
        EXPECT_NE(p->output().find("Session Log: " + dir.file(name) + ", " + c.banner),
                  std::string::npos)
            << p->output();
        line.send(std::string("one\r\ntwo\r\n") + c.format + "\r\n");
        EXPECT_TRUE(p->expect(c.format));
        back();
        ASSERT_TRUE(cmd("close session"));
        std::string got = dir.read(name);
        if (std::string(c.format) == "timestamped-text") {
            // The first "one" must come straight after ": ". With a stamp of 12 characters, ":
            // one" would be found at 12 and "one" at 14.
            EXPECT_EQ(got.find("one"), got.find(": one") + 2) << got;
            EXPECT_NE(got.find(": two\n"), std::string::npos) << got;
            EXPECT_EQ(got.find('\r'), std::string::npos) << got;
        } else {
            EXPECT_EQ(got, std::string("one\r\ntwo\r\n") + c.format + "\r\n") << c.format;
        }
    }
}

TEST_F(Connect, KeyMapsAndMacros) {
    ASSERT_TRUE(cmd("set key 97 b"));
    ASSERT_TRUE(cmd("set key 120 {hello\\13}"));
    connect();
    p->send("ax");
    // The a becomes "b" and the x, code 120, becomes "hello" with a CR from \13: one byte and six
    // make seven.
    EXPECT_EQ(hostgets(7), "bhello\r");
    back();
    ASSERT_TRUE(cmd("set key clear"));
    connect();
    p->send("ax");
    EXPECT_EQ(hostgets(2), "ax");
    back();
}

TEST_F(Connect, TerminalCharacterSets) {
    const struct {
        const char *sets;   // remote, then local
        // host must show as screen, and keys must reach the host as sent. In the first row the
        // host's Latin-1 E9 is shown as CP437 82, and the typed CP437 81 goes out as Latin-1 FC.
        // In the third, the UTF-8 line separator E2 80 A8 becomes CR LF.
        std::string host, screen, keys, sent;
    } cases[] = {
        {"latin1-iso cp437", "caf\xe9\r\n", "caf\x82\r\n", "\x81", "\xfc"},
        {"utf8 latin1-iso", "caf\xc3\xa9\r\n", "caf\xe9\r\n", "\xfc", "\xc3\xbc"},
        {"utf8 latin1-iso", "x\xe2\x80\xa8y", "x\r\ny", "", ""},
        {"cp437 latin1-iso", "\x81\r\n", "\xfc\r\n", "\xe9", "\x82"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sets);
        ASSERT_TRUE(cmd(std::string("set terminal character-set ") + c.sets));
        connect();
        line.send(c.host);
        EXPECT_TRUE(p->expect(c.screen, 20000)) << p->pending();
        if (!c.keys.empty()) {
            p->send(c.keys);
            EXPECT_EQ(hostgets(c.sent.size()), c.sent);
        }
        back();
    }
    // A UTF-8 character the host splits between writes comes out whole.
    ASSERT_TRUE(cmd("set terminal character-set utf8 latin1-iso"));
    connect();
    line.send("\xc3");
    // The pause lets the lone C3 be read before A9 arrives, so the converter has to hold an
    // unfinished character between reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    line.send("\xa9!");
    EXPECT_TRUE(p->expect("\xe9!"));
    back();
}

TEST_F(Connect, LearnWritesAScriptOfTheSession) {
    ASSERT_TRUE(cmd("learn session.tv"));
    ASSERT_TRUE(cmd("echo recorded-here"));
    connect();
    line.send("\r\nlogin: ");
    EXPECT_TRUE(p->expect("login: "));
    p->send("alice\r");
    EXPECT_EQ(hostgets(6), "alice\r");
    line.send("\r\nPassword: ");
    EXPECT_TRUE(p->expect("Password: "));
    p->send("hunter2\r");
    EXPECT_EQ(hostgets(8), "hunter2\r");
    back();
    ASSERT_TRUE(cmd("learn off"));
    std::string got = dir.read("session.tv");
    // The typed password must not be stored. The script holds an ASKQ in its place, whereas the
    // login name is recorded as an OUTPUT with its CR written \{13}.
    EXPECT_EQ(got.find("hunter2"), std::string::npos) << got;
    EXPECT_NE(got.find("INPUT"), std::string::npos) << got;
    EXPECT_NE(got.find("login: }"), std::string::npos) << got;
    EXPECT_NE(got.find("OUTPUT alice\\{13}"), std::string::npos) << got;
    EXPECT_NE(got.find("ASKQ"), std::string::npos) << got;
    EXPECT_NE(got.find("\necho recorded-here\n"), std::string::npos) << got;
    struct stat st;
    ASSERT_EQ(stat(dir.file("session.tv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Connect, ADroppedLineEndsTheSession) {
    connect();
    line.send("last words\r\n");
    EXPECT_TRUE(p->expect("last words"));
    line.stop();
    ASSERT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
    std::string v = value("\\v(cx_status)");
    EXPECT_TRUE(v == "103" || v == "101") << v;
}

TEST_F(Connect, AutodownloadReceivesWhatTheFarEndSendsAndTheSessionResumes) {
    // A directory of its own for the sender, so that the received sent.bin lands in the program's
    // directory without touching the source.
    TempDir far;
    std::string data;
    for (int i = 0; i < 20000; i++) data += static_cast<char>((i * 7919) >> 3);
    far.write("sent.bin", data);
    ASSERT_TRUE(cmd("set file type binary"));
    connect();
    pid_t sender = fork();
    if (sender == 0) {
        // From here the child must end in execl or _exit; returning would run the rest of the
        // tests a second time in the copied process.
        if (chdir(far.path().c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(build_path().c_str(), "tolvex", "-Y", "-l", line.b().c_str(), "-b", "9600", "-i",
              "-s", "sent.bin", static_cast<char *>(nullptr));
        _exit(127);
    }
    int st = -1;
    // Polls for up to 30 seconds, 600 times 50 ms. On a timeout st is still -1, which does not
    // count as a normal exit, so the sender is killed and reaped below.
    for (int i = 0; i < 600 && waitpid(sender, &st, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!WIFEXITED(st)) {
        kill(sender, SIGKILL);
        waitpid(sender, &st, 0);
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p->output();
    // Back in the session: the host's text shows again.
    line.send("after the transfer\r\n");
    EXPECT_TRUE(p->expect("after the transfer")) << p->output();
    back();
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing 20000 binary bytes.
    EXPECT_TRUE(dir.read("sent.bin") == data) << "the file arrived whole";
}

// Without a terminal, and without a line.
TEST(ConnectRefusals, WithoutALineConnectIsRefused) {
    e2e::RunResult r = e2e::run({build_path(), "-Y", "-C", "connect, exit \\v(status)"});
    EXPECT_NE(r.output.find("Sorry, you must SET LINE or SET HOST first"), std::string::npos)
        << r.output;
    // The script ends with EXIT \v(status), so the failure of CONNECT comes back as the exit
    // status of the process.
    EXPECT_EQ(r.status, 1);
}

}  // namespace
