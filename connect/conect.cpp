// The CONNECT terminal session: doconect with its APC loop, and conect, the loop that
// relays between the keyboard and the line (see conect.h).
//
// Bytes from the line are taken a burst at a time (ibuf) and what they give the screen is
// queued (obuf), so a busy line costs one read and a few writes per burst.  The queue is
// written whenever no line input is left buffered and before every wait that can block,
// so nothing shown waits for the host's next byte.  On links the line layer must read a
// byte at a time (Telnet authentication, TLS) the queue is written once per burst too.
#include "connect/conect.h"

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <string>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "connect/dial.h"
#include "connect/comport.h"
#include "connect/fwdx.h"
#include "connect/xlate.h"
#include "connect/netsec.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/learn.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "protocol/autodl.h"
#include "protocol/packet.h"

const char *connv = "CONNECT Command for UNIX:select(), 8.0.134, 11 Sep 2002";   // SHOW VERSIONS

int cx_status = 0;
int (*cx_ftpopen)() = [] { return 0; };
char *triggerval = nullptr;
int active = 0;
int dohangup = 0;
int quitnow = 0;
int escseq = 0;
int zmdlok = 0;

namespace {

constexpr int IBUFL = 65536;     // one burst from the line
// The screen queue: a terminal takes a few KB at a time, and bigger writes onto a
// pseudo-terminal only kept the reader waiting longer for each.
constexpr int OBUFL = 8192;
constexpr int KBUFL = 257;       // one read from the keyboard

unsigned char ibuf[IBUFL + 1];
int ibp = 0, ibc = 0;
char obuf[OBUFL + 1];
int obc = 0;
unsigned char kbuf[KBUFL + 1];
int kbp = 0, kbc = 0;

// Translation of this session.
int unicode = 0;                 // 1 the remote set is UTF-8, 2 the local set is
int tcs = TC_TRANSPARENT;        // the transfer set between two byte sets
int tcssize = 256;               // size of the set that is not UTF-8
xlate_fn sxo = nullptr, rxo = nullptr, sxi = nullptr, rxi = nullptr;

int inshift = 0, outshift = 0;   // locking-shift states
int langsv = 0;
int printbar = 0;
int idlelimit = 0;
const char *kmptr = nullptr;     // the key macro being played
bool telnetcx = false;           // the line speaks Telnet
bool bytewise = false;           // the line must be read a byte at a time
int lastrcvd = -1;               // the previous byte from the line, for CR NUL
bool endround = false;           // end the session once the burst is used up
bool asciisame = false;          // remote UTF-8: the local set shows ASCII as it is
int held = -1;                   // an ESC held back while APC is on, -1 none

// The Telnet protocols: Telnet, the service port, Telnet over SSL and over TLS.
bool telnetproto(int p) {
    return p == NP_TELNET || p == NP_TOLVEX || p == NP_SSL_TELNET || p == NP_TLS_TELNET;
}

// The network type of the open line: SET HOST /PIPE and /PTY leave `nettype` as the next
// connection's type.
int linenet() { return ttyfd >= 0 ? ttnet : nettype; }

bool istelnet() { return cx_telnet(); }

// A message while the session may hold screen output: the queue first, then the text.
void cxprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void cxprintf(const char *fmt, ...) {
    vxcputf();
    va_list ap;
    va_start(ap, fmt);
    vxxvfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

// A byte as the escape commands and the idle actions send it.
int sendbyte(int c) {
    c = dopar(c);
    if (istelnet() && (c & 0xFF) == 255 && ttoc(static_cast<char>(255)) < 0) return -1;
    return ttoc(static_cast<char>(c));
}

// What the host sent for the session log, gathered over a burst: the log is written when
// the screen is, so that it is never behind what the user sees, nor out of order with
// what the keyboard side logs.
char logq[65536];
int logqn = 0;

void logflush() {
    if (logqn > 0) logstr(logq, logqn);
    logqn = 0;
}

void cxlog(int c) {
    if (logqn >= static_cast<int>(sizeof logq)) logflush();
    logq[logqn++] = static_cast<char>(c);
}

void cxlogrun(const unsigned char *p, int n) {
    if (logqn + n > static_cast<int>(sizeof logq)) logflush();
    if (n >= static_cast<int>(sizeof logq)) {
        logstr(reinterpret_cast<const char *>(p), n);
        return;
    }
    std::memcpy(logq + logqn, p, static_cast<size_t>(n));
    logqn += n;
}

void endsession(int status) {
    logflush();
    cx_status = status;
    active = 0;
}

// Bytes still to be processed on the line side, counting those the line layer holds.
bool linebuffered() {
    if (ibc > 0 || ttpeek() > 0) return true;
    return bytewise && ttyfd >= 0 && ttchk() > 0;
}

// ---- The screen ---------------------------------------------------------------------------

// Shows one byte as the host sent it (after translation) and feeds the logs and the
// trigger matcher; 1 when a trigger ended the session.
int showbyte(int b) {
    bool collecting = apcactive == 1 && (inesc[0] == 4 || inesc[0] == 5);
    b &= cmdmsk;
    if (!collecting && !printing) {
        if (b == '\r' && tt_crd) {
            vxcputc('\r');
            if (seslog && sessft == 0 && !slogts) cxlog('\r');
            b = '\n';
        }
        if (dontprint) {
            dontprint = 0;
        } else {
            vxcputc(b);
        }
    }
    if (seslog && sessft == 0 && !slogts) cxlog(b);
    if (printing && inesc[0] == 0) zchout(ZMISCFILE, static_cast<char>(b));
    if (tt_trigger[0]) {
        int k = autoexitchk(b);
        if (k >= 0) {
            makestr(&triggerval, tt_trigger[k]);
            vxcputf();
            endsession(CSX_TRIGGER);
            return 1;
        }
    }
    return 0;
}

// The session's autodownload: a start packet or the start of a ZMODEM header ends it
// with the command that runs the transfer in apcbuf; 1 when it did.
int autodownload(int c) {
    int k = 0;
    if (kstartactive || c == (stchr & 0xFF)) k = kstart(c);
    if (k == 0 && zmdlok) k = zstart(c);
    if (k == 0) return 0;
    if (k < 0) {
        // The host asks this side to serve: only when the user agrees here.
        vxcputf();
        concb(static_cast<char>(escape));
        int ok = adlserverok();
        conbin(static_cast<char>(escape));
        if (!ok) return 0;
        justone = 1;
    } else {
        justone = 0;
    }
    int row = (k < 0 ? -k : k) - 1;
    if (row == PROTO_K) {
        size_t n = std::strlen(ksbuf);
        for (size_t i = 1; i < n; i++) vxcputc('\b');
    } else {
        for (int i = 0; i < 3; i++) vxcputc(24);
    }
    const char *now = protocol >= 0 && protocol <= PROTO_O ? ptab[protocol].name : "tolvex";
    if (apcbuf)
        std::snprintf(apcbuf, INPBUFSIZ, "set proto %s, %s, set proto %s", ptab[row].name,
                      k < 0 ? "server" : "receive", now);
    apcactive = 2;
    vxcputf();
    endsession(CSX_APC);
    return 1;
}

// One byte from the line after Telnet and parity: the rest of the line side's steps.  1
// when the session ends with it.
int hostbyte(int c) {
    if (learning && learnfp) learnhost(c);
    if (debses) {
        const char *s = dbchr(c);
        while (*s) vxcputc(*s++);
        return 0;
    }
    c &= cmask;
    if (seslog && (sessft != 0 || slogts)) cxlog(c);
    if ((autodl || telopt_states[TELOPT_TOLVEX].me_start) && autodownload(c)) return 1;
    if (sosi) {
        if (c == 14) {
            inshift = 1;
            return 0;
        }
        if (c == 15) {
            inshift = 0;
            return 0;
        }
        if (inshift) c |= 0x80;
    }
    unsigned char out[16];
    int n = 1;
    out[0] = static_cast<unsigned char>(c);
    if (inesc[0] == 0 && !printing) {
        if (unicode == 1) {
            int r = u_to_b(utf8_term, c);
            if (r == -1) {
                n = 0;
            } else if (r == -2) {
                out[0] = '\r';
                out[1] = '\n';
                n = 2;
            } else {
                out[0] = static_cast<unsigned char>(r);
            }
        } else if (unicode == 2) {
            n = b_to_u(c, reinterpret_cast<char *>(out), sizeof out, tcssize);
            if (n < 0) n = 0;
        } else if (sxi || rxi) {
            unsigned char mid[2];
            int m = xlatec(sxi, c, mid);
            n = 0;
            for (int i = 0; i < m; i++) {
                unsigned char two[2];
                int t = xlatec(rxi, mid[i], two);
                for (int j = 0; j < t; j++) out[n++] = two[j];
            }
        }
    }
    if (escseq) {
        int wasprinting = printing;
        int apc = chkaes(c, 0);
        if (!wasprinting && printing) return 0;
        if (apcstatus & 1) {
            if (apc) {
                held = -1;
                vxcputf();
                endsession(CSX_APC);
                return 1;
            }
            if (held >= 0 && apcactive != 1) {
                if (showbyte(held)) return 1;
            }
            held = -1;
            if (inesc[0] == 1) {
                held = c;
                return 0;
            }
        }
    }
    for (int i = 0; i < n; i++)
        if (showbyte(out[i])) return 1;
    return 0;
}

// ---- The keyboard -------------------------------------------------------------------------

// Sends one byte as the keyboard side does; false after a failure that ended the session.
bool keysend(int b, bool echo) {
    int p = dopar(b);
    if (istelnet() && (p & 0xFF) == 255 && ttoc(static_cast<char>(255)) < 0) p = -1;
    if (p < 0 || ttoc(static_cast<char>(p)) < 0) {
        cxprintf("\r\nCan't send character: %s\r\n", vx_errstr());
        endsession(CSX_USERDISC);
        return false;
    }
    if (echo && duplex) {
        if (debses) {
            const char *s = dbchr(b);
            while (*s) vxcputc(*s++);
        } else {
            vxcputc(b);
        }
        if (seslog) logchar(static_cast<char>(b == '\r' && sessft == 0 ? '\n' : b));
        vxcputf();
    }
    return true;
}

// The bytes a key sends: locking shifts, the mask, the newline mode, then each byte.
void keyout(const unsigned char *out, int n) {
    for (int i = 0; i < n && active; i++) {
        int b = out[i];
        if (sosi && cmask == 127) {
            if (b == 14) {
                outshift = 1;
            } else if (b == 15) {
                outshift = 0;
            } else if ((b & 0x80) && !outshift) {
                if (!keysend(14, false)) return;
                outshift = 1;
            } else if (!(b & 0x80) && outshift) {
                if (!keysend(15, false)) return;
                outshift = 0;
            }
        }
        b &= cmask;
        int extra = -1;
        if (b == '\r') {
            if (tnlm) {
                extra = '\n';
            } else if (istelnet()) {
                int m = telopt_states[TELOPT_BINARY].me ? tn_b_nlm : tn_nlm;
                if (m == 1) extra = 0;
                else if (m == 2) extra = '\n';
            }
        }
        if (learning && learnfp) learntyped(b);
        if (!keysend(b, true)) return;
        if (extra >= 0 && !keysend(extra, true)) return;
    }
}

// Whether the bytes of this burst need nothing but showing and logging, unless they are
// special (see plainrun): no parity, timestamped log, triggers, printing, escape tracking,
// byte-set translation or Telnet echoing for the peer is in effect, and no Telnet
// command is being read a byte at a time.
bool plainsession() {
    return !(telnetcx && (bytewise || (telopt_states[TELOPT_ECHO].me && tn_rem_echo))) &&
           !parity && !(learning && learnfp) && !debses && !(seslog && sessft == 0 && slogts) &&
           cmask == 255 && cmdmsk == 255 && !sosi && !escseq && !printing && !tt_trigger[0] &&
           !tt_crd && !dontprint && held < 0 && !sxi && !rxi &&
           (unicode == 0 || (unicode == 1 && asciisame && utf8_term.utfcount == 0));
}

// Moves bytes to the screen queue and the session log.
void runout(const unsigned char *p, int n) {
    if (n <= 0) return;
    if (seslog) cxlogrun(p, n);
    for (int done = 0; done < n;) {
        int room = OBUFL - obc;
        int k = n - done < room ? n - done : room;
        std::memcpy(obuf + obc, p + done, static_cast<size_t>(k));
        obc += k;
        done += k;
        if (obc >= OBUFL) vxcputf();
    }
}

// The bytes that end a run of ordinary bytes (see plainrun), made again only when what
// they depend on changes; stopv holds those below stophigh when they are few enough for
// the vector scan, nstopv -1 when they are not.
bool stop[256];
int stopkey = -1;
unsigned char stopv[4];
int nstopv = 0;
bool stophigh = false;

void makestops(int key, int stch, bool adl, unsigned char top) {
    std::memset(stop, 0, sizeof stop);
    if (adl) stop[stch] = true;
    if (adl && zmdlok) stop[24] = true;
    if (top)
        for (int c = top; c < 256; c++) stop[c] = true;
    if (telnetcx) stop[255] = stop[0] = true;
    stophigh = top != 0;
    nstopv = 0;
    for (int c = 0; c < (top ? top : 256); c++) {
        if (!stop[c]) continue;
        if (nstopv == static_cast<int>(sizeof stopv)) {
            nstopv = -1;
            break;
        }
        stopv[nstopv++] = static_cast<unsigned char>(c);
    }
    stopkey = key;
}

// The length of the leading stretch of p[0..n) with no byte that ends a run.  The vector
// form looks at 16 bytes at a time and leaves the rest to the byte loop, which alone
// gives the answer whenever the vector form is not built or not usable.
int runscan(const unsigned char *p, int n) {
    int i = 0;
#if defined(__SSE2__)
    if (nstopv >= 0) {
        // Unused lanes repeat a value of the set; with no value below the high half
        // there is nothing to compare.
        const unsigned char fill = nstopv > 0 ? stopv[0] : 0;
        const bool none = nstopv == 0;
        __m128i v[4];
        for (int k = 0; k < 4; k++)
            v[k] = _mm_set1_epi8(static_cast<char>(k < nstopv ? stopv[k] : fill));
        const int high = stophigh ? 0xFFFF : 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            int bits = _mm_movemask_epi8(b) & high;
            if (!none) {
                const __m128i m = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(b, v[0]), _mm_cmpeq_epi8(b, v[1])),
                    _mm_or_si128(_mm_cmpeq_epi8(b, v[2]), _mm_cmpeq_epi8(b, v[3])));
                bits |= _mm_movemask_epi8(m);
            }
            if (bits) return i + __builtin_ctz(static_cast<unsigned>(bits));
        }
    }
