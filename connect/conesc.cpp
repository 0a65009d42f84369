// What interprets the bytes of a CONNECT session rather than moving them: the escape
// commands and their help screen, the escape-sequence tracker (transparent printing and
// APC strings), the printer channel and the LEARN recorder.
//
// Host text reaches a LEARN script only as the data of an INPUT line: backslashes, braces
// and semicolons are written as numeric codes, so nothing the host sends becomes script
// code, and every line written is one whole command.  What is typed after a prompt that
// asks for a password or pass phrase is never written: the script asks for it instead.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "connect/conect.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "commands/set/setenv.h"
#include "interp/learn.h"
#include "interp/lexer.h"
#include "protocol/packet.h"

// Number of bytes held in apcbuf, not counting its terminating NUL. It goes back to 0 when a new
// APC string opens and when one is dropped.
int apclength = 0;
// Tracker state per side: index 0 follows the host's output, index 1 the other direction. The two
// are separate so that an escape sequence half received from one side is not finished by a byte
// from the other.
int inesc[2] = {0, 0};
// State each side was in before the latest byte given to chkaes, so a caller can tell a byte that
// began or ended a sequence from one in the middle.
int oldesc[2] = {0, 0};
int printing = 0;
// Set when chkaes has met the host's printer-off sequence and has already echoed that sequence to
// the screen itself.
int dontprint = 0;
// LEARN state: 0 after a reset or a typed carriage return, 1 once host bytes have arrived since, 2
// in the middle of a typed line. A negative value makes learnchar write nothing.
int learnst = 0;

