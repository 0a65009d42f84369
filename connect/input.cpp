// INPUT, MINPUT and REINPUT (see input.h).
//
// What arrives is echoed and logged a burst at a time: the echo and log queues (1024
// bytes each) are written at the end of every burst, before a Telnet command is handled
// and when INPUT ends.  The keyboard is looked at between bursts and while the line is
// quiet, never per byte.  The INPUT buffer keeps every non-NUL byte INPUT reads and wraps
// at `inbufsize`, a NUL closing its last round.
#include "connect/input.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "connect/conect.h"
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
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "protocol/autodl.h"

int inecho = 1;
int inintr = 1;
int insilence = 0;

char inchar[2] = "";
int incount = 0;
char *inpmatch = nullptr;
int instatus = -1;          // no INPUT given yet
int inetime = -1;
int inwait = 0;
int m_found = 0;
int i_active = 0;

// ---- The matcher ------------------------------------------------------------------------

void inlit_set(inlit &m, std::string_view text) {
    m.text.assign(text);
    m.back.assign(text.size() + 1, 0);
    m.have = 0;
    int k = 0;
    for (size_t i = 1; i < text.size(); i++) {
        while (k > 0 && text[i] != text[static_cast<size_t>(k)]) k = m.back[static_cast<size_t>(k)];
        if (text[i] == text[static_cast<size_t>(k)]) k++;
        m.back[i + 1] = k;
    }
}

bool inlit_step(inlit &m, unsigned char c) {
    const int n = static_cast<int>(m.text.size());
    if (n == 0) return false;
    if (m.have == n) m.have = m.back[static_cast<size_t>(n)];
    while (m.have > 0 && static_cast<unsigned char>(m.text[static_cast<size_t>(m.have)]) != c)
        m.have = m.back[static_cast<size_t>(m.have)];
    if (static_cast<unsigned char>(m.text[static_cast<size_t>(m.have)]) == c) m.have++;
    return m.have == n;
}

namespace {

// The literal run a pattern ends with (before trailing stars and an anchoring "$"): a
// match can first appear only on a byte that completes it.
std::string littail(const std::string &p) {
    size_t e = p.size();
    if (e > 0 && p[e - 1] == '$' && (e < 2 || p[e - 2] != '\\')) e--;
    while (e > 0 && p[e - 1] == '*' && (e < 2 || p[e - 2] != '\\')) e--;
    size_t b = e;
    // Stopping early at a byte that is literal only in some places (",", an escaped
    // one) just makes the gate looser.
    while (b > 0 && !std::strchr("*?[]{},\\^$", p[b - 1])) b--;
    return p.substr(b, e - b);
}

}  // namespace

void inmatcher::start(char *const *targets, const int *patterns, bool nocase) {
    t_.clear();
    nocase_ = nocase;
    len_ = 0;
    index_ = 0;
    litmatch_ = false;
    lithit_.clear();
    any_ = !targets || !targets[0] || !*targets[0];
    if (any_) return;
    for (int i = 0; i < INTARGETS && targets[i]; i++) {
        if (!*targets[i]) continue;
        target t;
        t.number = i + 1;
        t.pattern = patterns && patterns[i];
        if (t.pattern) {
            t.pat = targets[i];
            std::string tail = littail(t.pat);
            t.gated = !tail.empty();
            inlit_set(t.lit, tail);
        } else {
            t.gated = false;
            inlit_set(t.lit, targets[i]);
        }
        t_.push_back(std::move(t));
    }
    scan_ = !t_.empty();
    std::memset(first_, 0, sizeof first_);
    for (const target &t : t_) {
        if (t.pattern && !t.gated) scan_ = false;
        if (t.lit.text.empty()) continue;
        const unsigned char c = static_cast<unsigned char>(t.lit.text[0]);
        first_[c] = true;
        if (nocase) first_[std::toupper(c)] = first_[std::tolower(c)] = true;
    }
}

void inmatcher::keep(const unsigned char *p, int n) {
    while (n > 0) {
        if (len_ >= MATCHBUFSIZ - 1) {
            const int keep = len_ - MATCHBUFSIZ / 2;
            std::memmove(buf_, buf_ + (len_ - keep), static_cast<size_t>(keep));
            len_ = keep;
        }
        int k = MATCHBUFSIZ - 1 - len_;
        if (k > n) k = n;
        std::memcpy(buf_ + len_, p, static_cast<size_t>(k));
        len_ += k;
        p += k;
        n -= k;
    }
    buf_[len_] = '\0';
}

