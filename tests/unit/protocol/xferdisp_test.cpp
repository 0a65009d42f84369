// The transfer display: each style's text for a sequence of events on a console that is
// a captured standard output, the progress line for unknown, small and cancelled files,
// what shows with display NONE and when files go to the screen; the full-screen form as
// curses holds it (in a child, on a vt100 description), its bar steps and fallbacks, and
// the terminal primitives.
#include <gtest/gtest.h>
#include "capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "protocol/fullscreen.h"
#include "core/globals.h"
#include "core/timers.h"
#include "protocol/xferdisp.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/xferfile.h"

namespace {

using testsupport::Capture;

// One event, with the file position it comes at (-1: unchanged).
struct Ev {
    int f;
    // Holds a packet letter for SCR_PT and an SCRST_ code for SCR_ST; it is narrowed to char when
    // the event is sent.
    int c = 0;
    long n = 0;
    const char *s = "";
    long at = -1;
};

// The initialisers copy the globals when the object is made and the destructor puts them back, so
// it must be declared before setup() runs. A global that a new test changes needs an entry in both
// halves to be restored.
struct Saved {
    int local_ = local, displa_ = displa, backgrd_ = backgrd, bgset_ = bgset, quiet_ = quiet;
    int dest_ = dest, server_ = server, what_ = what, binary_ = binary, fdispla_ = fdispla;
    int xfrbel_ = xfrbel, tcs_ = tcharset, fcs_ = fcharset, streaming_ = streaming;
    int filcnt_ = filcnt, filrej_ = filrej, spktl_ = spktl, spackets_ = spackets;
    long fsize_ = fsize, ffc_ = ffc, tfc_ = tfc, sendstart_ = sendstart;
    int cxseen_ = cxseen, czseen_ = czseen, discard_ = discard, hpos_ = hpos;
    double fpx_ = fpxfsecs, fpt_ = fptsecs;
    int tfcps_ = tfcps;
    ~Saved() {
        local = local_, displa = displa_, backgrd = backgrd_, bgset = bgset_, quiet = quiet_;
        dest = dest_, server = server_, what = what_, binary = binary_, fdispla = fdispla_;
        xfrbel = xfrbel_, tcharset = tcs_, fcharset = fcs_, streaming = streaming_;
        filcnt = filcnt_, filrej = filrej_, spktl = spktl_, spackets = spackets_;
        fsize = fsize_, ffc = ffc_, tfc = tfc_, sendstart = sendstart_;
        cxseen = cxseen_, czseen = czseen_, discard = discard_, hpos = hpos_;
        fpxfsecs = fpx_, fptsecs = fpt_, tfcps = tfcps_;
    }
};

// A local sender in the foreground, one binary file of `size` bytes, in `style`.
void setup(int style, long size) {
    local = 1;
    displa = 1;
    bgset = 0;   // shown though the captured output is no terminal
    backgrd = 0;
    quiet = 0;
    dest = 0;
    server = 0;
    what = 2;
    binary = 1;
    xfrbel = 0;
    streaming = 0;
    fdispla = style;
    fsize = size;
    ffc = tfc = 0;
    sendstart = 0;
    filcnt = 1;
    filrej = 0;
    spktl = 94;
    spackets = 0;
    cxseen = czseen = discard = 0;
    hpos = 0;
    newdpy = 0;
    rftimer();
}

// Plays the events and returns what they printed. The display's state outlives the call, so a test
// can split one file over several calls and look at the text of each part.
std::string render(const std::vector<Ev> &evs) {
    Capture cap;
    for (const Ev &e : evs) {
        // The position is set before the event, because the display reads it from ffc and not from
        // the arguments.
        if (e.at >= 0) ffc = e.at;
        // A file that ended well is added to the total before its status is shown. Other outcomes
        // leave tfc alone.
        if (e.f == SCR_ST && e.c == SCRST_OK) tfc += ffc;
        vxscreen(e.f, static_cast<char>(e.c), e.n, e.s);
    }
    return cap.text();
}

// The events of sending one 3000-byte file, as the engine reports them.
const std::vector<Ev> onefile = {
    {SCR_FILENAME, 'F', 0, "a.txt"}, {SCR_ASNAME, 'F', 0, "A.TXT"}, {SCR_FILESIZE, 'F', 3000},
    {SCR_PT, 'F', 1},  {SCR_PT, 'Y', 1}, {SCR_PT, 'A', 2}, {SCR_PT, 'D', 3, "", 1000},
    {SCR_PT, 'D', 4, "", 2048}, {SCR_PT, 'D', 5, "", 3000}, {SCR_PT, 'Z', 6},
    {SCR_ST, SCRST_OK}, {SCR_PT, 'B', 7}, {SCR_DONE},
};

}  // namespace

