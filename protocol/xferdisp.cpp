// The transfer display in the serial, CRT and brief styles, the gate every event passes
// (the full-screen style takes its events from there: protocol/fullscreen.cpp), the keys of a
// transfer and their help line, the per-file header, the progress update and the
// protocol-error report.
//
// Output goes through vxxprintf, so in service mode it reaches the client as Telnet text.
// The serial style's dots of one update are written in one piece.  Every text that came
// from the peer passes vxvisible before it is shown.
#include "protocol/xferdisp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "charsets/csets.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "protocol/fullscreen.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/sinit.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"

// The style number picks the path in vxscreen: XYFD_C hands the event to screenc, XYFD_B to brief,
// and other values to serialcrt. Zero shows only errors and warnings, and makes msgok() refuse key
// messages.
int fdispla = XYFD_C;
// showpkt works both out in bytes per second. oldcps takes over the value of cps at the end of an
// update, so during the next one it still holds the previous rate.
long cps = 0, oldcps = 0;
// Raised only in showpkt. dpyinit clears cps and oldcps for a new file but leaves this one, so the
// peak carries over from file to file.
long peakcps = 0;
int repaint = 0;
// The cursor column as the serial and CRT styles count it. Code that prints without a newline must
// add to it, because wrapped(), endln() callers and the dot loop decide from it when to start a
// new line.
int hpos = 0;
// Set when serialcrt learns a file name and cleared once a header is out. The header therefore
// waits for the first progress update, or for a skip, refusal or simulation on the CRT style.
int newdpy = 0;

// Indexed by the reason code that comes with a skip, so the order is fixed: briefskip tests 12, 13
// and 14 by number for the three simulated results. New reasons go at the end.
const char *const skreason[] = {
    "",
    "Remote file not older",
    "Identical modification times",
    "Type",
    "Size",
    "Name collision",
    "Exception List",
    "Dot file",
    "Backup file",
    "Recovery not needed",
    "Access denied",
    "Not a regular file",
    "Simulated",
    "Simulated - Remote file older",
    "Simulated - No remote file",
};
// Harmless defaults, so that callers can use every entry without a null test before
// xferdisp_register has replaced the table.
xferdisp_ops xdispops = {
    [] { return 0; },
    []() -> const char * { return nullptr; },
    [] { return ""; },
    [](int *local, int *remote) { *local = *remote = -1; },
    [] { return 0; },
    [] { return ""; },
};

void xferdisp_register(const xferdisp_ops &ops) { xdispops = ops; }

const int nskreason = static_cast<int>(sizeof skreason / sizeof skreason[0]);

// Code 0 and codes outside the table give an empty string, so the result can be printed without a
// test.
const char *gskreason(int n) { return (n > 0 && n < nskreason) ? skreason[n] : ""; }

// Copies s into buf with control characters spelled out, and returns buf. The result is always
// terminated when n is above 0. Text that does not fit is cut between whole units, never inside an
// escape or a UTF-8 sequence. A null s counts as empty.
char *vxvisible(const char *s, char *buf, std::size_t n) {
    if (!buf || n == 0) return buf;
    std::size_t o = 0;
    auto put = [&](const char *t, std::size_t k) {
        // The test is >= so that one byte stays free for the terminator: with n = 8 at most 7
        // bytes of text go in.
        if (o + k >= n) return false;
        std::memcpy(buf + o, t, k);
        o += k;
        return true;
    };
    const auto *p = reinterpret_cast<const unsigned char *>(s ? s : "");
    while (*p) {
        unsigned b = *p;
        char t[8];
        // Flipping bit 0x40 gives the caret form: ESC 0x1B becomes ^[ and DEL 0x7F becomes ^?. Tab
        // and newline are converted too, so a text cannot move the cursor or break the line.
        if (b < 0x20 || b == 0x7F) {
            t[0] = '^';
            t[1] = static_cast<char>(b ^ 0x40);
            if (!put(t, 2)) break;
            p++;
            continue;
        }
        if (b < 0x80) {
            if (!put(reinterpret_cast<const char *>(p), 1)) break;
            p++;
            continue;
        }
        // A whole UTF-8 sequence passes, unless it encodes a C1 control.
        int k = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
        bool seq = k > 0;
        // The mask keeps the payload bits of the lead byte: 5 bits for one continuation byte, 4
        // for two, 3 for three. With k = 0 the value is not used.
        unsigned v = b & (0x3F >> k);
        for (int i = 1; seq && i <= k; i++) {
            // The terminating NUL is not a continuation byte, so a sequence cut off by the end of
            // the string stops the loop there and nothing behind the end is read.
            if ((p[i] & 0xC0) != 0x80) seq = false;
            else v = (v << 6) | (p[i] & 0x3F);
        }
        if (seq && !(v >= 0x80 && v <= 0x9F)) {
            if (!put(reinterpret_cast<const char *>(p), static_cast<std::size_t>(k) + 1)) break;
            p += k + 1;
            continue;
        }
        // Catches a C1 control in both forms: the lone byte 0x9B and the sequence C2 9B, which
        // decodes to v = 0x9B. Either is written as M-^[ and the whole form is consumed.
        unsigned c1 = seq ? v : b;
        if (c1 >= 0x80 && c1 <= 0x9F) {
            t[0] = 'M', t[1] = '-', t[2] = '^';
            t[3] = static_cast<char>((c1 & 0x7F) ^ 0x40);
            if (!put(t, 4)) break;
            p += seq ? k + 1 : 1;
            continue;
        }
        if (!put(reinterpret_cast<const char *>(p), 1)) break;   // a lone byte of a byte set
        p++;
    }
    buf[o] = '\0';
    return buf;
}