// While no target has a partial match, a byte that begins none of them changes nothing
// but the window: such runs are skipped over and kept whole.
int inmatcher::scan(const unsigned char *p, int n, int *used) {
    int i = 0;
    while (i < n) {
        bool idle = true;
        for (const target &t : t_)
            if (t.lit.have != 0) idle = false;
        if (idle) {
            int j = i;
            while (j < n && !first_[p[j]]) j++;
            keep(p + i, j - i);
            i = j;
            if (i >= n) break;
        }
        unsigned char c = p[i++];
        int k = step(c, nocase_ ? static_cast<unsigned char>(std::tolower(c)) : c);
        if (k > 0) {
            *used = i;
            return k;
        }
    }
    *used = n;
    return 0;
}

int inmatcher::step(unsigned char raw, unsigned char folded) {
    if (len_ >= MATCHBUFSIZ - 1) {
        // Full: the older half goes, so the latest text is always there.
        const int keep = len_ - MATCHBUFSIZ / 2;
        std::memmove(buf_, buf_ + (len_ - keep), static_cast<size_t>(keep));
        len_ = keep;
    }
    buf_[len_++] = static_cast<char>(raw);
    buf_[len_] = '\0';
    for (target &t : t_) {
        if (!t.pattern) {
            if (inlit_step(t.lit, folded)) {
                litmatch_ = true;
                lithit_ = t.lit.text;
                index_ = 0;
                return t.number;
            }
            continue;
        }
        if (t.gated && !inlit_step(t.lit, folded)) continue;
        int pos = vxmatch(t.pat.c_str(), buf_, nocase_ ? 0 : 1, VXM_DOTOK | VXM_SEARCH);
        if (pos > 0) {
            litmatch_ = false;
            index_ = pos - 1;
            return t.number;
        }
    }
    return 0;
}

std::string_view inmatcher::matched() const {
    if (litmatch_) return lithit_;
    if (index_ >= len_) return {};
    return {buf_ + index_, static_cast<size_t>(len_ - index_)};
}

// ---- REINPUT's search -----------------------------------------------------------------

bool inpsearch(std::string_view text, const char *target, int pattern, bool nocase,
               std::string *found) {
    found->clear();
    std::string t = target ? target : "";
    if (nocase)
        for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Nothing received: no byte for any target to end on, a pattern that takes no
    // bytes included.
    if (t.empty() || text.empty()) return false;
    if (!pattern) {
        inlit m;
        inlit_set(m, t);
        for (char c : text) {
            unsigned char b = static_cast<unsigned char>(c);
            if (nocase) b = static_cast<unsigned char>(std::tolower(b));
            if (inlit_step(m, b)) {
                *found = t;
                return true;
            }
        }
        return false;
    }
    // Whether some match ends within the first k bytes only grows with k: find the
    // smallest such k by halving, then where that match begins.
    const int cs = nocase ? 0 : 1;
    const int opts = VXM_DOTOK | VXM_SEARCH;
    std::string s(text.substr(0, MATCHBUFSIZ - 1));
    if (text.size() > MATCHBUFSIZ - 1) {
        // Only the latest 8191 bytes are kept, as INPUT keeps them.
        s.assign(text.substr(text.size() - (MATCHBUFSIZ - 1)));
    }
    // A pattern ending in "$" (or in a backslash, which quotes the star the search adds)
    // must match at the last byte, so its matches come and go as bytes arrive: each
    // length is tried in turn, as INPUT would have tried it.
    const bool anchored = t.back() == '$' || t.back() == '\\';
    if (anchored) {
        for (size_t k = 1; k <= s.size(); k++) {
            std::string pre = s.substr(0, k);
            int pos = vxmatch(t.c_str(), pre.c_str(), cs, opts);
            if (pos > 0) {
                *found = pre.substr(static_cast<size_t>(pos - 1));
                return true;
            }
        }
        return false;
    }
    if (vxmatch(t.c_str(), s.c_str(), cs, opts) <= 0) return false;
    size_t lo = 1, hi = s.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        std::string pre = s.substr(0, mid);
        if (vxmatch(t.c_str(), pre.c_str(), cs, opts) > 0) hi = mid;
        else lo = mid + 1;
    }
    std::string pre = s.substr(0, lo);
    int pos = vxmatch(t.c_str(), pre.c_str(), cs, opts);
    *found = pre.substr(static_cast<size_t>(pos > 0 ? pos - 1 : 0));
    return true;
}

