// The command lexer: command buffers, the prompt, and reading one word at a time.
//
// The buffers have fixed sizes that users see (CMDBL, ATMBL, PROMPTL); every write into
// them is bounded.  Characters are taken from cmdbuf at bp while there are any (a reparse,
// or a command put there by the command loop) and then from the console.  Only console
// characters are echoed and act as editing, help and completion keys.
#include "interp/lexer.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "interp/cmdloop.h"
#include "protocol/autodl.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "interp/fields.h"
#include "interp/recall.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <poll.h>
#include <string>
#include <unistd.h>

static char s_cmdbuf[CMDBUFL], s_savbuf[CMDBUFL], s_atmbuf[ATMBUFL], s_atxbuf[CMDBUFL],
    s_atybuf[ATMBUFL], s_filbuf[ATMBUFL], s_cmprom[PROMPTBUFL], s_cmprxx[PROMPTBUFL];

char *cmdbuf = nullptr, *savbuf = nullptr, *atmbuf = nullptr, *atxbuf = nullptr,
     *atybuf = nullptr, *filbuf = nullptr, *cmprom = nullptr, *cmprxx = nullptr;
char *bp = nullptr, *pp = nullptr, *np = nullptr, *cmbptr = nullptr;
int cc = 0, inword = 0, cmflgs = -5;
char brkchar = 0;
int crflag = 0, qmflag = 0, esflag = 0, swarg = 0, ungw = 0, cmfsav = 0, pushc = 0;
int chsrc = 0, dpx = 0, blocklvl = 0, linebegin = 1, newcmd = 0, psetf = 0, cmnocon = 0;
const char *dfprom = "Command? ";
int quoting = 1, cmdmsk = 255, timelimit = 0, cmdadl = 1, cmfldflgs = 0, askflag = 0;
int cmd_quoting = 1;

static int tn_crflag = 0;   // a Telnet client's CR was just returned as LF

int cmsetup() {
    if (cmdbuf) return 0;
    cmdbuf = s_cmdbuf;
    savbuf = s_savbuf;
    atmbuf = s_atmbuf;
    atxbuf = s_atxbuf;
    atybuf = s_atybuf;
    filbuf = s_filbuf;
    cmprom = s_cmprom;
    cmprxx = s_cmprxx;
    cmrini(cm_recall);
    return 0;
}

void cmres() {
    bp = pp = np = cmbptr = cmdbuf;
    inword = cc = cmfldflgs = ungw = 0;
    cmflgs = -5;
}

namespace {

// Clears what the last command used of buf: its text, and up to where the lexer's
// pointers reached.  Nothing reads past the first NUL, so what a shortened line leaves
// behind it is never seen; the buffers start all zero.
void clearused(char *buf, int size, std::initializer_list<const char *> marks) {
    size_t n = strnlen(buf, static_cast<size_t>(size)) + 1;
    for (const char *m : marks)
        if (m >= buf && m < buf + size && static_cast<size_t>(m - buf) + 1 > n)
            n = static_cast<size_t>(m - buf) + 1;
    std::memset(buf, 0, n < static_cast<size_t>(size) ? n : static_cast<size_t>(size));
}

}  // namespace

void cmini(int echo) {
    if (!cmdbuf && cmsetup() < 0) fatal("fatal error: unable to allocate command buffers");
    clearused(cmdbuf, CMDBL, {bp, pp, np, cmbptr});
    clearused(atmbuf, ATMBL, {});
    savbuf[0] = atxbuf[0] = atybuf[0] = filbuf[0] = 0;
    blocklvl = 0;
    linebegin = 1;
    dpx = echo;
    crflag = qmflag = esflag = 0;
    no_recall = 0;
    cmnocon = 0;
    cmres();
    newcmd = 1;
}

void cmsetp(const char *s) {
    if (!cmprxx) cmsetup();
    std::snprintf(cmprxx, PROMPTL, "%s", s ? s : "");
    psetf = 1;
}

void cmsavp(char *buf, int size) {
    if (psetf && buf && size > 0) std::snprintf(buf, size, "%s", cmprxx);
}