namespace {

char fbuf[80], abuf[80], a2buf[80];   // the file's name and up to two as-names
long oldffc = 0;                      // the position at the last dot
long dots = 0;                        // dots printed for this file

bool sendingnow() { return (what & 2) != 0; }
bool receivingnow() { return (what & 4) != 0; }
bool isftp() { return (what & 128) != 0; }

// The limit of 80 is the size of fbuf, abuf and a2buf, so dst must be one of them. Longer names
// are cut.
void keep(char *dst, const char *s) { vxstrncpy(dst, s ? s : "", 80); }

void out(const char *s) { vxxprintf("%s", s); }
void endln() {
    vxxprintf("\n");
    hpos = 0;
}
// Text that would take the cursor past `margin` starts a new line first.
void wrapped(const char *s, int margin = 77) {
    int len = static_cast<int>(std::strlen(s));
    // Text at column 0 is printed where it is, however long, since a new line would not help. With
    // margin 78, " [OK]" at column 74 would reach 79 and so moves to the next line.
    if (hpos > 0 && hpos + len > margin) endln();
    out(s);
    hpos += len;
}

const char *fcsword() { return (fcharset >= 0 && fcharset < NFCS) ? fcsinfo[fcharset].keyword : ""; }
const char *tcsword() { return (tcharset >= 0 && tcharset < NTCS) ? tcsinfo[tcharset].keyword : ""; }

const char *binaryword(int mode) {
    switch (mode) {
    case 2: return "image";
    case 3: return "labeled";
    case 4: return "binary undefined";
    default: return "binary";
    }
}

// The header line of a file the CRT style has not shown yet: the direction (or lead)
// word, the name and its as-names.
void pendinghead(const char *lead) {
    // Does nothing if dpyinit has already printed the header. A file that ends before any data
    // packet never gets there, so its name has to come from here.
    if (!newdpy) return;
    std::string h = lead;
    h += fbuf;
    if (abuf[0]) h += std::string(" => ") + abuf;
    if (a2buf[0]) h += std::string(" => ") + a2buf;
    if (hpos > 0) endln();
    out(h.c_str());
    hpos = static_cast<int>(h.size());
    // Clearing the names and the flag together keeps a second status event for the same file from
    // printing the header again.
    fbuf[0] = abuf[0] = a2buf[0] = '\0';
    newdpy = 0;
}
const char *direction() { return sendingnow() ? "Sending: " : receivingnow() ? "Receiving: " : ""; }

void bell() {
    if (xfrbel && tt_bell) vxxprintf("\a");
}

// The brief style's answer for a skip or a simulated transfer.
void briefskip(long n) {
    switch (n) {
    case 14: out(": WOULD BE TRANSFERRED (New file)"); break;
    case 13: out(": WOULD BE TRANSFERRED (Remote file older)"); break;
    case 12: out(": WOULD BE TRANSFERRED"); break;
    default:
        if (n < 1 || n >= nskreason) out(": SKIPPED");
        else vxxprintf(": SKIPPED (%s)", skreason[n]);
    }
}

// Builds one line per file in pieces: the name event opens it, the size event adds to it, and the
// status event adds the outcome and ends it. Packet events print nothing.
void brief(int f, int c, long n, const char *s) {
    switch (f) {
    case SCR_FILENAME:
        vxxprintf(" %s %s", isftp() ? (sendingnow() ? "PUT" : "GET") : (sendingnow() ? "SEND" : "RECV"), s);
        std::fflush(stdout);
        return;
    case SCR_FILESIZE:
        vxxprintf(" (%s) (%ld byte%s)", gfmode(binary, 0), n, n == 1 ? "" : "s");
        return;
    case SCR_ST:
        switch (c) {
        case SCRST_OK: {
            // Draws nothing in this style; it is called to bring cps and peakcps up to date at the
            // end of the file.
            showpkt('Z');
            // Stands in for a zero time so that the division is defined: 1000 bytes in no
            // measurable time are reported as 200000 cps.
            double secs = fpxfsecs > 0 ? fpxfsecs : 0.005;
            vxxprintf(": OK (%0.3f sec, %ld cps)", fpxfsecs, static_cast<long>(static_cast<double>(ffc) / secs));
            break;
        }
        case SCRST_DISCARDED: out(": DISCARDED"); break;
        case SCRST_INTERRUPTED: out(": INTERRUPTED"); break;
        case SCRST_SKIPPED: case SCRST_SIMULATED: briefskip(n); break;
        case SCRST_ERROR: vxxprintf(": ERROR: %s", s); break;
        case SCRST_REFUSED: out(": REFUSED"); break;
        case SCRST_INCOMPLETE: out(": INCOMPLETE"); break;
        case SCRST_MESSAGE:
            // An FTP file's line is never left open: a failed file's line says why.
            if (!isftp()) return;
            if (xdispops.ftpdebug()) vxxprintf(": MESSAGE: %s", s);
            else vxxprintf(": FAILED: %s", s);
            break;
        default: out("*** screen() called with bad status ***");
        }
        endln();
        return;
    case SCR_DONE:
        if (filcnt > 1) {
            // Rejected files were counted in filcnt, so they are taken off again here.
            long files = filcnt - filrej;
            vxxprintf(" SUMMARY: %ld file%s", files, files == 1 ? "" : "s");
            vxxprintf(", %ld byte%s", tfc, tfc == 1 ? "" : "s");
            vxxprintf(", %0.3f sec, %ld cps", fptsecs, static_cast<long>(tfcps));
            out(".");
            endln();
        }
        return;
    case SCR_ERROR:
        vxxprintf(" ERROR: %s", s);
        endln();
        return;
    case SCR_WARN:
        vxxprintf(" WARNING: %s", s);
        endln();
        return;
    default: return;   // the rest shows nothing in this style
    }
}

// Serves the serial and CRT styles, and also errors and warnings when the style is zero. A name is
// only stored on arrival; showpkt prints the header with the first data packet.
void serialcrt(int f, int c, long n, const char *s) {
    const bool crt = fdispla == XYFD_R;
    switch (f) {
    case SCR_FILENAME:
        keep(fbuf, s);
        abuf[0] = a2buf[0] = '\0';
        newdpy = 1;
        return;
    case SCR_ASNAME:
        keep(abuf[0] ? a2buf : abuf, s);
        return;
    case SCR_FILESIZE: return;
    case SCR_XHEADER:
        keep(fbuf, s);
        abuf[0] = a2buf[0] = '\0';
        // newdpy is left as it was, so this text does not by itself make showpkt print a file
        // header.
        return;
    case SCR_PT:
        if (c == 'Y') return;
        // Data packets appear as progress, dots or the CRT line, instead of a letter. The other
        // types, except 'Y', are shown by their letter.
        if (c == 'D') {
            showpkt(0);
            return;
        }
        // The CRT style prints its Z with the OK status, after showpkt has drawn the final line.
        // Printed here as well, it would appear twice.
        if (crt && c == 'Z') return;
        if (hpos > 77) endln();
        vxxprintf("%c", c);
        hpos++;
        return;
    case SCR_ST:
        switch (c) {
        case SCRST_OK:
            showpkt('Z');
            if (crt) {
                out("Z");
                hpos++;
            }
            wrapped(" [OK]", 78);
            endln();
            return;
        case SCRST_DISCARDED:
            wrapped(" [discarded]", 78);
            endln();
            return;
        case SCRST_INTERRUPTED: wrapped(" [interrupted]", 78); return;
        case SCRST_SKIPPED:
            if (crt) {
                pendinghead(direction());
            } else {
                // The serial style has not printed the name yet if no data packet came, so it is
                // written here in front of the outcome.
                wrapped(" ");
                wrapped(fbuf);
            }
            wrapped(" [skipped]", 78);
            return;
        case SCRST_ERROR:
            endln();
            vxxprintf("Error: %s", s);
            // 7 is the length of "Error: ". The line stays open, and the right column lets the
            // next event end it first.
            hpos = 7 + static_cast<int>(std::strlen(s));
            return;
        case SCRST_REFUSED:
            if (crt) pendinghead(direction());
            endln();
            vxxprintf("Refused: %s", s);
            hpos = 9 + static_cast<int>(std::strlen(s));
            return;
        case SCRST_INCOMPLETE: wrapped(" [incomplete]", 78); return;
        case SCRST_MESSAGE:
            endln();
            vxxprintf("Message: %s", s);
            hpos = 9 + static_cast<int>(std::strlen(s));
            return;
        case SCRST_SIMULATED:
            if (crt) pendinghead(sendingnow() ? "Would Send: " : "Would Receive: ");
            wrapped(" [simulated]", 78);
            return;
        default:
            endln();
            out("*** screen() called with bad status ***");
            endln();
            return;
        }
    case SCR_DONE: endln(); return;
    case SCR_ERROR:
        if (hpos > 0) endln();
        vxxprintf("?%s", s);
        endln();
        return;
    case SCR_WARN:
        if (hpos > 0) endln();
        out(s);
        endln();
        return;
    case SCR_TEXT: wrapped(s); return;
    case SCR_NEWLINE:
        endln();
        out(s);
        hpos = static_cast<int>(std::strlen(s));
        return;
    case SCR_ENDLINE:
        out(s);
        endln();
        return;
    case SCR_NUMBER:
        vxxprintf("%s: %ld", s, n);
        endln();
        return;
    default: return;
    }
}

// The status report of the A key.
void statusreport() {
    // The report goes through vxscreen and not straight to the terminal, so the gate and the
    // current style apply to each line.
    vxscreen(SCR_NEWLINE, 0, 0, "Status report:");
    vxscreen(SCR_NEWLINE, 0, 0, " file type: ");
    if (binary == 0) {
        vxscreen(SCR_TEXT, 0, 0, "text, ");
        if (tcharset == TC_TRANSPARENT || !xfrxla) {
            vxscreen(SCR_ENDLINE, 0, 0, "transparent");
        } else {
            vxscreen(SCR_ENDLINE, 0, 0, sendingnow() ? tcsword() : fcsword());
            std::string back = std::string(" => ") + (sendingnow() ? fcsword() : tcsword());
            vxscreen(SCR_ENDLINE, 0, 0, back.c_str());
        }
    } else {
        vxscreen(SCR_ENDLINE, 0, 0, binaryword(binary));
    }
    vxscreen(SCR_NUMBER, 0, filcnt, " file number");
    if (fsize != 0) vxscreen(SCR_NUMBER, 0, fsize, " size");
    vxscreen(SCR_NUMBER, 0, ffc, " characters so far");
    if (fsize > 0) {
        // The start offset is added so that a transfer that begins inside the file counts the part
        // before it: offset 500 plus 250 characters of 1000 gives 75 percent.
        long start = sendingnow() ? sendstart : rs_len;
        vxscreen(SCR_NUMBER, 0, (start + ffc) * 100 / fsize, " percent done");
    }
    if (bctu == 4) {
        vxscreen(SCR_TEXT, 0, 0, " block check: ");
        vxscreen(SCR_ENDLINE, 0, 0, "blank-free-2");
    } else {
        vxscreen(SCR_NUMBER, 0, bctu, " block check");
    }
    vxscreen(SCR_NUMBER, 0, rptflg, " compression");
    vxscreen(SCR_NUMBER, 0, ebqflg, " 8th-bit prefixing");
    vxscreen(SCR_NUMBER, 0, lscapu, " locking shifts");
    if (!network) vxscreen(SCR_NUMBER, 0, speed, " speed");
    vxscreen(SCR_NUMBER, 0, (sendingnow() && !server) ? spsiz : urpsiz, " packet length");
    vxscreen(SCR_NUMBER, 0, wslots, " window slots");
}

bool msgok() { return local && !backgrd && fdispla; }
void keymsg(const char *m) {
    if (msgok()) vxscreen(SCR_ST, SCRST_MESSAGE, 0, m);
}

}  // namespace

