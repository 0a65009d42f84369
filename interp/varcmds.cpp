// The variable commands: DEFINE and ASSIGN (with the "." form and the underscore forms),
// the ASK family and READ, INCREMENT and DECREMENT, UNDEFINE.
//
// Names beginning (after one optional backslash) with "%" or "&" are variables and must
// pass parsevar; anything else is a macro.  The underscore forms evaluate the name field.
// A failed definition never removes the old value.
#include "interp/varcmds.h"

#include "interp/cmdcodes.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/prompted.h"
#include "interp/queries.h"
#include "interp/recall.h"
#include "interp/variables.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The values drive dodef: above 0 the text is evaluated, and 2 also computes the result. With \%n
// holding 4, the text 1+\%n is stored unchanged by "=", as 1+4 by ":=" and as 5 by "::=".
const keyword_entry asgtab[] = {{"::=", 2, 0}, {":=", 1, 0}, {"=", 0, 0}};
const int nasg = static_cast<int>(std::size(asgtab));

namespace {

// A name of exactly this length still passes; dodef refuses only longer ones.
constexpr int MAXNAMEL = 4096;    // longest name DEFINE takes
// The count leaves out the ending NUL, so assignvalue allocates one byte more.
constexpr int ASGBUFL = 32772;    // room for an evaluated ASSIGN value

enum { ASK_POPUP = 1, ASK_TIMEOUT = 2, ASK_GUI = 3, ASK_QUIET = 4 };
const keyword_entry asktab[] = {
    {"/gui", ASK_GUI, KW_INVISIBLE},
    {"/popup", ASK_POPUP, KW_INVISIBLE},
    {"/quiet", ASK_QUIET, 0},
    {"/timeout", ASK_TIMEOUT, KW_ARG},
};

// These are the values cmfdb leaves in cmresult.nresult; /verbose shares UND_LIST and so acts as a
// hidden /list.
enum { UND_MATCH = 1, UND_LIST = 2, UND_SIMULATE = 3 };
const keyword_entry undefswi[] = {
    {"/list", UND_LIST, 0},
    {"/matching", UND_MATCH, 0},
    {"/simulate", UND_SIMULATE, 0},
    {"/verbose", UND_LIST, KW_INVISIBLE},
};

constexpr int MAXUNDEF = 64;      // names one UNDEFINE takes

// Decides two things for its callers: whether xxstring evaluates the name field while it is
// parsed, and whether definition leaves success alone after a store.
bool underscore(int cx) {
    return cx == XXUDEFINE || cx == XXUASSIGN || cx == XXUINCREMENT || cx == XXUDECREMENT ||
           cx == XXUUNDEFINE;
}

// The kind of a name: 1 \%x, 2 array element, 0 macro; negative: the name is refused.
int namekind(const std::string &name, int *letter) {
    // The backslash is skipped for this test alone, so "%a" and "\%a" are both seen as variables;
    // parsevar still gets the name as written.
    const char *n = name.c_str() + (name[0] == '\\');
    if (*n != '%' && *n != '&') return 0;
    int sub = 0;
    int kind = parsevar(name.c_str(), letter, &sub);
    if (kind < 0) return kind;
    // A result of 0 or above 2 from parsevar becomes -2, so the callers' test for a negative kind
    // catches every refusal.
    return (kind == 1 || kind == 2) ? kind : -2;
}

// "Variable name required" for an empty field, else the field's own result.
int namefail(int x) {
    // -3 is the parser's result for a field left empty. It turns into -9 because the message has
    // been printed here; other codes go back unchanged.
    if (x != -3) return x;
    vxxprintf("?Variable name required\n");
    return -9;
}

// The name of the "." form: the text after the dot of the command's first word as it
// was typed (the keyword parser already evaluated its copy), or the next field.
int dotname(std::string &name) {
    const char *w = pp ? pp : cmdbuf;
    while (*w == ' ' || *w == '\t') w++;
    const char *e = w;
    while (*e && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n') e++;
    unungw();
    // ".x = 3" gives the name "x" from the first word. A dot standing alone has no text after it,
    // so the name comes from the next field.
    if (*w == '.' && e > w + 1) {
        name.assign(w + 1, e);
        return 0;
    }
    char *s = nullptr;
    int x = cmfld("Macro or variable name", "", &s, nullptr);
    if (x < 0) return namefail(x);
    name = s;
    return 0;
}

// The value ASSIGN stores: the definition evaluated, and with "::=" computed.  False
// when either step fails; a message has then been printed.
bool assignvalue(std::string &def, bool compute, const char *what) {
    // zzstring moves p forward and lowers left as it writes, so the start of the result has to be
    // taken from room afterwards. The first NUL makes an empty result a valid string.
    evalroom room(ASGBUFL + 1);
    char *p = room.data();   // zzstring ends it
    *p = '\0';
    int left = ASGBUFL;
    if (zzstring(def.c_str(), &p, &left) < 0) {
        vxxprintf("?%s failed\n", what);
        return false;
    }
    // Replaced only now, because zzstring was still reading the old text through def.c_str().
    def = room.data();
    if (!compute) return true;
    const char *v = evala(def.c_str());
    // An empty result counts as failure, not as an empty value; definition then returns before
    // addmac and the old value stays.
    if (!v || !*v) {
        vxxprintf("?Invalid expression - \"%s\"\n", def.c_str());
        return false;
    }
    def = v;
    return true;
}

}  // namespace

// Parses in a fixed order: name, operator (for the "." form alone), then the rest of the line.
// Nothing is stored until definition is called, so each early return leaves the variables as they
// were.
int dodef(int cx) {
    const bool dot = cx == XXDEFINE && (xxdot || (ungw && atmbuf && *atmbuf == '.'));
    bool assign = cx == XXASSIGN || cx == XXUASSIGN;
    bool compute = false;
    std::string name;
    int x;
    if (dot) {
        if ((x = dotname(name)) < 0) return x;
    } else {
        char *s = nullptr;
        x = cmfld("Macro or variable name", "", &s, underscore(cx) ? xxstring : nullptr);
        if (x < 0) return namefail(x);
        name = s;
    }
    if (name.size() > MAXNAMEL) {
        vxxprintf("?Name too long: \"%s\"\n", name.c_str());
        return -9;
    }
    int letter = 0;
    int kind = namekind(name, &letter);
    if (kind < 0) return kind;
    if (dot) {
        // Pressing on without an operator takes the default "=", which stores the text unevaluated
        // just as DEFINE does.
        x = cmkey(asgtab, nasg, "operator", "=", nullptr);
        if (x < 0) return x;
        assign = x > 0;
        compute = x == 2;
    }
    const char *help = kind == 1   ? "Definition of variable"
                       : kind == 2 ? "Definition of array element"
                                   : "Definition of macro";
    char *s = nullptr;
    x = cmtxt(help, "", &s, nullptr);
    // -3 means no text followed the name. That is allowed, since an empty definition deletes the
    // name.
    if (x < 0 && x != -3) return x;
    std::string def = s ? s : "";
    // namekind filled in letter through parsevar. The test stands before definition, so elements
    // of this array can be neither changed nor deleted.
    if (kind == 2 && letter == '`') {
        vxxprintf("?Argument vector array is read-only\n");
        return -9;
    }
    return definition(cx, name, kind, std::move(def), assign, compute);
}

int definition(int cx, const std::string &name, int kind, std::string def, bool assign,
               bool compute) {
    // Macros and \%x variables lose one outer pair of braces: "{a b}" has 5 characters and becomes
    // "a b". Array elements keep theirs. Only the length of brstripped's result is used, to tell
    // whether there was a pair to remove.
    if (kind != 2) {
        if (brstripped(def).size() != def.size()) def = def.substr(1, def.size() - 2);
    }
    // Tested before evaluation: only text that is empty as written (or "{}" once stripped)
    // deletes. The result of delmac is ignored, so removing a name that does not exist also
    // succeeds.
    if (def.empty()) {
        delmac(name.c_str(), 1);
        success = 1;
        return 1;
    }
    const char *what = assign ? "ASSIGN" : "DEFINE";
    if (assign && !assignvalue(def, compute, what)) {
        success = 0;
        return -9;
    }
    if (addmac(name.c_str(), def.c_str()) < 0) {
        vxxprintf("?%s failed\n", what);
        success = 0;
        return 0;
    }
    // After a store the underscore forms leave success as it was; the failures and the deletion
    // above set it for every form.
    if (!underscore(cx)) success = 1;
    return 1;
}

// ---- INCREMENT and DECREMENT ---------------------------------------------------------

int doincr(int cx) {
    char *s = nullptr;
    int x = cmfld("Variable name", "", &s, underscore(cx) ? xxstring : nullptr);
    if (x < 0) return namefail(x);
    std::string name = s;
    int amount = 1;
    // The amount is evaluated by xxstring in all four forms, unlike the name, and is 1 when left
    // out. DECREMENT passes the same amount with up false instead of negating it.
    if ((x = cmnum("by amount", "1", 10, &amount, xxstring)) < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    return incrby(name.c_str(), amount, cx == XXINCREMENT || cx == XXUINCREMENT);
}

int incrby(const char *name, int amount, bool up) {
    // incvar does the arithmetic and the store; a negative result becomes a message and a failed
    // command, not a parse error.
    if (incvar(name, amount, up) < 0) {
        vxxprintf("?Variable %s not defined or not numeric\n", name);
        success = 0;
        return 0;
    }
    success = 1;
    return 1;
}

// ---- UNDEFINE ------------------------------------------------------------------------

namespace {

// One object serves the whole command, so the switches and the two counts carry over from name to
// name.
struct undef_run {
    bool list = false, simulate = false;
    int undefined = 0, errors = 0;

    // Undefines one name (step by step as the user asked to see it).
    void one(const std::string &name) {
        const char *n = name.c_str() + (name[0] == '\\');
        // An undefined \%x is passed over without output or count, which lets the /matching loop
        // try every possible letter. The lookup name is rebuilt with exactly one backslash, so
        // "%a" and "\%a" find the same variable.
        if (*n == '%') {
            int isarray = 0, letter = 0, sub = 0;
            const char *v = vardef(("\\" + std::string(n)).c_str(), &isarray, &letter, &sub);
            if (!v || !*v) return;
        }
        // Printed without a line end; the (SELECTED), (FAILED) or (OK) below completes the line.
        if (list) vxxprintf(" %s ", name.c_str());
        // Returns before delmac, so a simulated run changes nothing and its undefined count stays
        // 0.
        if (simulate) {
            vxxprintf("(SELECTED)\n");
            return;
        }
        if (delmac(name.c_str(), 1) < 0) {
            errors++;
            if (list) vxxprintf("(FAILED)\n");
            return;
        }
        undefined++;
        if (list) vxxprintf("(OK)\n");
    }
};

}  // namespace

// Collects all the names and confirms the command before it deletes any, so a parse error part way
// leaves every definition in place. A name that fails later is counted and the rest are still
// handled.
int doundef(int cx) {
    const preprocessor_fn f = underscore(cx) ? xxstring : nullptr;
    undef_run run;
    bool matching = false;
    std::vector<std::string> names;
    int x;
    for (;;) {
        fdb sw, fl;
        cmfdbi(&fl, FDB_FIELD, "Macro or variable name", "", "", 0, 0, f, nullptr, nullptr);
        // The switch table is chained to the field, so a word that is no switch is taken as the
        // first name and ends the loop.
        cmfdbi(&sw, FDB_KEYWORD, "Variable name or switch", "", "",
               static_cast<int>(std::size(undefswi)), 4, nullptr, undefswi, &fl);
        x = cmfdb(&sw);
        if (x < 0) return namefail(x);
        if (cmresult.fcode == FDB_FIELD) break;
        char c = cmgbrk();
        if (c == ':' || c == '=') {
            vxxprintf("?This switch does not take an argument\n");
            return -9;
        }
        switch (cmresult.nresult) {
        case UND_MATCH: matching = true; break;
        case UND_LIST: run.list = true; break;
        // /simulate turns on listing too, since its only effect is what it prints.
        default: run.simulate = run.list = true; break;
        }
    }
    names.emplace_back(cmresult.text ? cmresult.text : "");
    while (cmflgs != 1 && static_cast<int>(names.size()) < MAXUNDEF) {
        char *s = nullptr;
        x = cmfld("Macro or variable name", "", &s, f);
        // Here an empty field just means there are no more names.
        if (x == -3) break;
        if (x < 0) return x;
        names.emplace_back(s);
    }
    if ((x = cmcfm()) < 0) return x;

    bool arraysaid = false;
    for (const std::string &name : names) {
        const char *n = name.c_str() + (name[0] == '\\');
        const bool var = *n == '%' || *n == '&';
        if (!matching) {
            int c = 0, sub = 0;
            if (var && parsevar(name.c_str(), &c, &sub) < 1) {
                if (run.list) vxxprintf(" %s...error\n", name.c_str());
                run.errors++;
                continue;
            }
            run.one(name);
        } else if (*n == '%') {
            static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
            for (const char *l = letters; *l; l++) {
                const char one[2] = {*l, 0};
                // The part after "%" is a pattern tested against each of the 36 one-character
                // names; run.one skips those that are undefined.
                if (vxmatch(n + 1, one, 0, 0)) run.one(std::string("\\%") + *l);
            }
        } else if (*n == '&') {
            // The message appears once per command, but each array name adds an error.
            if (!arraysaid && !quiet) {
                vxxprintf("?UNDEFINE /MATCH can't be used with arrays.\n");
                vxxprintf("(Type HELP ARRAY to see other methods.)\n");
            }
            arraysaid = true;
            run.errors++;
        } else {
            // i moves on only when row i was not deleted. If rows 3 and 4 both match, deleting row
            // 3 brings the old row 4 into its place, so i stays 3. With /simulate or a failed
            // deletion nmac is unchanged and i must advance, or the loop would not end.
            for (int i = 0; i < nmac;) {
                const int before = nmac;
                if (mactab[i].name && vxmatch(name.c_str(), mactab[i].name, 0, 0)) {
                    // The call builds a temporary string from the row's name, so run.one can still
                    // use it after delmac has removed the row.
                    run.one(mactab[i].name);
                    if (nmac < before) continue;   // the table closed up over row i
                }
                i++;
            }
        }
    }
    if (run.list) vxxprintf("undefined: %d, errors: %d\n", run.undefined, run.errors);
    success = run.errors == 0;
    return success;
}

// ---- ASK, ASKQ, GETC, GETOK and READ ---------------------------------------------------

namespace {

// The prompt with one level of braces or doublequotes removed (they keep its blanks).
std::string unwrap(const char *s) {
    std::string t = s ? s : "";
    // The length test keeps a lone doublequote, which is both first and last character, from being
    // taken as a pair.
    if (t.size() >= 2 && ((t.front() == '{' && t.back() == '}') ||
                          (t.front() == '"' && t.back() == '"')))
        t = t.substr(1, t.size() - 2);
    return t;
}

// Ends the ASK family's reading however the command ends.
struct ask_reading {
    ~ask_reading() {
        timelimit = 0;
        askflag = 0;
    }
};

// Sets the flag that dogetc and doasktext test for their result. Either quiet setting hides the
// message, but the line end is printed regardless.
void timedout(bool quietsw, const char *msg) {
    asktimedout = 1;
    if (!quiet && !quietsw) vxxprintf("%s", msg);
    vxxprintf("\n");
}

int doread(const std::string &name) {
    int x = cmcfm();
    if (x < 0) return x;
    if (chkfn(ZREADFILE) < 1) {
        vxxprintf("?Read file not open\n");
        return success = 0;
    }
    // Allocated at the first READ and kept for later ones.
    if (!readbuf && readblock > 0) readbuf = static_cast<char *>(std::malloc(readblock + 1));
    if (!readbuf) {
        vxxprintf("?Oops, no READ buffer!\n");
        return success = 0;
    }
    // readbuf holds readblock characters and the NUL.
    if (zsinl(ZREADFILE, readbuf, readblock + 1) < 0) {
        // When no line can be read, at end of file for instance, the file is closed and the
        // variable deleted, so it doesn't keep the previous line.
        zclose(ZREADFILE);
        delmac(name.c_str(), 1);
        return success = 0;
    }
    readsize = static_cast<int>(std::strlen(readbuf));
    success = addmac(name.c_str(), readbuf) < 0 ? 0 : 1;
    return success;
}

int dogetc(const std::string &name, int tmo, bool quietsw) {
    conbin(static_cast<char>(escape));
    int c = coninc(tmo);
    // The console is in binary mode for this one read only; concb comes before the interrupt test
    // so that no return leaves it there.
    concb(static_cast<char>(escape));
    if (intr_pending()) return -9;
    bool stored = false;
    if (c >= 0) {
        if (xcmdsrc == 0) vxxprintf("\r\n");
        const char one[2] = {static_cast<char>(c), 0};
        stored = addmac(name.c_str(), one) >= 0;
    } else if (c == -2) {
        // Other negative results store nothing and print nothing; success is then 0 because stored
        // is still false.
        timedout(quietsw, "?Timed out");
    }
    success = stored && !asktimedout;
    return success;
}

int doasktext(int cx, const std::string &name, bool quietsw) {
    on_recall = 0;
    const int q = cmdgquo();
    // Quoting is off while the answer is read, so its special characters arrive as typed. The old
    // setting is put back right after the loop, ahead of every return.
    cmdsquo(0);
    int x;
    char *s = nullptr;
    do {
        // Each pass restarts the parse; -1 asks for another try unless an interrupt is pending.
        cmres();
        x = cmtxt("Please respond.", "", &s, nullptr);
    } while (x == -1 && !intr_pending());
    cmdsquo(q);
    if (cx == XXASKQ) vxxprintf("\r\n");
    if (x == -10) {
        timedout(quietsw, "?Timed out");
        return success = 0;
    }
    if (x < 0) return x;
    // An empty answer is a valid one: it deletes the variable and the command succeeds.
    if (!s || !*s) {
        delmac(name.c_str(), 1);
        return success = 1;
    }
    success = addmac(name.c_str(), s) >= 0 && !asktimedout;
    return success;
}

// Returns the value of the chosen q0yesno keyword, or a negative parse code. Wrong answers repeat
// the question until a valid one, a timeout, an interrupt or -4 ends it.
int dogetok(bool quietsw) {
    askflag = 0;
    for (;;) {
        on_recall = 0;
        int y, z = 0;
        do {
            cmres();
            y = cmkey(q0yesno, nq0yesno, "", "", nullptr);
            // The confirmation is parsed only after a valid keyword; otherwise z stays 0 and y
            // alone tells what happened.
            z = y >= 0 ? cmcfm() : 0;
        } while ((y == -1 || z == -1) && !intr_pending());
        if (intr_pending() || y == -4 || z == -4) return y < 0 ? y : z;
        if (y == -10) {
            // A timeout returns 0, the same as "No"; asktimedout is what tells them apart.
            timedout(quietsw, "?Timed out, assuming \"No\"");
            return 0;
        }
        if (y >= 0 && z == 0) return y;
        if (y == -3) vxxprintf("Please respond Yes or No\n");
        // The rejected line is dropped and the prompt shown again before the next try.
        cmini(1);
        if (pflag) prompt(nullptr);
    }
}

// ASKQ's answer is a secret: no debug record while the command runs.
struct debug_hold {
    bool held;
    explicit debug_hold(bool hold) : held(hold) {
        if (held) debok = 0;
    }
    ~debug_hold() {
        if (held) debok = 1;
    }
};

}  // namespace

// Parses the whole command under the normal prompt, then swaps in the question and reads the
// answer with the same parser. READ leaves before the swap, as it takes its line from a file.
int doask(int cx) {
    if (apcactive && (apcstatus & 4)) return success = 0;
    // Made before any parsing, so the hold covers the whole command and ends on every return.
    debug_hold secret(cx == XXASKQ);
    // The general limit applies unless /timeout gives another; a negative number of seconds is
    // taken as 0.
    int tmo = asktimer;
    bool quietsw = false;
    std::string name, question;
    int x;
    char *s = nullptr;
    if (cx == XXASK || cx == XXASKQ || cx == XXGETOK) {
        const bool getok = cx == XXGETOK;
        for (;;) {
            fdb sw, fl;
            if (getok)
                cmfdbi(&fl, FDB_TEXT, "Variable name or question prompt", "", "", 0, 0, xxstring,
                       nullptr, nullptr);
            else
                cmfdbi(&fl, FDB_FIELD, "Variable name or switch", "", "", 0, 0, nullptr, nullptr,
                       nullptr);
            cmfdbi(&sw, FDB_KEYWORD, getok ? "Variable name or question prompt"
                                           : "Variable name or switch",
                   "", "", static_cast<int>(std::size(asktab)), 4, nullptr, asktab, &fl);
            x = cmfdb(&sw);
            if (x < 0) return getok ? x : namefail(x);
            if (cmresult.fcode != FDB_KEYWORD) break;
            // The character that ended the switch shows whether a value follows: "/timeout:10"
            // passes, while "/timeout" alone and "/quiet:1" are refused.
            const char c = cmgbrk();
            const bool getval = c == ':' || c == '=';
            const bool takes = cmgkwflgs() & KW_ARG;
            if (getval && !takes) {
                vxxprintf("?This switch does not take an argument\n");
                return -9;
            }
            if (!getval && takes) {
                vxxprintf("?This switch requires an argument\n");
                return -9;
            }
            if (cmresult.nresult == ASK_TIMEOUT) {
                int n = 0;
                if ((x = cmnum("seconds", "1", 10, &n, xxstring)) < 0) return x;
                tmo = n < 0 ? 0 : n;
            } else if (cmresult.nresult == ASK_QUIET) {
                quietsw = true;
            }
        }
        // GETOK stores no variable: its text is the question and name stays empty, which is why
        // the check below skips an empty name.
        if (getok) question = cmresult.text ? cmresult.text : "";
        else name = cmresult.text ? cmresult.text : "";
    } else {
        x = cmfld("Variable name", "", &s, nullptr);
        if (x < 0) return namefail(x);
        name = s;
    }
    int letter = 0;
    if (!name.empty() && (x = namekind(name, &letter)) < 0) return x;
    if (cx == XXREAD) return doread(name);
    if (cx != XXGETOK) {
        x = cmtxt("Prompt, enclose in { braces } or \" quotes \" to preserve\n"
                  "leading and trailing spaces, precede question mark with backslash (\\).",
                  "", &s, xxstring);
        if (x < 0) return x;
        question = s ? s : "";
    }

    concb(static_cast<char>(escape));
    // The question replaces the prompt for as long as keep lives, which is until the reading
    // function called below has returned.
    prompt_hold keep(unwrap(question.c_str()).c_str());
    // Declared before askflag and timelimit are set, so they are cleared on every way out.
    ask_reading reading;
    cmini(cx == XXASKQ ? 0 : 1);
    if (cx == XXASKQ) newcmd = 0;   // keeps the answer out of recall, LEARN and the logs
    askflag = 1;
    if (pflag) prompt(nullptr);
    // Set only after the command itself has been parsed, so the limit applies to the answer.
    // asktimedout is cleared next so that an earlier timeout can't make this answer fail.
    timelimit = tmo;
    asktimedout = 0;
    switch (cx) {
    case XXGETC: return dogetc(name, tmo, quietsw);
    case XXGETOK: return dogetok(quietsw);
    default: return doasktext(cx, name, quietsw);
    }
}
