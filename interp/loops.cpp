// FOR, SWITCH, GOTO, FORWARD and _FORWARD.
//
// FOR and SWITCH only build an argument text and start a built-in control macro
// ("_forx", "_forz", "_switx"), which defines and runs the construct's own macro with
// labels; the user's command list reaches it wrapped literally (litcmd), so it is
// evaluated only when its commands run.  GOTO moves the read position of the current
// macro or command file; a label it does not find there makes it leave that level (and
// the control macro of a construct together with the construct's body) and search the
// level below, down to the first keyboard level.
#include "interp/loops.h"

#include "interp/cmdcodes.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/conditions.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int LABELMAX = 256;   // longest label a macro's text can hold

// The built-in macros defbuiltinmacros makes, each of which it would define afresh.
const char *const builtins[] = {"ibm-linemode", "fatal", "fast", "cautious", "robust",
                                "_forx", "_forz", "_xif", "_while", "_switx"};

// Defines the built-in control macro `name` again after the user deleted it, leaving
// every other macro as it is.  Its row index, or -1.
int rebuiltin(const char *name) {
    struct saved {
        std::string def;
        short flags;
        bool had;
    };
    std::vector<saved> keep;
    for (const char *b : builtins) {
        int x = mxlook(mactab, b, nmac);
        keep.push_back(x >= 0 ? saved{mactab[x].definition ? mactab[x].definition : "",
                                      mactab[x].flags, true}
                              : saved{"", 0, false});
    }
    defbuiltinmacros();
    for (size_t i = 0; i < std::size(builtins); i++) {
        if (!strcasecmp(builtins[i], name)) continue;
        if (!keep[i].had) {
            delmac(builtins[i], 1);
            continue;
        }
        int x = addmac(builtins[i], keep[i].def.c_str());
        if (x >= 0) mactab[x].flags = keep[i].flags;
    }
    return mxlook(mactab, name, nmac);
}

// Starts a control macro with the argument text, keeping return values (CF_KEEPRV).
int runcontrol(const char *name, const std::string &args, const char *gone) {
    int x = mxlook(mactab, name, nmac);
    if (x < 0) x = rebuiltin(name);
    if (x < 0) {
        vxxprintf("%s", gone);
        success = 0;
        return 0;
    }
    success = dodo(x, args.c_str(), cmdstk[cmdlvl].flags | CF_KEEPRV) > 0;
    return success;
}

// The command list of a construct as its control macro takes it: put in braces unless it
// begins with "{" or ends with "}", then wrapped literally.  0, or -1 for braces that do
// not balance.
int wraplist(const char *list, std::string &out) {
    std::string t = list;
    if (t.empty() || (t.front() != '{' && t.back() != '}')) t = "{ " + t + " }";
    // litcmd writes a ")" as four characters.
    std::vector<char> buf(t.size() * 4 + 16);
    char *src = t.data(), *dst = buf.data();
    if (litcmd(&src, &dst, static_cast<int>(buf.size()) - 1) < 0) return -1;
    out.assign(buf.data(), dst);
    return 0;
}

// A FOR value as a decimal number: a numeral, or an integer expression.  0, or -2.
int fornumber(const std::string &text, int &value, bool quiet) {
    if (chknum(text.c_str())) {
        value = vxclampatoi(text.c_str());
        return 0;
    }
    int keep = x_ifnum;
    if (quiet) x_ifnum = 1;
    const char *r = evala(text.c_str());
    x_ifnum = keep;
    if (!r || !chknum(r)) return -2;
    value = vxclampatoi(r);
    return 0;
}

// The next field already in the command buffer is a braced command list, which must not
// be evaluated as a candidate number.
bool bracedahead() {
    const char *p = cmpeek();
    while (p && (*p == ' ' || *p == '\t')) p++;
    return p && *p == '{';
}

// Strips a ")" that closes the parenthesized form from the end of a field; true when it
// was there.
bool closeparen(std::string &field) {
    if (field.size() < 2 || field.back() != ')') return false;
    field.pop_back();
    return true;
}

