// What a local user sees of a transfer: a client at its prompt on a pseudo-terminal (or
// in tmux for the full-screen form) sends to and gets from an instance at the far end of a
// pseudo-terminal pair, in each display style; the keys pressed while a file moves; the
// fallbacks when the terminal cannot take the form; STATISTICS afterwards; text translated
// on its way through the transfer character sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "line_pair.h"
#include "transfer_link.h"

using namespace tlink;

namespace {

// A client at its prompt, with a server (or another program) at the far end of the line.
struct Session {
    Side c, s;
    PtyPair pty;
    Proc far;
    std::unique_ptr<e2e::PtyProcess> p;

    explicit Session(const std::vector<std::string> &env = {}, bool server = true, int rows = 24) {
        EXPECT_TRUE(pty.start());
        if (server)
            far = spawn({build_path(), "-Y", "-l", pty.b, "-b", "115200", "-x"}, s.dir.path(),
                        s.home.path(), s.nextlog());
        e2e::RunOptions opt;
        opt.cwd = c.dir.path();
        opt.home = c.home.path();
        opt.env = env;
        opt.rows = rows;
        p = std::make_unique<e2e::PtyProcess>(
            std::vector<std::string>{build_path(), "-Y", "-l", pty.a, "-b", "115200"}, opt);
        EXPECT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
    }
    ~Session() {
        if (p && p->started()) {
            p->sendline("exit");
            p->wait_exit(5000);
        }
        if (far.pid > 0) kill(far.pid, SIGKILL);
        finish(far);
    }
    // Types a command and returns what it showed up to the next prompt ("" on a timeout).
    std::string cmd(const std::string &line, int ms = 20000) {
        p->sendline(line);
        size_t from = p->output().size();
        if (!p->expect("Tolvex>", ms)) {
            ADD_FAILURE() << "no prompt after " << line << "\n" << p->output().substr(from);
            return "";
        }
        return p->output().substr(from);
    }
};

bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

// Each style shows its own rendering of a send and a get; none shows no progress at all.
TEST(TransferDisplay, EachStyleAtThePrompt) {
    Session x;
    spit(x.c.path("big.bin"), random_bytes(300000, 1));
    spit(x.s.path("far.bin"), random_bytes(100000, 2));
    struct Case {
        const char *style;
        std::vector<const char *> send, get, absent;
    };
    const std::vector<Case> cases = {
        {"serial",
         {"Sending: big.bin => big.bin", "Size: 300000, Type: binary", ".........", "Z [OK]"},
         {"Receiving: far.bin", "Size: 100000, Type: binary", " [OK]"},
         {"Percent"}},
        {"crt",
         {"Sending: big.bin", "    File   Percent       Packet", "    Bytes  Done     CPS  Length",
          "   300000  100%"},
         {"Receiving: far.bin", "   100000  100%"},
         {"....."}},
        {"brief",
         {" SEND big.bin (binary) (300000 bytes): OK ("},
         {" RECV far.bin (binary) (100000 bytes): OK ("},
         {"Sending:", "SUMMARY"}},
        {"none", {}, {}, {"Sending:", "Receiving:", "SEND big.bin", "RECV far.bin", "[OK]", "100%"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.style);
        x.cmd(std::string("set transfer display ") + k.style);
        unlink(x.s.path("big.bin").c_str());
        unlink(x.c.path("far.bin").c_str());
        std::string sent = x.cmd("send big.bin") , got = x.cmd("get far.bin");
        for (const char *t : k.send) EXPECT_TRUE(has(sent, t)) << t << "\n" << sent;
        for (const char *t : k.get) EXPECT_TRUE(has(got, t)) << t << "\n" << got;
        for (const char *t : k.absent) EXPECT_FALSE(has(sent + got, t)) << t << "\n" << sent << got;
        EXPECT_TRUE(slurp(x.s.path("big.bin")) == slurp(x.c.path("big.bin")));
        EXPECT_TRUE(slurp(x.s.path("far.bin")) == slurp(x.c.path("far.bin")));
    }
}

// A peer's error reaches the user in every style, none included; the brief style sums up
// a group, and names from the peer never carry escape sequences to the terminal.
TEST(TransferDisplay, ErrorsInEveryStyleAndTheBriefSummary) {
    Session x;
    const std::pair<const char *, const char *> shown[] = {
        {"none", "\n?File not found"},
        {"serial", "IRE\r\n?File not found"},
        {"crt", "\n?File not found"},
        {"brief", "\n ERROR: File not found"},
    };
    for (const auto &[style, text] : shown) {
        SCOPED_TRACE(style);
        x.cmd(std::string("set transfer display ") + style);
        std::string out = x.cmd("get nonesuch.dat");
        EXPECT_TRUE(has(out.substr(0, out.find("*****")), text)) << out;
    }
    spit(x.s.path("g1.txt"), text_lines(3000, 3));
    spit(x.s.path("g2.txt"), text_lines(5000, 4));
    spit(x.s.path("odd\x1b[2Jname.txt"), "hi\n");
    x.cmd("set transfer display brief");
    std::string out = x.cmd("get g*.txt");
    EXPECT_TRUE(has(out, " RECV g1.txt (")) << out;
    EXPECT_TRUE(has(out, " RECV g2.txt (")) << out;
    EXPECT_TRUE(has(out, " SUMMARY: 2 files, ")) << out;
    x.cmd("set file names literal");   // converted, the name would lose its Esc
    out = x.cmd("get odd*");
    EXPECT_TRUE(has(out, "odd^[[2Jname.txt")) << out;
    EXPECT_FALSE(has(out, "\x1b[2J")) << out;
}


// A REMOTE command after a transfer: its reply reaches the screen as text in every style,
// outside any form (the default full-screen style included), and the command succeeds.
TEST(TransferDisplay, RemoteRepliesAfterATransferInEveryStyle) {
    Session x;
    spit(x.s.path("far.txt"), "first line of far\nsecond line of far\n");
    for (const char *style : {"fullscreen", "crt", "serial", "brief", "none"}) {
        SCOPED_TRACE(style);
        x.cmd(std::string("set transfer display ") + style);
        unlink(x.c.path("far.txt").c_str());
        x.cmd("get far.txt");
        ASSERT_TRUE(exists(x.c.path("far.txt")));
        std::string pwd = x.cmd("remote pwd");
        EXPECT_TRUE(has(pwd, "remote pwd\r\n" + x.s.dir.path() + "\r")) << pwd;
        std::string type = x.cmd("remote type far.txt");
        EXPECT_TRUE(has(type, "\nfirst line of far\r\nsecond line of far\r\n")) << type;
        for (const std::string &out : {pwd, type}) {
            EXPECT_FALSE(has(out, "\x1b")) << "a form or its cursor moves\n" << out;
            EXPECT_FALSE(has(out, "Communication Device:")) << out;
        }
        EXPECT_TRUE(has(x.cmd("echo status=\\v(status)"), "status=0"));
    }
}
}  // namespace

namespace {

// Keys pressed while a paced file is being sent: what the screen answers, whether the
// command succeeded, and what the far end kept.
TEST(TransferKeys, WhileAFileIsSent) {
    Session x;
    const std::string data = random_bytes(400000, 5);
    spit(x.c.path("big1.bin"), data);
    spit(x.c.path("big2.bin"), data);
    x.cmd("set send pause 10");
    enum Far { Whole, Gone, Part };
    struct Case {
        const char *name, *style, *key, *before, *files;
        std::vector<const char *> shown;
        int status;
        Far far1, far2;
    };
    const std::vector<Case> cases = {
        {"status", "crt", "A", "", "big1.bin", {"Status report:", " file number: 1", " size: 400000"}, 0, Whole, Gone},
        {"help", "crt", "?", "", "big1.bin", {"X to cancel file,  CR to resend current packet", "Z to cancel group, A for status report"}, 0, Whole, Gone},
        {"resend", "serial", "\r", "", "big1.bin", {"Resending packet... ", " [OK]"}, 0, Whole, Gone},
        {"cancel-discard", "serial", "X", "remote set file incomplete discard", "big1.bin", {"Canceling file... "}, 1, Gone, Gone},
        {"cancel-keep", "serial", "X", "remote set file incomplete keep", "big1.bin", {"Canceling file... "}, 1, Part, Gone},
        {"cancel-group", "crt", "Z", "remote set file incomplete discard", "big*.bin", {"Canceling batch... "}, 1, Gone, Gone},
        {"error", "crt", "E", "", "big1.bin", {}, 1, Gone, Gone},
        {"ctrl-c", "serial", "\x03", "", "big1.bin", {}, 1, Gone, Gone},
        {"debug-log", "serial", "D", "", "big1.bin", {"debug.log open... "}, 0, Whole, Gone},
        {"brief-no-status", "brief", "A", "", "big1.bin", {}, 0, Whole, Gone},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        unlink(x.s.path("big1.bin").c_str());
        unlink(x.s.path("big2.bin").c_str());
        if (*k.before) x.cmd(k.before);
        x.cmd(std::string("set transfer display ") + k.style);
        x.p->sendline(std::string("send ") + k.files);
        ASSERT_TRUE(x.p->expect(*k.style == 'b' ? " SEND big1.bin" : "Sending: big1.bin", 10000))
            << x.p->output();
        size_t from = x.p->output().size();
        x.p->send(k.key);
        ASSERT_TRUE(x.p->expect("Tolvex>", 30000)) << x.p->output();
        std::string out = x.p->output().substr(from);
        for (const char *t : k.shown) EXPECT_TRUE(has(out, t)) << t << "\n" << out;
        if (*k.key == 'A' && *k.style == 'b') {
            EXPECT_FALSE(has(out, "Status report:")) << out;
        }
        std::string st = x.cmd("echo status=\\v(status)");
        EXPECT_TRUE(has(st, "status=" + std::to_string(k.status))) << st << out;
        const std::pair<const char *, Far> fars[] = {{"big1.bin", k.far1}, {"big2.bin", k.far2}};
        for (const auto &[name, want] : fars) {
            std::string got = exists(x.s.path(name)) ? slurp(x.s.path(name)) : "";
            if (want == Whole) {
                EXPECT_TRUE(got == data) << name << " " << got.size();
            }
            if (want == Gone) {
                // An Error packet has no answer: the far end may still be removing it.
                for (int i = 0; i < 1000 && exists(x.s.path(name)); i++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_FALSE(exists(x.s.path(name))) << name;
            }
            if (want == Part) {
                EXPECT_TRUE(got.size() > 0 && got.size() < data.size()) << name << got.size();
                EXPECT_TRUE(data.compare(0, got.size(), got) == 0) << name;
            }
        }
    }
    EXPECT_TRUE(exists(x.c.path("debug.log")));
}

// X cancels only the file being sent: the files after it in the batch still go, whole.
TEST(TransferKeys, CancelFileKeepsTheRestOfTheBatch) {
    Session x;
    const std::string big = random_bytes(400000, 7), small = random_bytes(30000, 8);
    spit(x.c.path("batch1.bin"), big);
    spit(x.c.path("batch2.bin"), small);
    spit(x.c.path("batch3.bin"), small);
    x.cmd("set send pause 10");
    x.cmd("remote set file incomplete discard");
    x.cmd("set transfer display serial");
    x.p->sendline("send batch*.bin");
    ASSERT_TRUE(x.p->expect("Sending: batch1.bin", 10000)) << x.p->output();
    size_t from = x.p->output().size();
    x.p->send("X");
    ASSERT_TRUE(x.p->expect("Tolvex>", 60000)) << x.p->output();
    std::string out = x.p->output().substr(from);
    EXPECT_TRUE(has(out, "Canceling file... ")) << out;
    EXPECT_TRUE(has(out, "batch2.bin")) << out;
    EXPECT_TRUE(has(out, "batch3.bin")) << out;
    for (int i = 0; i < 1000 && exists(x.s.path("batch1.bin")); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(exists(x.s.path("batch1.bin")));
    for (const char *name : {"batch2.bin", "batch3.bin"}) {
        std::string got = exists(x.s.path(name)) ? slurp(x.s.path(name)) : "";
        EXPECT_TRUE(got == small) << name << " " << got.size() << "\n" << out;
    }
}


// A transfer the user cancelled failed as asked: no failure hints follow, in either
// direction and by every key.  A transfer that really failed has its hints, and they name
// no local error where none happened.
TEST(TransferKeys, NoHintsAfterACancel) {
    Session x;
    spit(x.c.path("big.bin"), random_bytes(400000, 14));
    spit(x.s.path("far.bin"), random_bytes(400000, 15));
    x.cmd("set transfer display serial");
    const struct {
        const char *cmd, *started, *key;
    } cases[] = {
        {"get far.bin", "Receiving: far.bin", "X"},
        {"get far.bin", "Receiving: far.bin", "Z"},
        {"get far.bin", "Receiving: far.bin", "E"},
        {"get far.bin", "Receiving: far.bin", "\x03"},
        {"send big.bin", "Sending: big.bin", "X"},
        {"send big.bin", "Sending: big.bin", "Z"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.cmd) + " " + k.key);
        unlink(x.c.path("far.bin").c_str());
        unlink(x.s.path("big.bin").c_str());
        x.cmd(*k.cmd == 'g' ? "set receive pause 10" : "set send pause 10");
        x.p->sendline(k.cmd);
        ASSERT_TRUE(x.p->expect(k.started, 10000)) << x.p->output();
        size_t from = x.p->output().size();
        x.p->send(k.key);
        ASSERT_TRUE(x.p->expect("Tolvex>", 30000)) << x.p->output();
        std::string out = x.p->output().substr(from);
        EXPECT_FALSE(has(out, "command failed")) << out;
        EXPECT_FALSE(has(out, "HINTS...")) << out;
        EXPECT_TRUE(has(x.cmd("echo status=\\v(status)"), "status=1"));
        x.cmd("set receive pause 0");
        x.cmd("set send pause 0");
    }
    std::string out = x.cmd("get nonesuch.dat");
    EXPECT_TRUE(has(out, "RECEIVE- or GET-class command failed.")) << out;
    EXPECT_TRUE(has(out, " Sender's message: \"File not found\"")) << out;
    EXPECT_FALSE(has(out, "Most recent local error")) << out;
}

// The brief style ends every file's line, also the line of a file cancelled with its
// batch after the last of its data (an empty file has none) was read.
TEST(TransferKeys, BriefEndsTheLineOfACancelledFile) {
    Session x;
    for (int i = 0; i < 6; i++) spit(x.c.path("e" + std::to_string(i) + ".txt"), "");
    x.cmd("set transfer display brief");
    x.cmd("set send pause 300");
    x.p->sendline("send e*.txt");
    ASSERT_TRUE(x.p->expect(" SEND e1.txt", 20000)) << x.p->output();
    size_t from = x.p->output().size();
    x.p->send("Z");
    ASSERT_TRUE(x.p->expect("Tolvex>", 30000)) << x.p->output();
    std::string out = x.p->output().substr(from);
    EXPECT_TRUE(has(out, ": INTERRUPTED\r\n SUMMARY: ")) << out;
    EXPECT_FALSE(has(out, ") SUMMARY")) << out;
}
}  // namespace

namespace {

// The client in a tmux window of 80 by 24, so the full-screen form can be read back as the
// user sees it.  The shell records the terminal's modes before the program starts.
struct Tmux {
    std::string sock, before;
    std::string after;
    explicit Tmux(const std::string &dir)
        : sock(dir + "/tmux.sock"), before(dir + "/stty.before"), after(dir + "/stty.after") {}
    ~Tmux() { tmux({"kill-server"}); }
    e2e::RunResult tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/tmux", "-S", sock, "-f", "/dev/null"});
        return e2e::run(args);
    }
    bool start(const std::string &cwd, const std::string &home, const std::string &env,
               const std::string &argv) {
        // After the program the shell records the modes again and stays, so the window
        // stays to be read.
        std::string sh = "cd '" + cwd + "' && stty -a > '" + before + "' && env HOME='" + home +
                         "' " + env + " " + argv + "; stty -a > '" + after + ".new' && mv '" +
                         after + ".new' '" + after + "'; sleep 60";
        // A server told to stop may still be going away: a new one starts once it has.
        for (int i = 0; i < 500; i++) {
            if (tmux({"new-session", "-d", "-x", "80", "-y", "24", "-s", "t", "sh -c \"" + sh + "\""})
                    .status == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void type(const std::string &text) const {
        tmux({"send-keys", "-t", "t", "-l", text});
        tmux({"send-keys", "-t", "t", "Enter"});
    }
    void key(const std::string &name) const { tmux({"send-keys", "-t", "t", name}); }
    std::string screen() const { return tmux({"capture-pane", "-p", "-t", "t"}).output; }
    // Waits until the screen shows every one of the texts; the screen then, or "" on a timeout.
    std::string await(const std::vector<std::string> &texts, int ms = 20000) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::string s;
        while (std::chrono::steady_clock::now() < end) {
            s = screen();
            if (std::all_of(texts.begin(), texts.end(), [&](const std::string &t) { return has(s, t); }))
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "screen never showed " << texts.front() << "\n" << s;
        return "";
    }
    std::string tty() const {
        std::string t = tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"}).output;
        return t.substr(0, t.find('\n'));
    }
};

// The line's modes as stty reports them, without the speed and size line.
std::string modes(const std::string &tty) {
    std::string m = stty(tty);
    size_t nl = m.find('\n');
    return nl == std::string::npos ? m : m.substr(nl + 1);
}

struct FullScreen : ::testing::Test {
    Side c, s;
    PtyPair pty;
    Proc far;
    Tmux t{c.home.path()};
    const std::string data = random_bytes(400000, 9);
    void SetUp() override {
        ASSERT_TRUE(pty.start());
        far = spawn({build_path(), "-Y", "-l", pty.b, "-b", "115200", "-x"}, s.dir.path(),
                    s.home.path(), s.nextlog());
        spit(c.path("big.bin"), data);
        ASSERT_TRUE(t.start(c.dir.path(), c.home.path(), "TERM=vt100",
                            build_path() + " -Y -l " + pty.a + " -b 115200"));
        t.await({"Tolvex>"});
        t.type("set send pause 10");
        t.type("set transfer display fullscreen");
    }
    void TearDown() override {
        if (far.pid > 0) kill(far.pid, SIGKILL);
        finish(far);
    }
};

// The form while the file moves, its end on the screen, and the console's modes after it.
TEST_F(FullScreen, TheFormFromStartToEnd) {
    t.type("echo ready");
    t.await({"ready"});
    const std::string atprompt = modes(t.tty());
    t.type("send big.bin");
    std::string mid = t.await({"SENDING:", "Percent Done:", "E to send Error packet"});
    for (const char *label : {"Current Directory:", "Communication Device:", "Communication Speed: 115200",
                              "Parity: none", "File Type:", "File Size:", "400000",
                              "Transfer Rate, CPS:", "Window Slots:", "Packet Type:", "Packet Count:",
                              "Packet Length:", "Error Count:", "...10...20...30", "RTT/Timeout:",
                              "X to cancel file, Z to cancel group, <CR> to resend last packet,",
                              "E to send Error packet, ^C to quit immediately, ^L to refresh screen."})
        EXPECT_TRUE(has(mid, label)) << label << "\n" << mid;
    EXPECT_TRUE(has(mid, "big.bin => big.bin")) << mid;
    std::string end = t.await({"SUCCESS.  Files: 1, Bytes: 400000", "Elapsed Time:", "Tolvex>"});
    EXPECT_FALSE(has(end, "E to send Error packet")) << end;
    EXPECT_TRUE(slurp(s.path("big.bin")) == data);
    EXPECT_EQ(modes(t.tty()), atprompt);
    // The next transaction draws the form again.
    t.type("get big.bin copy.bin");
    t.await({"RECEIVING:", "SUCCESS.  Files: 1"});
    EXPECT_TRUE(slurp(c.path("copy.bin")) == data);
}

// Every way out of a transfer in the form gives the console back in its modes.
TEST_F(FullScreen, EveryWayOutRestoresTheConsole) {
    t.type("echo ready");
    t.await({"ready"});
    const std::string atprompt = modes(t.tty());
    for (const char *key : {"C-c", "X", "E"}) {
        SCOPED_TRACE(key);
        t.type("cls");
        t.await({"Tolvex>"});
        t.type("send big.bin");
        t.await({"SENDING:", "Percent Done:", "E to send Error packet"});
        t.key(key);
        std::string after = t.await({"Tolvex>"});
        EXPECT_FALSE(has(after, "SUCCESS.")) << after;
        EXPECT_EQ(modes(t.tty()), atprompt);
    }
}

// The program ended by a signal in the middle of the form leaves the terminal in the modes
// it had before the program started.
TEST_F(FullScreen, ASignalRestoresTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        if (sig == SIGHUP) {
            unlink(t.after.c_str());
            t.tmux({"kill-server"});
            ASSERT_TRUE(t.start(c.dir.path(), c.home.path(), "TERM=vt100",
                                build_path() + " -Y -l " + pty.a + " -b 115200"));
            t.await({"Tolvex>"});
            t.type("set send pause 10");
            t.type("set transfer display fullscreen");
        }
        t.type("send big.bin");
        t.await({"SENDING:", "Percent Done:", "E to send Error packet"});
        // The shell's child is the program.
        std::string sh = t.tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"}).output;
        std::string pid = e2e::run({"/usr/bin/pgrep", "-P", sh.substr(0, sh.find('\n'))}).output;
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(kill(std::stoi(pid), sig), 0);
        for (int i = 0; i < 500 && !exists(t.after); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(exists(t.after));
        std::string was = slurp(t.before), now = slurp(t.after);
        EXPECT_EQ(now.substr(now.find('\n') + 1), was.substr(was.find('\n') + 1));
    }
}

}  // namespace

namespace {

size_t count(const std::string &s, const std::string &t) {
    size_t n = 0;
    for (size_t i = s.find(t); i != std::string::npos; i = s.find(t, i + t.size())) n++;
    return n;
}

// A terminal that cannot take the form: its messages once, then the CRT style.
TEST(TransferDisplay, FullScreenFallsBackToCrt) {
    struct Case {
        std::vector<std::string> env;
        std::vector<const char *> said;
    };
    const std::vector<Case> cases = {
        {{"TERM=nonesuch-terminal"},
         {"Warning: terminal type unknown: \"nonesuch-terminal\"", "SCREEN command will use ANSI sequences.",
          "Fullscreen file transfer display disabled."}},
        {{"TERM="}, {"Warning: terminal type unknown: \"\"", "Fullscreen file transfer display disabled."}},
        {{"TERM=vt100", "LINES=24x"}, {"?LINES variable not numeric: \"24x\".", "(Fullscreen display disabled)"}},
        {{"TERM=vt100", "COLUMNS=wide"}, {"?COLUMNS variable not numeric: \"wide\".", "(Fullscreen display disabled)"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.env.back());
        Session x(k.env);
        spit(x.c.path("f.bin"), random_bytes(50000, 11));
        std::string out = x.cmd("set transfer display fullscreen");
        out += x.cmd("send f.bin");
        out += x.cmd("send f.bin");
        for (const char *t : k.said) EXPECT_EQ(count(out, t), 1u) << t << "\n" << out;
        EXPECT_EQ(count(out, "    File   Percent       Packet"), 2u) << out;
        EXPECT_FALSE(has(out, "Percent Done:")) << out;
    }
}

}  // namespace

namespace {

// STATISTICS before any transfer, after a good and a failed transfer with a server, and
// after a ZMODEM send to lrzsz; the line efficiency of this direct serial line.
TEST(Statistics, AfterEachKindOfTransfer) {
    Session x({}, true, 60);
    spit(x.c.path("f.bin"), random_bytes(50000, 12));
    x.cmd("set modem type none");   // a direct line: no modem on it
    EXPECT_TRUE(has(x.cmd("statistics"), " No file transfers yet.")) << x.p->output();
    x.cmd("send f.bin");
    std::string out = x.cmd("statistics");
    for (const char *t : {" protocol               : ", " status                 : SUCCESS",
                          " window slots used      : ", "Use STATISTICS /VERBOSE for greater detail."})
        EXPECT_TRUE(has(out, t)) << t << "\n" << out;
    EXPECT_FALSE(has(out, " files transferred")) << out;
    // cps and its share of the line's 11520 cps.
    size_t at = out.find(" effective data rate    : ");
    ASSERT_NE(at, std::string::npos) << out;
    long cps = 0;
    int pct = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + at, " effective data rate    : %ld cps (%d%%)", &cps, &pct), 2) << out;
    EXPECT_EQ(pct, static_cast<int>((cps * 100 / 1152 + 5) / 10)) << out;
    out = x.cmd("statistics /verbose");
    for (const char *t : {" remote system type     : UNIX", " files transferred      : 1",
                          " total file characters  : 50000", " packets sent           : ",
                          " transmission rate      : 115200 bps", " packet length          : "})
        EXPECT_TRUE(has(out, t)) << t << "\n" << out;

    x.cmd("get nonesuch.dat");
    out = x.cmd("statistics");
    EXPECT_TRUE(has(out, " status                 : FAILURE")) << out;
    EXPECT_TRUE(has(out, " reason                 : File not found")) << out;
}

// The elapsed time (from "elapsed time : hh:mm:ss (s.sss sec)") and the data rate of
// STATISTICS.
std::pair<double, long> timed(const std::string &out) {
    double secs = -1;
    long cps = -1;
    size_t at = out.find(" elapsed time           : ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at + 35, " (%lf sec)", &secs);
    at = out.find(" effective data rate    : ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, " effective data rate    : %ld cps", &cps);
    return {secs, cps};
}

// A receive that fails, refused here or cut off, still reports the time it took (and a
// cut-off one the rate of what came), not nothing or an earlier transfer's.
TEST(Statistics, AfterAFailedOrCutOffReceive) {
    Session x({}, true, 60);
    spit(x.s.path("far.bin"), random_bytes(600000, 16));
    x.cmd("set hints off");
    std::string out = x.cmd("get far.bin nosuchdir/far.bin");
    out = x.cmd("statistics");
    EXPECT_TRUE(has(out, " status                 : FAILURE")) << out;
    EXPECT_GT(timed(out).first, 0.0) << out;

    x.cmd("set receive pause 20");
    x.p->sendline("get far.bin");
    for (int i = 0; i < 1000 && fsize(x.c.path("far.bin")) < 20000; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(fsize(x.c.path("far.bin")), 20000);
    kill(x.pty.socat.pid, SIGKILL);   // the cable goes
    finish(x.pty.socat);
    ASSERT_TRUE(x.p->expect("Tolvex>", 30000)) << x.p->output();
    out = x.cmd("statistics");
    EXPECT_TRUE(has(out, " status                 : FAILURE")) << out;
    auto [secs, cps] = timed(out);
    EXPECT_GT(secs, 0.005) << out;
    EXPECT_GT(cps, 0) << out;
}

TEST(Statistics, AfterAnExternalProtocol) {
    Session x({}, false, 60);
    spit(x.c.path("z.bin"), random_bytes(30000, 13));
    x.far = spawn({"/usr/bin/socat", x.pty.b + ",raw,echo=0", "EXEC:/usr/bin/rz -q -y"}, x.s.dir.path(),
                  x.s.home.path(), x.s.nextlog());
    x.cmd("set protocol zmodem");
    x.cmd("send z.bin", 60000);
    std::string out = x.cmd("statistics");
    EXPECT_TRUE(has(out, " protocol               : ZMODEM")) << out;
    EXPECT_TRUE(has(out, " status                 : SUCCESS")) << out;
    EXPECT_TRUE(has(out, "external protocol statistics not available")) << out;
    EXPECT_FALSE(has(out, " window slots used")) << out;
    EXPECT_TRUE(slurp(x.s.path("z.bin")) == slurp(x.c.path("z.bin")));
}

}  // namespace

namespace {

// What glibc iconv makes of the bytes (the oracle for the published sets).
std::string iconv_of(const std::string &bytes, const std::string &from, const std::string &to) {
    e2e::TempDir d;
    spit(d.file("in"), bytes);
    e2e::RunResult r = e2e::run({"/bin/sh", "-c", "iconv -f " + from + " -t " + to + " " + d.file("in") + " > " + d.file("out")});
    EXPECT_EQ(r.status, 0) << from << " -> " << to << ": " << r.output;
    return slurp(d.file("out"));
}

// A group of text files sent from the command line, translated through the transfer set
// into the receiver's file set; both ends given their sets in an init file.
TEST(TranslatedText, GroupsThroughEachTransferSet) {
    const std::string latin = "Caf\xe9 na\xefve \xc5ngstr\xf6m \xbd \xa9 \xdf\xfe\n", utf8_jp = "日本語のテキスト、カナ：ｶﾅ\nかな漢字 ABC\n";
    struct Case {
        const char *name, *sendfcs, *tcs, *recvfcs;
        std::string file;
        const char *from, *to;   // iconv's names for the two file sets
    };
    const std::vector<Case> cases = {
        {"latin1 over utf8 into utf8", "latin1-iso", "utf8", "utf8", latin, "LATIN1", "UTF-8"},
        {"cp1252 over ucs2 into utf8", "cp1252", "ucs2", "utf8", "\x80 \x93quoted\x94 \x85\n" + latin, "CP1252", "UTF-8"},
        {"utf8 over latin1 into cp1252", "utf8", "latin1-iso", "cp1252", iconv_of(latin, "LATIN1", "UTF-8"), "UTF-8", "CP1252"},
        {"shift-jis over utf8 into utf8", "shift-jis-kanji", "utf8", "utf8", iconv_of(utf8_jp, "UTF-8", "SHIFT_JIS"), "SHIFT_JIS", "UTF-8"},
        {"utf8 over euc-jp into shift-jis", "utf8", "euc-jp", "shift-jis-kanji", utf8_jp, "UTF-8", "SHIFT_JIS"},
        {"utf8 over utf8 into ucs2", "utf8", "utf8", "ucs2", utf8_jp, "UTF-8", "UTF-16BE"},
        // Not the half-width kana, which JIS-7 shifts out with SO and ISO-2022-JP lacks.
        {"utf8 over euc-jp into jis7", "utf8", "euc-jp", "jis7-kanji", "日本語のテキスト、カナ\nかな漢字 ABC\n", "UTF-8", "ISO-2022-JP"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Side a, b;
        // Manual selection: the sets as given, not as the file's contents or the peer's
        // announcement would choose them.
        spit(a.home.file("init"), std::string("set send character-set-selection manual\n") +
                                      "set file type text\nset file character-set " + k.sendfcs +
                                      "\nset transfer character-set " + k.tcs + "\n");
        spit(b.home.file("init"), std::string("set receive character-set-selection manual\n") +
                                      "set file character-set " + k.recvfcs +
                                      "\nset file ucs bom off\nset file ucs byte-order big-endian\n");
        std::string second = k.file + k.file;
        spit(a.path("one.txt"), k.file);
        spit(a.path("two.txt"), second);
        SockPair sp;
        Proc r = spawn({build_path(), "-Y", "-y", b.home.file("init"), "-l", "3", "-r"}, b.dir.path(),
                       b.home.path(), b.nextlog(), sp.fd[1]);
        Proc s = spawn({build_path(), "-Y", "-y", a.home.file("init"), "-l", "3", "-s", "one.txt", "two.txt"},
                       a.dir.path(), a.home.path(), a.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(s), 0) << slurp(s.log);
        EXPECT_EQ(finish(r), 0) << slurp(r.log);
        if (std::string(k.to) == "ISO-2022-JP") {
            // The shifts are ours to choose (JIS-Roman, not ASCII); the text read back is
            // the text sent, and each file ends in the single-byte state.
            for (const char *name : {"one.txt", "two.txt"}) {
                std::string got = slurp(b.path(name));
                EXPECT_EQ(iconv_of(got, k.to, "UTF-8"), iconv_of(slurp(a.path(name)), k.from, "UTF-8")) << name;
                size_t esc = got.rfind('\x1b');
                ASSERT_NE(esc, std::string::npos) << name;
                EXPECT_TRUE(got.compare(esc, 3, "\x1b(J") == 0 || got.compare(esc, 3, "\x1b(B") == 0) << got;
            }
            continue;
        }
        EXPECT_EQ(slurp(b.path("one.txt")), iconv_of(k.file, k.from, k.to));
        EXPECT_EQ(slurp(b.path("two.txt")), iconv_of(second, k.from, k.to));
    }
}


// The file set the user chose stays when a transfer set is chosen after it, in the order
// a user gives them: the sender translates from its own set, the receiver stores in its.
TEST(TranslatedText, TheChosenFileSetOutlivesSetTransferCharacterSet) {
    const std::string latin = "Caf\xe9 na\xefve \xc5ngstr\xf6m \xbd\n";
    struct Case {
        const char *name, *sendinit, *recvinit;
        std::string file, stored;
        const char *sendcs, *recvcs;   // \v(charset) at each end
    };
    const std::vector<Case> cases = {
        {"utf8 file sent over latin1",
         "set file character-set utf8\nset transfer character-set latin1-iso\n"
         "set send character-set-selection manual\n",
         "set file character-set latin1-iso\n", iconv_of(latin, "LATIN1", "UTF-8"), latin, "utf8",
         "latin1-iso"},
        {"latin1 text stored as cp850",
         "set file character-set latin1-iso\nset transfer character-set latin1-iso\n",
         "set file character-set cp850\nset transfer character-set latin1-iso\n", latin,
         iconv_of(latin, "LATIN1", "CP850"), "latin1-iso", "cp850"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Side a, b;
        spit(a.home.file("init"), std::string("set file type text\n") + k.sendinit +
                                      "echo charset=[\\v(charset)]\n");
        spit(b.home.file("init"), std::string(k.recvinit) + "echo charset=[\\v(charset)]\n");
        spit(a.path("t.txt"), k.file);
        SockPair sp;
        Proc r = spawn({build_path(), "-Y", "-y", b.home.file("init"), "-l", "3", "-r"}, b.dir.path(),
                       b.home.path(), b.nextlog(), sp.fd[1]);
        Proc s = spawn({build_path(), "-Y", "-y", a.home.file("init"), "-l", "3", "-s", "t.txt"},
                       a.dir.path(), a.home.path(), a.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(s), 0) << slurp(s.log);
        EXPECT_EQ(finish(r), 0) << slurp(r.log);
        EXPECT_TRUE(has(slurp(s.log), std::string("charset=[") + k.sendcs + "]")) << slurp(s.log);
        EXPECT_TRUE(has(slurp(r.log), std::string("charset=[") + k.recvcs + "]")) << slurp(r.log);
        EXPECT_EQ(slurp(b.path("t.txt")), k.stored);
    }
}
}  // namespace

namespace {

// SEND /ARRAY: the elements go as lines of a text file; a binary one keeps them as they are.
TEST(TransferDisplay, SendArrayAtThePrompt) {
    Session x;
    x.cmd("declare \\&w[3]");
    x.cmd("assign \\&w[1] alpha");
    x.cmd("assign \\&w[2] bravo charlie");
    x.cmd("assign \\&w[3] delta");
    x.cmd("set transfer display brief");
    std::string out = x.cmd("send /array:w /text words.txt");
    EXPECT_TRUE(has(out, " SEND _array_w_ (text)")) << out;
    EXPECT_EQ(slurp(x.s.path("words.txt")), "alpha\nbravo charlie\ndelta\n") << out;
    x.cmd("send /array:w[2:3] /text two.txt");
    EXPECT_EQ(slurp(x.s.path("two.txt")), "bravo charlie\ndelta\n");
}

}  // namespace
