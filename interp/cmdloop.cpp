// The command loop (`parser`), the command-source stack with its push and pop, reading
// the next command out of a macro, the stack display, and recovery after an interrupt.
//
// The loop keeps nothing on its own stack across a command: every level lives in the
// globals below, so a nested call (a hook macro run by domac, TAKE with arguments) works
// on the same stack and returns as soon as the level current at its entry is gone.
#include "interp/cmdloop.h"

#include "core/ttline.h"
#include "core/ztvdb.h"
#include "interp/cmdtab.h"
#include "protocol/proto.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdcodes.h"
#include "interp/cmdfiles.h"
#include "interp/conditions.h"
#include "interp/evaluate.h"
#include "interp/sexpr.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/loops.h"
#include "interp/macros.h"
#include "interp/queries.h"
#include "interp/recall.h"
#include "interp/variables.h"
#include "interp/varcmds.h"
#include "protocol/packet.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xfersettings.h"
#include "protocol/xferfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <utility>

const char *userv = "User Interface 8.0.261, 11 Sep 2002";   // SHOW VERSIONS

cmdstk_entry *cmdstk = nullptr;
int cmdlvl = 0;
int maclvl = -1;
int xcmdsrc = 0;
int *ifcmd = nullptr, *iftest = nullptr, *count = nullptr, *intime = nullptr,
    *inpcas = nullptr, *takerr = nullptr, *merror = nullptr, *xquiet = nullptr;
char *prstring[CMDSTKL] = {};
int lastcmd[128] = {};
int nulcmd = 0;
int repars = 0;
int fnsuccess = 1;
int fnerror = 1;
int getcmd = 0, sndcmd = 0;
int doconx = -1;
int cmdstats[256] = {-1};
char lblbuf[50] = "";

cmd_ops cmdops = {
    .run = [](int) { return -2; },
    .xferreset = [] {},
    .ztvstop = [] {},
};

void cmd_register(const cmd_ops &ops) { cmdops = ops; }
int cm_retry = 1;
int mecho = 0;
int tra_cmd = 0;
int hints = 1;
int quickcmds = 1;

