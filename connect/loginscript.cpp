// SCRIPT (see loginscript.h).
//
// The transaction log never holds what a script sends: every send piece, fallbacks
// included, shows there as "****".  Pieces are checked for length before anything is
// sent, so a script refused for a long piece has sent nothing.
#include "connect/loginscript.h"

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "connect/conect.h"
#include "connect/output.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "protocol/packet.h"

// Runs a login script held in file-level variables, so only one can run at a time. dologin checks
// the text, readies the line and calls run, which alternates recvseq and outseq until the text
// ends. Both take their next piece through sequenc, which moves rpos, so the order of these calls
// is the script's grammar. The bodies run under the alarm guard return nothing: they report
// through got_it and oseqret. Input is read by flushi and dorseq, which let telnetcmd take Telnet
// commands and queue the rest with qbyte until qflush writes it out.
int secho = 1;

const char *loginv = "Script Command, 8.0.032, 20 Dec 2001";
int exp_alrm = 15;

// ---- The piece parser ---------------------------------------------------------------------

void seqparse(std::string_view text, size_t &pos, seqpiece &out) {
    out = seqpiece{};
    auto add = [&](char c) {
        // Text stops growing at SEQMAX but parsing goes on, so pos still ends up behind the whole
        // piece.
        if (out.text.size() < SEQMAX) out.text += c;
        else out.toolong = true;
    };
    while (pos < text.size()) {
        char c = text[pos];
        // The separator is left unread because run looks at it to tell a fallback from the end of
        // the field.
        if (c == '-' || c == ' ' || c == '\t') break;
        pos++;
        if (c != '~') {
            add(c);
            continue;
        }
        // A lone "~" at the end of the text is dropped.
        if (pos >= text.size()) break;
        char e = text[pos++];
        switch (e) {
        case 'b': add(8); break;
        case 'c': out.no_cr = true; break;
        case 'd':
            // The part before a ~d goes out without a carriage return. The next part is parsed
            // into a fresh piece and so gets one unless it has its own ~c.
            out.no_cr = true;
            out.more = true;
            return;
        case 'n': add('\n'); break;
        case 'r': add('\r'); break;
        case 's': add(' '); break;
        case 't': add('\t'); break;
        case 'q': add('?'); break;
        case 'x': add(17); break;
        case 'w': {
            // At most two digits are taken: ~w305 sets 30 seconds and leaves "5" as text. With no
            // digit the wait is 15.
            int w = 0, k = 0;
            while (k < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                w = w * 10 + (text[pos++] - '0'), k++;
            out.wait = k ? w : 15;
            break;
        }
        default:
            if (e >= '0' && e <= '9') {
                // Up to three octal digits: ~101 is 1*64 + 0*8 + 1 = 65, "A", and a fourth digit
                // would be ordinary text. Only the low three bits of a digit count, so 8 and 9 act
                // as 0 and 1, and ~777 (511) is cut to 255.
                int v = e & 7, k = 1;
                while (k < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                    v = (v << 3) | (text[pos++] & 7), k++;
                add(static_cast<char>(v & 0xFF));
            } else {
                add(e);   // ~" ~' and anything else: the character itself
            }
        }
    }
}

namespace {

constexpr int QSIZ = 256;            // the echo and log queues of the script
constexpr int SENDSECS = 15;
// The limit is tested before each addition, so the trace can end slightly longer; bytes after that
// are not traced.
constexpr int TRACEMAX = 510;

std::string script;                  // the text being run
size_t rpos = 0;                     // the read position in it
seqpiece seq_buf;                    // the current piece
bool got_it = false;
int oseqret = 0;
bool scr_echo = false;
bool is_tn = false;
std::string expect;                  // what an expect step waits for (its last 7 at most)
std::string window;
std::string trace;
std::string echoq, logq;
guard_point scriptjb{"script"};

void qflush() {
    if (!echoq.empty()) conxo(static_cast<int>(echoq.size()), echoq.data());
    if (!logq.empty()) logstr(logq.data(), static_cast<int>(logq.size()));
    echoq.clear();
    logq.clear();
}

void qbyte(char c) {
    if (scr_echo) {
        echoq += c;
        if (echoq.size() >= QSIZ) qflush();
    }
    // With sessft and slogts both 0, carriage returns stay out of the session log.
    if (seslog && (sessft != 0 || slogts || c != '\r')) {
        logq += c;
        if (logq.size() >= QSIZ) qflush();
    }
}

// Telnet commands get their answers; 1 handled, 0 not one.
bool telnetcmd(int c) {
    if (!is_tn || c != 255) return false;
    // Text queued so far is written before tn_doop runs, so it stays ahead of anything the
    // negotiation shows.
    qflush();
    int x = tn_doop(255, duplex, ttinc);
    if (x == 1) duplex = 1;
    else if (x == 2) duplex = 0;
    // A result of 3 makes the 255 ordinary data; both callers then strip it to 127.
    return x != 3;
}

void sequenc() {
    seqparse(script, rpos, seq_buf);
    // Send pieces come through here too, so a ~w in a send field sets the timeout of the expects
    // that follow.
    if (seq_buf.wait >= 0) exp_alrm = seq_buf.wait;
}

// Waiting input before a step: shown, logged and its Telnet commands answered, or
// simply dropped when nobody would see it.
void flushi() {
    // A Telnet line can't take this shortcut even when nothing is shown or logged, since dropped
    // bytes could include commands that need an answer.
    if (!scr_echo && !seslog && !is_tn) {
        ttflui();
        return;
    }
    int n;
    while ((n = ttchk()) > 0) {
        if (n > QSIZ) n = QSIZ;
        for (int i = 0; i < n; i++) {
            int c = ttinc(1);
            if (c < 0) {
                qflush();
                return;
            }
            if (!telnetcmd(c)) qbyte(static_cast<char>(c & 0x7F));
        }
    }
    qflush();
}

void scrtime(int) { sig_alrm_pending = 1; }

void dorseq(void *) {
    int burst = 0;
    // The latest bytes slide through a window as long as expect. Waiting for "abc" in "ababc", it
    // holds a, ab, aba, bab and then abc, which matches.
    while (!got_it) {
        int c = ttinc(0);
        if (c < 0) return;
        if (telnetcmd(c)) continue;
        // The eighth bit, which may be parity, is removed before comparing, so expected text has
        // to be 7-bit.
        c &= 0x7F;
        window.erase(0, window.size() >= expect.size() ? 1 : 0);
        window += static_cast<char>(c);
        qbyte(static_cast<char>(c));
        if (trace.size() < TRACEMAX) trace += dbchr(c);
        got_it = window == expect;
        // burst counts the bytes known to be waiting. If ttchk says 5, the next five are read
        // before another flush; at 0 each byte is flushed at once, so the screen is current before
        // a read that may block.
        if (--burst <= 0) {
            qflush();
            burst = ttchk();
            if (burst < 0) return;
        }
    }
}

void failrseq(void *) { got_it = false; }

void recvseq() {
    sequenc();
    std::string s = seq_buf.text;
    // Only the last seven characters are matched: "Password:" waits for "ssword:".
    if (s.size() >= 8) s = s.substr(s.size() - 7);
    dotlog(DEB_TEXTNUM, "expecting sequence", s.c_str(), static_cast<long>(s.size()));
    // An empty expect is a two-second pause that always succeeds. Input that comes meanwhile is
    // left for the next flushi.
    if (s.empty()) {
        msleep(2000);
        got_it = true;
        dotlog(DEB_LABEL, "got it (null sequence)", nullptr, 0);
        return;
    }
    expect = s;
    // The window starts empty, so bytes read before this step can't be part of a match.
    window.clear();
    trace.clear();
    got_it = false;
    alrm_execute(scriptjb, exp_alrm, scrtime, dorseq, failrseq);
    // A log record holds about 290 characters: the latest of a long trace are kept.
    std::string shown = trace.size() > 280 ? trace.substr(trace.size() - 280) : trace;
    dotlog(DEB_TEXT, "received sequence: ", shown.c_str(), 0);
    dotlog(DEB_NUM, "returning with got-it code", nullptr, got_it ? 1 : 0);
    // A match in mid-burst, or the alarm, leaves bytes in the queues.
    qflush();
}

void showsent(const char *shown, const char *logged) {
    if (scr_echo) conol(shown);
    if (seslog && logged) logstr(logged, static_cast<int>(std::strlen(logged)));
}

void dooseq(void *) {
    const std::string &s = seq_buf.text;
    dotlog(DEB_TEXTNUM, "sending sequence ", "****", static_cast<long>(s.size()));
    // EOT and BREAK are matched as whole pieces and return before the carriage return is added.
    if (s == "EOT") {
        if (ttoc(static_cast<char>(dopar(4))) < 0) oseqret = -1;
        showsent("<EOT>", duplex ? "<EOT>" : nullptr);
        return;
    }
    if (s == "BREAK" || s == "\\b" || s == "\\B") {
        if (ttsndb() < 0) oseqret = -1;
        showsent("<BREAK>", "{BREAK}");
        return;
    }
    std::string p;
    // Parity goes on a copy, so the echo and the session log below show the plain characters.
    for (char c : s) p += static_cast<char>(dopar(static_cast<unsigned char>(c)));
    if (!p.empty() && ttol(p.data(), static_cast<int>(p.size())) < 0) {
        oseqret = -1;
        return;
    }
    // With duplex 0 nothing is shown here; whatever the other side echoes comes in through flushi
    // or dorseq.
    if (duplex) {
        if (scr_echo) conxo(static_cast<int>(s.size()), s.data());
        if (seslog) logstr(s.data(), static_cast<int>(s.size()));
    }
    if (seq_buf.no_cr) return;
    // There is room for the carriage return and two bytes from crfollow. The first already has its
    // parity, so the loop starts at 1.
    char f[3] = {static_cast<char>(dopar('\r'))};
    int n = 1 + crfollow(f + 1, false);
    for (int i = 1; i < n; i++) f[i] = static_cast<char>(dopar(static_cast<unsigned char>(f[i])));
    if (ttol(f, n) < 0) oseqret = -1;
    if (seslog && duplex) logchar('\r');
}

void failoseq(void *) { oseqret = -1; }

int outseq() {
    // Cleared once for all parts joined by ~d: a failure in an early part is still returned after
    // the later parts have been sent.
    oseqret = 0;
    for (;;) {
        sequenc();
        alrm_execute(scriptjb, SENDSECS, scrtime, dooseq, failoseq);
        if (!seq_buf.more) return oseqret;
        msleep(300);
    }
}

// The script as the transaction log shows it: every send field, and every fallback send
// of an expect field, replaced by "****".
std::string masked(std::string_view s) {
    std::string out;
    size_t i = 0;
    int field = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) out += s[i++];
        if (i >= s.size()) break;
        size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') i++;
        std::string_view f = s.substr(b, i - b);
        // Fields count from 0, so odd ones are sends. If logclean changes nothing,
        // "ogin:-BREAK-ogin: me" becomes "ogin:-****-ogin: ****".
        if (field++ & 1) {
            out += "****";
            continue;
        }
        int sub = 0;
        // The test is <= so that a field ending in "-" still yields its last, empty piece: "a-"
        // shows as "a-****".
        for (size_t k = 0; k <= f.size();) {
            size_t e = f.find('-', k);
            if (e == std::string_view::npos) e = f.size();
            out += (sub++ & 1) ? std::string("****") : logclean(f.substr(k, e - k));
            if (e < f.size()) out += '-';
            k = e + 1;
        }
    }
    return out;
}

// A piece longer than SEQMAX anywhere in the script.
bool toolong(std::string_view s) {
    size_t p = 0;
    seqpiece piece;
    while (p < s.size()) {
        if (s[p] == ' ' || s[p] == '\t' || s[p] == '-') {
            p++;
            continue;
        }
        // Separators were skipped above, so each call takes at least one character and the loop
        // ends. Parsing directly, not through sequenc, leaves exp_alrm and rpos alone.
        seqparse(s, p, piece);
        if (piece.toolong) return true;
    }
    return false;
}

// Puts the SIGALRM handler of before the script back whatever way it ends.
struct alrmsave {
    // The initializer both ignores SIGALRM and remembers the former handler. Copying is deleted
    // because each copy would restore it again.
    sig_handler old = vxsignal(SIGALRM, SIG_IGN);
    ~alrmsave() { vxsignal(SIGALRM, old); }
    alrmsave() = default;
    alrmsave(const alrmsave &) = delete;
    alrmsave &operator=(const alrmsave &) = delete;
};

bool finish(bool ok) {
    if (scr_echo) vxxprintf("%s", ok ? "Script successful.\n" : "Sorry, script failed\n");
    dotlog(DEB_LABEL, ok ? "Script successful." : "Script failed", nullptr, 0);
    return ok;
}

bool skipblanks() {
    while (rpos < script.size() && (script[rpos] == ' ' || script[rpos] == '\t')) rpos++;
    return rpos < script.size();
}

// Running out of text before an expect or before a send is success; failure comes from an unmet
// expect with no complete fallback left, or from a failed send.
bool run() {
    for (;;) {
        if (!skipblanks()) return true;
        recvseq();
        while (!got_it) {
            // In "ogin:--ogin:" a timeout leaves rpos at the first "-". The empty piece after it
            // sends just a carriage return, and the second "-" leads to another wait for "ogin:".
            if (rpos >= script.size() || script[rpos] != '-') return false;
            rpos++;
            flushi();
            if (outseq() < 0) return false;
            if (rpos >= script.size() || script[rpos] != '-') return false;
            rpos++;
            recvseq();
        }
        // The rest of the expect field (its alternatives) is not needed.
        while (rpos < script.size() && script[rpos] != ' ' && script[rpos] != '\t') rpos++;
        // Leftover input is taken now, before the send, so the next expect doesn't match on old
        // text.
        flushi();
        if (!skipblanks()) return true;
        if (outseq() < 0) return false;
    }
}

}  // namespace