namespace {

// Escape-sequence states.
enum : int { ES_NORMAL = 0, ES_GOTESC = 1, ES_ESCSEQ = 2, ES_GOTCSI = 3, ES_STRING = 4,
             ES_TERMIN = 5 };

// The host's current sequence, from its ESC on. The tracker empties it at 63 bytes, so a longer
// sequence passes through in pieces.
char escbuf[64];
int escbufc = 0;

// ---- Small output helpers -----------------------------------------------------------------

void bell() { conoc(7); }

bool telnetline() {
    // An open line is judged by ttnet, the network type it was opened with; without one the
    // current nettype setting decides. Type 1 is TCP/IP.
    return network && (ttyfd >= 0 ? ttnet : nettype) == 1 &&
           (ttnproto == NP_TELNET || ttnproto == NP_TOLVEX || ttnproto == NP_SSL_TELNET ||
            ttnproto == NP_TLS_TELNET);
}

int sendpar(int c) {
    c = dopar(c);
    if (telnetline() && (c & 0xFF) == 255 && ttoc(static_cast<char>(255)) < 0) return -1;
    return ttoc(static_cast<char>(c));
}

// Reads a keystroke for an escape command: what the keyboard buffer holds first.
int escgetkey() { return cx_nextkey(); }

// ---- The status screen ------------------------------------------------------------------------

void status() {
    const char *sep = "----------------------------------------------------";
    vxcputf();
    conoll("");
    conoll(sep);
    std::string s;
    if (ttpty)
        s = std::string(" Pty: \"") + ttname + "\"";
    else if (ttpipe)
        s = std::string(" Pipe: \"") + ttname + "\"";
    else
        s = std::string(network ? " Host: " : " Device: ") + ttname;
    conoll(s.c_str());
    char buf[256];
    if (!network && speed > -1) {
        std::snprintf(buf, sizeof buf, "Speed %ld", speed);
        conoll(buf);
    }
    std::snprintf(buf, sizeof buf, " Terminal echo: %s", duplex ? "local" : "remote");
    conoll(buf);
    std::snprintf(buf, sizeof buf, " Terminal bytesize: %d", cmask == 127 ? 7 : 8);
    conoll(buf);
    std::snprintf(buf, sizeof buf, " Command bytesize: %d", cmdmsk == 127 ? 7 : 8);
    conoll(buf);
    if (hwparity)
        std::snprintf(buf, sizeof buf, " Parity[hardware]: %s", parnam(hwparity));
    else
        std::snprintf(buf, sizeof buf, " Parity: %s", parnam(parity));
    conoll(buf);
    std::snprintf(buf, sizeof buf, " Autodownload: %s", autodl ? "on" : "off");
    conoll(buf);
    s = std::string(" Session log: ") + (seslog && *sesfil ? sesfil : "(none)");
    conoll(s.c_str());
    if (!network) {
        shomdm();
        std::fflush(stdout);
    }
    // A negative result means there is no elapsed time to show, and the line is left out.
    long secs = dologshow(0);
    if (secs >= 0) {
        s = std::string(" Elapsed time: ") + hhmmss(secs);
        conoll(s.c_str());
    }
    conoll(sep);
}

// The help lines of the escape commands, with the connection class they apply to.
struct hlpline {
    int cls;   // 0 all, 1 serial, 2 network without Telnet, 4 Telnet
    const char *text;
};
// Printed in table order by hconne, which picks the entries of class 0 and those of the current
// connection. The B key therefore has three entries, of which one is shown.
constexpr hlpline hlpmsg[] = {
    {0, "  ? or H for this message"},
    {0, "  0 (zero) to send the NUL (0) character"},
    {1, "  B to send a BREAK signal (0.275sec)"},
    {2, "  B to send a network BREAK"},
    {4, "  B to send a Telnet BREAK"},
    {1, "  L to send a Long BREAK (1.5sec)"},
    {2, "  I to send a network interrupt packet"},
    {4, "  I to send a Telnet Interrupt request"},
    {4, "  A to send Telnet Are-You-There?"},
    {0, "  U to hangup and close the connection"},
    {0, "  Q to hangup and quit Tolvex"},
    {0, "  S for status"},
    {0, "  ! to push to local shell"},
    {0, "  Z to suspend"},
    {0, "  \\ backslash code:"},
    {0, "    \\nnn  decimal character code"},
    {0, "    \\Onnn octal character code"},
    {0, "    \\Xhh  hexadecimal character code;"},
    {0, "    terminate with Carriage Return."},
    {0, "  Type the escape character again to send the escape character itself,"},
    {0, "  or press the space-bar to resume the CONNECT session."},
};

// ---- The printer channel ---------------------------------------------------------------------

void toprinter(const char *s, int n) {
    for (int i = 0; i < n; i++) zchout(ZMISCFILE, s[i]);
}

// The end of a held sequence: while printing, all of it but its last byte goes to the
// printer; the buffer starts again.
void seqdone() {
    // The held bytes include the one that ended the sequence. With ESC [ 1 m held, escbufc is 4
    // and the first 3 bytes are printed. With a single byte held nothing goes out.
    if (printing && escbufc > 1) toprinter(escbuf, escbufc - 1);
    escbufc = 0;
}

// Forgets a partly received APC string, so that its beginning cannot be taken for a whole command.
void apcdrop() {
    apcactive = 0;
    apclength = 0;
    if (apcbuf) apcbuf[0] = '\0';
}

void apcadd(int c) {
    if (apcactive != 1 || !apcbuf) return;
    // Too long a string is dropped whole, not cut short, and the tracker goes back to normal, so
    // the rest of it counts as ordinary text. The last byte accepted goes in at APCBUFLEN - 1 and
    // its NUL at APCBUFLEN, so apcbuf needs APCBUFLEN + 1 bytes.
    if (apclength >= APCBUFLEN) {
        apcdrop();
        inesc[0] = ES_NORMAL;
        return;
    }
    apcbuf[apclength++] = static_cast<char>(c);
    apcbuf[apclength] = '\0';
}

}  // namespace

// ---- Escape commands ---------------------------------------------------------------------------