#endif
    while (i < n && !stop[p[i]]) i++;
    return i;
}

// Feeds a data byte of a run to the autodownload watchers as autodownload() does; false,
// feeding nothing, when it could complete a start, which the byte-at-a-time path acts on.
bool adlpass(int c) {
    if (adlcould(c, zmdlok)) return false;
    if (kstartactive || c == (stchr & 0xFF)) kstart(c);
    if (zmdlok) zstart(c);
    return true;
}

// Moves the leading bytes of the burst to the screen queue and the session log at once:
// runs of ordinary bytes whole, and one at a time the bytes autodownload watches for
// (the start character, Ctrl-X) and every byte while a watcher is partway, each fed to
// the watchers as the byte-at-a-time path feeds them.  A byte that would complete a
// start, any non-ASCII byte from a UTF-8 host and on Telnet a lone IAC end the run and
// are left for that path.  On Telnet a doubled IAC is one data byte and a NUL is data or,
// after a CR, dropped; both stay in the run with the effects that path gives them.  The
// number of bytes taken from the burst.
int plainrun() {
    const unsigned char *p = ibuf + ibp;
    const int stch = stchr & 0xFF;
    const bool adl = autodl || telopt_states[TELOPT_TOLVEX].me_start;
    const unsigned char top = unicode == 1 ? 0x80 : 0;
    const int key = stch | (adl ? 1 << 8 : 0) | (top ? 1 << 9 : 0) | (telnetcx ? 1 << 10 : 0) |
                    (zmdlok ? 1 << 11 : 0);
    if (key != stopkey) makestops(key, stch, adl, top);
    // The NUL and doubled IAC the run may take: never when the start byte is one of them
    // (kstart must see it), nor a doubled IAC while the debug log shows Telnet commands.
    const bool nul = telnetcx && !(adl && stch == 0);
    const bool iac2 = telnetcx && !top && !(adl && stch == 255) && tn_begun &&
                      !(seslog && sessft == 99);
    // What is shown is the burst less the bytes dropped (the NUL of a CR NUL, the second
    // IAC of a pair): each stretch between them goes out in one piece.
    int n = 0, from = 0, prev = lastrcvd;
    while (n < ibc) {
        if (!adl || !adlbusy()) {
            const int s = n;
            n += runscan(p + n, ibc - n);
            if (n > s) prev = p[n - 1];
            if (n >= ibc) break;
        }
        const unsigned char c = p[n];
        int take = 1;
        bool shown = true;
        if (telnetcx && c == 0) {
            if (!nul) break;
            shown = prev != '\r' || telopt_states[TELOPT_BINARY].u;
        } else if (telnetcx && c == 255) {
            if (!(iac2 && n + 1 < ibc && p[n + 1] == 255)) break;
            take = 2;
        } else if (top && c >= top) {
            break;
        }
        if (shown && adl && !adlpass(c)) break;
        if (!shown || take == 2) {
            runout(p + from, n + (shown ? 1 : 0) - from);
            from = n + take;
        }
        prev = take == 2 ? -1 : c;
        n += take;
    }
    runout(p + from, n - from);
    if (n > 0) lastrcvd = prev;
    ibp += n;
    ibc -= n;
    if (ibc <= 0) vxcputf();
    return n;
}

}  // namespace