// The order of the tests matters: first whether there is a display at all, then the foreground
// check, then the settings that silence it. Errors and warnings pass the last group only; dest ==
// 1 and a non-local session without the 128 activity bit stop them too.
void vxscreen(int f, char c, long n, const char *s) {
    if (!local && !(what & 128)) return;
    if (!fxd_inited) fxdinit(fdispla);
    // The foreground is checked again at most once a second (it costs system calls, and
    // packets come by the thousand).
    static double bgchecked = -10.0;
    double now = gftimer();
    // Packet events are limited to one check a second; any other event checks at once. A time
    // earlier than the last check means the timer was restarted, and without that test checks
    // could stop for a long while.
    if (now - bgchecked >= 1.0 || now < bgchecked || f != SCR_PT) {
        bgchecked = now;
        int wasbg = backgrd;
        conbgt(1);
        // Runs only on the move from background to foreground, which is why the old value is saved
        // before conbgt is called.
        if (wasbg && !backgrd) {
            concb(static_cast<char>(escape));
            setint();
        }
    }
    if (dest == 1) return;
    if (f != SCR_ERROR && f != SCR_WARN &&
        (!displa || (backgrd && bgset) || !fdispla || (server && !srvdis)))
        return;
    // The peer's text, made harmless for the terminal; a packet's text only where shown.
    char vis[1100];
    // Of the packet events only '%' and 'q' carry text for display. For the others the conversion
    // is skipped, which saves work on every data packet.
    bool shown = f != SCR_PT || c == '%' || c == 'q';
    const char *t = shown ? vxvisible(s, vis, sizeof vis) : "";
    if (fdispla == XYFD_C) {
        screenc(f, c, n, t);
        if (f == SCR_DONE) std::fflush(stdout);
        return;
    }
    if (f < SCR_FILENAME || f > SCR_CWD || f == 6) {
        if (hpos > 0) endln();
        out("*** screen() called with bad object ***");
        endln();
        std::fflush(stdout);
        return;
    }
    // The cast keeps a packet type above 127 from turning into a negative int in the switches.
    if (fdispla == XYFD_B) brief(f, static_cast<unsigned char>(c), n, t);
    else serialcrt(f, static_cast<unsigned char>(c), n, t);
    if (f == SCR_DONE) bell();
    // An ACK prints nothing in these styles, so there is nothing to flush for it.
    if (f != SCR_PT || c != 'Y') std::fflush(stdout);
}