// The name and size events print nothing themselves: the F and A letters come out first and the
// header waits for the first data packet. Three data packets give two dots, so a dot does not
// stand for a packet.
TEST(TransferDisplay, SerialDotsAndLetters) {
    Saved s;
    setup(XYFD_S, 3000);
    EXPECT_EQ(render(onefile),
              "FA\nSending: a.txt => A.TXT\nSize: 3000, Type: binary\n..Z [OK]\nB\n");
}

// Percentages are cut to whole numbers: 1000 of 3000 is 33 and 2048 of 3000 is 68. The rate
// depends on the clock, so the pattern takes any digits there; 94 is the packet length from
// setup(). The Z packet draws the 100% line once more before its letter.
TEST(TransferDisplay, CrtProgressLine) {
    Saved s;
    setup(XYFD_R, 3000);
    std::string got = render(onefile);
    std::regex want(
        "FA\nSending: a\\.txt => A\\.TXT\nSize: 3000, Type: binary\n"
        "    File   Percent       Packet\n    Bytes  Done     CPS  Length\n"
        "\r     1000   33% {0,7}[0-9]+ {6}94 "
        "\r     2048   68% {0,7}[0-9]+ {6}94 "
        "\r     3000  100% {0,7}[0-9]+ {6}94 "
        "\r     3000  100% {0,7}[0-9]+ {6}94 Z \\[OK\\]\n"
        "B\n");
    EXPECT_TRUE(std::regex_match(got, want)) << got;
}

// Without a known size, or with a file as small as 50 bytes, the update stays at 0% even when all
// the bytes are there, and 100% appears at the end. For the cancelled file 1200 of 5000 is 24%,
// and its last line leaves the percent column blank.
TEST(TransferDisplay, CrtPercentForUnknownSmallAndCancelledFiles) {
    Saved s;
    struct Case {
        const char *what;
        long size, at;
        bool cancel;
        const char *update, *last;   // the percent column of the update and the final line
    } cases[] = {
        {"unknown size", -1, 500, false, "    0%", "  100%"},
        {"50 bytes", 50, 50, false, "    0%", "  100%"},
        {"cancelled", 5000, 1200, true, "   24%", "      "},
    };
    for (const Case &c : cases) {
        setup(XYFD_R, c.size);
        std::vector<Ev> evs = {{SCR_FILENAME, 'F', 0, "f"}, {SCR_PT, 'D', 1, "", c.at}};
        std::string upd = render(evs);
        // The position is right-aligned in nine columns after the carriage return: 500 gets six
        // spaces before it.
        std::string pfx = "\r" + std::string(9 - std::to_string(c.at).size(), ' ') + std::to_string(c.at);
        EXPECT_NE(upd.find(pfx + c.update), std::string::npos) << c.what << ": " << upd;
        // Set between the two calls, so that the update still shows a percentage and the ending
        // already sees the cancellation.
        cxseen = c.cancel;
        std::string fin = render({{SCR_ST, c.cancel ? SCRST_INTERRUPTED : SCRST_OK}});
        // Searching backwards from position 0 can match at the start alone, so 0 means the text
        // begins with the line. An interrupted status must not begin with it; the blank column is
        // then checked through showpkt().
        EXPECT_EQ(fin.rfind(pfx + c.last, 0), c.cancel ? std::string::npos : 0u) << c.what << ": " << fin;
        if (c.cancel) {
            Capture cap;
            showpkt('Z');
            EXPECT_EQ(cap.text().find(pfx + c.last), 0u) << c.what << ": no percentage";
        }
    }
}