bool cx_telnet() {
    if (local) return network && linenet() == 1 && telnetproto(ttnproto);
    return sstelnet != 0;
}

// ---- Buffers --------------------------------------------------------------------------------

int vxcgetc(int) {
    if (bytewise) {
        vxcputf();
        return ttinc(0);
    }
    if (ibc <= 0) {
        vxcputf();
        int c = ttinc(0);
        if (c < 0) return c;
        ibp = 0;
        ibc = 0;
        ibuf[ibc++] = static_cast<unsigned char>(c);
        int n = ttchk();
        if (n < 0) return n;
        if (n > 0) {
            if (n > IBUFL - 1) n = IBUFL - 1;
            int got = ttxin(n, reinterpret_cast<char *>(ibuf) + 1);
            if (got > 0) ibc += got;
        }
    }
    ibc--;
    return ibuf[ibp++];
}

int cx_nextkey() {
    if (kbc > 0) {
        kbc--;
        return kbuf[kbp++];
    }
    vxcputf();
    return kbget();
}

void vxcputf() {
    if (obc > 0) conxo(obc, obuf);
    obc = 0;
    logflush();
}

void vxcputc(int c) {
    obuf[obc++] = static_cast<char>(c);
    if (obc >= OBUFL || (ibc <= 0 && !bytewise)) vxcputf();
}