const char *cmgetp() { return cmprxx ? cmprxx : ""; }

static void flushout() { std::fflush(stdout); }

void prompt(preprocessor_fn f) {
    if (!cmprom) cmsetup();
    if (!psetf) cmsetp(dfprom);
    const char *show = cmprom;
    if (f) {
        char *s = cmprom;
        int room = PROMPTL;
        if (f(cmprxx, &s, &room) < 0) show = cmprxx;
        else if (!*cmprom) show = cmprxx;
    } else {
        std::snprintf(cmprom, PROMPTBUFL, "%s", cmprxx);
    }
    cmprom[PROMPTL] = 0;
    if (!*show) return;
    if (inserver && !consession.binary() && *show != '\n') {
        // The text path turns a bare CR into CR NUL itself: CR, NUL and the prompt go
        // out in one write.
        vxxprintf("\r%s", show);
    } else if (inserver) {
        conxo(2, "\r");   // CR and its NUL, straight to the connection
        vxxprintf("%s", show);
    } else {
        vxxprintf("\r%s", show);
    }
    flushout();
}

void pushcmd(const char *s) {
    if (!s) s = np ? np : "";
    if (s != savbuf) std::snprintf(savbuf, CMDBL + 1, "%s", s);
    cmres();
}

void pushqcmd(const char *s) {
    if (!s) s = np ? np : "";
    while (*s == ' ') s++;
    if (*s != '{') {
        pushcmd(s);
        return;
    }
    std::string t(s);   // savbuf may be where s points
    int n = 0;
    for (char c : t) {
        int need = (c == '\\') ? 2 : 1;
        if (n + need > CMDBL) break;
        savbuf[n++] = c;
        if (c == '\\') savbuf[n++] = c;
    }
    savbuf[n] = 0;
    cmres();
}

// Grouping characters of the current field.
static char gopen() { return (cmfldflgs & 1) ? '(' : '{'; }
static char gclose() { return (cmfldflgs & 1) ? ')' : '}'; }

int setatm(const char *cp, int mode) {
    if (!cp) cp = "";
    std::size_t len = std::strlen(cp);
    if (cp == atmbuf) {
        std::memcpy(atybuf, atmbuf, len + 1);
        cp = atybuf;
    }
    const char *end = cp + len;
    if (mode == 1)
        while (end > cp && end[-1] == ' ') end--;
    while (cp < end && (*cp == ' ' || *cp == '\t')) cp++;
    const char *start = cp;
    bool dq = (*cp == '"');
    int depth = 0, n = 0;
    char go = gopen(), gc = gclose();
    // The characters that can end a word or change its nesting.
    static constexpr struct stopset {
        bool v[256];
        constexpr stopset() : v() {
            for (unsigned char c : {' ', '\t', '\r', '\n', '=', ':', '{', '}', '(', ')'}) v[c] = true;
        }
    } stops;
    for (; cp < end; cp++) {
        // A stretch that neither ends the word nor changes its nesting goes in one piece.
        const char *run = cp;
        const char *runend = end - cp > ATMBL - n ? cp + (ATMBL - n) : end;
        while (run < runend && !stops.v[static_cast<unsigned char>(*run)]) run++;
        if (run > cp) {
            std::memcpy(atmbuf + n, cp, static_cast<size_t>(run - cp));
            n += static_cast<int>(run - cp);
            cp = run;
            if (cp >= end) break;
        }
        char c = *cp;
        if (c == '\r' || c == '\n') break;
        if (c == go) depth++;
        else if (c == gc && depth > 0) depth--;
        if (depth == 0 && mode != 1) {
            if (c == ' ' || c == '\t') {
                if (!dq) break;
                // A quoted word ends at a blank after its closing quote.
                if (cp - start >= 2 && cp[-1] == '"' && cp - 1 != start && cp[-2] != '\\')
                    break;
            }
            if (mode == 2 && (c == '=' || c == ':')) break;
        }
        // Only the word itself must fit: cp may point into a long command line.
        if (n >= ATMBL) {
            atmbuf[0] = 0;
            cc = 0;
            vxxprintf("?Command buffer overflow\n");
            return -1;
        }
        atmbuf[n++] = c;
    }
    atmbuf[n] = 0;
    cc = n;
    return n;
}