TEST(TransferDisplay, BriefLinesAndSummary) {
    Saved s;
    setup(XYFD_B, 3000);
    fpxfsecs = 1.5;
    // The rate comes from the position and the file time: 3000 bytes in 1.5 seconds are 2000 cps.
    EXPECT_EQ(render(onefile), " SEND a.txt (binary) (3000 bytes): OK (1.500 sec, 2000 cps)\n");

    setup(XYFD_B, 1);
    // These follow setup(), which would put them back to a sender of one binary file.
    what = 4;
    binary = 0;
    filcnt = 3;
    filrej = 1;
    tfc = 9000;
    fptsecs = 2.0;
    tfcps = 4500;
    // The skip reason picks the wording: 14 turns a skip into WOULD BE TRANSFERRED, 5 adds the
    // name collision, and 0 adds no reason. The summary counts 3 files less 1 rejected, so 2; no
    // event here ends with SCRST_OK, so tfc stays at 9000.
    EXPECT_EQ(render({{SCR_FILENAME, 'F', 0, "b"}, {SCR_FILESIZE, 'F', 1},
                      {SCR_ST, SCRST_SKIPPED, 14}, {SCR_FILENAME, 'F', 0, "c"},
                      {SCR_ST, SCRST_SKIPPED, 5}, {SCR_FILENAME, 'F', 0, "d"},
                      {SCR_ST, SCRST_SIMULATED, 0}, {SCR_ERROR, 0, 0, "Disk full"}, {SCR_DONE}}),
              " RECV b (text) (1 byte): WOULD BE TRANSFERRED (New file)\n"
              " RECV c: SKIPPED (Name collision)\n"
              " RECV d: SKIPPED\n"
              " ERROR: Disk full\n"
              " SUMMARY: 2 files, 9000 bytes, 2.000 sec, 4500 cps.\n");
}

// The outcome words of the serial and CRT styles.
TEST(TransferDisplay, StatusWords) {
    Saved s;
    struct Case {
        int style, st;
        long n;
        const char *text, *out;
    } cases[] = {
        {XYFD_S, SCRST_DISCARDED, 0, "", " [discarded]\n"},
        {XYFD_S, SCRST_INTERRUPTED, 0, "", " [interrupted]"},
        {XYFD_S, SCRST_INCOMPLETE, 0, "", " [incomplete]"},
        {XYFD_S, SCRST_SKIPPED, 1, "", " f [skipped]"},
        {XYFD_R, SCRST_SKIPPED, 1, "", "Sending: f => g [skipped]"},
        {XYFD_R, SCRST_SIMULATED, 12, "", "Would Send: f => g [simulated]"},
        {XYFD_S, SCRST_ERROR, 0, "No space", "\nError: No space"},
        {XYFD_R, SCRST_REFUSED, 0, "Exception list", "Sending: f => g\nRefused: Exception list"},
        {XYFD_S, SCRST_MESSAGE, 0, "Drain complete.", "\nMessage: Drain complete."},
        {XYFD_S, 42, 0, "", "\n*** screen() called with bad status ***\n"},
    };
    for (const Case &c : cases) {
        setup(c.style, 10);
        // The names go through a render() of their own whose text is dropped, so the comparison
        // below covers the status text alone.
        render({{SCR_FILENAME, 'F', 0, "f"}, {SCR_ASNAME, 'F', 0, "g"}});
        EXPECT_EQ(render({{SCR_ST, c.st, c.n, c.text}}), c.out) << c.style << "/" << c.st;
    }
    setup(XYFD_S, 10);
    EXPECT_EQ(render({{77}}), "*** screen() called with bad object ***\n");
}