int kbget() {
    for (int tries = 0; tries < 10; tries++) {
        ssize_t n = read(0, kbuf, KBUFL);
        if (n > 0) {
            kbp = 1;
            kbc = static_cast<int>(n) - 1;
            return kbuf[0];
        }
        if (n == 0) return -1;
        if (errno != EINTR) return -1;
        chkintr();
    }
    return -2;
}

// ---- Session steps ------------------------------------------------------------------------

void cx_giveback() {
    if (ibc > 0 && ttyfd >= 0 && ttpushback(reinterpret_cast<char *>(ibuf) + ibp, ibc) < 0)
        le_puts(reinterpret_cast<char *>(ibuf) + ibp, ibc);
    ibp = ibc = 0;
}

void cx_begin() {
    ibp = ibc = 0;
    unicode = 0;
    tcs = TC_TRANSPARENT;
    tcssize = 256;
    sxo = rxo = sxi = rxi = nullptr;
    utf8_reset(utf8_term);
    if (tcsl != tcsr) {
        if (tcsr == FC_UTF8 || tcsl == FC_UTF8) {
            // Both ways go through the set that is not UTF-8.
            int other = tcsr == FC_UTF8 ? tcsl : tcsr;
            if (other >= 0 && other < NFCS && xl_fcu[other] && xl_ufc[other]) {
                xfu = xl_fcu[other];
                xuf = xl_ufc[other];
                unicode = tcsr == FC_UTF8 ? 1 : 2;
                tcssize = fcsinfo[other].size;
            }
        } else if (tcsl >= 0 && tcsl < NFCS && tcsr >= 0 && tcsr < NFCS) {
            tcs = gettcs(tcsr, tcsl);
            sxo = xls[tcs][tcsl];
            rxo = xlr[tcs][tcsr];
            sxi = xls[tcs][tcsr];
            rxi = xlr[tcs][tcsl];
        }
    }
    langsv = language;
    if (curlangid() != LANG_RUSSIAN) language = 0;
    zmdlok = (binary ? ptab[PROTO_Z].ext_recv_bin : ptab[PROTO_Z].ext_recv_text) &&
             *(binary ? ptab[PROTO_Z].ext_recv_bin : ptab[PROTO_Z].ext_recv_text);
    bool sevenbit = (tcsl >= 0 && tcsl < NFCS && fcsinfo[tcsl].size == 128) ||
                    (tcsr >= 0 && tcsr < NFCS && fcsinfo[tcsr].size == 128);
    escseq = ((tcsl != tcsr && sevenbit && tcsl != FC_ASCII) || (apcstatus & 1) || tt_print)
                 ? 1
                 : 0;
    apcactive = 0;
    apclength = 0;
    escreset();
    inshift = outshift = 0;
    held = -1;
    lastrcvd = -1;
    asciisame = unicode == 1;
    for (int c = 0; c < 128 && asciisame; c++) asciisame = u_to_b(utf8_term, c) == c;
    endround = false;
    kmptr = nullptr;
    telnetcx = istelnet();
    bytewise = (telnetcx && telopt_states[TELOPT_AUTHENTICATION].me) || ssl_active_flag ||
               tls_active_flag;
    what = 16;
    active = ttyfd >= 0 ? 1 : 0;
    if (learning && learnfp) learnreset();
    idlelimit = tt_idlelimit;
}

