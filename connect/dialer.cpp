// The DIAL engine: vxdial places one call (or waits for one) and the dial sequence drives
// the modem through hangup, wake-up, option commands and the dial command to a result.
//
// No long jump: a Ctrl-C or the dial's deadline makes the reads return; check() then
// unwinds the sequence with a dial_abort that never leaves this file, and vxdial reports
// through dialfail once.  The guard cc_execute owns the interrupt flag.
#include "connect/dial.h"
#include "connect/modem.h"

#include "connect/cxopen.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "connect/comport.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdloop.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

const char *dialv = "Dial Command, 8.0.160, 29 Apr 2002";   // SHOW VERSIONS

// Outcome of the last operation. -1 means undecided, 0 and 11 are the two values that make vxdial
// return 1, and 0 to 34 index dialmsg. The engine also sets 98 and 99, which lie past the end of
// that table, so check the range before indexing.
int dialsta = -1;
// Indexed by dialsta, so the order is fixed. The five empty strings hold places 14 to 18, which
// puts "No response from modem" at 19 and "Phone busy" at 22.
const char *const dialmsg[35] = {
    "DIAL succeeded", "Modem type not specified", "Communication device not specified",
    "Communication device can't be opened", "Speed not specified", "Pre-DIAL hangup failed",
    "Internal error", "Device input/output error", "DIAL TIMEOUT expired",
    "Interrupted by user", "Modem not ready", "Partial dial OK",
    "Dial directory lookup error", "Hangup OK", "", "", "", "", "",
    "No response from modem", "Modem command error", "Failure to initialize modem",
    "Phone busy", "No carrier", "No dialtone", "Incoming call", "No answer", "Disconnected",
    "Answered by voice", "Access denied / forbidden call", "Blacklisted", "Delayed",
    "Fax connection", "Digital line", "TAPI dialing failure",
};
char *modemmsg = nullptr;
// Zero or less in dialtmo has vxdial work out the wait from the number. A negative dialatmo means
// no limit on answering, and a negative dialpace means the modem record's own rates. mdmwaitd is
// the number of seconds an AT modem gets to give up before this side does.
int dialdpy = 0, dialtmo = 0, dialatmo = -1, mdmwaitd = 10, dialpace = -1, dialidt = 0;
// Set once the whole option sequence has gone out. A redial that finds it set on an AT modem sends
// just the dial command, so anything that may upset the modem's settings has to clear it.
int inited = 0;

namespace {

int lineputc(int c) { return ttoc(static_cast<char>(c)); }

}  // namespace

// The engine's output goes through this pointer, except for line breaks and the escape sequence
// mdmhup writes to a network line. A negative result makes ttslow stop sending.
int (*dial_putc)(int c) = lineputc;