// With display NONE only errors and warnings show; with files going to the screen nothing.
TEST(TransferDisplay, WhatShowsWithoutADisplay) {
    Saved s;
    setup(XYFD_N, 3000);
    std::vector<Ev> evs = onefile;
    evs.push_back({SCR_ERROR, 0, 0, "Can't open file"});
    evs.push_back({SCR_WARN, 0, 0, "Warning: renamed"});
    EXPECT_EQ(render(evs), "?Can't open file\nWarning: renamed\n");
    setup(XYFD_S, 3000);
    // Changed after setup(), which resets it; the same holds for local further down.
    dest = 1;
    EXPECT_EQ(render(evs), "");
    setup(XYFD_S, 3000);
    local = 0;
    EXPECT_EQ(render(evs), "") << "a remote side shows nothing";
}

// A peer's name never writes control sequences to the terminal.
TEST(TransferDisplay, PeerTextMadeVisible) {
    Saved s;
    setup(XYFD_S, 3000);
    // ESC becomes ^[ and BEL becomes ^G, in the name as well as in the error text.
    EXPECT_EQ(render({{SCR_FILENAME, 'F', 0, "x\x1B]0;owned\x07y"}, {SCR_PT, 'D', 1, "", 10},
                      {SCR_ERROR, 0, 0, "bad\x1B[2Jtext"}}),
              "Sending: x^[]0;owned^Gy\nSize: 3000, Type: binary\n?bad^[[2Jtext\n");
    char buf[64];
    // C2 9B is the UTF-8 form of the control character 9B, and both it and the bare byte come out
    // as M-^[ (80 plus ESC). The two bytes of an accented letter and a lone FF pass unchanged. The
    // literal is split because b and c are hex digits and would otherwise join the escape before
    // them.
    EXPECT_STREQ(vxvisible("a\xC2\x9B" "b\x9B" "c\xC3\xA9\xFF\x7F", buf, sizeof buf), "aM-^[bM-^[c\xC3\xA9\xFF^?");
    // Five bytes hold two caret pairs and the terminating null exactly.
    EXPECT_STREQ(vxvisible("\x01\x02\x03\x04", buf, 5), "^A^B") << "bounded";
}

TEST(TransferDisplay, HeaderOfATextFile) {
    Saved s;
    setup(XYFD_S, -1);
    binary = 0;
    tcharset = TC_UTF8;
    fcharset = FC_LATIN1_ISO;
    std::string got = render({{SCR_FILENAME, 'F', 0, "t"}, {SCR_PT, 'D', 1, "", 10}});
    // A sender names the file's character set first and the transfer's second; the receiver below
    // names them the other way round.
    EXPECT_EQ(got, "Sending: t\nSize: unknown, Type: text, latin1-iso => utf8\n");
    what = 4;
    streaming = 1;
    got = render({{SCR_FILENAME, 'F', 0, "t"}, {SCR_PT, 'D', 1, "", 10}});
    EXPECT_EQ(got, "Receiving: t\nSize: unknown, Type: text, utf8 => latin1-iso, STREAMING\n");
    EXPECT_STREQ(gskreason(9), "Recovery not needed");
    // Reason 14 still has a text, as the brief summary shows; 15 and 0 have none and give an empty
    // string.
    EXPECT_STREQ(gskreason(15), "");
    EXPECT_STREQ(gskreason(0), "");
}

// ---- The full-screen form -------------------------------------------------------------

namespace {

// Runs fn in a child with standard output going nowhere and TERM as given; what fn
// returns comes back.
std::string inchild(const char *term, const std::function<std::string()> &fn,
                    const std::vector<std::pair<const char *, const char *>> &env = {}) {
    // Curses and the display keep state in the process, so a fork gives each run a fresh start.
    // Globals that fn changes stay in the child: what a test wants to check must be in the
    // returned string.
    int p[2];
    if (pipe(p) < 0) return "pipe failed";
    // Flushed before the fork, or text still buffered would be in both processes and could be
    // written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (term) setenv("TERM", term, 1);
        else unsetenv("TERM");
        // Removed so that the caller's window size does not override the size in the terminal
        // description; env is applied afterwards and may set them again.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        for (auto &e : env) setenv(e.first, e.second, 1);
        std::string r = fn();
        if (write(p[1], r.data(), r.size()) < 0) _exit(2);
        // _exit skips the exit handlers and the stdio flush, which belong to the parent's test
        // run.
        _exit(0);
    }
    // With this copy of the write end open, the read loop would never see end of file.
    close(p[1]);
    std::string out;
    char buf[4096];
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int st;
    waitpid(pid, &st, 0);
    return out;
}