// Leaves the current level for GOTO: a construct's body goes with its control macro,
// after its arguments went back to the macro around it.
void leavelevel() {
    if (inconstruct()) {
        dogta(XXUPUTARGS);
        popclvl();
    }
    popclvl();
}

// The label text of a command starting at p (":" up to the next comma, at most
// LABELMAX characters, trailing blanks dropped).
std::string labelat(const char *p) {
    std::string l;
    for (; *p && *p != ',' && l.size() < LABELMAX; p++) l += *p;
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
    return l;
}

// Whether a label matches the target: GOTO and FORWARD want it equal (case ignored);
// _FORWARD evaluates it and matches it as a pattern, ":default" matching anything.
bool labelmatches(const std::string &label, const std::string &target, int cx) {
    if (cx != XXUFORWARD) return !strcasecmp(label.c_str(), target.c_str());
    char buf[LABELMAX + 2];
    char *p = buf;
    int room = LABELMAX;
    std::string l = zzstring(label.c_str(), &p, &room) == 0 ? buf : label;
    if (!strcasecmp(l.c_str(), ":default")) return true;
    if (target == ":") return l == ":" || l == ":*";
    return vxmatch(l.c_str(), target.c_str(), inpcas[cmdlvl], 0) == 1;
}

// The start of the first label of a macro text at or after `from` that matches, or NULL.
// A label is a ":" that begins a command; _FORWARD skips those inside braces.
char *findmaclabel(char *from, const std::string &target, int cx) {
    int braces = 0, parens = 0;
    bool quoted = false, start = true;
    // The characters the search looks at; the end of the text is one of them.
    static constexpr struct stopset {
        bool v[256];
        constexpr stopset() : v() {
            for (unsigned char c : {'\\', '"', '(', ')', '{', '}', ',', '\0'}) v[c] = true;
        }
    } stops;
    for (char *p = from; *p; p++) {
        if (start) {
            while (*p == ' ' || *p == '\t') p++;
            start = false;
            if (*p == ':' && (cx != XXUFORWARD || braces == 0) &&
                labelmatches(labelat(p), target, cx))
                return p;
            if (!*p) break;
        }
        while (!stops.v[static_cast<unsigned char>(*p)]) p++;
        char c = *p;
        if (!c) break;
        if (c == '\\') {
            if (!p[1]) break;
            p++;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '(') {
            parens++;
        } else if (c == ')' && parens > 0) {
            parens--;
        } else if (c == '{') {
            braces++;
        } else if (c == '}' && braces > 0) {
            braces--;
        } else if (c == ',' && !quoted && !parens) {
            start = true;
        }
    }
    return nullptr;
}

namespace {

// Where GOTO last found a label at each macro level.  A loop jumps to the same label of
// the same text on every pass, and a level's text is its own copy that nothing writes
// while it runs, so the place holds until the level is given another text (macxgen).
struct gotomemo {
    unsigned gen = 0;
    const char *text = nullptr;
    std::string target;
    std::ptrdiff_t at = 0;
};
gotomemo gotomemos[MACLEVEL];

// GOTO's search of level l's text from its start.
char *findgotolabel(int l, const std::string &target) {
    gotomemo &m = gotomemos[l];
    if (m.text && m.text == macx[l] && m.gen == macxgen[l] && m.target == target)
        return macx[l] + m.at;
    char *at = findmaclabel(macx[l], target, XXGOTO);
    if (at) {
        m.gen = macxgen[l];
        m.text = macx[l];
        m.target = target;
        m.at = at - macx[l];
    }
    return at;
}

}  // namespace

// The label of a command-file command: ":" and the word after it (blanks between them
// dropped), or "" when the command is no label.
std::string filelabel(const char *cmd) {
    while (*cmd == ' ' || *cmd == '\t') cmd++;
    if (*cmd != ':') return "";
    cmd++;
    while (*cmd == ' ' || *cmd == '\t') cmd++;
    std::string l = ":";
    for (; static_cast<unsigned char>(*cmd) > ' '; cmd++) l += *cmd;
    return l;
}