namespace {

struct dial_abort {};   // unwinds the sequence; caught in vxdial only

guard_point dialpoint{"dial"};

int mymdmtyp = 0;
// Record of the modem in use. setcaps and setescbuf derive their results from it, so both have to
// run again whenever it changes.
const MDMINF *mp = nullptr;
int xmdmcapas = 0;
// Reader for the modem's acknowledgements. When null, ack reports success without waiting.
mdm_okfn xx_ok = nullptr;
std::string escbuf, telnbr, xnum;
// waitct is this side's limit in seconds for the call and 0 means none; mdmwait is the limit given
// to the modem; wr is the pause in milliseconds after each character of a set-up command.
int waitct = 0, mdmwait = 0, wr = 0;
// func_code is 0 to dial and 1 to answer. dial_what picks the wording of a timeout: 1 while
// initializing, 2 while waiting for the call. fail_code is the reason passed to dialfail, and
// check() overwrites it just before it throws.
int func_code = 0, partial = 0, xredial = 0, dial_what = 0, fail_code = 0;
bool prev11 = false;   // the previous call was a partial dial
bool reported = false; // dialfail has run
bool cancelcr = false;  // an interrupted dial still owes the modem its cancelling CR

// A steady clock, so setting the system time during a call neither shortens nor stretches a wait.
// dial_deadline is in these units.
long long nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isat() { return (xmdmcapas & CKD_AT) != 0; }

// Returns a static buffer that the next call overwrites.
const char *tod() {
    static char b[16];
    std::time_t t = std::time(nullptr);
    std::strftime(b, sizeof b, "%H:%M:%S", std::localtime(&t));
    return b;
}

// Ends the sequence when the user interrupted or the dial's time ran out.
void check() {
    // The interrupt is tested before the deadline, so a call hit by both is reported as
    // interrupted. The flag is left set, so later checks throw again until the guard takes it.
    if (sig_int_pending) {
        fail_code = 2;
        throw dial_abort{};
    }
    if (dial_expired || sig_alrm_pending) {
        fail_code = 1;
        throw dial_abort{};
    }
}

// Zero or fewer seconds disarms the deadline. The old expiry is cleared first, otherwise the next
// check() would end the sequence for a wait that is already over.
void setalarm(int secs) {
    dial_expired = 0;
    dial_deadline = secs > 0 ? nowms() + secs * 1000LL : 0;
}

bool telnetline() {
    return network && (ttnproto == NP_TELNET || ttnproto == NP_TOLVEX ||
                       ttnproto == NP_SSL_TELNET || ttnproto == NP_TLS_TELNET);
}

// Sends a command, pacing ms after each character.
void ttslow(const std::string &s, int pace) {
    if (s.empty()) return;
    if (dialdpy && (!mdmecho || duplex)) vxxprintf("%s\n", s.c_str());
    for (char c : s) {
        if (dial_putc(static_cast<unsigned char>(c)) < 0) break;
        // Telnet wants a carriage return followed by a line feed or a NUL. The setting for the
        // current mode decides: 2 adds a line feed, 1 adds a NUL, and 3 adds a NUL outside binary
        // mode only.
        if (c == '\r' && telnetline()) {
            bool bin = telopt_states[TELOPT_BINARY].me;
            int mode = bin ? tn_b_nlm : tn_nlm;
            if (mode == 2) dial_putc('\n');
            else if (mode == 1 || (!bin && mode == 3)) dial_putc(0);
        }
        if (pace > 0) msleep(pace);
    }
    // An interrupt during a paced send is noticed here, after the loop has ended.
    check();
}

int ack(int secs) {
    if (!xx_ok) return 1;
    int r = xx_ok(secs, 1);
    check();
    return r;
}

// Sends a command and waits for its acknowledgement; -2 when there is no command.
int sendack(const std::string &cmd, int secs) {
    // -2 is kept apart from -1 so that callers testing for -1 don't warn about an option this
    // modem simply has no command for.
    if (cmd.empty()) return -2;
    ttslow(cmd, wr);
    return ack(secs);
}

void setmodemmsg() {
    // Trailing spaces and control characters are dropped before the cut to MSGL, so the line
    // ending doesn't use up room or show in messages.
    std::string m = lbuf;
    while (!m.empty() && static_cast<unsigned char>(m.back()) <= ' ') m.pop_back();
    if (m.size() > MSGL) m.resize(MSGL);
    makestr(&modemmsg, m.c_str());
}

// A user's value from 1 to 127 wins, 0 takes the modem record's character, and a negative or
// larger value gives 0, meaning no escape sequence.
int escchar() {
    if (dialesc >= 1 && dialesc <= 127) return dialesc;
    if (dialesc == 0 && mp) return mp->esc_char;
    return 0;
}

void setescbuf() {
    int e = escchar();
    escbuf.clear();
    // AT modems take the character three times, so 43 gives "+++"; others get it once.
    if (e > 0) escbuf.assign(isat() ? 3 : 1, static_cast<char>(e));
}

void setcaps() {
    // A nonzero capability mask from the user replaces the record's mask entirely; the two are not
    // combined.
    xmdmcapas = dialcapas ? dialcapas : (mp ? mp->capas : 0);
    // The record's own reader comes first. AT and V.25 modems without one fall back to getok, and
    // the rest get none.
    xx_ok = mp && mp->ok_fn ? mp->ok_fn : ((xmdmcapas & (CKD_AT | CKD_V25)) ? getok : nullptr);
}

void dialfail(int reason) {
    reported = true;
    fail_code = reason;
    // Disarmed first, so the deadline can't run out while the failure is being reported.
    dial_deadline = 0;
    vxxprintf("%s Failure: ", func_code ? "ANSWER" : "DIAL");
    if (dialdpy) vxxprintf("%s: ", tod());
    switch (reason) {
    case 1:
        if (dial_what == 1) vxxprintf("Timed out while trying to initialize modem.\n");
        else if (dial_what == 2)
            vxxprintf("%s interval expired.\n", func_code ? "ANSWER timeout" : "DIAL TIMEOUT");
        else vxxprintf("Timeout.\n");
        // A character sent during dialing makes an AT modem abandon the call, so it doesn't go on
        // after this side has given up.
        if (isat()) dial_putc('\r');
        dialsta = 8;
        break;
    case 2:
        vxxprintf("Interrupted.\n");
        // The line takes no bytes while the interrupt is pending: vxdial sends the CR once
        // the guard has taken the interrupt.
        cancelcr = isat();
        dialsta = 9;
        break;
    case 3:
        if (lbuf[0]) {
            std::string shown;
            // Only printable ASCII is shown, so control characters in a modem's reply can't
            // disturb the user's terminal.
            for (const char *p = lbuf; *p; p++)
                if (static_cast<unsigned char>(*p) >= ' ' && static_cast<unsigned char>(*p) < 127)
                    shown += *p;
            vxxprintf(" \"%s\"", shown.c_str());
        } else {
            vxxprintf(func_code ? " Call did not come in." : " Call not completed.");
        }
        vxxprintf("\n");
        // A response reader may already have set a precise status such as 22 for busy; 99 is used
        // when none did.
        if (dialsta < 0) dialsta = 99;
        break;
    case 4:
        vxxprintf("Error initializing modem.\n");
        dialsta = 21;
        break;
    default:
        vxxprintf("unknown\n");
        if (isat()) dial_putc('\r');
        dialsta = 9;
    }
    if (dialsta < 0) dialsta = 98;
}

void watchcarrier();

}  // namespace