int addbuf(const char *s) {
    int n = 0;
    if (!s) s = "";
    while (*s && bp < cmdbuf + CMDBL) {
        *bp++ = *s++;
        n++;
    }
    if (bp < cmdbuf + CMDBL) {
        *bp++ = ' ';
        n++;
    }
    *bp = 0;
    np = cmbptr = bp;
    return n;
}

int ungword() {
    if (ungw) return 0;
    cmfsav = cmflgs;
    ungw = 1;
    cmflgs = 0;
    return 0;
}

void unungw() {
    if (!ungw) return;
    ungw = 0;
    cmflgs = cmfsav;
    atmbuf[0] = 0;
}

const char *cmpeek() { return np; }
char cmgbrk() { return brkchar; }
int cmdsquo(int v) {
    quoting = v;
    return 1;
}
int cmdgquo() { return quoting; }

void untab(char *s) {
    for (; s && *s; s++)
        if (*s == '\t') *s = ' ';
}

// ---- echo --------------------------------------------------------------------------

// In service mode (the console is the connection, every print a write) the echo of input
// already in hand waits for the rest of it, so that a line or a packet the client sent in
// one piece goes back in one write, not a write a character.  The bytes and their order
// are the same: held echo goes out before anything else is written or read with a wait,
// and gtword never returns with echo still held.  Echo never holds a CR, the one
// character whose form on the connection depends on the next.
static std::string echoheld;

static bool echoholds() { return inserver && !local; }

static void echodone() {
    if (echoheld.empty()) return;
    std::string t;
    t.swap(echoheld);
    vxxprintf("%s", t.c_str());
}

static void echoout(const char *s) {
    if (!echoholds()) {
        vxxprintf("%s", s);
        flushout();
        return;
    }
    echoheld += s;
    if (ttpeek() > 0 && echoheld.size() < 1024) return;
    echodone();
}

void cmdecho(char c, int erase) {
    if (!dpx) return;
    std::string e = erase ? "\b \b" : "";
    unsigned char u = static_cast<unsigned char>(c);
    e += (erase && (u < 32 || u == 127)) ? '^' : c;
    echoout(e.c_str());
}

void cmdchardel() {
    if (!dpx) return;
    echoout("\b \b");
}

void cmdnewl(char c) {
    const char s[2] = {c, 0};
    if (echoholds()) {
        echoheld += s;
        echodone();
        return;
    }
    vxxprintf("%c", c);
    flushout();
}

void bleep() {
    if (!tt_bell) return;
    echodone();
    vxxprintf("\007");
    flushout();
}

// The bell for a control character typed into the line: echo like the others.
static void echobell() {
    if (tt_bell) echoout("\007");
}

static void cmdclrscn() {
    echodone();
    vxxprintf("\033[H\033[2J");
    flushout();
}

int cmdconchk() { return (pushc ? 1 : 0) + conchk(); }

// Shows a text with non-printing characters as "^".
static void showtext(const char *s) {
    for (; *s; s++) {
        unsigned char u = static_cast<unsigned char>(*s);
        if (u < 32 || u == 127) vxxprintf("^");
        else vxxprintf("%c", *s);
    }
}

void cmdrepaint() {
    vxxprintf("%s%s", cmprom ? cmprom : "", cmdbuf ? cmdbuf : "");
    flushout();
}

// ---- console input -----------------------------------------------------------------