// Starts the display of a file: resets the per-file counters, prints the header and consumes the
// stored names. showpkt calls it when newdpy is set, and it clears that flag first.
void dpyinit() {
    newdpy = 0;
    oldffc = 0;
    dots = 0;
    cps = oldcps = 0;
    if (hpos > 0) endln();
    const char *lead = direction();
    std::string line = lead;
    line += fbuf;
    // The 4 is the length of " => ". With 80 columns, "Sending: " (9), a 40-character name and a
    // 30-character as-name come to 83, so the as-name goes on a line of its own.
    int width = static_cast<int>(std::strlen(lead) + std::strlen(fbuf) + std::strlen(abuf)) + 4;
    if (abuf[0] && width > cmd_cols) line += "\n";
    if (abuf[0]) line += std::string(" => ") + abuf;
    if (a2buf[0]) {
        // Counts only from the last newline, because the first as-name may already have moved to a
        // second line.
        int len = static_cast<int>(line.size() - (line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1));
        if (len + 4 + static_cast<int>(std::strlen(a2buf)) > cmd_cols) line += "\n";
        line += std::string(" => ") + a2buf;
    }
    fbuf[0] = abuf[0] = a2buf[0] = '\0';
    out(line.c_str());
    endln();
    if (fsize < 0) out("Size: unknown, Type: ");
    else vxxprintf("Size: %ld, Type: ", fsize);
    if (binary == 0) {
        out("text, ");
        if (tcharset == TC_TRANSPARENT || !xfrxla) out("transparent");
        else if (sendingnow()) vxxprintf("%s => %s", fcsword(), tcsword());
        else vxxprintf("%s => %s", tcsword(), fcsword());
    } else {
        out(binaryword(binary));
    }
    if (streaming) out(", STREAMING");
    endln();
    if (fdispla == XYFD_R) {
        out("    File   Percent       Packet");
        endln();
        out("    Bytes  Done     CPS  Length");
        endln();
    }
    hpos = 0;
}

