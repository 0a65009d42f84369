// The full-screen transfer display and the terminal-capability primitives.
//
// The form lives on a curses screen opened once with newterm on the console; each
// transaction's first event draws it, its end (SCR_DONE or SCR_CLOSE) ends curses, which
// puts the console back in the modes it had when the form came up (saved again each
// time, so a change of modes between transactions is not undone).  Values start in
// column 22; each field keeps the last value shown so that only changes are drawn.
#include "protocol/fullscreen.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>

#include "charsets/csets.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "core/zname.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sinit.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"

// curses last: its function names would shadow ours as macros.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <termcap.h>

// 1 while the form is on the console. screenc sets it once curses is open and closeform clears it;
// fxdclose and vx_screenrow do nothing useful without it.
int ft_win = 0;
int thermometer = 1;
int fxd_inited = 0;
int notermcap = 0;
// Times from gftimer, negative when there is none yet: gtv is the latest event that went through
// shocps, oldgtv the reference from which the next second is counted before the rate is drawn
// again.
double gtv = -1.0, oldgtv = -1.0;

// Indexed by nettype, so the order is fixed and repeated names must stay in their places. drawform
// checks the index against nnetname and shows [ERROR] outside it.
const char *const netname[] = {
    "none", "TCP/IP", "TCP/IP", "X.25", "DECnet", "VAX PSI", "Named Pipes", "X.25",
    "NetBIOS", "SuperLAT", "File", "Command", "DLL", "X.25", "X.25", "PTY", "SSH",
    "<ERROR>", "<ERROR>", "<ERROR>",
};
const int nnetname = static_cast<int>(sizeof netname / sizeof netname[0]);

