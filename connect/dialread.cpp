// The modem result readers.
//
// A received byte is trusted for nothing: the window and the line buffers have fixed
// sizes and every byte entering them is bounded; a result too long for a buffer is cut and
// read to its end.  Readers only set mdmstat and dialsta; the engine decides what follows.
#include "connect/dialread.h"
#include "connect/dial.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "connect/xlate.h"
#include "connect/comport.h"

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

// Turns what a modem sends back into a dial outcome, from acknowledgement bytes up to final result
// lines. Bytes arrive through the replaceable dial_getc; getok and waitfor check command
// acknowledgements, while dialline gathers a whole line into lbuf for gethrw, gethrv25 or
// gethrother to judge. gethrn reads its own bytes instead and passes each numeric code to
// numresult. These functions share file-level state: rdtype and the is_ flags must be set before a
// result is read, and mdmstat must be 0 for gethrn to read on or for gethrw to look up its word
// table. A reader that returns with mdmstat still 0 has found no outcome yet, or its input ended
// with a DG_ code.
char rbuf[RBUFL + 1] = "";
char lbuf[LBUFL + 1] = "";
int mdmstat = 0;
int mdmecho = 0;
// getok sets this when the modem acknowledges with a digit instead of a word.
int nonverbal = 0;
int is_rockwell = 0, is_motorola = 0, is_supra = 0, is_hayeshispd = 0;
int rdtype = 0;
int rdpartial = 0;
int rdanswer = 0;
// Starts at -1, which equals no real speed, so the first reported connect speed counts as a change
// unless a real value has been stored here.
long rdspeed = -1;
char callid_date[LBUFL + 1] = "", callid_time[LBUFL + 1] = "", callid_name[LBUFL + 1] = "";
char callid_nmbr[LBUFL + 1] = "", callid_mesg[LBUFL + 1] = "";
// An absolute time on the nowms clock, in milliseconds; 0 means the dial has no deadline.
long long dial_deadline = 0;
// Tells an expired dial from a shorter wait that merely ran out: both return DG_TIMEOUT, but only
// the first sets this. The readers never clear it.
int dial_expired = 0;

namespace {

// Uses the steady clock, so setting the system time cannot stretch or cut a wait. Any value
// compared with it, dial_deadline included, must come from the same clock.
long long nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ttsspd is given a tenth of the bit rate, so 9600 goes in as 960. The global speed changes only
// after ttsspd accepts, so a refused rate leaves it as it was.
int linespeed(long bps) {
    if (ttsspd(static_cast<int>(bps / 10)) < 0) return -1;
    speed = bps;
    return 1;
}

}  // namespace

int (*dial_setspeed)(long bps) = linespeed;
int (*dial_getmdm)() = ttgmdm;

// Every test needs sigs > 0 before the bit: a negative "unreadable" result such as -1 has all its
// bits set and would otherwise look like carrier.
bool dialcdwait(const char *why) {
    int sigs = dial_getmdm();
    if (istncomport()) {
        // The signals were read once above, so a COM-PORT connection gets that look and up to five
        // more, stopping as soon as carrier shows.
        for (int i = 0; i < 5 && !(sigs > 0 && (sigs & BM_DCD)); i++) {
            msleep(500);
            tnc_wait(why, 1);
            sigs = dial_getmdm();
        }
    } else if (!(sigs > 0 && (sigs & BM_DCD))) {
        msleep(1000);
        sigs = dial_getmdm();
    }
    return sigs > 0 && (sigs & BM_DCD);
}