// ---- INPUT ----------------------------------------------------------------------------

namespace {

constexpr int QBUFSIZ = 1024;    // the echo and log queues
constexpr int BURSTMAX = 1024;
constexpr int BURSTFAST = 65536;   // a burst nobody sees byte by byte

inmatcher matcher;
char echobuf[QBUFSIZ];
int echon = 0;
char logbuf[QBUFSIZ];
int logn = 0;

void setmatch(std::string_view s) {
    std::string t(s);
    makestr(&inpmatch, t.c_str());
}

void storebyte(char c) {
    if (!inpbuf || inbufsize <= 0) return;
    if (!inpbp || inpbp < inpbuf || inpbp >= inpbuf + inbufsize) inpbp = inpbuf;
    *inpbp++ = c;
    if (inpbp >= inpbuf + inbufsize) {
        *inpbp = '\0';
        inpbp = inpbuf;
    }
}

void queue(char c) {
    if (inecho) {
        if (echon >= QBUFSIZ) myflsh();
        echobuf[echon++] = c;
    }
    if (seslog && (sessft != 0 || slogts || c != '\r')) {
        if (logn >= QBUFSIZ) myflsh();
        logbuf[logn++] = c;
    }
}

// The APC commands an autodownload or the host left waiting.
void runapc() {
    if (!(apcactive == 2 || (apcactive == 1 && apcstatus))) return;
    if (mlook(mactab, "_apc_commands", nmac) >= 0) return;
    int flags = (cmdlvl >= 0 && cmdstk ? cmdstk[cmdlvl].flags : 0) | CF_APC;
    std::string text = apcbuf ? apcbuf : "";
    domac("_apc_commands", text.c_str(), flags);
    delmac("_apc_commands", 1);
    apcactive = 0;
}

// Keys waiting at the keyboard end INPUT: the first is kept, the rest discarded.
bool keyhit() {
    if (!local || !inintr || conchk() <= 0) return false;
    int c = coninc(1);
    kbchar = c < 0 ? 0 : c;
    while (conchk() > 0 && coninc(1) >= 0) {}
    instatus = 2;
    return true;
}

// A read from a line that failed; always false (INPUT ends).
bool readfailed(int c) {
    instatus = 4;
    if (c == -3 || (c == -2 && !network && carrier != 0 && ttyfd >= 0)) {
        myflsh();
        dologend();
        vxxprintf("Connection closed.\n");
        ttclos(0);
    }
    return false;
}

// storebyte for a run of bytes with no NUL.
void storerun(const char *p, int n) {
    if (!inpbuf || inbufsize <= 0) return;
    while (n > 0) {
        if (!inpbp || inpbp < inpbuf || inpbp >= inpbuf + inbufsize) inpbp = inpbuf;
        int room = static_cast<int>(inpbuf + inbufsize - inpbp);
        int k = n < room ? n : room;
        std::memcpy(inpbp, p, static_cast<size_t>(k));
        inpbp += k;
        p += k;
        n -= k;
        if (inpbp >= inpbuf + inbufsize) {
            *inpbp = '\0';
            inpbp = inpbuf;
        }
    }
}

// inburst's work on a burst the matcher can scan: the runs between NULs are stored and
// matched whole.  The target matched or 0; *taken as inburst's.
int inscan(char *chunk, int got, int *taken) {
    int i = 0;
    while (i < got) {
        const void *z = std::memchr(chunk + i, 0, static_cast<size_t>(got - i));
        int end = z ? static_cast<int>(static_cast<const char *>(z) - chunk) : got;
        if (end > i) {
            int used = 0;
            int k = matcher.scan(reinterpret_cast<unsigned char *>(chunk) + i, end - i, &used);
            storerun(chunk + i, used);
            incount += used;
            inchar[0] = chunk[i + used - 1];
            if (k > 0) {
                int at = i + used;
                if (at < got) ttpushback(chunk + at, got - at);
                *taken = at;
                return k;
            }
        }
        if (end < got) inchar[0] = 0;   // the NUL, read and not kept
        i = end + 1;
    }
    *taken = got;
    return 0;
}

// A burst taken whole when nothing per byte is needed but the matcher (no Telnet, echo,
// log or autodownload): the target matched (its bytes after the match go back to the
// line) or 0.  *taken counts the bytes INPUT has read.
int inburst(int n, bool nocase, int *taken) {
    static char chunk[BURSTFAST + 1];
    if (n > BURSTFAST) n = BURSTFAST;
    int got = ttxin(n, chunk);
    *taken = got < 0 ? 0 : got;
    if (cmask == 255 && matcher.scannable()) return inscan(chunk, *taken, taken);
    for (int i = 0; i < *taken; i++) {
        unsigned char c = static_cast<unsigned char>(chunk[i]) & static_cast<unsigned char>(cmask);
        inchar[0] = static_cast<char>(c);
        if (c == 0) continue;
        storebyte(static_cast<char>(c));
        incount++;
        unsigned char f = nocase ? static_cast<unsigned char>(std::tolower(c)) : c;
        int k = matcher.step(c, f);
        if (k > 0) {
            if (i + 1 < *taken) ttpushback(chunk + i + 1, *taken - i - 1);
            *taken = i + 1;
            return k;
        }
    }
    return 0;
}

}  // namespace