void dialcdcheck() {
    if (!carrier || dial_getmdm() < 0) return;
    int sigs = dial_getmdm();
    // With telnet com-port control the signals arrive as messages and may lag behind the
    // connection. Up to five waits of half a second give carrier about 2.5 seconds to show before
    // the warning.
    for (int i = 0; i < 5 && istncomport() && !(sigs & BM_DCD); i++) {
        msleep(500);
        tnc_wait("_dodial waiting for DCD", 1);
        sigs = dial_getmdm();
    }
    if (!(sigs & BM_DCD)) vxxprintf("WARNING: Carrier seems to have dropped...\n");
}

void dialunknown(int secs) {
    // waitct is borrowed for the length of this wait and put back afterwards. The abort is caught
    // here and becomes a failed mdmstat, because callers outside this file can't catch dial_abort.
    int keep = waitct;
    waitct = secs;
    mdmstat = 0;
    try {
        watchcarrier();
    } catch (const dial_abort &) {
        mdmstat = 2;
    }
    waitct = keep;
}

namespace {

// The "unknown" modem: connected as soon as the modem signals show carrier.
void watchcarrier() {
    // One second more than waitct, so a deadline armed for waitct seconds runs out first and the
    // call is reported as timed out. With waitct 0 the wait still lasts a second.
    long long until = nowms() + (waitct + 1) * 1000LL;
    while (!mdmstat) {
        int sigs = dial_getmdm();
        if (sigs < 0) {
            if (network && !istncomport()) dialsta = 7;
            mdmstat = 2;
            return;
        }
        if (sigs & BM_DCD) {
            mdmstat = 1;
            return;
        }
        if (nowms() >= until) {
            mdmstat = 2;
            return;
        }
        // A short read, so the signals are looked at again about five times a second even when the
        // line is silent.
        int c = dial_getc(200);
        check();
        if (c >= 0) dialoc(c & 0x7f);
        else if (c == DG_LINE) {
            mdmstat = 2;
            return;
        }
    }
}

// Reads results until the call is decided.
void readresult() {
    int type = mymdmtyp;
    auto lineerror = [] {
        mdmstat = 2;
        if (dialsta < 0) dialsta = 7;
    };
    // One response line into lbuf and modemmsg; false when the line failed.
    auto nextline = [&] {
        if (dialline() < 0) {
            // An interrupt or timeout can also make the read fail. Checking first reports that
            // cause; otherwise it would be recorded as device error 7.
            check();
            lineerror();
            return false;
        }
        setmodemmsg();
        return true;
    };
    // mdmstat ends the loop: 1 connected, 2 failed, 3 partial dial accepted. Each pass picks a
    // reader by result format and modem type, and the order matters because AT with numeric
    // results has to be caught before the line readers.
    while (!mdmstat) {
        if (isat() && nonverbal) {
            gethrn();
            check();
            if (!mdmstat) lineerror();
            else setmodemmsg();
        } else if (type == 13 && !isat()) {
            watchcarrier();
        } else if ((type == 5 || type == 6) && !isat() && !(xmdmcapas & CKD_V25)) {
            // These two types answer with single characters, not lines, so waiting for a complete
            // line could block. Bit 7 is masked off below in case it carries parity.
            int c = dial_getc(-1);
            check();
            if (c < 0) {
                lineerror();
                break;
            }
            c &= 0x7f;
            dialoc(c);
            if (type == 6) {
                if (c == 'A') mdmstat = 1;
                else if (c == 'B') mdmstat = 2;
            } else if (c == 016) {
                // Octal 016 counts as a connection only when 'A' comes next. The command that
                // follows is sent at 200 ms a character.
                int d = dial_getc(-1);
                check();
                if (d >= 0 && (d & 0x7f) == 'A') {
                    mdmstat = 1;
                    ttslow("\016U 1\r", 200);
                }
            }
        } else {
            if (!nextline()) break;
            if (isat()) gethrw();
            else if (xmdmcapas & CKD_V25) gethrv25(type);
            else gethrother(type);
        }
    }
    if (partial && dialsta == 20 && isat()) dialhup();
}

void dialseq() {
    std::string dcmd = mdmstr(dialcmd, mp->dial_str);
    // The limit covers command and number together, and is tested on the number as given, before a
    // method letter is added.
    if (dcmd.size() + telnbr.size() >= 199) {
        vxxprintf("DIAL command + phone number too long!\n");
        dialsta = 98;
        reported = true;
        return;
    }
    xnum = telnbr;
    // The dial method from the country.
    int method = dialmth;
    // The country's dialing method replaces dialmth. The pulse list is searched second, so a
    // country found in both lists ends up with pulse.
    if (dialmauto && diallcc && *diallcc) {
        for (int i = 0; i < ndialtocc; i++)
            if (dialtocc[i] && !std::strcmp(dialtocc[i], diallcc)) method = 2;
        for (int i = 0; i < ndialpucc; i++)
            if (dialpucc[i] && !std::strcmp(dialpucc[i], diallcc)) method = 3;
    }
    // A letter is added only when the user has set neither a dial command nor a string for the
    // chosen method, since either of those already decides how to dial.
    if ((!dialcmd || !*dialcmd) && isat() &&
        ((method == 2 && !(dialtone && *dialtone)) || (method == 3 && !(dialpulse && *dialpulse)))) {
        char f = xnum.empty() ? 0 : xnum[0];
        bool hasmethod = f == 'P' || f == 'T' || f == 'p' || f == 't';
        char d3 = dcmd.size() > 3 ? dcmd[3] : 0;
        // The 'x' stands in for a command that ends after "ATD", because strchr would find the
        // terminating zero and take it for a method letter.
        if (!hasmethod && dcmd.size() >= 3 && strncasecmp(dcmd.c_str(), "atd", 3) == 0 &&
            !std::strchr("PTpt", d3 ? d3 : 'x') && xnum.size() <= 198) {
            // With "ATD%s\r", method 2 and number 5551234, xnum becomes "T5551234" and the modem
            // gets "ATDT5551234"; a lower-case "atd" gets 't'. telnbr stays as it was, so messages
            // and the log show the number without the letter.
            char m = method == 2 ? 'T' : 'P';
            if (std::islower(static_cast<unsigned char>(dcmd[0]))) m = static_cast<char>(std::tolower(m));
            xnum = std::string(1, m) + xnum;
        }
    }
    if (!xredial) inited = 0;
    // A redial of a modem without AT commands skips the hangup below but still goes through set-up
    // again.
    bool reuse = xredial && inited;
    int dpace = dialpace >= 0 ? dialpace : mp->dial_rate;
    wr = dialpace >= 0 ? dialpace : mp->wake_rate;
    if (reuse && isat()) {
        // A redial of an initialised modem: the dial command alone.
        ttslow("\r", 0);
        // Gives the modem time to answer the carriage return; the flush then discards that answer
        // so it isn't read as the result of the call.
        msleep(250);
        ttflui();
    } else {
        if (!reuse) {
            if (dialhup() < 0) {
                // When the hangup fails, a break is tried if the modem supports it, and then the
                // device is closed and reopened, which is the last resort before giving up with
                // status 5.
                if (xmdmcapas & CKD_TB) ttsndb();
                if (dialhng && !prev11) {
                    ttclos(0);
                    int lcl = local;
                    if (ttopen(ttname, &lcl, mdmtyp, 0) < 0) {
                        vxxprintf("Sorry, Can't hang up communication device.\n");
                        vxxprintf("Try 'set line %s' again.\n", ttname);
                        dialsta = 5;
                        reported = true;
                        return;
                    }
                }
            }
            inited = 0;
        }
        if (mymdmtyp == 17 && !prev11) msleep(500);
        if (!prev11 && mymdmtyp != 16) {
            fail_code = 4;
            dial_what = 1;
            if (dialdpy && !inited) vxxprintf(" Initializing: %s...\n", tod());
        }
        if (isat() && !prev11) {
            std::string ws = mdmstr(dialini, mp->wake_str);
            bool awake = false;
            for (int tries = 0; tries < 5 && !awake; tries++) {
                if (tries > 0) {
                    ttslow("\r", 0);
                    msleep(wr);
                }
                // Q0 turns result codes on. A modem left in quiet mode would otherwise never
                // answer the getok calls that follow.
                ttslow(mymdmtyp == 49 ? "ATQ0V1\r" : "ATQ0\r", wr);
                // The five tries wait 2, 2, 2, 3 and 4 seconds.
                if (getok(std::max(tries, 2), 1) > 0) {
                    awake = true;
                    break;
                }
                check();
                if (dialdpy && tries > 0) {
                    vxxprintf("\r\n No response from modem");
                    if (tries == 4) {
                        vxxprintf(".\r\n");
                        dialsta = 19;
                        reported = true;
                        return;
                    }
                    vxxprintf(", retrying%s...\r\n", tries >= 2 ? " again" : "");
                }
                ttflui();
                // Each failure is met with a stronger remedy: a pause, a break, a line hangup,
                // then the modem's own hangup. On a network line every retry after the first sends
                // a break.
                if (tries == 0) msleep(100);
                else if (tries == 1 || network) ttsndb();
                else if (tries == 2) {
                    tthang();
                    ttflui();
                    inited = 0;
                } else {
                    mdmhup();
                    check();
                    inited = 0;
                }
            }
            // Flow control.
            std::string fc;
            // 10 means follow the line's own flow setting, so with flow 2 the modem is told to use
            // hardware flow control. 0 turns it off in the modem.
            bool hw = dialfc == 2 || (dialfc == 10 && flow == 2);
            bool sw = dialfc == 1 || (dialfc == 10 && flow == 1);
            if (hw) fc = mdmstr(dialhwfc, (xmdmcapas & CKD_HW) ? mp->hwfc_str : "");
            else if (sw) fc = mdmstr(dialswfc, (xmdmcapas & CKD_SW) ? mp->swfc_str : "");
            else if (dialfc == 0) fc = mdmstr(dialnofc, mp->nofc_str);
            // Up to four tries of 5 seconds each. A modem that refuses them all is still dialed.
            if (!fc.empty()) {
                for (int i = 0; i < 4; i++) {
                    if (sendack(fc, 5) > 0) break;
                    if (dialdpy && i < 3)
                        vxxprintf(" No response from modem, retrying%s...\n", i > 0 ? " again" : "");
                }
            }
            // Done after the modem has had its command, so this side doesn't depend on the
            // hardware signals before the modem has been told to use them.
            if (hw) ttsetflow(2);
            ttflui();
            msleep(250);
            if (!ws.empty()) {
                bool ok = false;
                // Unlike the flow-control command, the initialization string has to be accepted:
                // four refusals end the call with status 21.
                for (int i = 0; i < 4 && !ok; i++) ok = sendack(ws, 4) > 0;
                if (!ok) {
                    dialfail(4);
                    return;
                }
            }
        } else if (mymdmtyp == 1 && !prev11) {
            ttsndb();
        } else if (!prev11) {
            std::string ws = mdmstr(dialini, mp->wake_str);
            if (!ws.empty()) ttslow(ws, wr);
            // A modem without AT commands shows it is ready by sending its prompt. Ten seconds
            // without one counts as a timeout.
            if (mp->wake_prompt && *mp->wake_prompt) {
                int r = waitfor(mp->wake_prompt, 10);
                check();
                if (r == DG_TIMEOUT) {
                    fail_code = 1;
                    throw dial_abort{};
                }
            }
        }
        if (!prev11) {
            setalarm(0);
            msleep(500);
            // Error correction, then compression.
            bool ecfailed = false;
            // A command set by the user is used whatever the capabilities say; the record's string
            // is used only when the mask claims error correction.
            std::string ec = dialec ? mdmstr(dialecon, (xmdmcapas & CKD_EC) ? mp->ec_on_str : "")
                                    : mdmstr(dialecoff, (xmdmcapas & CKD_EC) ? mp->ec_off_str : "");
            if (sendack(ec, 5) == -1) {
                ecfailed = true;
                vxxprintf("WARNING - Trouble enabling error-correction.\n");
                vxxprintf(" Likely cause: Your modem is an RPI model, which does not have built-in\n");
                vxxprintf(" error correction and data compression.");
            }
            // Compression relies on error correction, so its command is left out when that is off
            // or was refused. Turning compression off has no such condition.
            if (dialdc && (!dialec || ecfailed)) {
                vxxprintf("WARNING - You can't have compression without error correction.\n");
            } else {
                std::string dc = dialdc ? mdmstr(dialdcon, (xmdmcapas & CKD_DC) ? mp->dc_on_str : "")
                                        : mdmstr(dialdcoff, (xmdmcapas & CKD_DC) ? mp->dc_off_str : "");
                if (sendack(dc, 5) == -1) vxxprintf("WARNING - Trouble enabling compression\n");
            }
            // Protocol spoofing.
            if (xmdmcapas & CKD_KS) {
                char b[64];
                if (mymdmtyp == 18) {
                    if (dialksp) std::snprintf(b, sizeof b, "APM1;KMC%d\r", stchr);
                    else std::snprintf(b, sizeof b, "APM0\r");
                    ttslow(b, mp->wake_rate);
                    waitfor(mp->wake_prompt, 3);
                    check();
                } else if (mymdmtyp == 20 || mymdmtyp == 39) {
                    // The parity picks the value: even 12, odd 11, mark 13, space 14, otherwise
                    // 10. With even parity and stchr 1 the command is "ATS111=12 S112=1".
                    int pc = parity == 'e' ? 12 : parity == 'o' ? 11 : parity == 'm' ? 13
                             : parity == 's' ? 14 : 10;
                    if (dialksp) std::snprintf(b, sizeof b, "ATS111=%d S112=%d\r", pc, stchr);
                    else std::snprintf(b, sizeof b, "ATS111=0\r");
                    sendack(b, 5);
                }
            }
            // Speaker.
            bool anysp = (dialspon && *dialspon) || (dialspoff && *dialspoff) ||
                         (dialvol1 && *dialvol1) || (dialvol2 && *dialvol2) || (dialvol3 && *dialvol3);
            // One speaker or volume string set by the user is enough to stop the built-in command.
            // Otherwise speaker on with volume 2 sends "ATM1L2", and speaker off sends "ATM0".
            if (isat() && mymdmtyp != 49 && !anysp) {
                char b[32];
                if (mdmspk) std::snprintf(b, sizeof b, "ATM1L%d\r", mdmvol);
                else std::snprintf(b, sizeof b, "ATM0\r");
                ttslow(b, wr);
                getok(5, 1);
                check();
            } else {
                int r = sendack(mdmspk ? mdmstr(dialspon, mp->sp_on_str)
                                       : mdmstr(dialspoff, mp->sp_off_str), 5);
                // The volume is sent only after the speaker-on command was accepted. Volumes other
                // than 1 and 2 use the third string.
                if (r > 0 && mdmspk) {
                    const char *v = mdmvol == 1 ? mdmstr(dialvol1, mp->vol1_str)
                                    : mdmvol == 2 ? mdmstr(dialvol2, mp->vol2_str)
                                                  : mdmstr(dialvol3, mp->vol3_str);
                    sendack(v, 5);
                }
            }
            if (dialidt) sendack(mdmstr(dialx3, mp->idt_str), 5);
            // Sent after the other options, so what it sets takes precedence over them.
            sendack(mdmstr(dialini2, mp->ini2_str), 5);
        }
        if (func_code == 1) {
            std::string aa = mdmstr(dialaaon, mp->aa_on_str);
            if (aa.empty()) {
                vxxprintf("WARNING - I don't know how to enable autoanswer for this modem.\n");
            } else {
                ttslow(aa, dpace);
                ack(5);
            }
            // With waitct 0 this arms nothing, and the wait for a call lasts until one comes, the
            // line fails or the user interrupts.
            setalarm(waitct);
            fail_code = 3;
            dial_what = 2;
            dialsta = -1;
            mdmstat = 0;
            lbuf[0] = '\0';
            readresult();
            // Answering has no dial command to send, but it shares the result handling with
            // dialing.
            goto result;
        }
        if (!prev11) {
            std::string dm = mdmstr(dialmstr, mp->dmode_str);
            if (!dm.empty()) {
                ttslow(dm, dpace);
                std::string dp = mdmstr(dialmprmt, mp->dmode_prompt);
                if (!dp.empty()) {
                    int r = waitfor(dp.c_str(), 10);
                    check();
                    if (r == DG_TIMEOUT) {
                        fail_code = 1;
                        throw dial_abort{};
                    }
                }
                msleep(300);
            }
            if (isat() && mymdmtyp != 49) {
                // S7, the modem's wait for carrier, is an 8-bit register, so 255 is its ceiling.
                if (mdmwait > 255) mdmwait = 255;
                int e = escchar();
                char b[48];
                // S2 is set along with S7 so that the modem listens for the same escape character
                // mdmhup will send. With '+' and a wait of 70 this gives "ATS2=43S7=70". A value
                // above 127 turns the escape off in the modem.
                if (e > 0 && dialmhu) std::snprintf(b, sizeof b, "ATS2=%dS7=%d\r", e > 127 ? 128 : e, mdmwait);
                else std::snprintf(b, sizeof b, "ATS7=%d\r", mdmwait);
                ttslow(b, wr);
                getok(5, 1);
                check();
            }
        }
        // Replies left from set-up are discarded, so readresult can't take a late OK for the
        // outcome of the call.
        ttflui();
        inited = 1;
    }
    {
        std::string cmd;
        size_t at = dcmd.find("%s");
        // The number is spliced in by hand, not through a printf format, so a percent sign in a
        // user's dial command or number is sent as it stands.
        cmd = at == std::string::npos ? dcmd : dcmd.substr(0, at) + xnum + dcmd.substr(at + 2);
        if (dcmd.size() + xnum.size() >= 201) cmd = "NUMBER TOO LONG!";
        fail_code = 3;
        dial_what = 2;
        // Cleared before the command goes out, so a status or response line left from set-up can't
        // be reported as this call's result.
        dialsta = -1;
        mdmstat = 0;
        lbuf[0] = '\0';
        ttslow(cmd, dpace);
        if (dialdpy) vxxprintf(" Dialing: %s...\n", tod());
        // Armed after the command has been sent, so a slow pace doesn't eat into the time allowed
        // for the call.
        setalarm(waitct);
        if (mymdmtyp == 12) {
            msleep(3000);
            ttflui();
            ttslow("\r", 0);
        } else if (mymdmtyp == 14) {
            waitfor("\n\n", 0);
            check();
        }
        readresult();
    }
result:
    // Disarming first forgets an expiry that came just after the result, so a completed call isn't
    // lost to it; an interrupt still ends the sequence in the check.
    setalarm(0);
    check();
    if (mdmstat == 2) {
        dialfail(3);
        return;
    }
    if (mdmstat == 3) {
        msleep(500);
    } else {
        msleep(700);
        // The line was set with 6 for dialing; 7 puts it in the state for a connection. A partial
        // dial skips this because more dialing is still to come.
        if (mymdmtyp != 17) ttpkt(speed, 7, parity);
        dialcdcheck();
    }
    if (!quiet && !backgrd) {
        const char *pc = mdmstat == 3 ? "Partial c" : "C";
        if (dialdpy) vxxprintf(" %sall complete: %s.\n", pc, tod());
        else if (modemmsg && *modemmsg) vxxprintf(" %sall complete: \"%s\".\n", pc, modemmsg);
        else vxxprintf(" %sall complete.\n", pc);
    }
    dologdial(telnbr.c_str());
    // 11 is remembered until the next vxdial, which then skips hangup and set-up and carries on
    // with the same call.
    dialsta = mdmstat == 3 ? 11 : 0;
}

void dialbody(void *) {
    // The abort is caught inside the body, so it doesn't unwind through cc_execute.
    try {
        dialseq();
    } catch (const dial_abort &) {
        dialfail(fail_code);
    }
    setalarm(0);
}

void nofail(void *) {}

}  // namespace