void cx_keyside(int c) {
    bool played = kmptr != nullptr;
    c &= cmdmsk;
    if (!played && macrotab && macrotab[c]) {
        kmptr = macrotab[c];
        return;
    }
    if (keymap) c = keymap[c];
    if (!played && tt_escape && c == escape) {
        int d = cx_nextkey();
        if (d < 0) {
            if (d == -1) {
                conoc(7);
                endsession(CSX_USERDISC);
            }
            return;
        }
        doesc(d & 0x7F);
        return;
    }
    unsigned char out[16];
    int n = 1;
    out[0] = static_cast<unsigned char>(c);
    if (!(escseq && inesc[1] != 0)) {
        if (unicode == 1) {
            n = b_to_u(c, reinterpret_cast<char *>(out), sizeof out, tcssize);
            if (n < 0) n = 0;
        } else if (unicode == 2) {
            int r = u_to_b(utf8_term, c);
            if (r == -1) n = 0;
            else out[0] = static_cast<unsigned char>(r == -2 ? '\r' : r);
        } else if (sxo || rxo) {
            unsigned char mid[2];
            int m = xlatec(sxo, c, mid);
            n = 0;
            for (int i = 0; i < m; i++) {
                unsigned char two[2];
                int t = xlatec(rxo, mid[i], two);
                for (int j = 0; j < t; j++) out[n++] = two[j];
            }
        }
    }
    if (escseq) chkaes(c, 1);
    keyout(out, n);
}

void cx_keys(const char *s, int n) {
    for (int i = 0; i < n; i++) kbuf[i] = static_cast<unsigned char>(s[i]);
    kbp = 0;
    kbc = n;
    while (active && (kbc > 0 || kmptr)) {
        int c;
        if (kmptr) {
            c = static_cast<unsigned char>(*kmptr++);
            if (!c) {
                kmptr = nullptr;
                continue;
            }
        } else {
            kbc--;
            c = kbuf[kbp++];
        }
        cx_keyside(c);
    }
}