// Waits until the earlier of now + ms and dial_deadline. With ms = 5000 and a deadline 2000 ms
// away, it gives up after 2000 ms and sets dial_expired. With ms = 0 it returns a byte already
// waiting or times out at once; with ms < 0 and no deadline it has no time limit.
int dial_linegetc(int ms) {
    long long until = ms >= 0 ? nowms() + ms : 0;
    bool bydeadline = false;
    // A tie goes to the dial deadline, so that dial_expired is still set when both times fall
    // together.
    if (dial_deadline && (!until || dial_deadline <= until)) {
        until = dial_deadline;
        bydeadline = true;
    }
    for (;;) {
        // An enclosing section's timeout ends the dial as its own would.
        if (sig_int_pending || sig_alrm_pending) return DG_INTR;
        // Bytes already received are taken before the clock is looked at, so data that has arrived
        // is returned even when the time is up.
        int n = ttchk();
        if (n > 0) {
            int c = ttinc(0);
            return c < 0 ? DG_LINE : c;
        }
        // A ttchk result of -1 is not taken as a line error here; the loop goes on to wait.
        if (n < -1 || ttyfd < 0) return DG_LINE;
        int wait = -1;
        if (until) {
            long long left = until - nowms();
            if (left <= 0) {
                if (bydeadline) dial_expired = 1;
                return DG_TIMEOUT;
            }
            wait = static_cast<int>(left);
        }
        // Sleeps at most one second at a time, so the pending flags and the line are looked at
        // again even during an unlimited wait, where wait is still -1.
        if (wait < 0 || wait > 1000) wait = 1000;
        int r = intr_wait(ttyfd, POLLIN, wait);
        if (r == -2) return DG_INTR;
        if (r < 0) return DG_LINE;
        if (r == 1) {
            int c = ttinc(1);
            if (c >= 0) return c;
            // -1 from ttinc means no byte came after all, so the loop starts again with the time
            // that is left; other negative values end the read.
            if (c != -1) return DG_LINE;
        }
    }
}

dial_getc_fn dial_getc = dial_linegetc;

// CR is shown as a full CR LF and LF is dropped, so a CR LF pair from the modem moves the display
// down one line, not two.
void dialoc(int c) {
    if (!dialdpy) return;
    if (c == '\n') return;
    if (c == '\r') vxxprintf("\r\n");
    else vxxprintf("%c", c);
}

// A case-sensitive search anywhere in the line, so "RING" is also found in "RINGING"; callers
// depend on the order of their tables for this. A null line or word counts as not found.
int didweget(const char *line, const char *word) {
    return line && word && std::strstr(line, word) ? 1 : 0;
}

// The time limit covers the whole text, not each character. Empty text succeeds at once without
// reading.
int waitfor(const char *text, int secs) {
    long long until = secs > 0 ? nowms() + secs * 1000LL : 0;
    for (const char *p = text; *p;) {
        int ms = -1;
        if (until) {
            long long left = until - nowms();
            if (left <= 0) return DG_TIMEOUT;
            ms = static_cast<int>(left);
        }
        int c = dial_getc(ms);
        if (c < 0) return c;
        // Drops the top bit, so a modem sending with parity still matches.
        c &= 0x7f;
        dialoc(c);
        if (c == *p) p++;
        else if (c == *text) p = text + 1;
        else p = text;
    }
    return 1;
}

// Three dialects: V.25bis dialers answer "VAL", type 18 answers with a "!" prompt, and the rest
// are matched in a sliding window that accepts both words and digits. With strict set, a digit
// counts only when it stands alone.
int getok(int secs, int strict) {
    // Cleared for each command, so afterwards it tells whether this latest command was echoed.
    mdmecho = 0;
    long caps = mdmcapas();
    int r = 0;
    if (caps & CKD_V25) {
        r = waitfor("VAL", secs) > 0 ? 1 : 0;
    } else if (rdtype == 18) {
        r = waitfor("!", secs) > 0 ? 1 : 0;
    } else {
        // Blanks let the code look back several characters from the first byte on. They also count
        // as a separator, so a reply of just "0" and CR passes the strict test although nothing
        // came before it.
        std::memset(rbuf, ' ', RBUFL);
        rbuf[RBUFL] = '\0';
        long long until = nowms() + secs * 1000LL;
        // Compares the newest bytes with s, which must be no longer than RBUFL.
        auto ends = [](const char *s) {
            size_t n = std::strlen(s);
            return std::memcmp(rbuf + RBUFL - n, s, n) == 0;
        };
        while (!r) {
            long long left = until - nowms();
            if (left <= 0) break;
            int c = dial_getc(static_cast<int>(left));
            if (c == DG_LINE) {
                r = -1;
                break;
            }
            if (c < 0) break;
            // NULs stay out of the window; one between "OK" and the line end would spoil the
            // comparison.
            if (c == 0) continue;
            dialoc(c);
            // Shifts the window left by one and puts the new byte last, so p1 and p2 are the bytes
            // received just before it.
            std::memmove(rbuf, rbuf + 1, RBUFL - 1);
            rbuf[RBUFL - 1] = static_cast<char>(c);
            char p1 = rbuf[RBUFL - 2], p2 = rbuf[RBUFL - 3];
            switch (c) {
            case '\n':
                // Words are judged only at the line feed, so "OK" inside a longer line is no
                // answer. The second form accepts a line ended by LF without CR.
                if (ends("OK\r\n") || ends("OK\n")) r = 1;
                else if (ends("ERROR\r\n") || ends("ERROR\n")) r = -1;
                break;
            case '\r': {
                // In strict mode the digit must follow a CR or a blank. "10" and CR has '1' as p2
                // and is ignored, where the loose mode would take its 0 for OK. The break in the
                // type 20 test leaves only the switch, so reading goes on.
                bool lead = !strict || p2 == '\r' || p2 == ' ';
                if (p1 == '0' && lead) {
                    r = 1;
                    nonverbal = 1;
                } else if (p1 == '4' && lead) {
                    // The old Telebit's register dumps end in digits too.
                    if (rdtype == 20 && std::isdigit(static_cast<unsigned char>(p2)) &&
                        std::isdigit(static_cast<unsigned char>(rbuf[RBUFL - 4])))
                        break;
                    r = -1;
                    nonverbal = 1;
                }
                if (r && dialdpy) vxxprintf("\n");
                break;
            }
            case 'T':
            case 't':
                // An "AT" at the start of a line is our own command coming back. gethrn relies on
                // this to skip the echoed dial command.
                if ((p1 == 'A' || p1 == 'a') &&
                    (p2 == '\r' || p2 == ' ' || (rbuf[RBUFL - 2] == 'A' && p2 == '\r')))
                    mdmecho = 1;
                break;
            default: break;
            }
        }
    }
    ttflui();
    return r;
}