namespace {

// The CRT line of a data packet is drawn again when its percentage moves, and otherwise
// at most ten times a second: packets come by the thousand a second.
bool crtdue(bool fresh, long pct) {
    using clock = std::chrono::steady_clock;
    static clock::time_point last{};
    // No percentage is ever -2, so the first call always draws.
    static long lastpct = -2;
    clock::time_point now = clock::now();
    if (!fresh && pct == lastpct && now - last < std::chrono::milliseconds(100)) return false;
    last = now;
    lastpct = pct;
    return true;
}

}  // namespace

// c is 0 for a data packet in progress and a packet letter at the end of the file. The rates are
// worked out in every style, but only the CRT and serial styles draw.
void showpkt(char c) {
    // Read before dpyinit clears newdpy; crtdue needs it to draw the first line of a new file at
    // once.
    const bool fresh = newdpy != 0;
    if (newdpy) dpyinit();
    const bool sending = sendingnow();
    long howfar = ffc + (sending ? sendstart : rs_len);
    long pktlen = receivingnow() ? rpktl : spktl;
    long pct;
    if (c == 0) {
        if (fsize == 0) return;
        // Dividing the size first avoids a large product, and sizes below 100, including the
        // negative unknown size, would give a zero or meaningless divisor. Rounding can overshoot:
        // 1040 of 1050 gives 1040 / 10 = 104, hence the cap at 100.
        pct = fsize < 100 ? 0 : howfar / (fsize / 100);
        if (pct > 100) pct = 100;
    } else {
        // -1 marks a cancelled or discarded file, for which the CRT line leaves the percentage
        // blank.
        pct = (cxseen || discard || czseen) ? -1 : 100;
    }
    double et = gftimer();
    long bytes = tfc + (pct == 100 ? 0 : ffc);
    long rate = et > 0 ? static_cast<long>(static_cast<double>(bytes) / et) : 0;
    if (c != 0 && rate == 0) rate = ffc;
    cps = rate;
    // The first packets do not count towards the peak: when sending with 4 window slots it is
    // taken from the ninth packet on, when receiving from the eleventh.
    if (cps > peakcps && spackets > (sending ? wslots + 4 : 10)) peakcps = cps;
    if (fdispla == XYFD_R) {
        if (c == 0 && !crtdue(fresh, pct)) {
            oldcps = cps;
            return;
        }
        // The carriage return draws over the previous line. Both formats fill the same 31 columns
        // (9 + 5 + 1 + 8 + 8), so the one without a percentage leaves no remains of the other.
        if (pct >= 0) vxxprintf("\r%9ld%5ld%%%8ld%8ld ", howfar, pct, rate, pktlen);
        else vxxprintf("\r%9ld      %8ld%8ld ", howfar, rate, pktlen);
        hpos = 31;
    } else if (fdispla == XYFD_S && howfar - oldffc >= 1024) {
        std::string d;
        // One dot stands for 1024 bytes, counted from the start of the file. At 5000 bytes the
        // total is brought to 4 dots, and the next update comes at 6024 or later. A resumed
        // transfer first catches up on the dots of its offset.
        for (long k = howfar / 1024; dots < k; dots++) {
            // With 80 columns a line holds 78 dots before the next one starts.
            if (hpos > cmd_cols - 3) {
                d += '\n';
                hpos = 0;
            }
            d += '.';
            hpos++;
        }
        oldffc = howfar;
        out(d.c_str());
    }
    oldcps = cps;
}