int cmdgetc(int timo) {
    if (ttpeek() <= 0) echodone();   // nothing more in hand: the echo goes before a wait
    if (pushc && !askflag) {
        int c = pushc;
        pushc = 0;
        if (c == '?' && xcmfdb) cmdchardel();
        return c;
    }
    if ((local || !inserver) && timo <= 0) {
        // A character read just as an interrupt came is the first one typed after it.
        static int heldc = -1;
        if (intr_pending()) return -2;
        if (heldc >= 0) {
            int c = heldc;
            heldc = -1;
            return c;
        }
        for (;;) {
            // Waiting first closes the race with an interrupt that came just before.
            if (intr_wait(0, POLLIN, -1) == -2 || intr_pending()) return -2;
            unsigned char ch;
            ssize_t n = read(0, &ch, 1);
            if (n == 1 && intr_pending()) {
                heldc = ch;
                return -2;
            }
            if (n == 1) return ch;
            if (n < 0 && errno == EINTR) {
                if (chkintr()) return -2;
                continue;
            }
            return -1;
        }
    }
    for (;;) {
        int c = coninc(timo);
        if (c < 0 || !(sstelnet && !local)) return c;
        // The console is a Telnet client: line ends and option negotiation.
        if ((c == 3 || c == 4) && inserver && !x_logged) return -4;
        if (c == '\r') {
            if (tn_crflag) dodebug(DEB_LABEL, "gtword CR telnet error");
            tn_crflag = 1;
            return '\n';
        }
        if (tn_crflag && (c == '\n' || c == 0)) {
            tn_crflag = 0;
            continue;
        }
        tn_crflag = 0;
        if (c == 255) {
            echodone();   // a Telnet answer is written at once
            int r = ttstream.tndoop(255, vxxech, coninc);
            if (r == 1) dpx = vxxech = 1;
            else if (r == 2) dpx = vxxech = 0;
            else if (r == 3) return 255;
            else if (r == 6) doexit(0, -1);
            else if (r < 0) doexit(1, -1);
            continue;
        }
        return c;
    }
}

// ---- gtword ------------------------------------------------------------------------

static int editing_keys() {
    static int ttyin = -1;
    if (inserver) return 1;
    if (ttyin < 0) ttyin = isatty(0) ? 1 : 0;
    return ttyin;
}

// The atom is the n characters at pp, known to be what setatm(pp, 0) takes.
static void knownatom(std::size_t n) {
    std::memcpy(atmbuf, pp, n);
    atmbuf[n] = 0;
    cc = static_cast<int>(n);
}

// Ends a word at bp: the atom from pp (its length when known, else -1), the given end code.
static int endword(int code, int mode, const char *toolong, int known = -1) {
    np = cmbptr = bp;
    if (known >= 0) knownatom(static_cast<std::size_t>(known));
    else if (setatm(pp, mode) < 0) {
        echodone();
        vxxprintf("%s", toolong);
        cmflgs = -2;
        return -9;
    }
    inword = 0;
    cmflgs = code;
    return code;
}

// Ends the command at bp, the last word from pp: the line end's code, or -9.
static int endline(int known = -1) {
    *bp = 0;
    int r = endword(1, 0, "?Field too long error 2\n", known);
    if (r < 0) return r;
    crflag = 1;
    current = rlast;
    addcmd(cmdbuf);
    return 1;
}

// Erases the character before bp on the screen and in the buffer.
static void rubout() {
    bp--;
    *bp = 0;
    cmdchardel();
}

static int toolong_cmd() {
    echodone();
    bleep();
    vxxprintf("?Command too long, maximum length: %d.\n", CMDBL);
    cmflgs = -2;
    return -9;
}

// Characters of the buffer that need a look of their own, by grouping character: 1 ends a
// stretch of plain characters, 2 ends it in some states (a comment's start before a word,
// a switch's value after a switch).
static constexpr struct stretchstops {
    unsigned char v[2][256];
    constexpr stretchstops() : v() {
        for (int g = 0; g < 2; g++) {
            for (int c = 0; c <= ' '; c++) v[g][c] = 1;
            for (unsigned char c : {g ? '(' : '{', g ? ')' : '}', '"', '\\'}) v[g][c] = 1;
            for (unsigned char c : {';', '#', ':', '='}) v[g][c] = 2;
        }
    }
} stretch;

int lexfast = 1;