int dologin(const char *text) {
    std::string s = text ? text : "";
    dotlog(DEB_LABEL, loginv, nullptr, 0);
    // Checked before the line is opened or conditioned.
    if (toolong(s)) {
        vxxprintf("?Script piece longer than %d characters\n", SEQMAX);
        return 0;
    }
    if (speed < 0 && ttyfd >= 0) speed = ttgspd();
    if (ttyfd < 0 && ttopen(ttname, &local, mdmtyp, 0) < 0) {
        vxxprintf("Sorry, can't open %s: %s\n", ttname, vx_errstr());
        return 0;
    }
    scr_echo = !quiet && !backgrd && secho;
    // Only a command file or macro run from another one answers to its own echo setting.
    if (cmdlvl > 1 && xcmdsrc == 1) scr_echo = techo != 0;
    else if (cmdlvl > 1 && xcmdsrc == 2) scr_echo = mecho != 0;
    if (scr_echo) {
        if (network) vxxprintf("Executing SCRIPT to host %s.\n", ttname);
        else vxxprintf("Executing SCRIPT through %s, speed %ld.\n", ttname, speed);
    }
    std::string shown = masked(s);
    if (shown.size() > SEQMAX) shown.resize(SEQMAX);
    dotlog(DEB_TEXT, "SCRIPT string: ", shown.c_str(), 0);
    if (ttvt(speed, flow) < 0) {
        vxxprintf("Sorry, Can't condition communication line\n");
        return 0;
    }
    is_tn = cx_telnet();
    script = s;
    rpos = 0;
    echoq.clear();
    logq.clear();
    // Has to exist before the first guarded step; its destructor runs as dologin returns.
    alrmsave saved;
    flushi();
    bool ok = run();
    // Queued input is written before the closing message.
    qflush();
    return finish(ok) ? 1 : 0;
}