int hconne() {
    // The class numbers are those of hlpmsg: 1 serial, 4 Telnet, 2 any other network connection.
    int cls = !network ? 1 : telnetline() ? 4 : 2;
    vxcputf();
    conol("\r\n----------------------------------------------------\r\n");
    conoll("Press:");
    std::string back = std::string("  C to return to ") + (*myhost ? myhost : "the Tolvex prompt");
    conoll(back.c_str());
    for (const hlpline &h : hlpmsg)
        if (h.cls == 0 || h.cls == cls) conoll(h.text);
    conol("Press a key>");
    int c = escgetkey();
    // No key counts as a space, which doesc takes as "resume the session".
    if (c < 0) c = ' ';
    c &= 0x7F;
    if (c != '\\') conoll("");
    conoll("----------------------------------------------------");
    return c;
}

// Carries out the command key typed after the escape character. Commands that leave the session
// clear active and put the reason in cx_status; the others return with the session still running.
// The loop is there for the help screen, whose answer is run as a command in its turn.
void doesc(int c) {
    for (;;) {
        // Tested before the letters, so the escape character wins over a command with the same
        // code. With Ctrl-C (3) as the escape character, a second Ctrl-C is sent to the host and
        // does not reach case 3 below.
        if (c == escape) {
            if (sendpar(c) < 0) bell();
            return;
        }
        int lc = std::tolower(c & 0x7F);
        switch (lc) {
        case 'c':
        case 3:
            cx_status = CSX_ESCAPE;
            active = 0;
            vxcputf();
            conol("\r\n");
            return;
        case 'b':
        case 2:
            if (learning && learnfp) learntyped(LEARN_BREAK);
            ttsndb();
            return;
        case 'l':
            if (learning && learnfp) learntyped(LEARN_LBREAK);
            ttsndlb();
            return;
        case 'a':
        case 1:
            if (telnetline()) {
                // Telnet's IAC AYT. It goes out through ttol because sendpar would double the 255
                // and turn the command into data.
                const char ayt[2] = {static_cast<char>(255), static_cast<char>(246)};
                ttol(ayt, 2);
            } else {
                bell();
            }
            return;
        case 'i':
        case 9:
            if (telnetline()) {
                // Telnet's IAC IP (Interrupt Process), written raw for the same reason as AYT
                // above.
                const char ip[2] = {static_cast<char>(255), static_cast<char>(244)};
                ttol(ip, 2);
            } else {
                bell();
            }
            return;
        case 'u':
        case 'q':
            cx_status = CSX_HANGUP;
            dohangup = 2;
            active = 0;
            // U and Q both hang up; Q also asks the program to exit.
            if (lc == 'q') quitnow = 1;
            vxcputf();
            conol(lc == 'q' ? "\r\n" : "\r\nHanging up ");
            return;
        case 'z':
        case 26:
            if (nopush) {
                bell();
            } else {
                vxcputf();
                stpdo();
            }
            return;
        case '!':
        case '@':
            if (nopush) {
                bell();
                return;
            }
            vxcputf();
            // The console returns to its normal modes for the shell, and conbin below sets it up
            // for the session again. If that fails the session cannot go on and ends as an
            // internal error.
            conres();
            zshcmd("");
            if (conbin(static_cast<char>(escape)) < 0) {
                cx_status = CSX_INTERNAL;
                vxxprintf("Error resuming CONNECT session\n");
                std::fflush(stdout);
                active = 0;
            }
            return;
        case '0':
            if (learning && learnfp) learntyped(0);
            if (sendpar(0) < 0) bell();
            return;
        case ' ':
            return;
        case 's':
            status();
            return;
        case '?':
        case 'h':
            // The key chosen at the help prompt goes through the whole loop again, the escape
            // character test included.
            c = hconne();
            continue;
        case '\\': {
            std::string code = "\\";
            for (;;) {
                int k = escgetkey();
                if (k < 0) break;
                k &= cmdmsk;
                if (k == '\r' || k == '\n') break;
                // The backslash and up to 8 more characters are kept. Later keys are still read,
                // up to the carriage return or line feed, so they do not spill over into the
                // session.
                if (code.size() < 9) code += static_cast<char>(k);
            }
            const char *p = code.c_str();
            int v = xxesc(&p);
            // The code has to be valid and use up all that was typed, or else nothing is sent. For
            // \65 and Return, v is 65 and the host gets an A.
            if (v < 0 || *p) {
                bell();
            } else {
                if (learning && learnfp) learntyped(v);
                if (sendpar(v) < 0) bell();
            }
            return;
        }
        default:
            bell();
            return;
        }
    }
}