// The text at s ends the command in the buffer (and a command from a macro or file that
// lacks its line end is given one, as the loop gives it), without a line to join to it.
static bool lineend(char *s) {
    if (linebegin && blocklvl > 0) return false;
    if (*s == '\r' || *s == '\n') return true;
    if (*s || !cmnocon || pushc || s + 1 >= cmdbuf + CMDBUFL) return false;
    s[0] = '\r';
    s[1] = 0;
    return true;
}

// A word of plain characters already in the buffer and ended by a blank or the command's
// end, read in one scan with the result the character loop gives it: the atom, the
// pointers and the codes.  A backslash may quote any printing character but a grouping
// one (the loop passes over the pair; the atom keeps both, and the grouping would count
// there).  The blanks before the word are passed over as the loop would pass them.  -1
// when the loop must read on from bp (the word, if begun, is then under way).
static int plainword(int swmode) {
    const char go = gopen(), gc = gclose();
    const unsigned char *stops = stretch.v[cmfldflgs & 1];
    char *const limit = cmdbuf + CMDBL;
    char *s = bp;
    while (*s == ' ' && s < limit) s++;
    if (s > bp) bp = pp = s;
    chsrc = 0;
    char *const w = s;
    const bool sw = swmode && *w == '/';
    for (; s < limit; s++) {
        const unsigned char ch = static_cast<unsigned char>(*s);
        if (const unsigned char t = stops[ch]) {
            if (t == 2) {
                if (s == w && (ch == ';' || ch == '#')) break;
                if (sw && (ch == ':' || ch == '=')) break;
                continue;
            }
            if (ch != '\\' || !quoting || s + 1 >= limit) break;
            const char q = s[1];
            if (static_cast<unsigned char>(q) <= ' ' || q == go || q == gc) break;
            s++;
        }
    }
    const std::size_t n = static_cast<std::size_t>(s - w);
    if (s >= limit || n == 0 || n > static_cast<std::size_t>(ATMBL)) {
        if (n) {
            bp = s;
            inword = 1;
        }
        return -1;
    }
    bp = s;
    if (*s != ' ') {   // the command's end, as the loop ends a command from a buffer
        inword = 1;
        if (!lineend(s)) return -1;
        linebegin = 1;
        return endline(static_cast<int>(n));
    }
    bp++;
    brkchar = ' ';
    return endword(0, 0, nullptr, static_cast<int>(n));
}

// Characters of the rest of a command, by grouping character: 0 plain, 1 blank, 2
// backslash, 3 a possible end of the command, 4 a comment's start, quote, group or control
// character, after which the words matter.
static constexpr struct restclasses {
    unsigned char v[2][256];
    constexpr restclasses() : v() {
        for (int g = 0; g < 2; g++) {
            for (int c = 0; c < ' '; c++) v[g][c] = 4;
            for (unsigned char c : {'\r', '\n', '\0'}) v[g][c] = 3;
            for (unsigned char c : {g ? '(' : '{', g ? ')' : '}', '"', ';', '#'}) v[g][c] = 4;
            v[g][static_cast<unsigned char>(' ')] = 1;
            v[g][static_cast<unsigned char>('\\')] = 2;
        }
    }
} restclass;

int gtrest(char **start) {
    if (!lexfast || swarg || ungw || inword || np != bp || !*bp || kstartactive) return -1;
    const unsigned char *cls = restclass.v[cmfldflgs & 1];
    char *const limit = cmdbuf + CMDBL;
    char *s = bp;
    while (*s == ' ' && s < limit) s++;
    char *const first = s;
    char *last = s;       // where the last word begins
    char *run = s;        // where the atom a word from here would give begins
    bool ended = false;   // a blank ended a word
    for (;;) {
        while (!cls[static_cast<unsigned char>(*s)]) s++;
        if (s >= limit || s - run > ATMBL) return -1;
        const unsigned char c = cls[static_cast<unsigned char>(*s)];
        if (c == 1) {
            ended = true;
            last = run = ++s;
        } else if (c == 2) {
            if (!quoting) {
                s++;
                continue;
            }
            const unsigned char q = static_cast<unsigned char>(s[1]);
            if (cls[q] >= 3) return -1;
            if (q == ' ') {   // the word goes on, but its atom ends with the backslash
                if (s + 1 - run > ATMBL) return -1;
                run = s + 2;
            }
            s += 2;
        } else if (c == 3) {
            break;
        } else {
            return -1;
        }
    }
    if (!lineend(s)) return -1;
    crflag = qmflag = esflag = 0;
    chsrc = 0;
    if (ended) brkchar = ' ';
    bp = s;
    while (bp > cmdbuf && (bp[-1] == ' ' || bp[-1] == '\t')) bp--;
    pp = last > bp ? bp : last;
    *start = first < s ? first : pp;
    linebegin = 1;
    int n = 0;
    while (pp + n < bp && pp[n] != ' ') n++;
    return endline(n);
}