// Waits with no limit of its own, so only the dial deadline, an interrupt or a line error ends it
// early. After a DG_ code lbuf may hold unterminated text and must not be read as a line.
int dialline() {
    size_t n = 0;
    lbuf[0] = '\0';
    for (;;) {
        int c = dial_getc(-1);
        if (c < 0) return c;
        c &= 0x7f;
        dialoc(c);
        if (c == '\r' || c == '\n') {
            // An empty line is skipped, which also disposes of the LF left over from the previous
            // line's CR LF.
            if (n == 0) continue;
            lbuf[n] = '\0';
            return 1;
        }
        if (c == 0) continue;
        // At LBUFL characters the rest is read but not stored, leaving the last element for the
        // terminator.
        if (n < LBUFL) lbuf[n++] = static_cast<char>(c);
    }
}

namespace {

// Leaves dialsta alone; only failed sets it together with mdmstat.
void connected() { mdmstat = 1; }
void failed(int status) {
    mdmstat = 2;
    dialsta = status;
}
void shown(const char *text) {
    if (dialdpy) vxxprintf("%s", text);
}
// Records the connection before trying the speed, so a refused speed change gives a warning but
// the call still counts as connected. rdspeed moves only on success, and nothing is changed when
// speed matching is off or the speed is already right.
void speedto(long bps) {
    mdmstat = 1;
    if (!mdmspd || bps == rdspeed) return;
    if (dial_setspeed(bps) < 0) {
        vxxprintf(" WARNING - speed change to %ld failed.\r\n", bps);
        return;
    }
    rdspeed = bps;
    vxxprintf(" Speed changed to %ld.\r\n", bps);
}

}  // namespace