int myflsh() {
    if (echon > 0) {
        if (debses) {
            std::string s;
            for (int i = 0; i < echon; i++) s += dbchr(static_cast<unsigned char>(echobuf[i]));
            conxo(static_cast<int>(s.size()), s.data());
        } else {
            conxo(echon, echobuf);
        }
        echon = 0;
    }
    if (logn > 0) {
        logstr(logbuf, logn);
        logn = 0;
    }
    return 0;
}

int doinput(int timeout, char **targets, int *patterns) {
    inwait = timeout;
    makestr(&inpmatch, nullptr);
    const bool telnet = cx_telnet();
    instatus = 3;
    kbchar = 0;
    echon = logn = 0;
    const bool any = !targets || !targets[0] || !*targets[0];

    int waiting = 0;
    if (local) {
        waiting = ttchk();
        if (waiting < 0) {
            vxxprintf("?Connection %s %s is not open.\n", network ? "to" : "on", ttname);
            instatus = 4;
            return 0;
        }
        if (ttvt(speed, flow) < 0) {
            vxxprintf("?INPUT initialization error\n");
            instatus = 4;
            return 0;
        }
    } else {
        waiting = conchk();
    }
    if (!any && waiting <= 0 && timeout == 0) {
        instatus = 1;
        return 0;
    }
    if (telnet && tn_isline()) {
        const telopt_state &z = telopt_states[TELOPT_TOLVEX];
        if (z.u && z.u_start) tn_sztv(ZTV_REQ_STOP);
        if (inautodl && z.me && !z.me_start) tn_sztv(ZTV_START);
    }

    instatus = 1;
    const bool nocase = !(inpcas && inpcas[cmdlvl]);
    if (nocase && targets)
        for (int i = 0; i < INTARGETS && targets[i]; i++)
            for (char *p = targets[i]; *p; p++)
                *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    matcher.start(targets, patterns, nocase);
    rtimer();
    rftimer();
    inetime = -1;
    m_found = 0;
    incount = 0;
    int burst = 0;
    // The previous byte, for a Telnet CR NUL: it belongs to the connection, so a CR that
    // ended the INPUT before still drops the NUL that opens this one.
    int &last = ttinprev;
    int lastsec = 0;            // when the latest burst with a byte ended
    bool gotbyte = false;
    bool ok = false;
    const bool fast = local && !telnet && !inautodl && !any && !inecho && !seslog;

    for (;;) {
        runapc();
        if (timeout == 0 && waiting <= 0) break;
        if (sig_int_pending) {
            instatus = 2;
            break;
        }
        if (fast && burst > 1 && timeout != 0) {
            int taken = 0;
            int k = inburst(burst, nocase, &taken);
            if (taken > 0) {
                gotbyte = true;
                if (k > 0) {
                    m_found = k;
                    ok = true;
                    break;
                }
                burst = 0;
            }
        }
        const int wait = timeout == 0 ? 0 : 1;
        int c = local ? ttinc(wait) : coninc(wait);
        if (local ? c < -1 : c == -1) {
            if (!readfailed(c)) break;
        }
        if (c < 0) {
            if (sig_int_pending) {
                instatus = 2;
                break;
            }
            if (keyhit()) break;
            burst = 0;
        } else {
            if (timeout == 0) waiting--;
            bool data = true;
            if (telnet) {
                if (c == 0 && last == '\r' && !telopt_states[TELOPT_BINARY].u) {
                    data = false;
                } else if (c == 255) {
                    myflsh();
                    burst = 0;
                    waiting -= 2;
                    int x = tn_doop(255, duplex, ttinc);
                    data = false;
                    if (x == 1) {
                        duplex = 1;
                    } else if (x == 2) {
                        duplex = 0;
                    } else if (x == 3) {
                        data = true;
                    } else if (x == 4 && telopt_states[TELOPT_TOLVEX].u_start && !tcp_incoming) {
                        instatus = 5;
                        vxxprintf(" Internet Tolvex Service in SERVER mode.\n"
                                  " Please use REMOTE commands.\n");
                    }
                }
            }
            last = c;
            if (data) {
                if (telnet && telopt_states[TELOPT_ECHO].me && tn_rem_echo)
                    ttoc(static_cast<char>(c));
                if (inautodl) autodown(c);
                burst--;
                c &= cmask;
                inchar[0] = static_cast<char>(c);
                inchar[1] = '\0';
                gotbyte = true;
                if (c == 0) {
                    if (any) {
                        incount = 1;
                        ok = true;
                        break;
                    }
                } else {
                    storebyte(static_cast<char>(c));
                    incount++;
                    queue(static_cast<char>(c));
                    if (any) {
                        matcher.step(static_cast<unsigned char>(c), static_cast<unsigned char>(c));
                        ok = true;
                        break;
                    }
                    unsigned char f = static_cast<unsigned char>(c);
                    if (nocase) f = static_cast<unsigned char>(std::tolower(f));
                    int k = matcher.step(static_cast<unsigned char>(c), f);
                    if (k > 0) {
                        m_found = k;
                        ok = true;
                        break;
                    }
                }
            } else {
                burst--;
            }
        }
        if (burst <= 0) {
            myflsh();
            if (gotbyte) {
                lastsec = gtimer();
                gotbyte = false;
            }
            if (local) {
                burst = ttchk();
                if (burst < 0) {
                    vxxprintf("Fatal error - disconnected.\n");
                    instatus = 4;
                    ttclos(0);
                    break;
                }
                if (keyhit()) break;
            } else {
                burst = conchk();
            }
            if (burst > (fast ? BURSTFAST : BURSTMAX)) burst = fast ? BURSTFAST : BURSTMAX;
            if (timeout > 0 && gtimer() >= timeout) break;
            if (insilence > 0 && gtimer() - lastsec > insilence) break;
        }
    }
    myflsh();
    if (ok) instatus = 0;
    inetime = static_cast<int>(gftimer() * 1000.0);
    if (any && ok) setmatch(std::string_view(inchar, inchar[0] ? 1 : 0));
    else if (ok) setmatch(matcher.matched());
    return ok ? 1 : 0;
}

int doreinp(int, const char *target, int pattern) {
    if (!target) target = "";
    makestr(&inpmatch, nullptr);
    if (!inpbuf || static_cast<int>(std::strlen(target)) > inbufsize) return 0;
    // The oldest byte is at the write position, unless the buffer has not wrapped yet.
    std::string text;
    char *start = inpbp && *inpbp ? inpbp : inpbuf;
    char *end = inpbuf + inbufsize;
    for (char *p = start; *p && p < end; p++) text += *p;
    if (start != inpbuf)
        for (char *p = inpbuf; p < inpbp && *p; p++) text += *p;
    const bool nocase = !(inpcas && inpcas[cmdlvl]);
    std::string found;
    if (!inpsearch(text, target, pattern, nocase, &found)) {
        makestr(&inpmatch, "");
        return 0;
    }
    setmatch(found);
    return 1;
}