// Reads the command file of the current level up to the label; true when found (the file
// then goes on after it).  GOTO searches from the first line.
bool findfilelabel(const std::string &target, int cx) {
    int t = cmdstk[cmdlvl].level;
    if (t < 0 || t >= MAXTAKE || !tfile[t]) return false;
    if (cx == XXGOTO) {
        std::rewind(tfile[t]);
        tfline[t] = 0;
    }
    std::vector<char> cmd(LINBUFSIZ);
    while (getnct(cmd.data(), LINBUFSIZ - 1, tfile[t], 0) == 0) {
        std::string l = filelabel(cmd.data());
        if (l.empty()) continue;
        if (!strcasecmp(l.c_str(), target.c_str())) return true;
        if (cx == XXUFORWARD && !strcasecmp(l.c_str(), ":default")) return true;
    }
    return false;
}

}  // namespace

int inconstruct() {
    if (maclvl < 1 || cmdlvl < 2) return 0;
    if (cmdstk[cmdlvl].source != SRC_MACRO || cmdstk[cmdlvl - 1].source != SRC_MACRO) return 0;
    static const char *const control[] = {"_forx", "_forz", "_xif", "_while", "_switx"};
    const char *below = macroname(maclvl - 1);
    for (const char *c : control)
        if (!strcasecmp(below, c)) return 1;
    return 0;
}

int doretlevel(const char *value) {
    if (cmdlvl < 1) {
        vxxprintf("\n?Can't return from level %d\n", maclvl);
        success = 0;
        return 0;
    }
    std::vector<char> buf(LINBUFSIZ - 1);
    char *p = buf.data();
    int room = LINBUFSIZ - 2;
    std::string v = zzstring(value ? value : "", &p, &room) == 0 ? buf.data() : (value ? value : "");
    while (inconstruct()) {
        dogta(XXUPUTARGS);
        popclvl();
        popclvl();
    }
    const bool macro = cmdstk[cmdlvl].source == SRC_MACRO && maclvl >= 0;
    if (tra_asg) {
        const char *who = macro ? macroname(maclvl) : "";
        if (v.empty()) vxxprintf("<<< %s: (null)\n", who);
        else vxxprintf("<<< %s: \"%s\"\n", who, v.c_str());
    }
    if (macro) makestr(&mrval[maclvl], v.empty() ? nullptr : v.c_str());
    popclvl();
    success = 1;
    return 1;
}