// The same number means different things to different modems, so most cases pick by type. Within a
// case the first test that holds wins: code 14 gives 12000 when is_rockwell is set, whatever
// rdtype says, 14400 for type 26 and 19200 for a type not named there. A code with no meaning for
// the type leaves mdmstat as it was, and gethrn reads on.
int numresult(int code, const char *) {
    const int t = rdtype;
    const bool R = is_rockwell, M = is_motorola, S = is_supra, H = is_hayeshispd;
    auto in = [t](std::initializer_list<int> l) {
        for (int x : l)
            if (x == t) return true;
        return false;
    };
    switch (code) {
    // Reported as a finished partial dial without looking at rdpartial, which gethrw does check
    // for the word "OK".
    case 0: mdmstat = 3; break;
    case 1: connected(); break;
    case 2: shown("\r\n Local phone is ringing!\r\n"); failed(25); break;
    case 3: shown("\r\n No Carrier.\r\n"); failed(23); break;
    case 4: shown("\r\n Modem Command Error.\r\n"); failed(20); break;
    case 5: speedto(1200); break;
    case 6:
        // Only the message depends on diallcc; the status is 24 either way.
        shown(t == 47 && diallcc && !std::strcmp(diallcc, "49") ? "\r\n Dial Locked.\r\n"
                                                               : "\r\n No Dialtone.\r\n");
        failed(24);
        break;
    case 7: shown("\r\n Busy.\r\n"); failed(22); break;
    case 8:
        shown(t == 47 && diallcc && !std::strcmp(diallcc, "41") ? "\r\n Dial Locked.\r\n"
                                                               : "\r\n No Answer.\r\n");
        failed(26);
        break;
    case 9: speedto(in({50, 69}) ? 600 : 2400); break;
    case 10: speedto(2400); break;
    case 11:
        // A progress report, not a result: mdmstat stays 0 and reading continues.
        if (t == 19) shown(" Ringing...\r\n");
        else speedto(4800);
        break;
    case 12:
        if (t == 19) { shown("\r\n Answered by voice.\r\n"); failed(28); }
        else speedto(t == 60 ? 7200 : 9600);
        break;
    case 13:
        // Another progress report; types 58 and 59 go on waiting for the real result.
        if (in({58, 59})) shown(" Wait...\r\n");
        else if (in({19, 61})) speedto(9600);
        else if (R || S || in({35, 50})) speedto(7200);
        else if (t == 47) connected();
        else speedto(14400);
        break;
    case 14:
        if (R || S) speedto(12000);
        else if (in({19, 35})) connected();
        else if (in({26, 47})) speedto(14400);
        else if (t == 50) speedto(12000);
        else if (t == 60) speedto(9600);
        else speedto(19200);
        break;
    case 15:
        if (R || S) speedto(14400);
        else if (t == 19) speedto(1200);
        else if (t == 26) speedto(19200);
        else if (in({31, 37})) speedto(7200);
        else if (in({35, 50})) speedto(14400);
        else speedto(38400);
        break;
    case 16:
        if (R || S) speedto(19200);
        else if (t == 19) speedto(2400);
        else if (t == 26) speedto(7200);
        else if (in({31, 37})) connected();
        else if (in({35, 50})) speedto(19200);
        else speedto(57600);
        break;
    case 17:
        if (t == 26) connected();
        else speedto(38400);
        break;
    case 18:
        if (R || S) speedto(57600);
        else if (t == 19) speedto(4800);
        else if (t == 31) speedto(19200);
        else if (in({35, 50, 55, 70})) speedto(57600);
        else if (t == 61) speedto(4800);
        else connected();
        break;
    case 19:
        if (t == 26) speedto(300);
        else if (in({31, 37})) speedto(38400);
        else speedto(115200);
        break;
    case 20:
        if (in({19, 61})) speedto(7200);
        else if (t == 26) speedto(2400);
        else if (in({31, 37})) speedto(57600);
        else speedto(300);
        break;
    case 21:
        if (t == 26) speedto(4800);
        else connected();
        break;
    case 22:
        if (R || S || t == 50) speedto(8880);
        else if (t == 26) speedto(9600);
        else if (t == 60) speedto(300);
        else if (H) connected();
        else speedto(1200);
        break;
    case 23:
        if (H || S || in({33, 50})) speedto(8880);
        else if (t == 26 || R) connected();
        else speedto(2400);
        break;
    case 24:
        // For these modems the code is a refusal, while elsewhere the same number is a connection;
        // this test has to come before the speeds.
        if (R || S || t == 50) failed(31);
        else if (H || t == 70) speedto(7200);
        else if (t == 26) speedto(14400);
        else if (in({31, 60})) speedto(1200);
        else connected();
        break;
    case 25:
        if (in({19, 61})) speedto(14400);
        else if (t == 70) speedto(12000);
        else if (M) speedto(9600);
        else if (in({31, 60})) speedto(2400);
        else connected();
        break;
    case 26:
        if (t == 26) speedto(19200);
        else if (in({31, 60})) speedto(4800);
        else connected();
        break;
    case 27:
        if (t == 26) speedto(38400);
        else if (in({31, 60})) speedto(7200);
        else if (t == 55) speedto(8880);
        else connected();
        break;
    case 28:
        if (t == 26) speedto(7200);
        else if (in({31, 60})) speedto(9600);
        else if (in({55, 70})) speedto(38400);
        else connected();
        break;
    case 29:
        if (M) speedto(4800);
        else if (t == 26) speedto(19200);
        else connected();
        break;
    case 30:
        // From here on many cases have no final else, so a type not listed is ignored instead of
        // being taken as connected. Type 50 sending code 30, for instance, changes nothing.
        if (in({31, 60})) speedto(14400);
        else if (in({32, 47})) speedto(4800);
        else if (M) speedto(57600);
        break;
    case 31:
        if (in({32, 47})) speedto(4800);
        else if (M) speedto(57600);
        break;
    case 32:
        if (R || S) failed(30);
        else if (in({32, 47})) speedto(9600);
        else if (t == 50) failed(30);
        else if (t == 60) speedto(300);
        else if (t == 31) speedto(2400);
        break;
    case 33:
        if (R || S || in({35, 50})) failed(32);
        else if (t == 32 || M || t == 47) speedto(9600);
        else if (t == 55) speedto(115200);
        break;
    case 34:
        if (in({31, 60})) speedto(1200);
        else if (t == 47) speedto(7200);
        break;
    case 35:
        if (R) speedto(300);
        else if (M) speedto(14400);
        else if (in({31, 60})) speedto(2400);
        else if (t == 35) connected();
        else if (t == 47) speedto(7200);
        else if (t == 50) connected();
        break;
    case 36:
        if (t == 32) speedto(19200);
        else if (M) speedto(1200);
        else if (in({31, 60})) speedto(4800);
        break;
    case 37:
        if (t == 32) speedto(19200);
        else if (M) speedto(2400);
        else if (in({31, 60})) speedto(7200);
        break;
    case 38:
        if (M) speedto(4800);
        else if (in({31, 60})) speedto(9600);
        else if (t == 32) speedto(38400);
        else if (t == 47) speedto(14400);
        break;
    case 39:
        if (t == 32) speedto(38400);
        else if (M) speedto(9600);
        else if (t == 47) speedto(14400);
        break;
    case 40:
        if (t == 32) failed(23);
        else if (M || in({31, 60})) speedto(14400);
        break;
    case 41:
        if (M) speedto(19200);
        break;
    case 42:
        if (t == 60) speedto(300);
        else if (M) speedto(38400);
        else if (t == 32) speedto(57600);
        else if (t == 61) connected();
        break;
    case 43:
        if (t == 32) speedto(57600);
        else if (t == 61) connected();
        break;
    case 44:
        if (R) speedto(8800);
        else if (M) speedto(7200);
        else if (in({31, 60})) speedto(1200);
        break;
    case 45:
        if (M) speedto(57600);
        else if (in({31, 60})) speedto(2400);
        else speedto(14400);
        break;
    case 46:
        if (R) speedto(1200);
        else if (in({31, 60})) speedto(4800);
        else speedto(8880);
        break;
    case 47:
        if (R) speedto(2400);
        else if (in({31, 60})) speedto(7200);
        else {
            // The call is kept and marked connected with the line speed unchanged.
            vxxprintf("CONNECT 1200/75 - Not supported by Tolvex\r\n");
            connected();
        }
        break;
    case 48:
        if (R) speedto(4800);
        else if (in({31, 60})) speedto(9600);
        else speedto(7200);
        break;
    case 49:
        if (R) speedto(7200);
        else connected();
        break;
    case 50:
        if (R) speedto(9600);
        else if (in({31, 60})) speedto(14400);
        else connected();
        break;
    case 51:
        if (t == 32) failed(24);
        break;
    case 52:
        if (t == 20) shown(" Ringing...\r\n");
        break;
    case 53:
        if (t == 20) shown(" Dialing...\r\n");
        break;
    case 54:
        if (R) speedto(19200);
        else if (t == 20) { shown("\r\n No Prompttone.\r\n"); failed(24); }
        else if (in({31, 60})) speedto(1200);
        break;
    case 55: case 65: if (in({31, 60})) speedto(2400); break;
    case 56: case 66: if (in({31, 60})) speedto(4800); break;
    case 57: case 67: if (in({31, 60})) speedto(7200); break;
    case 58: case 68: if (in({31, 60})) speedto(9600); break;
    case 59: if (t == 31) connected(); break;
    case 60: case 70: if (in({31, 60})) speedto(14400); break;
    case 64:
        if (t == 31) speedto(1200);
        else if (S) speedto(28800);
        break;
    case 69: if (in({31, 60})) connected(); break;
    case 73:
        if (t == 32) speedto(115200);
        else if (t == 20) connected();
        break;
    case 85:
        if (in({19, 61})) speedto(19200);
        else connected();
        break;
    case 91: case 99: case 103: case 151: case 155: if (t == 61) connected(); break;
    case 107: if (in({19, 61})) speedto(28800); break;
    default:
        // These modems have more connect codes than are listed, so an unlisted one counts as a
        // connection at the current speed. Code 62 connects with is_rockwell set but is ignored
        // for type 31.
        if (code >= 13 && (in({19, 61}) || H || R)) connected();
        break;
    }
    return mdmstat;
}