namespace {

// Terminal capabilities; an empty string means the ANSI sequence is used.
char trmbuf[16384];
// Each is either a whole capability or empty. vx_termset leaves one empty when it does not fit
// with its NUL, and the vx_ functions then send the ANSI form.
char cur_cls[32], cur_cleol[32], cur_cm[64];

// Curses state.
SCREEN *scr = nullptr;
int cinit = 0;         // initialisations of the curses screen
// Set by opencurses and closeform, cleared by screenc after drawform. While it is set, a close or
// error event is handled without bringing the form up.
int cendw = 0;         // the form must be drawn again
// The console's modes from before the form was drawn, put back when it ends: curses may
// change them already as it opens (line ends among them), so what it would return to
// cannot be trusted.
termios before{};
bool havebefore = false;

// Field memories.
long pct = 0, oldpct = 0;
// -1 is a value that is not expected from a packet, so the first real one differs and is drawn.
// resetmemories must run whenever the form is wiped, or unchanged values would stay blank on the
// new form.
long oldrtt = -1, oldtim = -1, oldtry = -1, oldlen = -1, old_tr = -1;
// Window slots last shown: -1 for none, -2 once STREAMING stands there. Each new file name sets it
// back to -1.
int oldtyp = 0, oldwin = -1;
int q = 0;             // columns used on the file-name row
// fsiz is -1 while the size is unknown. fcnt and fbyt add up the files of the transaction that
// ended well, and howfar is the position in the current file, including a part that was already
// there before a resend.
long fsiz = -1, fcnt = 0, fbyt = 0, howfar = 0;
int pctlbl = 0;        // row 10 is labelled "Percent Done"
long shownrate = 0;

constexpr int VCOL = 22;   // values start here

bool isftp() { return (what & 128) != 0; }
// Both bits must be set: 128 alone is another FTP operation, and 64 without 128 does not count as
// a delete.
bool ftpdelete() { return (what & (128 | 64)) == 192; }
bool sendingnow() { return (what & 2) != 0; }
bool receivingnow() { return (what & 4) != 0; }
bool external() { return protocol != 0 && !isftp(); }
bool ownproto() { return !isftp() && protocol == 0; }

// Output at (row, col), the rest of the row cleared.
void at(int row, int col, const char *s) {
    move(row, col);
    // Everything right of col goes, so a row with several parts is drawn left to right. The cursor
    // stays behind the text, which lets drawform add a value to its label with a plain addstr.
    clrtoeol();
    addstr(s ? s : "");
}
void atf(int row, int col, const char *fmt, long v) {
    // fmt must take exactly one long.
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    at(row, col, b);
}
void clearrow(int row, int col = VCOL) {
    move(row, col);
    clrtoeol();
}

void resetmemories() {
    oldlen = oldtim = oldrtt = oldtry = -1;
    oldtyp = 0;
    oldgtv = -1.0;
    old_tr = -1;
}

void bell() {
    if (xfrbel && tt_bell) {
        std::fputc('\a', stdout);
        std::fflush(stdout);
    }
}

const char *hostline() {
    // The result lives in this one buffer until the next call; callers copy it to the screen or
    // into a text of their own before calling again.
    static char b[600];
    if (isftp()) {
        const char *h = xdispops.ftphost();
        std::snprintf(b, sizeof b, "Network Host: %s", h ? h : "(unknown)");
    } else if (network) {
        std::snprintf(b, sizeof b, "Network Host: %s", ttname);
    } else {
        std::snprintf(b, sizeof b, "Communication Device: %s", ttname);
    }
    return b;
}

// Row 3 again with the peer's system.
void peerline() {
    const char *sys = nullptr;
    if (isftp()) {
        const char *t = xdispops.ftpsystem();
        sys = t[0] ? t : nullptr;
    } else if (sysindex >= 0 && sysindex < nxxsysids) sys = sysidlist[sysindex].name;
    // With no known system name, row 3 stays as drawform left it.
    if (!sys) return;
    char b[700];
    if (network || isftp()) std::snprintf(b, sizeof b, "%s (%s)", hostline(), sys);
    else std::snprintf(b, sizeof b, "Communication Device: %s (remote host is %s)", ttname, sys);
    at(3, (network || isftp()) ? 8 : 0, b);
}

void typeline() {
    std::string t;
    const char *fk = (fcharset >= 0 && fcharset < NFCS) ? fcsinfo[fcharset].keyword : "";
    const char *tk = (tcharset >= 0 && tcharset < NTCS) ? tcsinfo[tcharset].keyword : "";
    // The arrow runs from source to destination, so the two sets change places with the direction:
    // file set => transfer set when sending, transfer set => file set when receiving. FTP uses its
    // own pair in the same way, and a negative second set means no translation.
    if (binary == 0) {
        t = "TEXT";
        if (isftp()) {
            auto cs = [](int c) { return (c >= 0 && c < NFCS) ? fcsinfo[c].keyword : ""; };
            int ftp_csl, ftp_csx;
            xdispops.ftpcharsets(&ftp_csl, &ftp_csx);
            if (ftp_csx < 0) t += " (no translation)";
            else if (sendingnow()) t += std::string(" (") + cs(ftp_csl) + " => " + cs(ftp_csx) + ")";
            else t += std::string(" (") + cs(ftp_csx) + " => " + cs(ftp_csl) + ")";
        } else if (tcharset == TC_TRANSPARENT) {
            t += " (no translation)";
        } else if (sendingnow()) {
            t += std::string(" (") + fk + " => " + tk + ")";
        } else {
            t += std::string(" (") + tk + " => " + fk + ")";
        }
    } else {
        switch (binary) {
        case 2: t = "IMAGE"; break;
        case 3: t = "LABELED"; break;
        case 4: t = "BINARY UNDEFINED"; break;
        case 5: t = "MACBINARY"; break;
        case 6: t = "TENEX"; break;
        default: t = "BINARY";
        }
        if (sendmode == 3 && sendstart > 0) t += " / partial";
        else if ((sendmode == 2 && sendstart > 0) || (receivingnow() && rs_len > 0)) t += " / resend";
    }
    at(8, VCOL, t.c_str());
}

void drawform() {
    // Draws into curses' memory only; screenc calls refresh afterwards. The value fields stay
    // blank here, and the packet and file events fill them.
    erase();
    std::string top = versio ? versio : "";
    if (myhost[0]) {
        top += std::string(", ") + myhost;
        const char *ip = xdispops.localaddr();
        if (ip[0] && std::strcmp(ip, myhost) != 0) top += std::string(" [") + ip + "]";
    }
    at(0, 0, top.c_str());
    std::string cwd = std::string("Current Directory: ") + zgtdir();
    at(2, 3, cwd.c_str());
    at(3, (network || isftp()) ? 8 : 0, hostline());
    if (network || isftp()) {
        at(4, 8, "Network Type: ");
        std::string nt;
        if (isftp()) nt = "TCP/IP";
        else nt = (nettype >= 0 && nettype < nnetname) ? netname[nettype] : "[ERROR]";
        bool secure = isftp() ? xdispops.ftpsecure() != 0 : ttnetops.bothways() != 0;
        if (secure) nt += " (SECURE)";
        addstr(nt.c_str());
    } else {
        at(4, 1, "Communication Speed: ");
        long s = speed;
        // A negative speed means it is not known yet, so the line is asked. Below 1 after that is
        // shown as unknown.
        if (s < 0) s = ttgspd();
        char b[32];
        if (s < 1) std::snprintf(b, sizeof b, "unknown");
        else if (s == 8880) std::snprintf(b, sizeof b, "75/1200");
        else std::snprintf(b, sizeof b, "%ld", s);
        addstr(b);
    }
    std::string par = std::string("Parity: ") + (isftp() ? "none" : parnam(parity));
    at(5, 14, par.c_str());
    if (ownproto()) at(6, 9, "RTT/Timeout:");
    at(7, 11, "File Name:");
    at(8, 11, "File Type:");
    at(9, 11, "File Size:");
    // The label follows the last file's size event, because the form can be redrawn in the middle
    // of a group; SCR_FILESIZE sets it anew.
    at(10, 8, pctlbl ? "Percent Done:" : "Bytes So Far:");
    if (thermometer) at(11, VCOL, "    ...10...20...30...40...50...60...70...80...90..100");
    at(12, 1, "Estimated Time Left:");
    at(13, 2, "Transfer Rate, CPS:");
    at(14, 8, (isftp() || external()) ? "Window Slots: N/A" : "Window Slots:");
    at(15, 9, "Packet Type:");
    if (isftp() || external()) {
        at(16, 11, "I/O Count:");
        at(17, 10, "I/O Length:");
    } else {
        at(16, 8, "Packet Count:");
        at(17, 7, "Packet Length:");
    }
    at(18, 9, "Error Count:");
    at(19, 10, "Last Error:");
    at(20, 8, "Last Message:");
    if (xfrmsg) {
        char vis[256];
        at(20, VCOL, vxvisible(xfrmsg, vis, sizeof vis));
        makestr(&xfrmsg, nullptr);
    }
    if (xfrint) {
        at(22, 0, "X to cancel file, Z to cancel group, <CR> to resend last packet,");
        at(23, 0, external() ? "^C to cancel file transfer."
                             : "E to send Error packet, ^C to quit immediately, ^L to refresh screen.");
    } else {
        at(22, 0, "(Transfer interruption is disabled)");
    }
}

// The percentage and the bar.
void updpct(long old, long now) {
    char b[24];
    // Padded to three columns so that a shorter number covers a longer one. mvaddstr is used
    // because at would clear the bar to the right.
    std::snprintf(b, sizeof b, "%-3ld", now);
    mvaddstr(10, VCOL, b);
    if (!thermometer) return;
    // A percentage that went back cannot be shown by adding marks, so the bar is cleared and drawn
    // again from zero.
    if (now < old) {
        clearrow(10, 26);
        old = 0;
    }
    if (now > 100) return;
    // One slash stands for two percent, and a dash for an odd one. From 10 to 15: slashes go to
    // columns 31 and 32 and a dash to 33; the next step starts at 26 + 15/2 = 33 and overwrites
    // the dash. 100 percent ends in column 75, under which the scale on row 11 also ends.
    int col = 26 + static_cast<int>(old / 2);
    move(10, col);
    for (long i = old / 2; i < now / 2; i++) addch('/');
    if (now & 1) addch('-');
}

long errcount() { return retrans + crunched + timeouts; }

void showerrs() {
    long e = errcount();
    if (e != oldtry) {
        atf(18, VCOL, "%ld", e);
        oldtry = e;
    }
}

// Time left at the current rate.
void shoetl(long size, long done, long rate) {
    // Whole seconds, or -1 when size or rate is unknown: 100000 bytes with 40000 done at 2000 a
    // second gives 30. As old_tr also starts at -1, an unknown time at the start draws nothing.
    long tr = (size > 0 && rate > 0) ? (size - done) / rate : -1;
    if (tr == old_tr) return;
    old_tr = tr;
    at(12, VCOL, tr >= 0 ? hhmmss(tr) : "(unknown)");
}

// The rate, at most once a second, and the time left.
void shocps(long percent, long size, long done) {
    (void)percent;
    double prev = gtv;
    gtv = gftimer();
    double ref = oldgtv < 0 ? 0 : oldgtv;
    if (gtv - ref >= 1.0) {
        double secs = gftimer() - fpfsecs;
        // The average since fpfsecs, not the speed of the last second. In the first second the
        // byte count itself is the rate, since dividing by a tiny time would inflate it: 50000
        // bytes after 0.4 seconds show as 50000, not 125000.
        long rate = secs >= 1.0 ? static_cast<long>(static_cast<double>(ffc) / secs) : ffc;
        shownrate = rate;
        atf(13, VCOL, "%ld", rate);
        cps = rate;
        // The peak is taken only after a number of packets, so that the first burst, which fills
        // the window before any reply is needed, does not count.
        if (cps > peakcps && spackets > (sendingnow() ? wslots + 4 : 10)) peakcps = cps;
        oldgtv = prev < 0 ? 0 : prev;
    }
    // Uses the rate last drawn, so the time left can still move on between two updates of the
    // rate.
    shoetl(size, done, shownrate);
}

void progress(char c) {
    // Without a size, or with an empty file, there is no percentage to work out, and row 10 shows
    // the byte count.
    if (fsiz < 1) {
        atf(10, VCOL, "%ld", ffc);
        shocps(-1, fsiz, ffc);
        return;
    }
    oldpct = pct;
    howfar = ffc + (sendingnow() ? sendstart : rs_len);
    long p;
    // The size is divided first, which keeps howfar * 100 from overflowing; below 100 bytes that
    // divisor would be zero, hence the separate case. The rounding makes small files run ahead:
    // 220 of 250 bytes gives 220 / 2 = 110, which the limit below turns into 100.
    if (c == 'D') p = fsiz < 100 ? 0 : howfar / (fsiz / 100);
    else p = (cxseen || discard || czseen) ? oldpct : 100;
    if (p > 100) p = 100;
    if (p < 0 && oldpct == 99) p = 100;
    pct = p;
    if (pct != oldpct) updpct(oldpct, pct);
    shocps(pct, fsiz, howfar);
}

// Data packets and their acknowledgements come by the thousand a second: the form takes
// each one, but the terminal is brought up to date at most ten times a second (any other
// event brings it up to date at once).
bool drawnow() {
    using clock = std::chrono::steady_clock;
    static clock::time_point last{};
    clock::time_point now = clock::now();
    if (now - last < std::chrono::milliseconds(100)) return false;
    last = now;
    return true;
}

// Handles one packet event: the fields common to all packets first, each against its memory, then
// what the packet type calls for. It does not refresh; screenc does, and may put that off for data
// and replies.
void pkt(char c, long n, const char *s) {
    (void)n;
    if (spackets < 5) at(5, 14, (std::string("Parity: ") + (isftp() ? "none" : parnam(parity))).c_str());
    if (!external() && (spackets == 4 || (isftp() && (spackets == 1 || rpackets == 1)))) peerline();
    if (ownproto()) {
        // oldwin becomes -2 only further down, with the window field, so the first streaming
        // packet draws both rows and later ones neither. Setting it earlier would leave this row
        // without its zeros.
        if (streaming && oldwin != -2) {
            at(6, VCOL, "00 / 00");
        } else if (!streaming) {
            // Rounded to the nearest thousand: 1499 gives 1, 1500 gives 2.
            long rtt = (rttdelay + 500) / 1000;
            if (rtt != oldrtt || rcvtimo != oldtim) {
                char b[32];
                std::snprintf(b, sizeof b, "%02ld / %02d", rtt, rcvtimo);
                at(6, VCOL, b);
                oldrtt = rtt;
                oldtim = rcvtimo;
            }
        }
    }
    long len = receivingnow() ? rpktl + (ownproto() ? 1 : 0) : spktl;
    if (len != oldlen) {
        atf(17, VCOL, "%ld", len);
        oldlen = len;
    }
    atf(16, VCOL, "%ld", static_cast<long>(receivingnow() ? rpackets : spackets));
    if (ownproto()) {
        if (streaming) {
            if (oldwin != -2) {
                at(14, VCOL, "STREAMING");
                oldwin = -2;
            }
        } else {
            int used = wcur < 1 ? 1 : wcur;
            if (used != oldwin) {
                char b[32];
                std::snprintf(b, sizeof b, "%d of %d", used, wslotn);
                at(14, VCOL, b);
                oldwin = used;
            }
        }
    }
    showerrs();
    // Replies are left out, so the field keeps showing the packet they answer instead of
    // flickering between the two.
    if (!isftp() && c != oldtyp && c != 'Y' && c != 'N') {
        char b[2] = {c, 0};
        at(15, VCOL, b);
        oldtyp = static_cast<unsigned char>(c);
    }
    switch (c) {
    case '%':
        shocps(pct, fsiz, howfar);
        showerrs();
        if (s && *s) at(19, VCOL, s);
        break;
    case 'E':
        fbyt = fcnt = 0;
        break;
    case 'Q':
        shocps(pct, fsiz, howfar);
        at(19, VCOL, "Damaged Packet");
        break;
    case 'S':
        // A new transaction: the totals start again, along with the percentage and the time of the
        // last event.
        fbyt = fcnt = 0;
        gtv = -1.0;
        pct = oldpct = 0;
        break;
    case 'T': {
        shocps(pct, fsiz, howfar);
        char b[40];
        std::snprintf(b, sizeof b, "Timeout %d sec", rcvtimo);
        at(19, VCOL, b);
        showerrs();
        break;
    }
    case 'D': case 'Z': progress(c); break;
    case 'q': at(20, VCOL, (s && *s) ? s : "User interruption or connection lost"); break;
    default: break;
    }
}

void status(int st, long n, const char *s) {
    if (st == SCRST_OK) {
        if (pctlbl) {
            // A file that ended well must show 100 even when its last data packet left the bar
            // short. The bar is continued from oldpct; marks drawn twice fall on the same columns.
            // From zero, the row is cleared first.
            if (oldpct == 0) clearrow(10);
            updpct(oldpct, 100);
            pct = 100;
        } else {
            atf(10, VCOL, "%ld", ffc);
        }
    }
    clearrow(12);
    refresh();
    switch (st) {
    case SCRST_OK:
        fcnt++;
        // A deleted file counts as a file but moved no bytes.
        if (!ftpdelete()) fbyt += ffc;
        at(20, VCOL, ftpdelete() ? "Delete OK" : "Transfer OK");
        break;
    case SCRST_DISCARDED: at(19, VCOL, "File discarded"); break;
    case SCRST_INTERRUPTED: at(19, VCOL, "Transfer interrupted"); break;
    case SCRST_SKIPPED:
    case SCRST_SIMULATED:
        // n picks the reason text; 0 or a number outside the table gives the plain message.
        if (n > 0 && n < nskreason) {
            std::string t = std::string("File skipped (") + skreason[n] + ")";
            at(19, VCOL, t.c_str());
        } else {
            at(19, VCOL, "File skipped");
        }
        break;
    case SCRST_ERROR: at(19, VCOL, s); break;
    case SCRST_REFUSED:
        if (s && *s) at(19, VCOL, (std::string("Refused, ") + s).c_str());
        else at(19, VCOL, "Refused");
        break;
    case SCRST_INCOMPLETE: at(19, VCOL, "Incomplete"); break;
    case SCRST_MESSAGE: at(20, VCOL, s); break;
    default: at(19, VCOL, "*** screen() called with bad status ***");
    }
}

// The console's descriptor as curses uses it: its output, else its input.
int contty() { return isatty(1) ? 1 : 0; }

// Ends curses; the next event draws the form again.
void closeform() {
    // The order matters: the key help is cleared and shown while curses still runs, then endwin
    // leaves it, and stdout is flushed so that TCSADRAIN can wait for that output before the saved
    // modes return. The memories are reset because the next form starts blank.
    clearrow(22, 0);
    clearrow(23, 0);
    refresh();
    resetmemories();
    endwin();
    std::fflush(stdout);
    if (havebefore) tcsetattr(contty(), TCSADRAIN, &before);
    ft_win = 0;
    cendw = 1;
}

bool alldigits(const char *v) {
    // An unset or empty variable passes, since curses then finds the size by itself.
    if (!v || !*v) return true;
    for (; *v; v++)
        if (*v < '0' || *v > '9') return false;
    return true;
}

// Whether the console sends Ctrl-C and the other signal keys as signals (-1: no terminal).
int conisig() {
    termios t;
    if (!isatty(0) || tcgetattr(0, &t) != 0) return -1;
    return (t.c_lflag & ISIG) != 0;
}

// Curses turns the signal keys on whenever it sets its own modes; the transfer takes them
// as data (Ctrl-C among the keys), so their state from before is put back and made the
// one curses returns to.
void keepisig(int was) {
    termios t;
    if (was < 0 || tcgetattr(0, &t) != 0 || ((t.c_lflag & ISIG) != 0) == (was != 0)) return;
    if (was) t.c_lflag |= ISIG;
    else t.c_lflag &= ~ISIG;
    tcsetattr(0, TCSADRAIN, &t);
    def_prog_mode();
}

// The curses screen, opened once.  false: the form cannot be shown (said why).
bool opencurses() {
    for (const char *name : {"LINES", "COLUMNS"}) {
        const char *v = std::getenv(name);
        if (!alldigits(v)) {
            vxxprintf("?%s variable not numeric: \"%s\".\n", name, v);
            vxxprintf("(Fullscreen display disabled)\n");
            // From here on the transfer uses the other display, so the failure is reported once
            // and the transfer itself goes on.
            fdispla = XYFD_R;
            return false;
        }
    }
    std::fflush(stdout);
    const int isig = conisig();
    // newterm returns null for a terminal it cannot use, where initscr would end the whole
    // program. stdout is flushed before it so that earlier text does not land inside the form.
    scr = newterm(nullptr, stdout, stdin);
    if (!scr) {
        vxxprintf("Warning: the terminal cannot show the full-screen display; using the CRT display.\n");
        fdispla = XYFD_R;
        return false;
    }
    set_term(scr);
    keepisig(isig);
    cendw = 1;
    cinit++;
    return true;
}

void ansi(const char *s) {
    // Text still waiting in stdout must go out first, or it would appear after the cursor had
    // moved.
    std::fflush(stdout);
    for (; *s; s++) vx_outc(static_cast<unsigned char>(*s));
}

}  // namespace