// Positive when something was hung up, 0 when it was skipped or not possible, negative on a device
// error. After a partial dial it does nothing, since hanging up would lose the call in progress.
int dialhup() {
    if (!dialhng || prev11) {
        if (dialdpy) vxxprintf(" Hangup skipped\r\n");
        return 0;
    }
    int x = mdmhup();
    if (x > 0) {
        dialsta = 13;
        if (dialdpy) vxxprintf(" Modem hangup OK\r\n");
        return x;
    }
    // A network line without com-port control has no modem signals to drop. Returning 0, not an
    // error, keeps dialseq from closing and reopening the connection.
    if (network && !istncomport()) {
        dialsta = 5;
        if (dialdpy) vxxprintf(" WARNING - modem hangup failed\r\n");
        return 0;
    }
    x = tthang();
    if (x > 0) {
        dialsta = 13;
        if (dialdpy) vxxprintf(" Hangup OK\r\n");
    } else if (x < 0) {
        dialsta = 5;
        if (dialdpy) vxxperror(" Hangup error");
    } else if (dialdpy) {
        vxxprintf(" Hangup skipped\r\n");
    }
    ttflui();
    return x;
}

int mdmhup() {
    // Outside a dial, the modem is spoken to only if the last call succeeded or mdmset says it has
    // been used; otherwise hangup commands could go to something that isn't a modem.
    if (!dialmhu || !local || (dialsta != 0 && !mdmset) || dialesc < 0 || ttyfd < 0) return 0;
    if (network && mdmsav <= 0) return 0;
    int type = mymdmtyp > 0 ? mymdmtyp : mdmeffective();
    if (type <= 0) return 0;
    const MDMINF *m = mdmrecord(type);
    if (!m) return 0;
    const MDMINF *savemp = mp;
    // mp is borrowed for the hangup because setcaps and setescbuf read it. Every exit below has to
    // put savemp back, the catch included.
    mp = m;
    setcaps();
    std::string cmd = mdmstr(dialhcmd, m->hup_str);
    if (cmd.empty()) {
        mp = savemp;
        return 0;
    }
    if (ttpkt(speed, 6, 0) < 0) {
        mp = savemp;
        return -1;
    }
    setescbuf();
    int pace = dialpace >= 0 ? dialpace : m->wake_rate;
    try {
        if (!escbuf.empty()) {
            // The escape sequence counts only with silence on both sides of it; otherwise the
            // modem passes it on as data. Hence this pause and the one after it, which lasts 500
            // ms when the record gives no time.
            if (m->esc_time) msleep(m->esc_time);
            if (network) {
                // Sent as one write, so the characters aren't spread over several.
                if (ttol(escbuf.c_str(), static_cast<int>(escbuf.size())) < 0) {
                    mp = savemp;
                    return -1;
                }
            } else {
                for (char c : escbuf) {
                    dial_putc(static_cast<unsigned char>(c));
                    if (pace > 0) msleep(pace);
                }
            }
            msleep(m->esc_time ? m->esc_time : 500);
        }
        ttslow(cmd, pace);
        // Without a reader for acknowledgements, the hangup counts as done once the command is
        // sent.
        int r = 1;
        if (xx_ok) {
            r = xx_ok(3, 1);
            msleep(500);
            ttflui();
        }
        mp = savemp;
        return r;
    } catch (const dial_abort &) {
        mp = savemp;
        // The interrupt is still pending, so although this returns 0, the dial sequence stops at
        // its next check().
        return 0;
    }
}