// Reads codes until one settles the dial. A DG_ code returns with mdmstat still 0, which is how
// the caller sees that no result came.
void gethrn() {
    if (mdmecho) {
        // The echoed dial command.
        for (;;) {
            int c = dial_getc(-1);
            if (c < 0) return;
            dialoc(c & 0x7f);
            if ((c & 0x7f) == '\r') break;
        }
    }
    while (!mdmstat) {
        int c = dial_getc(-1);
        if (c < 0) return;
        c &= 0x7f;
        dialoc(c);
        // Anything before a digit is skipped, line ends included, so each code starts at its first
        // digit.
        if (!std::isdigit(c)) continue;
        std::string text(1, static_cast<char>(c));
        // Collects up to eight characters or to the CR, whichever comes first, so noise cannot
        // make the text grow.
        while (text.size() < 8) {
            int d = dial_getc(-1);
            if (d < 0) return;
            d &= 0x7f;
            dialoc(d);
            if (d == '\r') break;
            text += static_cast<char>(d);
        }
        // Splits the leading digits from whatever follows the last digit: "12RC" gives code 12 and
        // suffix "RC", shown as RELIABLE COMPRESSED once connected. The first character is a
        // digit, so the search always finds one.
        size_t last = text.find_last_of("0123456789");
        size_t nd = 0;
        while (nd < text.size() && std::isdigit(static_cast<unsigned char>(text[nd]))) nd++;
        std::string digits = text.substr(0, nd);
        std::string suffix = text.substr(last + 1);
        // More than three digits is no result code, so text such as "5551234" is dropped.
        if (digits.size() > 3) continue;
        int code = std::atoi(digits.c_str());
        numresult(code, suffix.c_str());
        // Leaves the code in lbuf as the response text, as the line readers do with words.
        vxstrncpy(lbuf, digits.c_str(), sizeof lbuf);
        if (mdmstat == 1 && !suffix.empty() && dialdpy) {
            vxxprintf("\r\n");
            if (suffix[0] == 'R') vxxprintf(" RELIABLE");
            if (suffix[0] == 'L') vxxprintf(" LAPM");
            if (suffix.size() > 1 && suffix[1] == 'C') vxxprintf(" COMPRESSED");
            vxxprintf("\r\n");
        }
    }
}