// ---- The escape-sequence tracker ------------------------------------------------------------

void escreset() {
    // Forgets half-received sequences on both sides. Printing and a collected APC string are left
    // as they are.
    inesc[0] = inesc[1] = ES_NORMAL;
    oldesc[0] = oldesc[1] = ES_NORMAL;
    escbufc = 0;
}

// Feeds one byte from one side through the escape-sequence states. It returns 1 when that byte
// completes an APC string from the host, which then stands NUL-terminated in apcbuf, and 0 in all
// other cases. Side 0 also holds the sequence, drives the printer and collects APC text; side 1
// only changes state.
int chkaes(int c, int side) {
    if (side != 0 && side != 1) return 0;
    const bool host = side == 0;
    c &= 0xFF;
    int &st = inesc[side];
    oldesc[side] = st;
    if (host && st != ES_NORMAL) {
        // A NUL inside a host sequence is padding: it is not held and does not change the state.
        if (c == 0) return 0;
        // A full buffer goes to the printer whole, last byte included, since the sequence is not
        // over. The state stays as it is, so a long string is still followed to its end.
        if (escbufc >= 63) {
            if (printing) toprinter(escbuf, escbufc);
            escbufc = 0;
        }
        escbuf[escbufc++] = static_cast<char>(c);
    }
    // CAN (24) and SUB (26) cancel a sequence in whatever state it is. An APC string being
    // collected is lost with it.
    if (c == 24 || c == 26) {
        if (host) seqdone();
        if (host && apcactive == 1) apcdrop();
        st = ES_NORMAL;
        return 0;
    }
    // Common ending for a complete sequence: back to normal, and for the host the held bytes are
    // released.
    auto final = [&]() {
        st = ES_NORMAL;
        if (host) seqdone();
    };
    switch (st) {
    case ES_NORMAL:
        // The hold above skips bytes that arrive in the normal state, so the ESC that opens a
        // sequence is stored here as byte 0.
        if (c == 27) {
            st = ES_GOTESC;
            if (host) {
                escbuf[0] = 27;
                escbufc = 1;
            }
        }
        return 0;
    case ES_GOTESC:
        if (c == '[') {
            // The string openers P ] ^ _ and the [ are tested first because they also lie in the
            // range 0x30 to 0x7E, which would end the sequence at once.
            st = ES_GOTCSI;
        } else if (c == 'P' || c == ']' || c == '^' || c == '_') {
            st = ES_STRING;
            // APC text is collected only when bit 1 of apcstatus allows it. Otherwise the string
            // is still followed to its end, but apcadd ignores its bytes.
            if (host && c == '_' && (apcstatus & 1)) {
                apcactive = 1;
                apclength = 0;
                if (apcbuf) apcbuf[0] = '\0';
            }
        } else if (c >= 0x30 && c <= 0x7E) {
            final();
        } else if (c != 27) {
            // An intermediate byte: in ESC ( B the parenthesis (0x28) leads here and the B ends
            // the sequence. A second ESC changes nothing, as it starts a new sequence itself.
            st = ES_ESCSEQ;
        }
        return 0;
    case ES_ESCSEQ:
        if (c >= 0x30 && c <= 0x7E) final();
        else if (c == 27) st = ES_GOTESC;
        return 0;
    case ES_GOTCSI:
        if (c >= 0x40 && c <= 0x7E) {
            if (host && tt_print && c == 'i' && escbufc >= 4) {
                // The last 4 held bytes are compared, not the first 4, because an ESC that breaks
                // off an earlier sequence leaves that one's bytes in front.
                const char *t = escbuf + escbufc - 4;
                if (!std::memcmp(t, "\033[5i", 4)) {
                    // The buffer is emptied before printing starts, so the switching sequence
                    // itself is not printed.
                    escbufc = 0;
                    st = ES_NORMAL;
                    printon();
                    return 0;
                }
                if (!std::memcmp(t, "\033[4i", 4)) {
                    // The printer is closed first and the buffer emptied without seqdone, so none
                    // of this sequence is printed; it goes to the screen instead.
                    printoff();
                    dontprint = 1;
                    for (int i = 0; i < escbufc; i++) vxcputc(escbuf[i]);
                    escbufc = 0;
                    st = ES_NORMAL;
                    return 0;
                }
            }
            final();
        } else if (c == 27) {
            st = ES_GOTESC;
        }
        return 0;
    case ES_STRING:
        if (c == 27) st = ES_TERMIN;
        else if (host) apcadd(c);
        return 0;
    case ES_TERMIN:
        if (c == '\\') {
            st = ES_NORMAL;
            if (host) {
                // The held bytes are released before the return, so the buffer is empty for the
                // next sequence even when the caller goes off to act on the APC text.
                seqdone();
                if (apcactive == 1 && apcbuf) {
                    apcbuf[apclength] = '\0';
                    return 1;
                }
            }
            return 0;
        }
        // The ESC did not end the string, so it and this byte are part of the text. The state has
        // to be set before the bytes are added: apcadd may overflow and put the tracker back to
        // normal, and a later assignment would undo that.
        st = ES_STRING;
        if (host && apcactive == 1) {
            apcadd(27);
            apcadd(c);
        }
        return 0;
    default:
        st = ES_NORMAL;
        return 0;
    }
}