namespace {

int on_ctrlc_running = 0;   // "on_ctrlc" is running (a second interrupt must not rerun it)

// The command text for messages, without its line end.
std::string shown(const char *s) {
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
    return t;
}

// The TAKE file of the current level is used up.
bool takeateof() {
    if (tlevel < 0 || !tfile[tlevel]) return true;
    return std::feof(tfile[tlevel]) != 0;
}

bool takepeekeof() {
    if (tlevel < 0 || !tfile[tlevel]) return true;
    int c = std::getc(tfile[tlevel]);
    if (c == EOF) return true;
    std::ungetc(c, tfile[tlevel]);
    return false;
}

// Puts a command into the command buffer for the lexer, which then reads it as typed.
void setcmdbuf(const char *text) {
    std::string t = text ? text : "";
    cmini(0);
    vxstrncpy(cmdbuf, t.c_str(), CMDBL + 1);
    cmres();
}

void showstackafter() {
    if (quiet || xcmdsrc == 0) return;
    vxxprintf("Command stack:\n");
    shostack();
}

// The command without its last word (trailing blanks first), keeping the blank before it.
std::string withoutlastword(const char *s) {
    std::string t = shown(s);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    while (!t.empty() && t.back() != ' ' && t.back() != '\t') t.pop_back();
    return t;
}

// The loop's reset of the per-command transfer settings has run, and only commands taken
// without the parser ran since.  Module-wide: a nested loop's parsed command clears it too.
bool resetdone = false;

// The rest of the failed line that was typed ahead at the prompt, read and thrown away;
// a field that ended the line leaves the next line alone.
void droptypeahead() {
    char b = cmgbrk();
    if (b == '\r' || b == '\n') return;
    while (conchk() > 0) {
        int c = coninc(0);
        if (c < 0 || c == '\r' || c == '\n') break;
    }
}

// A command failed with its message printed.
void failedcommand() {
    success = 0;
    if (!pflag && tlevel < 0) fatal("Tolvex command error in background execution");
}

// What every command starts from, before its keyword is parsed.
void freshcommand() {
    recursive = 0;
    xfiletype = -1;
    addlist = 0;
    on_recall = 1;
    cmres();
    havetoken = 0;
    bye_active = 0;
    repars = 0;
}

// Records command code x as the one running: the IF/ELSE bookkeeping and the last command
// of the macro level.
void notecommand(int x) {
    topcmd = x;
    if (maclvl >= 0 && maclvl < 128) lastcmd[maclvl] = x;
    if (ifcmd[cmdlvl]) {
        ifcmd[cmdlvl]++;
        if (ifcmd[cmdlvl] > 2 && x != XXELSE && x != XXCOMMENT) ifcmd[cmdlvl] = 0;
    }
}

// The characters of a label word that the lexer and the evaluator leave as they are.
constexpr struct wordset {
    bool v[256];
    constexpr wordset() : v() {
        for (int c = '!'; c <= '~'; c++) v[c] = true;
        for (unsigned char c : {'\\', '?', '{', '}', '(', ')', '"', ';', '#', ',', '-', '[', ']',
                                '%', '&', '$', '@', '='})
            v[c] = false;
    }
} plainchar;

const char *skipblank(const char *s) {
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

// The word at s when it is plain and all that is left of the command (blanks after it
// allowed): its length, or -1.
int lastplainword(const char *s) {
    const char *w = s;
    while (plainchar.v[static_cast<unsigned char>(*s)]) s++;
    const int n = static_cast<int>(s - w);
    if (n > 48) return -1;
    s = skipblank(s);
    return *s == '\r' && !s[1] ? n : -1;
}

bool atend(const char *s) { return *s == '\r' && !s[1]; }

// The command code of the words the shortcuts know, as the command table gives it (an
// abbreviation may stop being unique when a command is added): asked once.
int wordcode(const char *word, size_t n) {
    static struct known {
        const char *word;
        size_t len;
        int code;
    } codes[] = {{"decr", 4, -1}, {"decrement", 9, -1}, {"goto", 4, -1},
                 {"if", 2, -1},   {"incr", 4, -1},      {"increment", 9, -1}};
    static bool asked = false;
    if (!asked) {
        for (known &k : codes) {
            int at = 0;
            k.code = lookup(cmdtab, k.word, ncmd, &at);
        }
        asked = true;
    }
    for (const known &k : codes)
        if (k.len == n && (word[0] | 0x20) == k.word[0] && !strncasecmp(word, k.word, n))
            return k.code;
    return -1;
}

// A command the loop can run without parsing: its code and what it names.
struct quickcmd {
    int cx = -1;
    const char *word = nullptr;   // the label of a label or GOTO, the variable of INCREMENT
    int len = 0;
    int amount = 1;
    quickif cond{};               // IF's condition and object
    const char *def = nullptr;    // the expression of "." with "::="
    int deflen = 0;
};

// The text of a \%c variable when evaluating it can do nothing but give that text: a
// short number.
bool plainnumber(unsigned char c) {
    // Its own characters leave out the backslash, so the text is read once.
    const char *v = c <= 127 ? pctvalue(c) : nullptr;
    if (!v || !*v) return false;
    for (const char *p = v; *p; p++)
        if (p - v >= 32 ||
            (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.'))
            return false;
    return true;
}

// The expression of ".\%c ::= expression" when the definition field reads it as it
// stands: operators, digits, letters and spaces, and \%c references; its length with
// trailing blanks dropped, or -1.
int plainexpression(const char *s) {
    const char *e = s;
    for (; *e && *e != '\r'; e++) {
        const unsigned char c = static_cast<unsigned char>(*e);
        if (c == '\\') {
            if (e[1] != '%' || !std::isalnum(static_cast<unsigned char>(e[2]))) return -1;
            e += 2;
        } else if (!std::isalnum(c) && !std::strchr(" +-*/%&|^!<>@~.", c)) {
            return -1;
        }
        if (e - s > 200) return -1;
    }
    if (!atend(e)) return -1;
    while (e > s && (e[-1] == ' ' || e[-1] == '\t')) e--;
    // A line that ends in "-" goes on as a continuation where lines are read.
    if (e == s || e[-1] == '-') return -1;
    return static_cast<int>(e - s);
}

// The amount of INCREMENT or DECREMENT as the number field reads it, when it needs no
// more than a numeral or the plain text of a \%c variable; false otherwise.
bool quickamount(const char *field, int len, int &amount) {
    std::string t(field, static_cast<size_t>(len));
    if (len == 3 && t[0] == '\\' && t[1] == '%' && std::isalnum(static_cast<unsigned char>(t[2]))) {
        const char *v = pctplain(static_cast<unsigned char>(t[2]));
        if (!v) return false;
        if (!*v) v = "1";   // the field's default
        if (!chknum(v)) return false;
        amount = vxclampatoi(v);
        return true;
    }
    if (t.find_first_not_of("0123456789+-") != std::string::npos || !chknum(t.c_str()))
        return false;
    amount = vxclampatoi(t.c_str());
    return true;
}

// The macro commands that loops run on every pass, when they hold nothing to evaluate
// but \%c variables: a label (":" and one plain word, or ":" alone), GOTO with one plain
// word, INCREMENT or DECREMENT of a \%c variable by a numeral or a \%c variable, IF
// with one comparison (interp/conditions.h, quickif), and ".\%c ::= expression" while
// \%c holds a plain number (its first word is evaluated as a keyword first).
// For these the parse gives what the fields below give, and none of these commands
// passes a gate of docmd outside the service daemon.
quickcmd quickshape(const char *s) {
    quickcmd q;
    // The lexer drops a tab wherever it stands, which joins words and changes texts:
    // such a command is left to it.
    if (std::strchr(s, '\t')) return q;
    s = skipblank(s);
    if (s[0] == '.' && s[1] == '\\' && s[2] == '%' &&
        std::isalnum(static_cast<unsigned char>(s[3])) && (s[4] == ' ' || s[4] == '\t')) {
        // The first word is evaluated as a keyword before it is known for the "." form.
        if (!plainnumber(static_cast<unsigned char>(s[3]))) return q;
        q.word = s + 1;
        q.len = 3;
        const char *op = skipblank(s + 4);
        if (std::strncmp(op, "::=", 3) != 0 || (op[3] != ' ' && op[3] != '\t')) return q;
        q.def = skipblank(op + 3);
        q.deflen = plainexpression(q.def);
        if (q.deflen > 0) q.cx = XXDEFINE;
        return q;
    }
    if (*s == ':') {
        // Blanks after the colon end the label there: a word after them is not confirmed.
        q.word = s + 1;
        q.len = lastplainword(q.word);
        if (q.len >= 0) q.cx = XXLABEL;
        return q;
    }
    size_t n = 0;
    while (std::isalpha(static_cast<unsigned char>(s[n]))) n++;
    if (s[n] != ' ' && s[n] != '\t') return q;
    const int cx = wordcode(s, n);
    s = skipblank(s + n);
    if (cx == XXGOTO) {
        q.word = s;
        q.len = lastplainword(s);
        if (q.len > 0) q.cx = cx;
        return q;
    }
    if (cx == XXIF) {
        if (quickifshape(s, q.cond) == 0) q.cx = cx;
        return q;
    }
    if (cx != XXINCREMENT && cx != XXDECREMENT) return q;
    if (s[0] != '\\' || s[1] != '%' || !std::isalnum(static_cast<unsigned char>(s[2])) ||
        (s[3] != ' ' && s[3] != '\t' && s[3] != '\r'))
        return q;
    q.word = s;
    q.len = 3;
    s = skipblank(s + 3);
    if (!atend(s)) {
        const char *amount = s;
        if (s[0] == '\\' && s[1] == '%' && std::isalnum(static_cast<unsigned char>(s[2]))) s += 3;
        else
            while ((*s >= '0' && *s <= '9') || *s == '-' || *s == '+') s++;
        const int len = static_cast<int>(s - amount);
        s = skipblank(s);
        if (len == 0 || !atend(s) || !quickamount(amount, len, q.amount)) return q;
    }
    q.cx = cx;
    return q;
}

// Runs the command in the buffer without the parser when quickshape knows it and nothing
// watches the parse: no debug log, no recording of macro commands, not in the service
// daemon (whose permissions docmd applies), not when commands are read as comments.  It
// does what the parse and docmd would: the state each command starts from, the code
// recorded and counted, then the command's own work.  False when the parser must run it.
bool quickcommand(int mode) {
    if (!quickcmds || mode == 2 || deblog || force_add || inserver) return false;
    const quickcmd q = quickshape(cmdbuf);
    if (q.cx < 0) return false;
    freshcommand();
    if (q.cx == XXLABEL || q.cx == XXDEFINE) havetoken = 1;   // read as a token, ":" or "."
    notecommand(q.cx);
    rtimer();
    fnsuccess = 1;
    doconx = 0;
    if (cmdstats[0] == -1) std::memset(cmdstats, 0, sizeof cmdstats);
    cmdstats[q.cx]++;
    if (q.cx == XXGOTO) {
        std::memcpy(lblbuf, q.word, static_cast<size_t>(q.len));
        lblbuf[q.len] = '\0';
        // The label field would have read the command to its end: leaving a block on the
        // way confirms a command of its own and must find nothing left in the buffer.
        cmflgs = 1;
        dogoto(lblbuf, XXGOTO);
    } else if (q.cx == XXIF) {
        quickifrun(q.cond);
    } else if (q.cx != XXLABEL) {
        const char name[4] = {q.word[0], q.word[1], q.word[2], '\0'};
        int x;
        if (q.cx == XXDEFINE) {
            std::string def(q.def, static_cast<size_t>(q.deflen));
            x = definition(XXDEFINE, name, 1, std::move(def), true, true);
        } else {
            x = incrby(name, q.amount, q.cx == XXINCREMENT);
        }
        // As the loop ends a parsed command.
        if (fnerror && !fnsuccess) success = 0;
        if (!intr_pending() && x == -9) {
            failedcommand();
            showstackafter();
            cmini(vxxech);
        }
    }
    return true;
}

// Parses the keyword of the command in the buffer and runs it; returns docmd's result.
// At the prompt a failed command may be offered again for editing (SET COMMAND RETRY).
int runcommand(int mode) {
    int x;
    for (;;) {
        freshcommand();
        x = cmkey2(cmdtab, ncmd, "Command", "", toktab, xxstring, 1);
        if (x == -5) {
            int c = chktok(toktab);
            havetoken = 1;
            if (nopush && (c == '!' || c == '<' || c == '@')) {
                char *s = nullptr;
                cmtxt("Text to be ignored", "", &s, nullptr);
                success = 0;
                x = XXCOMMENT;
            } else if ((x = tokcode(c)) < 0) {
                if (!quiet) vxxprintf("\n?Invalid - \"%s\"\n", shown(cmdbuf).c_str());
                showstackafter();
                x = -2;
            }
        }
        if (x >= 0) {
            notecommand(x);
            if (mode == 2) x = XXCOMMENT;
        }
        fnsuccess = 1;
        x = cmdops.run(x);
        if (fnerror && !fnsuccess) success = 0;
        if (intr_pending()) return x;
        if (x == -2 || x == -6) {
            vxxprintf("?Invalid: %s\n", shown(cmdbuf).c_str());
            x = -9;
        }
        if (x == -9) {
            failedcommand();
            // What was typed after the failing field is not run: neither as the retried
            // command's continuation nor as a command of its own.
            if (cmdsrc() == 0) droptypeahead();
            // A REDO that found nothing has no command of its own to offer again, and lines
            // already typed ahead (a paste) are commands of their own, not the correction.
            if (cmdsrc() == 0 && cm_retry && pflag && topcmd != XXREDO && conchk() <= 0) {
                std::string rest = withoutlastword(cmdbuf);
                if (!rest.empty()) {
                    cmini(vxxech);
                    vxstrncpy(cmdbuf, rest.c_str(), CMDBL + 1);
                    cmres();
                    prompt(xxstring);
                    vxxprintf("%s", rest.c_str());
                    std::fflush(stdout);
                    continue;
                }
            }
            showstackafter();
            cmini(vxxech);
            return x;
        }
        if (x == -4) doexit(0, xitsta);
        if (x == -1) continue;
        return x;
    }
}

constexpr const char *BANNER = "\n*************************\n";
constexpr const char *ROBUST = " . As a last resort, give a ROBUST command and try again.\n";

void hintsline(bool two) {
    vxxprintf("\nHINTS... If the preceding error message%s not explain the failure:\n",
              two ? "s do" : " does");
}

void hintsend(int oserr) {
    vxxprintf("%s", BANNER);
    vxxprintf("SEND-class command failed.\n");
    vxxprintf(" Packets sent: %d\n", spackets);
    vxxprintf(" Retransmissions: %d\n", retrans);
    vxxprintf(" Timeouts: %d\n", timeouts);
    vxxprintf(" Damaged packets: %d\n", crunched);
    int msgs = 0;
    if (epktrcvd) {
        vxxprintf(" Transfer canceled by receiver.\n");
        vxxprintf(" Receiver's message: \"%s\"\n", epktmsg);
        msgs++;
    } else if (*epktmsg) {
        vxxprintf(" Fatal Tolvex Protocol Error: %s\n", epktmsg);
        msgs++;
    }
    if (local && !network && carrier) ttgmdm();
    if (oserr) {
        vxxprintf(" Most recent local OS error: \"%s\"\n", std::strerror(oserr));
        msgs++;
    }
    hintsline(msgs >= 2);
    if (!local && rpackets > 0) {
        if (flow) vxxprintf(" . Give me a SET FLOW NONE command and try again.\n");
        else vxxprintf(" . Give me a SET FLOW XON/XOFF command and try again.\n");
    }
    if (local && rpackets > 0) {
        vxxprintf(" . Try changing the remote Tolvex's FLOW-CONTROL setting.\n");
        if (!network && mdmtyp > 0 && spackets < 3 * crunched)
            vxxprintf(" . Try placing a new call to get a cleaner connection.\n");
    }
    if (local && rpackets == 0) vxxprintf(" . Did you start a Tolvex receiver on the far end?\n");
    if (spackets < 3 * timeouts) vxxprintf(" . Adjust the timeout method (see HELP SET SEND).\n");
    if (spackets < 3 * retrans) vxxprintf(" . Increase the retry limit (see HELP SET RETRY).\n");
    if (prefixing != 0 && rpackets > 2) vxxprintf(" . Try it again with SET PREFIXING ALL.\n");
    if (streamed) vxxprintf(" . Try it again with SET STREAMING OFF.\n");
    else if (reliable) vxxprintf(" . Try it again with SET RELIABLE OFF.\n");
    if (clearrq > 0 && prefixing == 3) vxxprintf(" . Try it again with SET CLEAR-CHANNEL OFF.\n");
    if (parity == 0) vxxprintf(" . Try it again with SET PARITY SPACE.\n");
    vxxprintf("%s", ROBUST);
    vxxprintf("Also:\n");
    vxxprintf(" . Be sure the source file has read permission.\n");
    vxxprintf(" . Be sure the target directory has write permission.\n");
    vxxprintf("(Use SET HINTS OFF to suppress hints.)\n");
    vxxprintf("*************************\n\n");
}

void hintget(int oserr) {
    bool get = topcmd == XXGET || topcmd == XXREGET || topcmd == XXRETRIEVE ||
               topcmd == XXMGET || topcmd == XXCGET;
    vxxprintf("%s", BANNER);
    vxxprintf("RECEIVE- or GET-class command failed.\n");
    vxxprintf(" Packets received: %d\n", rpackets);
    vxxprintf(" Damaged packets: %d\n", crunched);
    vxxprintf(" Timeouts: %d\n", timeouts);
    if (rpackets > 0) vxxprintf(" Packet length: %d\n", urpsiz);
    if (epktrcvd) {
        vxxprintf(" Transfer canceled by sender.\n");
        vxxprintf(" Sender's message: \"%s\"\n", epktmsg);
    }
    if (oserr) vxxprintf(" Most recent local error: \"%s\"\n", std::strerror(oserr));
    hintsline(epktrcvd != 0);
    if (local && get) vxxprintf(" . Did you start a Tolvex SERVER on the far end?\n");
    if (local && rpackets > 0)
        vxxprintf(" . Choose a different FLOW-CONTROL setting and try again.\n");
    else if (local && !get)
        vxxprintf(" . Did you start a Tolvex SENDer on the far end?\n");
    if (!local && get) vxxprintf(" . Is the other Tolvex in (or does it have) SERVER mode?\n");
    if (rpackets > 0) {
        if (urpsiz > 90) vxxprintf(" . Try smaller packets (SET RECEIVE PACKET-LENGTH).\n");
        if (wslotr > 1 && !streamed) vxxprintf(" . Try a smaller window size (SET WINDOW).\n");
    }
    if (!local && rpackets > 0) {
        if (flow) vxxprintf(" . Give me a SET FLOW NONE command and try again.\n");
        else vxxprintf(" . Give me a SET FLOW XON/XOFF command and try again.\n");
    }
    if (streamed) vxxprintf(" . Try it again with SET STREAMING OFF.\n");
    else if (reliable && local) vxxprintf(" . Try it again with SET RELIABLE OFF.\n");
    else if (parity == 0) vxxprintf(" . Try it again with SET PARITY SPACE.\n");
    vxxprintf("%s", ROBUST);
    vxxprintf("Also:\n");
    vxxprintf(" . Be sure the target directory has write permission.\n");
    const char *peer = get ? "server" : "sender";
    vxxprintf(" . Try telling the %s to SET PREFIXING ALL.\n", peer);
    vxxprintf(" . Try giving a ROBUST command to the %s.\n", peer);
    vxxprintf("(Use SET HINTS OFF to suppress hints.)\n");
    vxxprintf("*************************\n\n");
}

// After a failed transfer at the prompt, what to try next.
void showhints() {
    // A transfer the user cancelled (X, Z, E, Ctrl-C) failed as asked: nothing to explain.
    if (success || !hints || interrupted || intr_pending() || fatalio || xcmdsrc != 0) return;
    int oserr = errno;
    if (sndcmd) hintsend(oserr);
    else if (getcmd) hintget(oserr);
}

}  // namespace

int pushclvl(int source, int level, int flags) {
    if (!cmdstk || cmdlvl + 1 >= CMDSTKL) return -1;
    int b = cmdlvl++;
    ifcmd[cmdlvl] = 0;
    iftest[cmdlvl] = 0;
    count[cmdlvl] = count[b];
    intime[cmdlvl] = intime[b];
    inpcas[cmdlvl] = inpcas[b];
    takerr[cmdlvl] = takerr[b];
    merror[cmdlvl] = merror[b];
    xquiet[cmdlvl] = quiet;
    cmdstk[cmdlvl] = cmdstk_entry{source, level, flags};
    xcmdsrc = source;
    return cmdlvl;
}

int cmdsrc() {
    if (!cmdstk || cmdlvl == 0) return 0;
    switch (cmdstk[cmdlvl].source) {
    case SRC_TAKE: return 1;
    case SRC_MACRO: return 2;
    default: return -1;
    }
}

int getncm(char *buf, int max) {
    buf[0] = 0;
    if (maclvl < 0 || !macp[maclvl] || !*macp[maclvl]) {
        popclvl();
        return -1;
    }
    const char *p = macp[maclvl];
    int n = 0, parens = 0, braces = 0;
    bool quoted = false;
    auto put = [&](char c) {
        if (n < max) buf[n++] = c;
    };
    // The characters the splitting looks at; the end of the text is one of them.
    static constexpr struct stopset {
        bool v[256];
        constexpr stopset() : v() {
            for (unsigned char c : {'\\', ',', '"', '(', ')', '{', '}', '\0'}) v[c] = true;
        }
    } stops;
    while (*p) {
        // A stretch that holds nothing the splitting looks at is copied as it stands.
        const char *run = p;
        while (!stops.v[static_cast<unsigned char>(*run)]) run++;
        if (run > p) {
            const int len = static_cast<int>(run - p);
            const int fits = len < max - n ? len : max - n;
            if (fits > 0) std::memcpy(buf + n, p, static_cast<size_t>(fits));
            n += fits;
            p = run;
        }
        const char c = *p;
        if (!c) break;
        if (c == '\\') {
            put(c);
            p++;
            if (!*p) break;
            // \{65} is one character: its brace is counted so that the closing one
            // balances it.
            if (*p == '{' && p[1] >= '0' && p[1] <= '9') continue;
            put(*p++);
            continue;
        }
        if (c == ',' && !parens && !braces && !quoted) {
            p++;
            break;
        }
        if (c == '"') quoted = !quoted;
        else if (c == '(') parens++;
        else if (c == ')' && parens > 0) parens--;
        else if (c == '{') braces++;
        else if (c == '}' && braces > 0) braces--;
        put(c);
        p++;
    }
    macp[maclvl] = const_cast<char *>(p);
    buf[n] = 0;
    if (n > 0 && mecho && pflag) vxxprintf("%s\n", buf);
    // Two adjacent commas give a blank command: it too needs its line end.
    buf[n++] = '\r';
    buf[n] = 0;
    return 0;
}

int popclvl() {
    if (!cmdstk) return 0;
    if (cmdlvl > 0) {
        poplocal(cmdlvl);
        poparrays(cmdlvl);
    }
    if (cmdlvl <= 0) {
        cmdlvl = 0;
        tlevel = -1;
        maclvl = -1;
        xcmdsrc = 0;
        return 0;
    }
    int was = cmdlvl;
    switch (cmdstk[cmdlvl].source) {
    case SRC_TAKE:
        if (tlevel >= 0) {
            if (tfile[tlevel]) std::fclose(tfile[tlevel]);
            tfile[tlevel] = nullptr;
            if (tra_cmd) vxxprintf("[%d] -F: \"%s\"\n", cmdlvl, tfnam[tlevel] ? tfnam[tlevel] : "");
            makestr(&tfnam[tlevel], nullptr);
            tlevel--;
        }
        cmdlvl--;
        break;
    case SRC_MACRO: {
        int l = maclvl;
        if (l < 0 || l >= MACLEVEL) {
            maclvl = -1;
            cmdlvl--;
            break;
        }
        int last = lastcmd[l];
        macp[l] = const_cast<char *>("");
        if (l + 1 < MACLEVEL) {
            if (l >= 1 && mrval[l + 1]) {
                const char *below = macroname(l - 1);
                if (!strncasecmp(below, "_xif", 4) || !strncasecmp(below, "_for", 4) ||
                    !strncasecmp(below, "_swi", 4) || !strncasecmp(below, "_whi", 4))
                    makestr(&mrval[l - 1], mrval[l + 1]);
            }
            makestr(&mrval[l + 1], nullptr);
        }
        if (tra_cmd) vxxprintf("[%d] -M: \"%s\"\n", cmdlvl, macroname(l));
        cmdlvl--;
        maclvl--;
        if (maclvl >= 0) setargarray(m_xarg[maclvl], macargc[maclvl] - 1);
        else setargarray(topxarg, topargc - 1);
        if (last == XXSEXP) makestr(&mrval[l], sexpval);
        break;
    }
    default:
        cmdlvl--;
        break;
    }
    // The quiet setting in force when the popped level was pushed.
    quiet = xquiet[was];
    if (prstring[cmdlvl]) {
        cmsetp(prstring[cmdlvl]);
        makestr(&prstring[cmdlvl], nullptr);
    }
    xcmdsrc = cmdstk[cmdlvl].source;
    if (cmdlvl == 0 || xcmdsrc == SRC_PROMPT) {
        setint();
        concb(static_cast<char>(escape));
    }
    return cmdlvl;
}

int iseom(const char *m) {
    for (; m && *m; m++)
        if (static_cast<unsigned char>(*m) > 32 && *m != ',') return 0;
    return 1;
}

int prepop() {
    while (cmdstk && cmdlvl > 0) {
        int src = cmdstk[cmdlvl].source;
        bool done = (src == SRC_TAKE && takepeekeof()) ||
                    (src == SRC_MACRO && maclvl >= 0 && iseom(macp[maclvl]));
        if (!done) break;
        popclvl();
    }
    return cmdlvl;
}

int dostop() {
    while (cmdlvl > 0) popclvl();
    while (cmpop() >= 0) {
    }
    cmini(vxxech);
    return 0;
}

void fixcmd() {
    if (nmac > 0) {
        int x = mlook(mactab, "on_ctrlc", nmac);
        if (x >= 0 && on_ctrlc_running++ == 0) {
            int level = cmdlvl;
            if (dodo(x, "", 0) > 0) {
                while (cmdlvl > level && !intr_pending()) {
                    sstate = static_cast<char>(parser(1));
                    if (sstate) proto();
                }
            }
            delmac("on_ctrlc", 1);
        }
    }
    on_ctrlc_running = 0;
    dostop();
    bgchk();
    if (*psave) {
        cmsetp(psave);
        psave[0] = 0;
    }
    success = 0;
}

void shostack() {
    for (int i = cmdlvl; i > 0; i--) {
        const cmdstk_entry &e = cmdstk[i];
        if (e.source == SRC_TAKE) {
            const char *name = (e.level >= 0 && tfnam[e.level]) ? tfnam[e.level] : "";
            char full[TOLVRCL + 1];
            const char *show = zfnqfp(name, sizeof full, full) ? full : name;
            vxxprintf(" %2d. File  : %s (line %d)\n", i, show, e.level >= 0 ? tfline[e.level] : 0);
        } else if (e.source == SRC_MACRO) {
            const char *name = macroname(e.level);
            if (i > 1 && cmdstk[i - 1].source == SRC_MACRO) {
                const char *caller = macroname(cmdstk[i - 1].level);
                if (!strcasecmp(caller, "_forx")) name = "FOR";
                else if (!strcasecmp(caller, "_xif")) name = "XIF";
                else if (!strcasecmp(caller, "_while")) name = "WHILE";
                else if (!strcasecmp(caller, "_switx")) name = "SWITCH";
            }
            vxxprintf(" %2d. Macro : %s\n", i, name);
        } else if (e.source == SRC_PROMPT) {
            vxxprintf(" %2d. Prompt:\n", i);
        } else {
            vxxprintf(" %2d. ERROR : Command source unknown\n", i);
        }
    }
    vxxprintf(" %2d. Prompt: (top level)\n", 0);
}

int parser(int mode) {
    debok = 1;
    if (inserver && ztvdbopen) slotstate(what, "COMMAND PROMPT", "", "");
    // This side serves Telnet (for stopping our option's transfer server below).
    const bool tnserver =
        (!local && sstelnet) ||
        (local && network && nettype == 1 &&
         (ttnproto == 1 || ttnproto == 7 || ttnproto == 12 || ttnproto == 13));
    if (cmdsrc() == 0) concb(static_cast<char>(escape));
    if (f_tmpdir) {
        zchdir(savdir);
        f_tmpdir = 0;
    }
    const int inlevel = cmdlvl;
    cmdops.xferreset();
    sstate = 0;
    query = 0;
    if (!success && local && !network && carrier != 0) {
        // A line without modem signals fails the query: that is no error of the transfer,
        // whose own error the hints below report.
        const int saved = errno;
        int x = ttgmdm();
        errno = saved;
        if (x >= 0 && !(x & 4)) {
            fatalio = 1;
            if (!intr_pending() && (sndcmd || getcmd))
                vxxprintf("?Connection broken (carrier signal lost)\n");
        }
    }
    showhints();
    getcmd = sndcmd = 0;
    interrupted = 0;

    while (!sstate) {
        // An interrupt ends the loop at once; the guard that runs it reports and unwinds.
        if (intr_pending()) return 0;
        what = 32;
        rcdactive = 0;
        if ((local && cmdsrc() == 0 && tnserver) || (!local && !cmdadl)) cmdops.ztvstop();
        if (autopath) {
            fnrpath = 4;
            autopath = 0;
        }
        remfile = remappd = rempipe = 0;
        askflag = 0;
        diractive = 0;
        cdactive = 0;
        // The traps are set again at each prompt, and between commands only when one of
        // them changed a handler or the interruption settings.
        if (cmdsrc() == 0) setint();
        else setintchk();
        if (wasclosed) {
            int x = mlook(mactab, "on_close", nmac);
            if (x >= 0) dodo(x, vxitoa(whyclosed), cmdstk[cmdlvl].flags);
            whyclosed = wasclosed = 0;
        }
        xxdot = 0;

        if (!success) {
            if (cmdstk[cmdlvl].source == SRC_TAKE && takerr[cmdlvl]) {
                vxxprintf("Command file terminated by error.\n");
                popclvl();
                if (cmdlvl == 0) return 0;
            }
            if (cmdstk[cmdlvl].source == SRC_MACRO && merror[cmdlvl]) {
                vxxprintf("Command error: macro terminated.\n");
                popclvl();
                if (mode == 1 && cmdlvl < inlevel) return sstate;
            }
        }
        nulcmd = (mode == 2);

        while (cmdstk[cmdlvl].source == SRC_TAKE && takeateof()) {
            popclvl();
            cmini(vxxech);
            if (cmdlvl == 0) return 0;
        }
        if (mode == 1 && cmdlvl < inlevel) return sstate;

        bool label = false;   // the command was read from a macro's text
        switch (cmdstk[cmdlvl].source) {
        case SRC_MACRO: {
            maclvl = cmdstk[cmdlvl].level;
            if (*savbuf) {
                std::string t = savbuf;
                setcmdbuf(t.c_str());
                break;
            }
            cmini(0);
            if (getncm(cmdbuf, CMDBL) < 0) {
                if (mode == 1 && cmdlvl < inlevel) return sstate;
                continue;
            }
            cmres();
            label = true;
            break;
        }
        case SRC_TAKE: {
            if (*savbuf) {
                std::string t = savbuf;
                setcmdbuf(t.c_str());
                break;
            }
            cmini(0);
            int x = getnct(cmdbuf, CMDBL, tfile[tlevel], 0);
            if (x == -1) continue;
            if (x == -5) {   // its message is out; the file ends here, failed
                success = 0;
                continue;
            }
            if (x < -1) {
                vxxprintf("?Error in TAKE command file: %s\n",
                          x == -2 ? "Memory allocation failure"
                                  : "Line too long or contains NUL characters");
                dostop();
                continue;
            }
            cmres();
            break;
        }
        default:
            if (pflag) prompt(xxstring);
            cmini(vxxech);
            break;
        }
        if (cmdstk[cmdlvl].source != SRC_PROMPT) cmnocon = 1;

        // What a transfer command's switches changed holds for that command alone, also
        // when it failed without handing anything to the engine.
        // A command taken without the parser changes none of them, so after such commands
        // alone there is nothing to put back.
        if (!resetdone) cmdops.xferreset();
        resetdone = true;
        if (!label || !quickcommand(mode)) {
            resetdone = false;
            runcommand(mode);
        }
        if (intr_pending()) return 0;
        if (mode == 1 && cmdlvl < inlevel) return sstate;
    }
    return sstate;
}