void fxdinit(int style) {
    // A server has no screen of its own to draw on. fxd_inited stays 0 and the capabilities stay
    // as they are, so the vx_ functions come through here again on each call.
    if (inserver) {
        fdispla = 0;
        return;
    }
    if (fxd_inited) return;
    if (style == XYFD_S || style == XYFD_R || style == XYFD_B) {
        if (xfrmsg) {
            char vis[256];
            vxxprintf("%s\n", vxvisible(xfrmsg, vis, sizeof vis));
            makestr(&xfrmsg, nullptr);
        }
        return;
    }
    // 9999 comes from the vx_ functions, which need the capabilities whatever display is chosen.
    if (style != XYFD_C && style != 9999) return;
    const char *term = std::getenv("TERM");
    int found = 0;
    if (!term || !*term) notermcap = 1;
    else found = tgetent(trmbuf, term);
    // Covers a missing TERM as well as an unknown terminal or a missing database, for which
    // tgetent returns 0 or -1.
    if (found < 1) {
        if (!quiet && !backgrd) {
            vxxprintf("Warning: terminal type unknown: \"%s\"\n", term ? term : "");
            vxxprintf("SCREEN command will use ANSI sequences.\n");
            if (local) vxxprintf("Fullscreen file transfer display disabled.\n");
        }
        if (fdispla == XYFD_C) fdispla = XYFD_R;
    }
    // Called even when nothing was found, because it also empties the three strings and so selects
    // ANSI. Setting fxd_inited after it keeps the lookup and its warning from being repeated.
    vx_termset(found);
    fxd_inited = 1;
}