// Judges in a fixed order: caller ID first, then a speed after CONNECT, then the word table. When
// nothing matches, mdmstat is unchanged and the caller can fetch the next line.
void gethrw() {
    const char *line = lbuf;
    // Caller ID: "NAME = BROOKS" is no "OK".
    struct cid {
        const char *word;
        char *into;
    };
    const cid cids[] = {{"DATE", callid_date}, {"TIME", callid_time}, {"NAME", callid_name},
                        {"NMBR", callid_nmbr}, {"MESG", callid_mesg}};
    for (const auto &c : cids) {
        if (std::strncmp(line, c.word, 4) == 0 && std::strchr(line, '=')) {
            // Keeps the whole line, keyword included, and returns before the words are searched.
            // mdmstat stays as it was, since caller ID settles nothing.
            vxstrncpy(c.into, line, LBUFL + 1);
            return;
        }
    }
    if (mdmspd && !network) {
        // Reads the speed: "CONNECT 14400/ARQ" stops at the slash and gives 14400. The pattern
        // includes the blank, so a bare "CONNECT" is left to the word table, and "CONNECT " with
        // nothing after it means 300.
        const char *c = std::strchr(line, 'C');
        if (c && std::strncmp(c, "CONNECT ", 8) == 0) {
            const char *p = c + 8;
            long bps = 0;
            if (!*p) bps = 300;
            else if (std::isdigit(static_cast<unsigned char>(*p))) {
                // At most a few digits: no speed has more.
                for (int k = 0; k < 9 && std::isdigit(static_cast<unsigned char>(*p)); k++, p++)
                    bps = bps * 10 + (*p - '0');
            }
            // Below 10 the rate would become 0 when linespeed divides it by ten. This also passes
            // over a CONNECT followed by a word, where bps is still 0.
            if (bps > 9 && bps != rdspeed) {
                if (dial_setspeed(bps) < 0) {
                    // mdmstat is not set here, but the line still contains CONNECT, so the word
                    // table below marks it connected if no outcome is known yet.
                    vxxprintf(" Can't change speed to %ld\r\n", bps);
                } else {
                    mdmstat = 1;
                    rdspeed = bps;
                    if (!quiet && !backgrd) vxxprintf(" Speed changed to %ld\r\n", bps);
                }
            }
        }
    }
    if (rdtype == 20 && didweget(line, "CONNECT FAST/TOLV")) {
        connected();
        shown("FAST/TOLV ");
        return;
    }
    // Keeps a result already known, such as the one just set by speed matching, from being changed
    // by another word in the line.
    if (mdmstat) return;
    struct word {
        const char *text;
        int outcome;   // -1 keep waiting, 0 connected, 1000 OK, 1001 RING, else fail status
    };
    // The first match wins, so order matters: "RINGING" stands above "RING" and "NO CARRIER" above
    // "CARRIER". Swapped, the progress word "RINGING" would end the dial as an incoming ring.
    static const word words[] = {
        {"RRING", -1}, {"RINGING", -1}, {"DIALING", -1}, {"CONNECT", 0}, {"OK", 1000},
        {"NO CARRIER", 23}, {"NO DIALTONE", 24}, {"NO DIAL TONE", 24}, {"BUSY", 22},
        {"NO ANSWER", 26}, {"VOICE", 28}, {"VCON", 28}, {"NO PROMPT TONE", 24},
        {"REMOTE ACCESS FAILED", 23}, {"FAX", 32}, {"WAIT - CONNECTING", -1},
        {"WAIT-CONNECTING", -1}, {"DELAYED", 31}, {"BLACKLISTED", 30}, {"COMPRESSION", -1},
        {"PROTOCOL", -1}, {"DIAL LOCKED", 30}, {"RING", 1001}, {"ERROR", 20},
        {"CARRIER", -1}, {"DATA", 0}, {"DIGITAL LINE", 33},
    };
    for (const auto &w : words) {
        if (!didweget(line, w.text)) continue;
        if (w.outcome == -1) return;
        if (w.outcome == 0) connected();
        else if (w.outcome == 1000) {
            // OK is a good ending only for a partial dial; a full dial command answered with OK
            // has made no call and fails with 20.
            if (rdpartial) mdmstat = 3;
            else failed(20);
        } else if (w.outcome == 1001) {
            // While answering, RING is expected: the status is noted but mdmstat stays 0, and
            // reading goes on until the connect. While dialing, it means a call is coming in, and
            // the dial fails.
            dialsta = 25;
            if (!rdanswer) mdmstat = 2;
        } else {
            failed(w.outcome);
        }
        return;
    }
}