int dofor() {
    char *s = nullptr;
    bool paren = false, closed = false;
    int x = cmfld("Variable name", "", &s, nullptr);
    if (x >= 0 && !std::strcmp(s, "(")) {
        paren = true;
        x = cmfld("Variable name", "", &s, nullptr);
    }
    if (x == -3) {
        vxxprintf("?Variable name required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string var = s;
    if (!paren && var.size() > 1 && var[0] == '(') {
        paren = true;
        var.erase(0, 1);
    }
    const bool backslash = var[0] == '\\';
    std::string args = (backslash ? var.substr(1) : var) + " ";

    int from = 0, to = 0, step = 0;
    const char *helps[] = {"initial value", "final value"};
    int *values[] = {&from, &to};
    for (int i = 0; i < 2; i++) {
        if ((x = cmfld(helps[i], "", &s, xxstring)) == -3) {
            vxxprintf("?Incomplete FOR command\n");
            return -2;
        }
        if (x < 0) return x;
        std::string v = s;
        if (paren && i == 1) closed = closeparen(v);
        if (fornumber(v, *values[i], false) < 0) return -2;
        args += std::to_string(*values[i]) + " ";
    }
    step = from < to ? 1 : -1;
    std::string command;
    bool havecmd = false;
    if (paren && !closed && !bracedahead()) {
        x = cmfld("increment", "", &s, xxstring);
        if (x < 0 && x != -3) return x;
        std::string v = x == -3 ? "" : s;
        if (v == ")") {
            closed = true;
            v.clear();
        } else {
            closed = closeparen(v);
        }
        if (!v.empty() && fornumber(v, step, true) < 0) return -2;
    } else if (!paren && !bracedahead()) {
        // The increment is optional: a field that is no number begins the command list.
        fdb num, txt;
        cmfdbi(&num, FDB_NUMBER, "increment", "", "", 10, 0, xxstring, nullptr, &txt);
        cmfdbi(&txt, FDB_TEXT, "Command to execute", "", "", 0, 0, nullptr, nullptr, nullptr);
        x = cmfdb(&num);
        if (x < 0 && x != -3) return x;
        if (x == -3) return -2;
        if (cmresult.fcode == FDB_NUMBER) {
            step = cmresult.nresult;
        } else {
            command = cmresult.text ? cmresult.text : "";
            havecmd = true;
        }
    }
    if (paren && !closed) {
        x = cmfld("Closing parenthesis", "", &s, nullptr);
        if (x < 0 && x != -3) return x;
        if (x == -3 || std::strcmp(s, ")") != 0) {
            vxxprintf("?Closing parenthesis required\n");
            return -9;
        }
    }
    args += std::to_string(step) + (step < 0 ? " < " : " > ");

    if (!havecmd) {
        if ((x = cmtxt("Command to execute", "", &s, nullptr)) < 0 && x != -3) return x;
        command = x == -3 || !s ? "" : s;
    }
    if (command.empty()) return -2;
    std::string list;
    if (wraplist(command.c_str(), list) < 0) {
        vxxprintf("?Unbalanced braces\n");
        return 0;
    }
    args += list;
    return runcontrol(backslash ? "_forx" : "_forz", args, "?FOR macro definition gone!\n");
}

int doswitch() {
    char *s = nullptr;
    int x = cmfld("Variable name", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    std::string value = x == -3 ? "" : s;
    if (value == "(") {
        if ((x = cmfld("Variable name", "", &s, xxstring)) < 0 && x != -3) return x;
        value = x == -3 ? "" : s;
        if ((x = cmfld("Closing parenthesis", "", &s, nullptr)) < 0 && x != -3) return x;
        if (x == -3 || std::strcmp(s, ")") != 0) {
            vxxprintf("?Closing parenthesis required\n");
            return -9;
        }
    }
    value = brstrip(value.data());
    if (!value.empty() && value[0] == '\\' && !chkvar(value.c_str())) {
        vxxprintf("?Variable name required\n");
        return -9;
    }
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        value = value.substr(1, value.size() - 2);
    value = brstrip(value.data());
    std::string args = "{" + value + "} ";

    if ((x = cmtxt("series of cases", "", &s, nullptr)) < 0 && x != -3) return x;
    if (x == -3 || !*s) return -2;
    std::string list;
    if (wraplist(s, list) < 0) {
        vxxprintf("?Unbalanced braces\n");
        return 0;
    }
    args += list;
    return runcontrol("_switx", args, "?SWITCH macro definition gone!\n");
}

int dogoto(const char *label, int cx) {
    const char *word = cx == XXGOTO ? "GOTO" : cx == XXFORWARD ? "FORWARD" : "_FORWARD";
    std::string target = label ? label : "";
    const bool empty = target.empty();
    if (empty || target[0] != ':') target.insert(0, ":");
    if (cx != XXUFORWARD && !empty && (target.size() < 2 || target[1] == ' ' || target[1] == '.')) {
        vxxprintf("?Bad label syntax - '%s'\n", target.c_str());
        success = 0;
        return 0;
    }
    if (cmdlvl == 0 || cmdstk[cmdlvl].source == SRC_PROMPT) {
        vxxprintf("?Sorry, %s only works in a command file or macro\n", word);
        success = 0;
        return 0;
    }
    while (cmdlvl > 0 && cmdstk[cmdlvl].source != SRC_PROMPT) {
        if (cmdstk[cmdlvl].source == SRC_MACRO) {
            int l = cmdstk[cmdlvl].level;
            maclvl = l;
            char *at = cx == XXGOTO ? findgotolabel(l, target)
                                    : findmaclabel(macp[l], target, cx);
            if (at) {
                macp[l] = at;
                success = 1;
                return 1;
            }
        } else if (findfilelabel(target, cx)) {
            success = 1;
            return 1;
        }
        leavelevel();
        if (cx == XXUFORWARD) {
            success = 0;
            return 0;
        }
    }
    vxxprintf("?Label '%s' not found\n", target.c_str());   // as searched for, with its colon
    success = 0;
    return 0;
}
