// TRANSMIT (see transmit.h).
//
// What goes out is gathered and written a piece at a time: a line (or 1024 bytes of one)
// when the line end needs echo, a pause or the prompt; otherwise large blocks, the far end
// seeing the same bytes either way.  Everything TRANSMIT changes (SIGINT, the input
// channel, the language, the translation functions, the line's modes) is put back by the
// objects below on every way out.
#include "connect/transmit.h"

#include <cstring>
#include <vector>
#include <string>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "connect/conect.h"
#include "connect/output.h"
#include "connect/telnet.h"
#include "connect/xlate.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/zfile.h"
#include "interp/lexer.h"
#include "protocol/bytepipe.h"
#include "protocol/packet.h"

// SET TRANSMIT's values; the command set parses them, this module acts on them.
int xmitf = 0, xmitl = 0, xmitp = 10, xmitx = 1, xmits = 0, xmitw = 0, xmitt = 1;
char xmitbuf[51] = "";

namespace {

constexpr size_t LINEMAX = 1023;      // a waited-for line goes out in pieces of this
constexpr size_t BLOCK = 65536;       // unwatched output goes out in pieces of this

// The source, the language and the translation state, put back when TRANSMIT ends.
struct xmitstate {
    bool opened = false;
    bool modes = false;
    int lang = language;
    to_ucs2_fn fu = xfu;
    from_ucs2_fn uf = xuf;
    ~xmitstate() {
        if (opened) zclose(ZINFILE);
        language = lang;
        xfu = fu;
        xuf = uf;
        if (modes && ttyfd >= 0) ttres();
    }
};

struct xmitter {
    int prompt = 0;
    bool echo = false;
    bool binary = false;
    bool telnet = false;
    bool watched = false;             // every line waits for something or is shown
    int umode = 0;                    // 1 local UTF-8, 2 remote UTF-8, 4 file UTF-8, 8 UCS-2
    int tcs = TC_TRANSPARENT;
    xlate_fn fx = nullptr, xr = nullptr, rx_ = nullptr, xl = nullptr;
    utf8_state back{};                // the host's UTF-8 echo, for a local byte set
    std::string out;                  // gathered for the line
    size_t linelen = 0;               // bytes of the current line
    int lastout = -1;                 // the last byte of the line before parity