static int gtword1(int swmode) {
    const char go = gopen(), gc = gclose();
    crflag = qmflag = esflag = 0;
    if (swarg) {
        swarg = 0;
        inword = 1;
    }
    if (ungw) {   // a word pushed back after a token character
        while (*pp == ' ') pp++;
        if (*pp) pp++;
        if (setatm(pp, 2) < 0) {
            vxxprintf("?Saved word too long\n");
            return -9;
        }
        ungw = 0;
        cmflgs = cmfsav;
        return cmflgs;
    }
    pp = np;
    if (bp >= cmdbuf + CMDBL) return toolong_cmd();
    if (lexfast && !inword && np == bp && *bp && !kstartactive) {
        const int r = plainword(swmode);
        if (r >= 0) return r;
    }
    int depth = 0, quotes = 0, firstc = 0;
    for (const char *s = np; s < bp; s++) {
        if (*s == go) depth++;
        else if (*s == gc && depth > 0) depth--;
        if (!firstc && static_cast<unsigned char>(*s) > ' ') firstc = static_cast<unsigned char>(*s);
        if (*s == '"') quotes++;
    }
    int bsq = 0;           // the next character is quoted by a backslash
    char *comment = nullptr;   // where an open comment began
    char *const limit = cmdbuf + CMDBL;
    for (;;) {
        // Characters already in the buffer that need no look of their own (no blank,
        // control, group, quote or backslash, nor the start of a comment or of a switch's
        // value) are passed over together; they only make the word go on.
        if (!bsq && !comment && *bp) {
            const unsigned char *stops = stretch.v[go == '(' ? 1 : 0];
            char *q = bp;
            while (q < limit) {
                unsigned char ch = static_cast<unsigned char>(*q);
                if (const unsigned char t = stops[ch]) {
                    if (t == 1) break;
                    if (!inword && (ch == ';' || ch == '#')) break;
                    if (!firstc) firstc = ch;
                    if (swmode && firstc == '/' && (ch == ':' || ch == '=')) break;
                } else if (!firstc) {
                    firstc = ch;
                }
                inword = 1;
                q++;
            }
            if (q > bp) {
                bp = q;
                chsrc = 0;
                continue;
            }
        }
        int c = static_cast<unsigned char>(*bp);
        int fromcon = 0, echo = 0;
        if (c == 0 && cmnocon && !pushc && bp + 1 < cmdbuf + CMDBUFL) {
            // A macro or file command that lacks its line end is ended here, not
            // continued from the keyboard.
            bp[0] = '\r';
            bp[1] = 0;
            c = '\r';
        }
        if (c == 0) {
            echo = !pushc || askflag;   // a pushed-back character was shown already
            c = cmdgetc(timelimit);
            chsrc = 1;
            fromcon = 1;
            if (intr_pending()) {   // the guard around the command loop reports it
                cmflgs = -2;
                return -9;
            }
            if (timelimit && c < -1) return -10;
            if (c >= 0 && ((!local && cmdadl) /* || our Telnet-option server is started */)) {
                int k = kstart(c);
                if (k == 1 || k == -1) {
                    justone = (k == -1);
                    sstate = (k == 1) ? 'v' : 'x';
                    g_proto = protocol;
                    protocol = 0;
                    cmdbuf[0] = 0;
                    return -3;
                }
            }
            brkchar = static_cast<char>(c);
            if (inserver && c < 0) return -4;
            if (c < 0) return -4;
            c &= cmdmsk;
        } else {
            chsrc = 0;
        }
        const int keys = fromcon && (xcmdsrc == 0 || askflag) && editing_keys();

        if (!firstc && c > ' ') firstc = c;
        if (c == '"' && !bsq) quotes++;

        if (bsq) {   // the character after a backslash
            bsq = 0;
            if (c == '\r' || c == '\n') {
                if (fromcon) {
                    if (bp >= cmdbuf + CMDBL) return toolong_cmd();
                    *bp++ = '\\';
                }
                // handled below as an ordinary line end
            } else {
                if (!fromcon) {
                    bp++;
                } else if (c > 32 && c != '?' && c != 127) {
                    if (bp + 2 > cmdbuf + CMDBL) return toolong_cmd();
                    *bp++ = '\\';
                    *bp++ = static_cast<char>(c);
                    if (echo) cmdecho(static_cast<char>(c), 0);
                    *bp = 0;
                } else {
                    if (bp >= cmdbuf + CMDBL) return toolong_cmd();
                    *bp++ = static_cast<char>(c);
                    if (echo) cmdecho(static_cast<char>(c), 1);
                    *bp = 0;
                }
                if (fromcon) linebegin = 0;
                if (!comment) inword = 1;
                continue;
            }
        }
        if (c == '\t') c = comment ? ' ' : 27;
        if (c == 12) {
            if (fromcon) cmdclrscn();
            c = '\n';
        }
        if (quoting && !comment && c == '\\') {
            bsq = 1;
            if (!fromcon) bp++;
            else if (echo) cmdecho('\\', 0);
            continue;
        }
        if (quoting && !inword && !comment && (c == ';' || c == '#')) comment = bp;

        if (c == ' ' && !kstartactive && !comment) {
            if (bp >= cmdbuf + CMDBL) return toolong_cmd();
            *bp++ = ' ';
            if (fromcon) {
                *bp = 0;
                if (echo) cmdecho(' ', 0);
            }
            if (!inword) {
                pp = bp;
                continue;
            }
            if (firstc == '"' && !(quotes >= 2 && bp - 2 >= pp && bp[-2] == '"')) continue;
            if (firstc == go && depth > 0) continue;
            brkchar = ' ';
            return endword(0, 0, "?Field too long error 1\n");
        }
        if (c == go) depth++;
        else if (c == gc && depth > 0) {
            depth--;
            if (linebegin && blocklvl > 0) blocklvl--;
        }
        if (swmode && firstc == '/' && !comment && !kstartactive && (c == ':' || c == '=')) {
            if (bp >= cmdbuf + CMDBL) return toolong_cmd();
            *bp++ = static_cast<char>(c);
            if (fromcon) {
                *bp = 0;
                if (echo) cmdecho(static_cast<char>(c), 0);
            }
            if (!(firstc == go && depth > 0)) {
                brkchar = static_cast<char>(c);
                return endword(4, 0, "?Field too long error 1\n");
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (fromcon && echo && dpx) cmdnewl('\n');
            char *lineend = bp;   // where the line end sits in a buffer
            if (comment) {
                bp = comment;
                comment = nullptr;
                pp = bp;
            }
            while (bp > cmdbuf && (bp[-1] == ' ' || bp[-1] == '\t')) bp--;
            if (pp > bp) pp = bp;
            // Drop a line end that stays inside the buffer (its text goes on after it).
            auto dropend = [&]() {
                if (fromcon) return;
                std::memmove(bp, lineend + 1, std::strlen(lineend + 1) + 1);
            };
            // A buffered command whose last line leaves a block open ends there: no more
            // text can close it, and going on would read the same line end forever.
            if (linebegin && blocklvl > 0 && (fromcon || lineend[1])) {
                if (fromcon) *bp = 0;
                else dropend();
                continue;
            }
            linebegin = 1;
            char last = bp > cmdbuf ? bp[-1] : 0;
            char before = bp > cmdbuf + 1 ? bp[-2] : 0;
            bool contdash = last == '-' && before != '\\';
            bool contgrp = last == go && before != '\\';
            // A command taken from a buffer is one line already: its line end completes it.
            if (!fromcon || (!contdash && !contgrp && blocklvl <= 0)) return endline();
            if (contdash) {
                bp--;
            } else if (contgrp) {
                if (bp >= cmdbuf + CMDBL) return toolong_cmd();
                *bp++ = ' ';
                blocklvl++;
            } else {
                if (bp >= cmdbuf + CMDBL) return toolong_cmd();
                *bp++ = ',';
            }
            *bp = 0;
            continue;
        }
        if (keys) {
            if (c == 27) {
                echodone();
                msleep(200);
                if (cmdconchk() >= 2) {
                    int c2 = cmdgetc(0);
                    if (c2 == '[' || c2 == 'O') {
                        int c3 = cmdgetc(0);
                        if (c3 == 'A') c = 16;
                        else if (c3 == 'B') c = 14;
                        else if (c3 == 'C' || c3 == 'D') {
                            bleep();
                            continue;
                        }
                    } else if (c2 > 0) {
                        pushc = c2;
                    }
                }
            }
            switch (c) {
            case 23: {   // Ctrl-W: the word before the cursor
                if (bp <= cmdbuf) {
                    bleep();
                    cmflgs = -1;
                    return -1;
                }
                auto wordch = [](char ch) {
                    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') || ch == '@';
                };
                while (bp > cmdbuf && !wordch(bp[-1])) rubout();
                while (bp > cmdbuf && wordch(bp[-1])) rubout();
                cmflgs = -1;
                return -1;
            }
            case 18:   // Ctrl-R: show the line again
                echodone();
                vxxprintf("\n%s", cmprom);
                showtext(cmdbuf);
                flushout();
                continue;
            case 8:
            case 127: {
                if (bp <= cmdbuf) {
                    bleep();
                    continue;
                }
                char e = bp[-1];
                if (e == gc) depth++;
                else if (e == go && depth > 0) depth--;
                else if (e == '"' && quotes > 0) quotes--;
                if (e == ' ' && depth == 0) inword = 0;
                rubout();
                if (bp <= pp) {
                    cmflgs = -1;
                    return -1;
                }
                continue;
            }
            case 21:   // Ctrl-U: the whole line
                while (bp > cmdbuf) rubout();
                atmbuf[0] = 0;
                cmflgs = -1;
                return -1;
            case 16:
            case 2:
            case 14:
                if (on_recall && cm_recall > 0) {
                    int r = (c == 14) ? cmrecall_forward() : cmrecall_back();
                    if (r < 0) {
                        cmflgs = -1;
                        return -1;
                    }
                }
                bleep();
                continue;
            default:
                break;
            }
            if (c == '?' && !askflag && (!quoting || kstartactive)) c = 27;
            if ((c == '?' && !askflag) || c == 27) {   // help or completion asked for
                if (comment) {
                    bleep();
                    continue;
                }
                if (c == '?') cmdecho('?', 0);
                *bp = 0;
                if (setatm(pp, 0) < 0) {
                    echodone();
                    vxxprintf("?Too long\n");
                    return -9;
                }
                int code = (c == '?') ? 3 : 2;
                (code == 3 ? qmflag : esflag) = 1;
                cmflgs = code;
                return code;
            }
        }
        if (c > 31) {
            if (fromcon) linebegin = 0;
            if (fromcon && echo) cmdecho(static_cast<char>(c), 0);
            if (!comment) inword = 1;
            if (bp >= cmdbuf + CMDBL) return toolong_cmd();
            *bp++ = static_cast<char>(c);
            if (fromcon) *bp = 0;
            continue;
        }
        if (fromcon) {
            echobell();
        } else {
            std::memmove(bp, bp + 1, std::strlen(bp + 1) + 1);
        }
    }
}

int gtword(int swmode) {
    int r = gtword1(swmode);
    if (!echoheld.empty()) echodone();
    return r;
}