int cx_lineside() {
    do {
        if (ibc > 0 && plainsession() && plainrun() > 0) continue;
        int c = vxcgetc(0);
        if (c < 0) {
            vxcputf();
            if (msgflg) cxprintf("\r\nCommunications disconnect ");
            dologend();
            tthang();
            endsession(CSX_HOSTDISC);
            return 1;
        }
        int prev = lastrcvd;
        lastrcvd = c;
        if (telnetcx) {
            if (c == 0 && prev == '\r' && !telopt_states[TELOPT_BINARY].u) continue;
            if (c == 255 && ibc > 0 && ibuf[ibp] == 255 && tn_begun && !(seslog && sessft == 99)) {
                // A doubled 255 is a data byte, which the Telnet engine would hand back as
                // it is: no command to put the screen in order for.
                ibp++;
                ibc--;
                lastrcvd = -1;
                c = parity ? 127 : 255;
            } else if (c == 255) {
                vxcputf();
                int binwas = telopt_states[TELOPT_BINARY].u;
                int authwas = telopt_states[TELOPT_AUTHENTICATION].me;
                int x = tn_doop(255, duplex, vxcgetc);
                lastrcvd = -1;
                switch (x) {
                case 0:
                    if (binwas == telopt_states[TELOPT_BINARY].u && !authwas &&
                        telopt_states[TELOPT_AUTHENTICATION].me) {
                        if (ibc > 0) ttpushback(reinterpret_cast<char *>(ibuf) + ibp, ibc);
                        ibc = 0;
                        bytewise = true;
                    }
                    continue;
                case 1: duplex = 1; continue;
                case 2: duplex = 0; continue;
                case 3: c = parity ? 127 : 255; break;
                case 4:
                    if (telopt_states[TELOPT_TOLVEX].u_start && !tcp_incoming) {
                        cx_status = CSX_SWITCH;
                        endround = true;
                    }
                    continue;
                case 6:
                    if (msgflg) cxprintf("\r\nRemote Logout ");
                    endsession(CSX_TRIGGER);
                    return 1;
                case -1:
                case -2:
                case -3:
                    if (msgflg)
                        cxprintf("%s", x == -1   ? "\r\nCommunications disconnect "
                                       : x == -2 ? "\r\nConnection closed by peer"
                                                 : "\r\nConnection closed due to telnet policy");
                    dologend();
                    endsession(CSX_USERDISC);
                    return 1;
                default: continue;
                }
            }
        }
        if (parity) c &= 0x7F;
        if (telnetcx && telopt_states[TELOPT_ECHO].me && tn_rem_echo) ttoc(static_cast<char>(c));
        if (hostbyte(c)) return 1;
    } while (active && linebuffered());
    vxcputf();
    if (endround) {
        endround = false;
        active = 0;
        return 1;
    }
    return 0;
}

// ---- The session ----------------------------------------------------------------------------

namespace {

const char *seslogtype() {
    if (sessft == 1) return "binary";
    if (sessft == 99) return "debug";
    return slogts ? "timestamped-text" : "text";
}

// The idle action; false when it ended the session.
bool idleact() {
    switch (tt_idleact) {
    case 0:   // return
        endsession(CSX_IDLE);
        return false;
    case 1:   // exit
        conres();
        doexit(0, xitsta);
    case 2:   // hangup
        if (mdmhup() <= 0) tthang();
        endsession(CSX_IDLE);
        return false;
    case 3:   // output
        if (tt_idlestr && *tt_idlestr) {
            if (ttol(tt_idlestr, static_cast<int>(std::strlen(tt_idlestr))) < 0) {
                endsession(CSX_USERDISC);
                return false;
            }
        } else if (sendbyte(0) < 0) {
            endsession(CSX_USERDISC);
            return false;
        }
        return true;
    case 4:   // telnet-nop
    case 5: { // telnet-ayt
        if (!telnetcx) return true;
        const char cmd[2] = {static_cast<char>(255), static_cast<char>(tt_idleact == 4 ? 241 : 246)};
        if (ttol(cmd, 2) < 0) {
            endsession(CSX_USERDISC);
            return false;
        }
        return true;
    }
    default: return true;
    }
}

// Puts the session's changes to the program back at its end.
void sessionend(sig_handler oldint, sig_handler oldquit) {
    vxsignal(SIGINT, oldint);
    vxsignal(SIGQUIT, oldquit);
    if (learning && learnfp) learnend();
    conres();
    if (dohangup > 0) {
        if (network && !istncomport()) ttclos(0);
        if (mdmhup() <= 0) tthang();
        dologend();
        dohangup = 0;
    }
    if (quitnow) doexit(0, xitsta);
    if (msgflg && !apcactive) {
        vxxprintf("(Back at %s)", *myhost ? myhost : "local UNIX system");
    }
    if (!apcactive) vxxprintf("\n");
    language = langsv;
    what = 0;
    if (msgflg) {
        if (apcactive == 2) vxxprintf("\n");
        vxxprintf("----------------------------------------------------\n");
        printbar = 1;
    } else {
        printbar = 0;
    }
    std::fflush(stdout);
}

}  // namespace