    bool put(int c) {
        lastout = c;
        linelen++;
        int p = dopar(c) & 0xFF;
        out += static_cast<char>(p);
        if (telnet && p == 255) out += static_cast<char>(255);
        return true;
    }
    // A byte of the remote set, with locking shifts when they are asked for.
    void putremote(int c) {
        if (xmits && parity && (c & 0x80)) {
            put(14);
            put(c & 0x7F);
            put(15);
            return;
        }
        put(c);
    }
    bool write() {
        if (out.empty()) return true;
        int n = ttol(out.data(), static_cast<int>(out.size()));
        if (n < 0) {
            vxxprintf("?TRANSMIT output error: %s\n", vx_errstr());
            return false;
        }
        if (echo && duplex) {
            std::string s;
            for (char ch : out) {
                int c = static_cast<unsigned char>(ch);
                if (parity || cmdmsk == 127) c &= 0x7F;
                s += static_cast<char>(c);
            }
            conxo(static_cast<int>(s.size()), s.data());
        }
        out.clear();
        // Nobody reads the host's answers here: they must not fill the line and stop it.
        if (!watched && ttchk() > 0) ttflui();
        return true;
    }
    // A byte the host sent, shown in the local set.
    void show(int c, std::string &scr) {
        if (parity) c &= 0x7F;
        if (binary) {
            scr += static_cast<char>(c & cmdmsk);
            return;
        }
        if (umode & 2) {
            if (umode & 1) {
                scr += static_cast<char>(c);
                return;
            }
            from_ucs2_fn was = xuf;
            xuf = tcsl >= 0 && tcsl < NFCS ? xl_ufc[tcsl] : nullptr;
            int r = u_to_b(back, c);
            xuf = was;
            if (r >= 0) scr += static_cast<char>(r);
            return;
        }
        if (umode & 1) {
            to_ucs2_fn was = xfu;
            xfu = tcsr >= 0 && tcsr < NFCS ? xl_fcu[tcsr] : nullptr;
            char u[8];
            int n = b_to_u(c, u, sizeof u, tcsr >= 0 && tcsr < NFCS ? fcsinfo[tcsr].size : 256);
            xfu = was;
            if (n > 0) scr.append(u, static_cast<size_t>(n));
            return;
        }
        unsigned char mid[2], two[2];
        int m = xlatec(rx_, c, mid);
        for (int i = 0; i < m; i++) {
            int t = xlatec(xl, mid[i], two);
            for (int j = 0; j < t; j++) scr += static_cast<char>(two[j] & cmdmsk);
        }
    }
    // A run of file bytes holding no line end, each through the byte table, as put()
    // would take them one by one with no parity (same: the table changes nothing).
    void putrun(const unsigned char *p, size_t n, const unsigned char *map, bool same) {
        if (n == 0) return;
        size_t at = out.size();
        if (same) {
            out.append(reinterpret_cast<const char *>(p), n);
        } else {
            out.resize(at + n);
            for (size_t i = 0; i < n; i++) out[at + i] = static_cast<char>(map[p[i]]);
        }
        lastout = static_cast<unsigned char>(out.back());
        linelen += n;
        if (telnet && std::memchr(out.data() + at, 255, n)) {
            std::string tail = out.substr(at);
            out.resize(at);
            for (char ch : tail) {
                out += ch;
                if (static_cast<unsigned char>(ch) == 255) out += ch;
            }
        }
    }
    // A run of text, line ends and all, as the per-byte path makes it with no parity and
    // nobody waiting: each byte through the table, each LF made the line end (the fill
    // character of an empty line, a CR unless the line ended in one, then FOLLOW).
    void textrun(const unsigned char *p, size_t n, const unsigned char *map, const char *follow,
                 int nf) {
        // At most four bytes leave for one (a fill character, CR and two more for a LF;
        // a 255 doubled): made in a scratch buffer, which is not cleared each time.
        static std::vector<char> scratch;
        if (scratch.size() < 4 * n + 4) scratch.resize(4 * n + 4);
        char *o = scratch.data();
        auto emit = [&](int v) {
            *o++ = static_cast<char>(v);
            if (telnet && v == 255) *o++ = static_cast<char>(v);
        };
        for (size_t i = 0; i < n; i++) {
            if (p[i] != '\n') {
                int v = map[p[i]];
                emit(v);
                lastout = v;
                linelen++;
                continue;
            }
            if (linelen == 0 && xmitf) {
                emit(xmitf & 0xFF);
                lastout = xmitf & 0xFF;
            }
            if (lastout != '\r') emit('\r');
            for (int j = 0; j < nf; j++) emit(static_cast<unsigned char>(follow[j]));
            linelen = 0;
            lastout = -1;
        }
        out.append(scratch.data(), static_cast<size_t>(o - scratch.data()));
    }
    // A failed read of the host's answer; always false.
    static bool readfail(int c) {
        if (c == -1) {
            vxxprintf("?Timeout\n");
            return false;
        }
        vxxprintf("Connection closed.\n");
        dologend();
        ttclos(0);
        return false;
    }
    // A Telnet command from the host, answered: true unless it stood for a data byte.
    bool command(int c) {
        if (!telnet || c != 255) return false;
        int x = tn_doop(255, duplex, ttinc);
        if (x == 1) duplex = 1;
        else if (x == 2) duplex = 0;
        return x != 3;
    }
    // After a piece went out: the prompt, the host's echo, or nothing read at all.
    bool await(bool lineend) {
        const bool forprompt = prompt && lineend && !binary;
        const bool forecho = echo && !duplex;
        if (!forprompt && !forecho) {
            if (ttchk() > 0) ttflui();
            return true;
        }
        std::string scr;
        for (;;) {
            if (!forprompt && ttchk() <= 0) break;
            int c = ttinc(xmitt > 0 ? xmitt : 1);
            if (c < 0) {
                if (!scr.empty()) conxo(static_cast<int>(scr.size()), scr.data());
                return readfail(c);
            }
            if (command(c)) continue;
            if (forecho) show(c, scr);
            if (forprompt && (c & 0x7F) == (prompt & 0x7F)) {
                // What else the host has sent goes too: a host that answers a line with
                // more than one prompt character must not pile up unread output until
                // the line stops us both.
                while (ttchk() > 0) {
                    int d = ttinc(1);
                    if (d < 0) break;
                    if (!command(d) && forecho) show(d, scr);
                }
                break;
            }
            if (tr_int) break;
        }
        if (!scr.empty()) conxo(static_cast<int>(scr.size()), scr.data());
        return true;
    }
    bool lineend() {
        if (linelen == 0 && xmitf) put(xmitf);
        if (lastout != '\r') put('\r');
        char f[2];
        int n = crfollow(f, xmitl != 0);
        for (int i = 0; i < n; i++) put(static_cast<unsigned char>(f[i]));
        linelen = 0;
        lastout = -1;
        if (!watched && out.size() < BLOCK && !xmitw) return true;
        if (!write()) return false;
        if (xmitw) msleep(xmitw);
        return await(true);
    }
    // One byte of the file in text mode, translated into the remote set.
    void textbyte(int c) {
        if ((umode & 12) == 0 && !(umode & 2)) {
            unsigned char mid[2], two[2];
            int m = xlatec(fx, c, mid);
            for (int i = 0; i < m; i++) {
                int t = xlatec(xr, mid[i], two);
                for (int j = 0; j < t; j++) putremote(two[j]);
            }
        } else if ((umode & 2) && !(umode & 12)) {
            char u[8];
            int n = b_to_u(c, u, sizeof u, fcharset >= 0 && fcharset < NFCS ? fcsinfo[fcharset].size : 256);
            for (int i = 0; i < n; i++) put(static_cast<unsigned char>(u[i]));
        } else if ((umode & 4) && !(umode & 2)) {
            int r = u_to_b(utf8_term, c);
            if (r == -2) put('\r');
            else if (r >= 0) putremote(r);
        } else {
            put(c);
        }
    }
    // One UCS-2 character of the file, into the remote set.
    void ucs2char(int u) {
        if (umode & 2) {
            unsigned char *p = nullptr;
            int n = ucs2_to_utf8(u, &p);
            for (int i = 0; i < n; i++) put(p[i]);
            return;
        }
        from_ucs2_fn f = tcsr >= 0 && tcsr < NFCS ? xl_ufc[tcsr] : nullptr;
        int r = f ? f(u) : (u < 256 ? u : -1);
        putremote(r < 0 || r > 255 ? '?' : r);
    }
};

// The byte table of an unwatched TRANSMIT that goes a buffer at a time: each file byte to
// the one byte it becomes on the line.  False when a byte becomes more or less than one,
// or a setting asks for each byte's own path.
bool bytetable(const xmitter &t, bool binary, unsigned char map[256], bool *same) {
    *same = true;
    for (int c = 0; c < 256; c++) {
        int v;
        if (binary) {
            v = dopar(c & fmask) & 0xFF;
        } else {
            unsigned char mid[2], two[2];
            if (xlatec(t.fx, c, mid) != 1 || xlatec(t.xr, mid[0], two) != 1) return false;
            v = two[0];
        }
        map[c] = static_cast<unsigned char>(v);
        if (v != c) *same = false;
    }
    return true;
}

// The next byte of the source: -1 at its end, -2 a read error.
int nextbyte() {
    if (sndarray) return agnbyte();
    for (;;) {
        int c = zgetbyte();
        if (c != -3) return c < -1 ? -2 : c;
        // A command that has not written yet: wait for it a little.
        if (tr_int) return -1;
        msleep(10);
    }
}

}  // namespace