// Polls the keyboard without holding up the transfer. Only the cancel keys return -1, which
// sndround turns into 'z' and so into an Error packet; the other keys set flags or act here and
// return 0.
int chkint() {
    if (!xfrint || !local || quiet) return 0;
    if (conchk() <= 0) return 0;
    int ch = coninc(5);
    if (ch < 0) return 0;
    // Drops the top bit, so a key sent with parity still matches its case.
    ch &= 0x7F;
    const bool many = receivingnow() && wslots > 1;
    switch (ch) {
    case 1: case 'A': case 'a': case 'S': case 's':
        if (fdispla == XYFD_S || fdispla == XYFD_R || fdispla == XYFD_N) {
            int saved = fdispla;
            // vxscreen drops everything but errors and warnings at style zero, so the serial style
            // is borrowed for the report and the saved value put back after it.
            if (!fdispla) fdispla = XYFD_S;
            statusreport();
            fdispla = saved;
        }
        return 0;
    case 2: case 26: case 'B': case 'b': case 'Z': case 'z':
        // The transfer is not ended here: the flags are left for the code that watches them, and 0
        // lets the current exchange finish.
        czseen = 1;
        interrupted = 1;
        keymsg(many ? "Canceling batch, wait... " : "Canceling batch... ");
        return 0;
    case 3: case 5: case 'C': case 'c': case 'E': case 'e':
        interrupted = 1;
        return -1;
    case 6: case 24: case 'F': case 'f': case 'X': case 'x':
        cxseen = 1;
        interrupted = 1;
        keymsg(many ? "Canceling file, wait... " : "Canceling file... ");
        return 0;
    case 10: case 13: case 18: case 'R': case 'r':
        if (!streaming) {
            numerrs++;
            // A resend from the keyboard raises the packet's retry count like any other, so
            // repeated presses use up the maxtry limit.
            resend(winlo);
            keymsg("Resending packet... ");
        }
        return 0;
    case 12: case 23: case 'L': case 'l':
        repaint = 1;
        return 0;
    case 'D': {
        // Remembers whether the log was open before, since a newly opened one has already been
        // announced. Upper and lower case differ for the D and T keys only.
        bool was = deblog != 0;
        if (!deblog) keymsg(debopn("debug.log", 0) > 0 ? "debug.log open... " : "debug.log open FAILED... ");
        if (deblog) {
            debok = 1;
            if (was) keymsg("Debug log On... ");
        }
        return 0;
    }
    case 'd':
        // Logging only pauses: the file stays open, and D resumes it without opening it again.
        debok = 0;
        if (deblog) keymsg("Debug log Off... ");
        return 0;
    case 'T':
        debtim = 1;
        keymsg("Debug timestamps On... ");
        return 0;
    case 't':
        debtim = 0;
        keymsg("Debug timestamps Off... ");
        return 0;
    default:
        intmsg(1);
        return 0;
    }
}