int conect() {
    cx_status = CSX_INTERNAL;
    debok = 1;
    makestr(&triggerval, nullptr);
    escreset();
    ttimoff();
    if (!local) {
        vxxprintf(cx_ftpopen() ? "Sorry, you can't CONNECT to an FTP server\n"
                              : "Sorry, you must SET LINE or SET HOST first\n");
        return 0;
    }
    if (!network && speed < 0 && !ttfdflg) {
        vxxprintf("Sorry, you must SET SPEED first\n");
        return 0;
    }
    if (network && ttyfd >= 0 && linenet() != 1 && linenet() != 11 && linenet() != 15) {
        vxxprintf("Sorry, network type not supported\n");
        return 0;
    }
    kbp = kbc = 0;
    const telopt_state &ztv = telopt_states[TELOPT_TOLVEX];
    if (ttyfd < 0) {
        if (le_inbuf() > 0) {
            char ch;
            while (le_getchar(&ch) > 0) conoc(ch);
            return 0;
        }
        int lcl = local;
        if (ttopen(ttname, &lcl, network ? -nettype : mdmtyp, 0) < 0) {
            vxxprintf("Sorry, can't open %s: %s\n", ttname, vx_errstr());
            return 0;
        }
        local = lcl;
        if (ztv.u_start) {
            cx_status = CSX_SWITCH;
            return 0;
        }
    }
    bool msgs = !quiet && !apcactive;
    if (msgs) {
        if (network) {
            if (ttstream.encrypting() && ttstream.decrypting())
                vxxprintf("SECURE connection to host %s", ttname);
            else if (linenet() == 11 || linenet() == 15)
                vxxprintf("Connecting via command \"%s\"", ttname);
            else
                vxxprintf("Connecting to host %s", ttname);
        } else {
            vxxprintf("Connecting to %s", ttname);
            if (speed > -1) vxxprintf(", speed %ld", speed);
        }
        if (tt_escape) {
            vxxprintf("\r\n");
            shoesc(escape);
            vxxprintf("Type the escape character followed by C to get back,\r\n");
            vxxprintf("or followed by ? to see other options.\r\n");
        } else {
            vxxprintf(".\r\n\nESCAPE CHARACTER IS DISABLED\r\n\n");
        }
        if (seslog) vxxprintf("Session Log: %s, %s\r\n", sesfil, seslogtype());
        if (debses) vxxprintf("Debugging Display...)\r\n");
        std::fflush(stdout);
    }
    if (conbin(static_cast<char>(escape)) < 0) {
        vxxprintf("Sorry, can't condition console terminal\n");
        return 0;
    }
    if (ttvt(speed, flow) < 0) {
        if (!network) {
            tthang();
            ttclos(0);
            dologend();
            int lcl = local;
            if (ttopen(ttname, &lcl, mdmtyp, 0) < 0) {
                conres();
                vxxprintf("Sorry, can't reopen %s: %s\n", ttname, vx_errstr());
                cx_status = CSX_INTERNAL;
                return 0;
            }
            local = lcl;
            if (ztv.u_start) {
                conres();
                cx_status = CSX_SWITCH;
                return 0;
            }
        }
        if (ttvt(speed, flow) < 0) {
            conres();
            vxxprintf("Sorry, Can't condition communication line\n");
            cx_status = CSX_INTERNAL;
            return 0;
        }
    }
    sig_handler oldint = vxsignal(SIGINT, SIG_IGN);
    sig_handler oldquit = vxsignal(SIGQUIT, SIG_IGN);
    if (!network && carrier) {
        int x = ttgmdm();
        if (x >= 0 && !(x & BM_DCD)) {
            vxsignal(SIGINT, oldint);
            vxsignal(SIGQUIT, oldquit);
            conres();
            vxxprintf("?Carrier required but not detected.\n");
            cx_status = CSX_CARRIER;
            if (hints) {
                vxxprintf("***********************************\n");
                vxxprintf(" Hint: To CONNECT to a serial device that\n");
                vxxprintf(" is not presenting the Carrier Detect signal,\n");
                vxxprintf(" first tell Tolvex to:\n\n");
                vxxprintf("   SET CARRIER-WATCH OFF\n\n");
                vxxprintf("***********************************\n\n");
            }
            return 0;
        }
    }
    if (msgs || printbar) {
        vxxprintf("----------------------------------------------------\r\n");
        std::fflush(stdout);
    }
    cx_begin();

    int result = 1;
    while (active) {
        if (ttoobhook) ttoobhook();
        fd_set in, out, ex;
        FD_ZERO(&in);
        FD_ZERO(&out);
        FD_ZERO(&ex);
        bool buffered = linebuffered();
        bool kready = false, lready = false;
        if (!kmptr) {
            vxcputf();
            int maxfd = 0;
            FD_SET(0, &in);
            if (!buffered && ttyfd >= 0) {
                FD_SET(ttyfd, &in);
                FD_SET(ttyfd, &ex);
                if (ttyfd > maxfd) maxfd = ttyfd;
            }
            const bool xsockets = fwdx_init_fd_set(&in, &maxfd) > 0;
            struct timeval tv {}, *tvp = nullptr;
            if (buffered) {
                tvp = &tv;
            } else if (idlelimit > 0) {
                tv.tv_sec = idlelimit;
                tvp = &tv;
            } else if (idlelimit < 0) {
                tv.tv_sec = (-idlelimit) / 1000;
                tv.tv_usec = ((-idlelimit) % 1000) * 1000;
                tvp = &tv;
            }
            int n = select(maxfd + 1, &in, &out, &ex, tvp);
            if (n == 0 && !buffered) {
                if (!idleact()) break;
                continue;
            }
            if (n < 0) {
                if (errno == EINTR) {
                    chkintr();
                    sig_int_pending = 0;
                } else {
                    sleep(1);
                }
                continue;
            }
            if (n > 0 && xsockets) fwdx_check_sockets(&in);
            kready = n > 0 && FD_ISSET(0, &in);
            lready = buffered ||
                     (n > 0 && ttyfd >= 0 && (FD_ISSET(ttyfd, &in) || FD_ISSET(ttyfd, &ex)));
        }
        while (active && (kready || kbc > 0 || kmptr)) {
            int c;
            if (kmptr) {
                c = static_cast<unsigned char>(*kmptr++);
                if (!c) {
                    kmptr = nullptr;
                    continue;
                }
            } else if (kbc > 0) {
                kbc--;
                c = kbuf[kbp++];
            } else {
                kready = false;
                c = kbget();
                if (c < 0) {
                    if (c == -1) {
                        conoc(7);
                        endsession(CSX_USERDISC);
                    }
                    break;
                }
            }
            cx_keyside(c);
        }
        if (!active) break;
        if (lready && ttyfd >= 0 && cx_lineside()) break;
        if (ttyfd < 0 && active) {
            // The keyboard side closed the line (a hang-up through a failed send).
            break;
        }
    }
    vxcputf();
    cx_giveback();
    if (cx_status == CSX_USERDISC || cx_status == CSX_HOSTDISC || cx_status == CSX_INTERNAL)
        result = 0;
    sessionend(oldint, oldquit);
    return result;
}