int transmit(const char *name, int prompt, int translate, int binary, int echo) {
    xmitstate st;
    if (!name) name = "";
    if (sndarray) {
        agninit();
    } else if (pipesend) {
        if (nopush) return -2;
        int x = zxcmd(ZINFILE, name);
        if (x < 0) return -2;
        if (x == 0) {
            vxxprintf("?Can't start command: %s\n", name);
            return 0;
        }
        st.opened = true;
    } else {
        if (!zopeni(ZINFILE, name)) {
            vxxprintf("?Can't open file %s\n", name);
            return 0;
        }
        st.opened = true;
    }
    if (ttyfd < 0) {
        if (ttopen(ttname, &local, mdmtyp, cdtimo) < 0) {
            vxxprintf("Can't open device %s\n", ttname);
            return 0;
        }
    }
    int x = binary ? ttvt(local ? speed : -1, flow == 1 ? 0 : flow) : ttpkt(speed, flow, parity);
    if (x < 0) {
        vxxprintf("Can't condition line\n");
        return 0;
    }
    st.modes = true;

    xmitter t;
    t.prompt = prompt;
    t.echo = echo != 0;
    t.binary = binary != 0;
    t.telnet = cx_telnet();
    t.watched = prompt || echo;
    if (!binary && translate) {
        if (fcharset == FC_UCS2) t.umode |= 8;
        if (fcharset == FC_UTF8) t.umode |= 4;
        if (tcsr == FC_UTF8) t.umode |= 2;
        if (tcsl == FC_UTF8) t.umode |= 1;
        if (!(t.umode & 14) && fcharset >= 0 && fcharset < NFCS && tcsr >= 0 && tcsr < NFCS) {
            t.tcs = gettcs(tcsr, fcharset);
            t.fx = xls[t.tcs][fcharset];
            t.xr = xlr[t.tcs][tcsr];
        }
        if (tcsr >= 0 && tcsr < NFCS && tcsl >= 0 && tcsl < NFCS && tcsr != FC_UTF8 &&
            tcsl != FC_UTF8) {
            int e = gettcs(tcsr, tcsl);
            t.rx_ = xls[e][tcsr];
            t.xl = xlr[e][tcsl];
        }
        if ((t.umode & 2) && !(t.umode & 12) && fcharset >= 0 && fcharset < NFCS)
            xfu = xl_fcu[fcharset];
        if ((t.umode & 4) && !(t.umode & 2)) xuf = tcsr >= 0 && tcsr < NFCS ? xl_ufc[tcsr] : nullptr;
        utf8_reset(utf8_term);
        utf8_reset(t.back);
        language = 0;
    }
    const bool ucs2 = (t.umode & 8) != 0;
    int order = ucsorder < 0 ? (bigendian ? 0 : 1) : ucsorder;   // 0 big-endian
    bool firstchar = true;
    trguard guard;

    bool ok = true;
    std::string scr;
    // Output nobody waits for goes a read buffer at a time, with what each byte's own path
    // would make of it.
    unsigned char map[256];
    bool same = false;
    const bool bulk = !sndarray && !xmitw && !ucs2 &&
                      (binary ? !echo
                              : !t.watched && fmask == 255 && !parity && (t.umode & 14) == 0) &&
                      bytetable(t, binary != 0, map, &same);
    // The next byte of the file; -1 at its end, at an interrupt or after a read error (said).
    auto next = [&ok] {
        if (tr_int) {
            vxxprintf("^C...\n");
            ok = false;
            return -1;
        }
        int c = nextbyte();
        if (c < -1) {
            vxxprintf("?TRANSMIT file read error: %s\n", vx_errstr());
            ok = false;
            return -1;
        }
        return c;
    };
    while (bulk) {
        int c = next();
        if (c < 0) break;
        // The byte read and the rest of the buffer it came from.
        zungetbyte();
        const unsigned char *p = reinterpret_cast<const unsigned char *>(zinptr);
        size_t n = static_cast<size_t>(zincnt);
        zinptr += n;
        zincnt = 0;
        if (binary) {
            t.putrun(p, n, map, same);
        } else {
            char follow[2];
            int nf = crfollow(follow, xmitl != 0);
            t.textrun(p, n, map, follow, nf);
        }
        if (t.out.size() >= BLOCK && !(ok = t.write())) break;
    }
    for (; !bulk;) {
        int c = next();
        if (c < 0) break;
        c &= fmask;
        if (binary) {
            int p = dopar(c) & 0xFF;
            if (!xmitw && !echo) {
                t.out += static_cast<char>(p);
                if (t.telnet && p == 255) t.out += static_cast<char>(255);
                if (t.out.size() >= BLOCK && !(ok = t.write())) break;
                continue;
            }
            t.out += static_cast<char>(p);
            if (t.telnet && p == 255) t.out += static_cast<char>(255);
            if (!(ok = t.write())) break;
            if (xmitw) msleep(xmitw);
            if (echo && !(ok = t.await(false))) break;
            continue;
        }
        if (ucs2) {
            int d = nextbyte();
            if (d < 0) break;
            d &= 0xFF;
            int u = order == 0 ? (c << 8 | d) : (d << 8 | c);
            if (firstchar) {
                firstchar = false;
                if (u == 0xFEFF) continue;
                if (u == 0xFFFE) {
                    order = !order;
                    continue;
                }
            }
            if (u == '\n') {
                if (!(ok = t.lineend())) break;
            } else {
                t.ucs2char(u);
            }
        } else if (c == '\n') {
            if (!(ok = t.lineend())) break;
            continue;
        } else {
            t.textbyte(c);
        }
        if (t.out.size() > (t.watched ? LINEMAX : BLOCK) && !(ok = t.write())) break;
    }
    if (ok && !binary)
        for (const char *p = xmitbuf; *p; p++) t.put(static_cast<unsigned char>(*p));
    if (ok) ok = t.write();
    return ok ? 1 : 0;
}