// In server mode only a negative n gets through, and only with srvdis set. Otherwise n == 1 prints
// the key help and another value just a space.
void intmsg(long n) {
    if (!displa || quiet) return;
    if (server && !(srvdis && n < 0)) return;
    if (!msgok()) return;
    bool help = server ? n < 0 : n == 1;
    if (!help) {
        vxscreen(SCR_TEXT, 0, 0, " ");
        return;
    }
    if (!xfrint) {
        vxscreen(SCR_NEWLINE, 0, 0, "Transfer interruption disabled. ");
    } else if (protocol != 0) {
        vxscreen(SCR_NEWLINE, 0, 0, "Ctrl-C to cancel file transfer: ");
    } else {
        vxscreen(SCR_NEWLINE, 0, 0, "X to cancel file,  CR to resend current packet");
        vxscreen(SCR_NEWLINE, 0, 0, "Z to cancel group, A for status report");
        vxscreen(SCR_NEWLINE, 0, 0, "E to send Error packet, Ctrl-C to quit immediately: ");
    }
}

// Errors show with every style, display NONE and in the background too (vxscreen lets
// them through): a batch run's log says why it failed.
void ermsg(const char *text) {
    if (local) vxscreen(SCR_ERROR, 0, 0, text);
    // Only the log call needs a substitute for a null text; on the way to the screen vxvisible
    // already treats null as empty.
    if (tralog && tlogfmt == 1) dotlog(DEB_TEXT, "Protocol Error:", text ? text : "", 0);
}