// A line under three characters cannot hold a keyword and is ignored. Type 4 differs twice: VAL
// and unknown lines leave it waiting, where other types end up connected.
void gethrv25(int type) {
    const char *line = lbuf;
    if (std::strlen(line) < 3) return;
    if (didweget(line, "VAL")) {
        if (type == 4) return;
        // The line after VAL is read and replaces it in lbuf. If that read fails, mdmstat stays
        // unset.
        if (dialline() < 0) return;
        connected();
        // Carrier is checked only to warn the user; its absence does not undo the connection.
        if (dialdpy && carrier && !dialcdwait("_dodial waiting for DCD"))
            vxxprintf("WARNING - no carrier\n");
        return;
    }
    if (didweget(line, "CNX")) {
        connected();
        return;
    }
    // Overwrites lbuf, which line points to, so every caller must return at once and not look at
    // line again.
    auto failtext = [](const char *text, int status) {
        vxstrncpy(lbuf, text, sizeof lbuf);
        failed(status);
    };
    if (didweget(line, "INV")) return failtext("INV", 20);
    if (didweget(line, "CFI")) {
        // The reason is searched for past the keyword: "CFIET" finds "ET" and reports busy, status
        // 22. The length check at the top makes line + 3 valid.
        static constexpr struct { const char *code, *text; int status; } cfi[] = {
            {"AB", "AB: Timed out", 8},          {"CB", "CB: Local DCE Busy", 10},
            {"ET", "ET: Busy", 22},              {"NS", "NS: Number not stored", 20},
            {"NT", "NT: No answer", 26},         {"RT", "RT: Ring tone", 25},
            {"PV", "PV: Parameter value error", 20}, {"PS", "PS: Parameter syntax error", 20},
            {"MS", "MS: Message syntax error", 20}, {"CU", "CU: Command unknown", 20},
            {"FC", "FC: Forbidden call", 29},
        };
        for (const auto &c : cfi)
            if (didweget(line + 3, c.code)) return failtext(c.text, c.status);
        // An unknown reason still fails the dial, but lbuf keeps the modem's own text and dialsta
        // keeps its earlier value.
        mdmstat = 2;
        return;
    }
    if (didweget(line, "INC")) return failtext("INC: Incoming call", 25);
    if (didweget(line, "DLC")) return failtext("DLC: Delayed call", 26);
    if (type != 4) connected();
}