void dologdial(const char *number) {
    std::string n = number ? number : "";
    // Keeps the number a single field of the space-separated record: "1 800 5551234" is logged as
    // "1_800_5551234".
    for (char &c : n)
        if (c >= 1 && c <= 32) c = '_';
    char date[32];
    std::time_t t = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y%m%d %H:%M:%S", std::localtime(&t));
    if (!uidbuf[0] && whoami()) vxstrncpy(uidbuf, whoami(), sizeof uidbuf);
    std::string origin = "Unknown";
    if (diallcc && *diallcc && diallac && *diallac) {
        origin = std::string("+") + diallcc + "(" + diallac + ")";
        if (origin.size() > 15) origin.resize(15);
    }
    // What came from a user or the system reaches the log only cleaned.
    std::string rec = std::string(date) + " " + logclean(uidbuf) + " " + std::to_string(getpid()) +
                      " T=DIAL H=" + logclean(myhost) + " D=" + logclean(ttname) + " N=" + n +
                      " O=" + logclean(origin) + " ";
    // Finishes the record of the previous connection before its buffer is overwritten.
    dologend();
    if (rec.size() > 1022) rec = "LOGDIAL BUFFER OVERFLOW";
    vxstrncpy(cxlogbuf, rec.c_str(), sizeof cxlogbuf);
    cx_active = 1;
}