void vx_termset(int found) {
    cur_cls[0] = cur_cleol[0] = cur_cm[0] = '\0';
    if (notermcap || found < 1) return;
    const char *cl = tgetstr(const_cast<char *>("cl"), nullptr);
    if (!cl || cl == reinterpret_cast<char *>(-1)) return;
    // One that is too long is left out whole, since part of an escape sequence would garble the
    // screen. The lookups stop at the first capability the terminal lacks: without cl, the other
    // two use ANSI as well.
    if (std::strlen(cl) < sizeof cur_cls) vxstrncpy(cur_cls, cl, sizeof cur_cls);
    const char *ce = tgetstr(const_cast<char *>("ce"), nullptr);
    if (!ce || ce == reinterpret_cast<char *>(-1)) return;
    if (std::strlen(ce) < sizeof cur_cleol) vxstrncpy(cur_cleol, ce, sizeof cur_cleol);
    const char *cm = tgetstr(const_cast<char *>("cm"), nullptr);
    if (!cm || cm == reinterpret_cast<char *>(-1)) return;
    if (std::strlen(cm) < sizeof cur_cm) vxstrncpy(cur_cm, cm, sizeof cur_cm);
}

// Has the form tputs wants for its output function. A server's bytes go to the communication line,
// where its user's screen is; otherwise they go to the console.
int vx_outc(int c) {
    char ch = static_cast<char>(c);
    if (inserver) ttoc(ch);
    else conoc(ch);
    return 0;
}