// Unlike render(), this captures nothing and does not add to tfc; the full-screen tests read the
// form through rows().
void send(const std::vector<Ev> &evs) {
    for (const Ev &e : evs) {
        if (e.at >= 0) ffc = e.at;
        vxscreen(e.f, static_cast<char>(e.c), e.n, e.s);
    }
}

// In the form, rows 7 to 11 hold the name, type, size, percentage and scale, and row 20 the last
// message.
std::string rows(std::initializer_list<int> which) {
    std::string r;
    for (int i : which) r += std::string(vx_screenrow(i)) + "\n";
    return r;
}

}  // namespace

TEST(FullScreen, FormFieldsAndTheBar) {
    // The bar has one slash for every two percent and a dash for an odd one: 9600 of 20000 is 48,
    // so 24 slashes; 10200 is 51, so 25 and a dash.
    std::string got = inchild("vt100", [] {
        setup(XYFD_C, 20000);
        send({{SCR_FILENAME, 'F', 0, "data.bin"}, {SCR_ASNAME, 'F', 0, "DATA.BIN"},
              {SCR_FILESIZE, 'F', 20000}, {SCR_PT, 'D', 3, "", 9600}});
        std::string r = rows({7, 8, 9, 10, 11});
        send({{SCR_PT, 'D', 4, "", 10200}});
        r += rows({10});
        send({{SCR_ST, SCRST_OK, 0, "", 20000}});
        r += rows({10, 20});
        // The window is still up after the file's status and goes with SCR_DONE, so the rows have
        // to be read before that event.
        r += ft_win ? "up\n" : "down\n";
        success = 1;
        send({{SCR_DONE}});
        r += ft_win ? "up\n" : "down\n";
        return r;
    });
    std::string bar48(24, '/'), bar51 = std::string(25, '/') + "-", bar100(50, '/');
    EXPECT_EQ(got,
              "             SENDING: data.bin => DATA.BIN\n"
              "           File Type: BINARY\n"
              "           File Size: 20000\n"
              "        Percent Done: 48  " + bar48 + "\n"
              + std::string(26, ' ') + "...10...20...30...40...50...60...70...80...90..100\n"
              "        Percent Done: 51  " + bar51 + "\n"
              "        Percent Done: 100 " + bar100 + "\n"
              "        Last Message: Transfer OK\n"
              "up\n"
              "down\n");
}

TEST(FullScreen, LongNamesSmallFilesAndDeletes) {
    std::string got = inchild("vt100", [] {
        setup(XYFD_C, 50);
        // 58 characters are too many for the line: 55 of them stay, followed by two dots.
        std::string name(58, 'n');
        // All 50 bytes have arrived, yet the form shows 0 without a bar until the status event, as
        // the CRT style does for small files.
        send({{SCR_FILENAME, 'F', 0, name.c_str()}, {SCR_FILESIZE, 'F', 50}, {SCR_PT, 'D', 1, "", 50}});
        std::string r = rows({7, 10});
        send({{SCR_ST, SCRST_OK}});
        r += rows({10});
        what = 192;   // an FTP delete
        send({{SCR_FILENAME, 'F', 0, "gone.txt"}, {SCR_ST, SCRST_OK, 0, "", 999}});
        r += rows({7, 20});
        success = 1;
        filcnt = 2;
        ffc = 50;
        send({{SCR_DONE}});
        return r;
    });
    EXPECT_EQ(got,
              "             SENDING: " + std::string(55, 'n') + "..\n"
              "        Percent Done: 0\n"
              "        Percent Done: 100 " + std::string(50, '/') + "\n"
              "          FTP DELETE: gone.txt\n"
              "        Last Message: Delete OK\n");
}