// code is 0 to dial, 1 to wait for a call and 3 for a partial dial, which is handled as 0 with
// partial set. Returns 1 for a completed call or accepted partial dial, otherwise 0 with the
// reason in dialsta.
int vxdial(const char *number, int attempt, int position, int code, int redial) {
    partial = 0;
    mdmset = 1;
    if (code == 3) {
        partial = 1;
        code = 0;
    }
    // Has to be read before anything below changes dialsta.
    prev11 = dialsta == 11;
    telnbr = number ? number : "";
    xredial = redial;
    func_code = code;
    reported = false;
    rdanswer = code == 1;
    if (code == 1) {
        callid_date[0] = callid_time[0] = callid_name[0] = callid_nmbr[0] = callid_mesg[0] = '\0';
    }
    mymdmtyp = mdmtyp;
    if (mymdmtyp < 0 && mdmsav >= 0) mymdmtyp = mdmsav;
    if (mymdmtyp < 0) {
        vxxprintf("Invalid modem type %d - internal error.\n", mymdmtyp);
        dialsta = 1;
        return 0;
    }
    dial_what = 0;
    nonverbal = 0;
    rdtype = mymdmtyp;
    auto in = [](int t, std::initializer_list<int> l) {
        return std::find(l.begin(), l.end(), t) != l.end();
    };
    is_rockwell = in(mymdmtyp, {27, 42, 43, 44, 46, 48, 57, 68, 71, 72});
    is_motorola = in(mymdmtyp, {28, 52});
    is_supra = in(mymdmtyp, {34, 56});
    is_hayeshispd = in(mymdmtyp, {23, 24});
    mp = mdmrecord(mymdmtyp);
    if (!mp) {
        vxxprintf("Sorry, handler for this modem type not yet filled in.\n");
        dialsta = 1;
        return 0;
    }
    lbuf[0] = '\0';
    int lcl = local;
    auto openmsg = [](bool again) {
        std::string m;
        if (std::strlen(ttname) >= 32) m = again ? "Sorry, can't reopen device" : "Sorry, can't open device";
        else m = std::string(again ? "Sorry, can't reopen " : "Sorry, can't open ") + ttname;
        vxxperror(m.c_str());
        dialsta = 3;
        return 0;
    };
    if (ttopen(ttname, &lcl, mdmtyp, 0) < 0) return openmsg(false);
    if (ttpkt(speed, 6, parity) < 0) {
        // If the line can't be conditioned it is closed and opened once more. A second failure is
        // final, except on /dev/null, which has no terminal settings to change.
        ttclos(0);
        lcl = local;
        if (ttopen(ttname, &lcl, mymdmtyp, 0) < 0) return openmsg(true);
        if (ttpkt(speed, 6, parity) < 0 && std::strcmp(ttname, "/dev/null") != 0) {
            vxxprintf("Sorry, Can't condition communication line\n");
            vxxprintf("Try 'set line %s' again\n", ttname);
            dialsta = 7;
            return 0;
        }
    }
    // Comes before setescbuf, which needs the capabilities to know whether to repeat the escape
    // character.
    setcaps();
    setescbuf();
    rdpartial = 0;
    if (isat() || mymdmtyp == 18) {
        // A trailing semicolon keeps the modem in command mode after dialing, so it marks a
        // partial dial; conversely, a partial dial without one gets it added.
        if (!telnbr.empty() && telnbr.back() == ';') partial = 1;
        if (partial && (telnbr.empty() || telnbr.back() != ';')) {
            if (telnbr.size() < 255) telnbr += ';';
        }
    }
    rdpartial = partial;
    rdspeed = ttgspd();
    msleep(500);
    // Timeouts.
    if (code == 1) {
        waitct = dialatmo < 0 ? 0 : dialatmo;
    } else if (dialtmo > 0) {
        waitct = dialtmo;
    } else {
        // For example, 11 characters with two pause characters, a dial_time of 40 and a pause_time
        // of 2 give 11 + 40 + 4 = 55 seconds.
        waitct = static_cast<int>(telnbr.size()) + mp->dial_time;
        for (char c : telnbr)
            if (mp->pause_chars && c && std::strchr(mp->pause_chars, c)) waitct += mp->pause_time;
    }
    if (waitct <= 0) {
        waitct = 0;
        // No limit on this side; the modem still needs a figure, and 254 fits its one-byte
        // register.
        mdmwait = 254;
    } else {
        // A calculated wait is raised to at least mdmwaitd + 60, so the 55 above becomes 70 with
        // the default of 10. A time set by the user is left as it is.
        if (dialtmo <= 0 && waitct < mdmwaitd + 60) waitct = mdmwaitd + 60;
        if (isat()) {
            // The modem gets the shorter time, 70 against 80 here, so its own result such as no
            // answer arrives before this side's deadline cuts the call off.
            mdmwait = waitct;
            waitct += mdmwaitd;
        } else {
            mdmwait = waitct;
        }
    }
    if (code == 1 && mdmwait <= 0) mdmwait = 60;
    if (!quiet && !backgrd) {
        if (code == 1) vxxprintf(" Waiting for phone call...\n");
        else vxxprintf(" %srying: %s...\n", attempt == 0 ? "T" : "Ret", telnbr.c_str());
        if (attempt == 0 && position == 0 && !prev11) {
            if (network) {
                vxxprintf(" Via modem server: %s, modem: %s\n", ttname, gmdmtyp());
            } else {
                vxxprintf(" Device: %s, modem: %s", ttname, gmdmtyp());
                long s = ttgspd();
                if (s < 0) vxxprintf(", speed: (unknown)\n");
                else vxxprintf(", speed: %ld\n", s);
            }
        }
        long mx = dialmax ? dialmax : mp->max_speed;
        long s = ttgspd();
        if (hints && !network && mx > 0 && s > mx) {
            vxxprintf("\n*************************\n");
            vxxprintf("Interface speed %ld might be too high for this modem type.\n", s);
            vxxprintf("If dialing fails, SET SPEED to %ld or less and try again.\n", mx);
            vxxprintf("(Use SET HINTS OFF to suppress future hints.)\n");
            vxxprintf("*************************\n\n");
        }
        vxxprintf(" %s timeout: ", code == 1 ? "Answer" : "Dial");
        if (waitct == 0) vxxprintf(" (none)\n");
        else vxxprintf("%d seconds\n", mdmwait);
        vxxprintf(" To cancel: type your interrupt character (normally Ctrl-C).\n");
    }
    cancelcr = false;
    cc_execute(dialpoint, dialbody, nofail);
    // Sent here because the line takes bytes again once the guard has dealt with the interrupt.
    if (cancelcr) dial_putc('\r');
    dial_deadline = 0;
    dial_expired = 0;
    if (dialsta != 0 && dialsta != 11) return 0;
    reliable = 0;
    return 1;
}