int vx_curpos(int row, int col) {
    if (!fxd_inited) fxdinit(9999);
    if (cur_cm[0]) {
        std::fflush(stdout);
        // row and col count from 1, as in the ANSI sequence, but tgoto counts from 0 and takes the
        // column first: row 3, column 5 is tgoto(cur_cm, 4, 2) or ESC [3;5H.
        tputs(tgoto(cur_cm, col - 1, row - 1), 1, vx_outc);
    } else {
        char b[32];
        std::snprintf(b, sizeof b, "\033[%d;%dH", row, col);
        ansi(b);
    }
    return 0;
}

int vx_cls() {
    if (!fxd_inited) fxdinit(9999);
    if (cur_cls[0]) {
        std::fflush(stdout);
        tputs(cur_cls, cmd_rows, vx_outc);
    } else {
        ansi("\033[;H\033[2J");
    }
    return 0;
}

int vx_cleol() {
    if (!fxd_inited) fxdinit(9999);
    if (cur_cleol[0]) {
        std::fflush(stdout);
        tputs(cur_cleol, 1, vx_outc);
    } else {
        ansi("\033[K");
    }
    return 0;
}

// Only leaves a request; the next event in screenc does the work.
void vx_repaint() { repaint = 1; }

const char *vx_capstr(int which) { return which == 0 ? cur_cls : which == 1 ? cur_cleol : cur_cm; }