namespace {

void csnotice() {
    static const char *const lines[] = {
        "\r\nEnter Client/Server Mode...  Use:\r\n\r\n",
        " REMOTE LOGIN <user> <password> to log in to the server if necessary.\r\n",
        " SEND and GET for file transfer.\r\n",
        " REMOTE commands for file management.\r\n",
        " FINISH to terminate Client/Server mode.\r\n",
        " BYE to terminate and close connection.\r\n",
        " REMOTE HELP for additional information.\r\n\r\n",
    };
    for (const char *l : lines) vxxprintf("%s", l);
    std::fflush(stdout);
}

// The quiet override of one session; the setting to put back.
int quietfor(int q) {
    int saved = quiet;
    if (!quiet && q >= 0) quiet = q;
    return saved;
}

bool linegone() { return ttchk() < 0; }

}  // namespace

int doconect(int q) {
    if (inserver) {
        if (!quiet) vxxprintf("?Sorry, ZTVD cannot CONNECT.\r\n");
        success = 0;
        return 0;
    }
    bool telnet = istelnet();
    int qsave = quietfor(q);
    conres();
    ksbuf[0] = '\0';
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    if (telnet) {
        if (z.u && ttyfd >= 0 && !tcp_incoming && !ztv_wait(3, 0)) {
            if (!quiet) csnotice();
            quiet = qsave;
            return 0;
        }
        if (z.me) {
            if (!autodl && z.me_start) {
                tn_sztv(ZTV_STOP);
                z.me_start = 0;
            } else if (autodl && !z.me_start) {
                tn_sztv(ZTV_START);
                z.me_start = 1;
            }
        }
    }
    int result = conect();
    debok = 1;
    if (telnet && z.u && z.u_start && !tcp_incoming && !quiet && ttyfd >= 0) csnotice();
    quiet = qsave;
    if (linegone() && ((network && tn_exit) || exitonclose)) doexit(0, xitsta);
    concb(static_cast<char>(escape));
    setint();

    while (result > 0 && (apcactive == 2 || (apcactive == 1 && apcstatus))) {
        if (mlook(mactab, "_apc_commands", nmac) < 0) {
            int flags = (cmdlvl >= 0 && cmdstk ? cmdstk[cmdlvl].flags : 0) | CF_APC;
            std::string text = apcbuf ? apcbuf : "";
            domac("_apc_commands", text.c_str(), flags);
            delmac("_apc_commands", 1);
        } else {
            dodebug(DEB_LABEL, "doconect: APC in progress");
            apcactive = 0;
            break;
        }
        if (!apcactive) break;
        if (apcactive == 2 && !xferstat && adl_err) {
            apcactive = 0;
            break;
        }
        int ap = apcactive;
        qsave = quietfor(q);
        ksbuf[0] = '\0';
        if (telnet && z.me && !z.me_start && autodl && !ap) {
            tn_sztv(ZTV_START);
            z.me_start = 1;
        }
        result = conect();
        debok = 1;
        quiet = qsave;
        if (linegone()) {
            if (network) {
                if (tn_exit || exitonclose) doexit(0, xitsta);
            } else {
                concb(static_cast<char>(escape));
                if (exitonclose) doexit(0, xitsta);
            }
        }
    }
    apcactive = 0;
    concb(static_cast<char>(escape));
    setint();
    what = 32;
    return result;
}