TEST(FullScreen, FallsBackToTheCrtStyle) {
    struct Case {
        const char *what, *term, *lines;
        const char *said;
    } cases[] = {
        {"TERM unset", nullptr, nullptr,
         "Warning: terminal type unknown: \"\"\nSCREEN command will use ANSI sequences.\n"
         "Fullscreen file transfer display disabled.\n"},
        {"TERM unknown", "no-such-terminal", nullptr,
         "Warning: terminal type unknown: \"no-such-terminal\"\nSCREEN command will use ANSI sequences.\n"
         "Fullscreen file transfer display disabled.\n"},
        {"LINES not numeric", "vt100", "24x", "?LINES variable not numeric: \"24x\".\n(Fullscreen display disabled)\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::pair<const char *, const char *>> env;
        if (c.lines) env.push_back({"LINES", c.lines});
        std::string got = inchild(c.term, [] {
            setup(XYFD_C, 10);
            // Standard output is /dev/null in the child, so the warnings have to be captured
            // there.
            Capture cap;
            vxscreen(SCR_FILENAME, 'F', 0, "f");
            vxscreen(SCR_FILENAME, 'F', 0, "f");   // said once
            std::string said = cap.text();
            // The style number travels back with the text because the change to fdispla happens in
            // the child.
            return said + "style " + std::to_string(fdispla);
        }, env);
        EXPECT_EQ(got, std::string(c.said) + "style 3") << c.what;
    }
}

// The primitives use the description's strings, or the ANSI sequences without them; a
// clear-screen string of 32 characters or more is not used.
TEST(FullScreen, Primitives) {
    std::string got = inchild(nullptr, [] {
        Capture cap;
        vx_curpos(3, 7);
        vx_cls();
        vx_cleol();
        return cap.text();
    });
    // The warnings about the terminal type are printed first; the comparison starts at the first
    // escape sequence.
    EXPECT_EQ(got.substr(got.find("\033[")), "\033[3;7H\033[;H\033[2J\033[K");

    got = inchild("vt100", [] {
        Capture cap;
        vx_curpos(3, 7);
        return cap.text();
    });
    // The vt100 description counts rows and columns from 0 and adds one itself, so 3;7 on the line
    // shows that vx_curpos() takes positions counted from 1.
    EXPECT_NE(got.find("\033[3;7H"), std::string::npos) << "vt100's cursor motion";

    // A description whose clear-screen string is too long.
    char dir[] = "/tmp/tvterminfoXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string src = std::string(dir) + "/longcl.ti";
    // The temporary stream is closed at the end of the statement, so tic finds the whole file. The
    // clear string is 37 characters once each \E counts as one, above the limit of 32.
    std::ofstream(src) << "longcl|terminal with a long clear,\n"
                          "\tcl=\\E[H\\E[2J\\E[3J\\E[0m\\E[1m\\E[0m\\E[m\\E[H\\E[0m\\E[0m,\n"
                          "\tel=\\E[K, cup=\\E[%i%p1%d;%p2%dH, cols#80, lines#24,\n";
    std::string cmd = "tic -x -o " + std::string(dir) + " " + src + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // TERMINFO leads curses to the directory where tic put the compiled entry.
    got = inchild("longcl", [] {
        Capture cap;
        fxdinit(9999);
        vx_cls();
        vx_cleol();
        std::string r = cap.text();
        return std::string(vx_capstr(0)[0] ? "cl kept" : "cl not kept") + "|" + r;
    }, {{"TERMINFO", dir}});
    // The clear is the ANSI pair and not the description's string. Clear to end of line is the
    // same in both, so it cannot tell them apart.
    EXPECT_EQ(got, "cl not kept|\033[;H\033[2J\033[K");
    std::system(("rm -rf " + std::string(dir)).c_str());
}