const char *vx_screenrow(int row) {
    static char b[256];
    b[0] = '\0';
    if (!scr || !ft_win) return b;
    // Reads what curses holds, which may be newer than the terminal when a refresh was put off. An
    // error gives an empty row, and the result lasts until the next call.
    int n = mvwinnstr(stdscr, row, 0, b, 200);
    if (n < 0) n = 0;
    b[n] = '\0';
    while (n > 0 && b[n - 1] == ' ') b[--n] = '\0';
    return b;
}

void fxdclose() {
    if (ft_win && scr) closeform();
}

void screenc(int f, char c, long n, const char *s) {
    if (!s) s = "";
    // With no form up, closing has nothing to end and an error is printed as an ordinary line;
    // neither is worth opening the screen for.
    if (!cinit || cendw > 0) {
        if (f == SCR_CLOSE) {
            ft_win = 0;
            return;
        }
        if (f == SCR_ERROR) {
            vxxprintf("\n?%s\n", s);
            return;
        }
    }
    // Must come before opencurses, or the saved modes could already be those of curses.
    if (!cinit || cendw > 0) havebefore = isatty(contty()) && tcgetattr(contty(), &before) == 0;
    if (!cinit && !opencurses()) return;
    ft_win = 1;
    // When the form is about to be drawn anyway, the request is simply dropped.
    if (repaint) {
        repaint = 0;
        if (!cendw) {
            clearok(curscr, TRUE);   // the whole screen again, from what curses holds
            refresh();
        }
    }
    if (cendw) {
        def_shell_mode();   // the console's modes now are what endwin gives back
        const int isig = conisig();
        drawform();
        refresh();
        keepisig(isig);
        cendw = 0;
    }
    switch (f) {
    case SCR_FILENAME: {
        gtv = -1.0;
        oldwin = -1;
        fsiz = -1;
        pct = oldpct = 0;
        clearrow(10);
        clearrow(9);
        clearrow(19);
        const char *label;
        int col;
        if (ftpdelete()) label = "FTP DELETE:", col = 10;
        else if (sendingnow() && isftp()) label = "FTP PUT:", col = 13;
        else if (sendingnow() && sendmode == 2) label = "RESENDING:", col = 11;
        else if (sendingnow()) label = "SENDING:", col = 13;
        else if (receivingnow() && isftp()) label = "FTP GET:", col = 13;
        else if (receivingnow()) label = "RECEIVING:", col = 11;
        else label = "File Name:", col = 11;
        clearrow(7, 0);
        mvaddstr(7, col, label);
        std::string name = s;
        // Column 22 and 57 characters end at column 78, inside an 80-column screen. A name of 70
        // becomes its first 55 and two dots, 57 in all.
        if (name.size() >= 58) name = name.substr(0, 55) + "..";
        mvaddstr(7, VCOL, name.c_str());
        q = static_cast<int>(name.size());
        if (q > 57) q = 57;
        typeline();
        break;
    }
    case SCR_ASNAME: {
        std::string as = s;
        // Both names and the arrow must fit in 57 columns. With q = 30 and a new name of 25 the
        // sum is 59, so the row is cleared and only the arrow and the new name are shown; 53 is
        // the longest that fits beside the arrow.
        if (q + 4 + static_cast<int>(as.size()) > 57) {
            clearrow(7);
            q = 0;
            if (as.size() > 53) as = as.substr(0, 51) + "..";
        }
        move(7, VCOL + q);
        addstr(" => ");
        addstr(as.c_str());
        q += static_cast<int>(as.size()) + 4;
        break;
    }
    case SCR_FILESIZE:
        fsiz = n;
        if (n >= 0) atf(9, VCOL, "%ld", n);
        pctlbl = n >= 0;
        at(10, 8, pctlbl ? "Percent Done:" : "Bytes So Far:");
        if (pctlbl) mvaddstr(10, VCOL, "0");
        typeline();
        break;
    case SCR_XHEADER:
        pct = oldpct = 0;
        at(7, VCOL, s);
        break;
    // The status code travels in c; the cast keeps it from turning negative where char is signed.
    case SCR_ST: status(static_cast<unsigned char>(c), n, s); break;
    case SCR_PT: pkt(c, n, s); break;
    case SCR_DONE: {
        atf(13, VCOL, "%ld", static_cast<long>(tfcps));
        if (success) {
            char b[160];
            std::snprintf(b, sizeof b, "SUCCESS.  Files: %ld, Bytes: %ld, %ld CPS",
                          static_cast<long>(filcnt - filrej), fbyt, static_cast<long>(tfcps));
            at(20, VCOL, b);
        }
        // As long as the label it replaces, so the time again starts in column 22. Adding 0.5
        // rounds to the nearest second.
        std::string el = std::string("       Elapsed Time: ") + hhmmss(static_cast<long>(fptsecs + 0.5));
        at(12, 1, el.c_str());
        clrtoeol();
        closeform();
        bell();
        // Returns past the refresh at the end, which after endwin would bring the curses screen
        // back.
        return;
    }
    case SCR_ERROR: {
        std::string t = std::string("FAILURE: ") + s;
        at(19, VCOL, t.c_str());
        bell();
        break;
    }
    case SCR_TEXT: case SCR_NEWLINE: case SCR_ENDLINE: case SCR_NUMBER: return;
    case SCR_CLOSE: closeform(); return;
    case SCR_CWD: at(2, VCOL, s); break;
    default: at(19, VCOL, "*** screen() called with bad function code ***");
    }
    clrtoeol();
    // What was drawn stays in curses' memory and goes out with the next refresh, so skipping one
    // loses nothing.
    if (f == SCR_PT && (c == 'D' || c == 'Y') && !drawnow()) return;
    refresh();
}