// Each row applies only to its own type, and within a type the first match wins: for type 18 "NO
// CONNECT" must stand above "CONNECT", which it contains. Both spellings of some words are listed
// because the search is case-sensitive.
void gethrother(int type) {
    struct word {
        int type;
        const char *text;
        int outcome;   // 0 connected, -1 keep waiting, -2 fail (status kept), else status
    };
    static const word words[] = {
        {1, "ANSWERED", 0}, {1, "BUSY", 22}, {1, "CHECK OPTIONS", 20}, {1, "DISCONNECTED", 27},
        {1, "DENIED", 29},
        {2, "ANSWERED", 0}, {2, "BUSY", 22}, {2, "DISCONNECT", 27}, {2, "NO ANSWER", 26},
        {2, "WRONG ADDRESS", 29},
        {3, "Busy", 22}, {3, "Not connected", 23}, {3, "Not Connected", 23},
        {3, "No dial tone", 24}, {3, "No Dial Tone", 24}, {3, "No answer", 26},
        {3, "No Answer", 26}, {3, "Answered", 0}, {3, "Connected", 0},
        {8, "Attached", 0}, {8, "Busy", 22}, {8, "Disconnected", 27}, {8, "Error", 20},
        {8, "No answer", 26}, {8, "No dial tone", 24}, {8, "Speed:)", 20},
        {9, "ON LINE", 0}, {9, "NO CONNECT", -2},
        {11, "OK", 0}, {11, "BUSY", 22}, {11, "NO RING", 23},
        {12, "ON LINE", 0}, {12, "FAILED CALL", -2},
        {14, "ONLINE!", 0}, {14, "Online!", 0}, {14, "BUSY", 22}, {14, "Busy", 22},
        {14, "DEAD PHONE", 27},
        {15, "INITIATING", 0}, {15, "BUSY", 22}, {15, "CALL FAILED", 23},
        {17, "CALLING", -1}, {17, "COMPLETE", 0}, {17, "FAILED", 23}, {17, "ABANDONDED", 23},
        {17, "NOT AVAILABLE", 29}, {17, "LACKS PERMISSION", 29}, {17, "NOT A DATALINE", 29},
        {17, "INVALID DATA LINE NUMBER", 29}, {17, "INVALID GROUP NAME", 29},
        {17, "BUSY", 22}, {17, "DOES NOT ANSWER", 26},
        {18, "NO CONNECT", 23}, {18, "BUSY", 22}, {18, "NO DIALTONE", 24},
        {18, "COMMAND ERROR", 20}, {18, "IN USE", 29}, {18, "CONNECT", 0},
    };
    const char *line = lbuf;
    // This dialer answers with single letters, so the whole line is compared; a search would find
    // an A or an E inside ordinary text.
    if (type == 7) {
        if (!std::strcmp(line, "A")) connected();
        else if (!std::strcmp(line, "N")) failed(26);
        else if (!std::strcmp(line, "E") || !std::strcmp(line, "R")) failed(20);
        return;
    }
    // Separates two kinds of no match: a type with rows simply goes on waiting for another line,
    // while a type without any could never finish and is failed with 20.
    bool known = false;
    for (const auto &w : words) {
        if (w.type != type) continue;
        known = true;
        if (!didweget(line, w.text)) continue;
        // An outcome of -1, such as "CALLING" for type 17, matches none of these branches and
        // returns with mdmstat unchanged. With -2 the dial fails under whatever status dialsta
        // already holds.
        if (w.outcome == 0) connected();
        else if (w.outcome == -2) mdmstat = 2;
        else if (w.outcome > 0) failed(w.outcome);
        return;
    }
    if (!known) {
        vxxprintf("PROGRAM ERROR - No response handler for modem type %d\n", type);
        failed(20);
    }
}