// Opens the printer channel: the default print command when no printer is named, the named command
// when printpipe is set, else the named file. With noprinter set nothing is opened and printing
// stays as it was.
void printon() {
    if (noprinter) return;
    if (!printername || !*printername) {
        zxcmd(ZMISCFILE, PRINTCMD ? PRINTCMD : "lp");
    } else if (printpipe) {
        zxcmd(ZMISCFILE, printername);
    } else {
        fileinfo fi{};
        fi.disp = 1;
        fi.os_specific = "";
        zopeno(ZMISCFILE, printername, nullptr, &fi);
    }
    printing = 1;
}

void printoff() {
    if (noprinter) {
        printing = 0;
        return;
    }
    if (printing) {
        // The test mirrors printon, because a command and a file are closed by different calls.
        // printername and printpipe must therefore not change while printing is on.
        if ((!printername || !*printername) || printpipe)
            zclosf(ZMISCFILE);
        else
            zclose(ZMISCFILE);
        printing = 0;
    }
}

// ---- LEARN --------------------------------------------------------------------------------------

namespace {

constexpr int LEARNBUFSIZ = 128;
unsigned char learnbuf[LEARNBUFSIZ];
int learnbp = 0;                // next position in the ring
// Counts past the size of the ring: a value of LEARNBUFSIZ or more tells learnchar that the ring
// has wrapped.
int learnbc = 0;                // bytes received since the last keystroke
std::time_t learnt1 = 0;        // when the last INPUT line was written
bool learnsecret = false;       // the typing answers a password prompt

void lput(const std::string &s) {
    if (learnfp) std::fputs(s.c_str(), learnfp);
}

// A byte of an INPUT or OUTPUT line: the characters the script language would read as
// its own as numeric codes.
std::string lbyte(int c) {
    c &= 0xFF;
    // Control characters, DEL and 128 to 159 are written as codes too: a carriage return becomes
    // \{13} and an opening brace \{123}.
    bool printable = (c >= 32 && c <= 126) || c >= 160;
    if (printable && c != '\\' && c != '{' && c != '}' && c != ';') return std::string(1, char(c));
    return "\\{" + std::to_string(c) + "}";
}

bool asksecret(const std::string &text) {
    std::string t = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // host bytes above 127 can be.
    for (char &ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t.find("password") != std::string::npos || t.find("passphrase") != std::string::npos;
}

}  // namespace

void learnreset() {
    learnbp = 0;
    learnbc = 0;
    learnst = 0;
    learnsecret = false;
    // The first INPUT timeout is measured from here.
    learnt1 = std::time(nullptr);
}

// Each script line is written with its newline in front, so the last one still needs its end.
void learnend() { lput("\n"); }

void learnhost(int c) {
    // What arrives while the user is in the middle of a line is mostly the echo of the typing, so
    // it is not recorded as something to wait for.
    if (learnst == 2) return;
    learnst = 1;
    learnbuf[learnbp] = static_cast<unsigned char>(c);
    learnbp = (learnbp + 1) % LEARNBUFSIZ;
    learnbc++;
}

void learnchar(int c) {
    if (!learning || !learnfp || learnst < 0) return;
    // The first key of a new typed line. What the host sent before it becomes an INPUT line, and
    // an OUTPUT line is opened for the typing.
    if (learnst < 2) {
        learnsecret = false;
        if (learnbc > 0) {
            std::time_t now = std::time(nullptr);
            long elapsed = static_cast<long>(now - learnt1);
            if (elapsed < 0) elapsed = 0;
            // The script waits a quarter longer than the user did, and at least 2 seconds. 20
            // seconds give 20 + 5 = 25; 3 seconds give 4, as 3 / 4 is 0; 0 seconds give 1, raised
            // to 2.
            long timeout = elapsed / 4 < 1 ? elapsed + 1 : elapsed + elapsed / 4;
            if (timeout < 2) timeout = 2;
            // The last LEARNBUFSIZ bytes, oldest first; only the last line is kept.
            int n = learnbc < LEARNBUFSIZ ? learnbc : LEARNBUFSIZ;
            // Once the ring has wrapped, learnbp points at the oldest byte. Before that the bytes
            // start at 0, which holds because learnbp and learnbc start again together.
            int start = learnbc < LEARNBUFSIZ ? 0 : learnbp;
            std::string kept;
            for (int i = 0; i < n; i++) {
                unsigned char b = learnbuf[(start + i) % LEARNBUFSIZ];
                // A carriage return starts a new line unless it directly follows a line feed. From
                // "abc\r\nPassword: " the kept part is "\r\nPassword: ", so INPUT waits for the
                // prompt and not for the text before it.
                if (b == '\r' && (kept.empty() || kept.back() != '\n')) kept.clear();
                kept += static_cast<char>(b);
            }
            std::string text;
            for (unsigned char b : kept)
                if (b) text += lbyte(b);
            lput("\nINPUT " + std::to_string(timeout) + " {" + text +
                 "}\nIF FAIL STOP 1 INPUT timeout");
            learnt1 = now;
            learnbc = 0;
            learnsecret = asksecret(kept);
        }
        learnbp = 0;
        // For a secret the script asks its user with ASKQ when it runs and sends the answer from
        // \%p.
        if (learnsecret)
            lput("\nPAUSE 1\nASKQ \\%p {Password: }\nOUTPUT \\%p");
        else
            lput("\nPAUSE 1\nOUTPUT ");
    }
    // Of a secret line only the carriage return is recorded. It lands after \%p, so the script
    // ends the password just as the user did.
    if (learnsecret && c != '\r') return;
    // NUL and the two BREAK codes are picked out before lbyte, which keeps just the low 8 bits of
    // its argument.
    if (c == 0) lput("\\N");
    else if (c == LEARN_BREAK) lput("\\B");
    else if (c == LEARN_LBREAK) lput("\\L");
    else lput(lbyte(c));
    std::fflush(learnfp);
}

void learntyped(int c) {
    // The key is recorded before the state changes, because learnchar needs the old state to see
    // that a new line begins.
    learnchar(c);
    learnst = c == '\r' ? 0 : 2;
}
