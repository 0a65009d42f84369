// S-expressions: reading, the 43 operators, variables (macros), constants, assignments,
// macros called as functions, and the floating-point formatting they use.
//
// Each nesting depth owns one level record (word list, result slot, scratch texts), made
// once and reused, so an evaluation allocates nothing once its levels exist.  A level
// splits its text in place (the words point into it), and the text of a nested list is
// handed to the next depth, which again works in place: memory stays linear in the text
// however deep the nesting.  Integer arithmetic wraps at 32 bits and never traps.
#include "interp/sexpr.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/showtext.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/recall.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

int sexpecho = 2;

namespace {

// Values that operate and oneword switch on. They need not be contiguous, since sexpops maps words
// to them and nothing indexes by them.
enum : int {
    SX_PLUS = 1, SX_MINUS = 2, SX_TIMES = 3, SX_DIVIDE = 4, SX_POWER = 5, SX_SETQ = 6,
    SX_MOD = 7, SX_EVAL = 8, SX_EQ = 10, SX_LT = 11, SX_GT = 12, SX_LE = 13, SX_GE = 14,
    SX_MIN = 15, SX_MAX = 16, SX_FLOOR = 18, SX_CEILING = 19, SX_TRUNCATE = 20, SX_ABS = 21,
    SX_ROUND = 22, SX_LET = 23, SX_FLOAT = 26, SX_IF = 27, SX_NOT = 28, SX_NE = 29,
    SX_AND = 30, SX_OR = 31, SX_BITAND = 35, SX_BITOR = 36, SX_BITXOR = 37, SX_BITNOT = 38,
    SX_XOR = 39, SX_INC = 40, SX_DEC = 41, SX_QUOTE = 42, SX_STRING = 43,
};
// Bits of the third column of sexpops. SXF_PRED marks a comparison, SXF_ONE wants exactly one
// operand and SXF_TWO at least two; ONE and TWO together (0x600) mean one or more. SXF_FLOAT makes
// the result come from the floating accumulator. So 0x500 is a comparison of two or more operands,
// and 0xA00 a one-operand function computed in floating point.
enum : int { SXF_PRED = 0x100, SXF_ONE = 0x200, SXF_TWO = 0x400, SXF_FLOAT = 0x800 };

}  // namespace

// Several words may share a value, as ^ and ** do, and the row order is free because oplookup goes
// through an index built from this table. The flags are taken from the row that matched, so rows
// for the same operator should carry the same flags.
const keyword_entry sexpops[] = {
    {"setq", SX_SETQ, 0},        {"+", SX_PLUS, 0},          {"-", SX_MINUS, 0},
    {"*", SX_TIMES, 0},          {"/", SX_DIVIDE, 0x400},    {"^", SX_POWER, 0x400},
    {"if", SX_IF, 0x400},        {"let", SX_LET, 0},         {"not", SX_NOT, 0x200},
    {"mod", SX_MOD, 0x400},      {"<", SX_LT, 0x500},        {">", SX_GT, 0x500},
    {"<=", SX_LE, 0x500},        {"=", SX_EQ, 0x500},        {">=", SX_GE, 0x500},
    {"!=", SX_NE, 0x500},        {"++", SX_INC, 0x600},      {"--", SX_DEC, 0x600},
    {"**", SX_POWER, 0x400},     {"==", SX_EQ, 0x500},       {"!", SX_NOT, 0x200},
    {".", SX_EVAL, 0},           {"and", SX_AND, 0},         {"or", SX_OR, 0},
    {"xor", SX_XOR, 0x400},      {"max", SX_MAX, 0x600},     {"min", SX_MIN, 0x600},
    {"%", SX_MOD, 0x400},        {"||", SX_OR, 0},           {"&&", SX_AND, 0},
    {"quote", SX_QUOTE, 0x200},  {"string", SX_STRING, 0x200}, {"eval", SX_EVAL, 0},
    {"abs", SX_ABS, 0x200},      {"truncate", SX_TRUNCATE, 0xA00}, {"round", SX_ROUND, 0xA00},
    {"ceiling", SX_CEILING, 0xA00}, {"floor", SX_FLOOR, 0xA00}, {"float", SX_FLOAT, 0xA00},
    {"#", SX_BITXOR, 0x400},     {"&", SX_BITAND, 0},        {"|", SX_BITOR, 0},
    {"~", SX_BITNOT, 0x200},
};
const int nsexpops = static_cast<int>(std::size(sexpops));

// oneword tests these values by number, and assign refuses all three names as targets.
const keyword_entry sexpconsts[] = {{"nil", 1, 0}, {"pi", 2, 0}, {"t", 3, 0}};
const int nsexpconsts = static_cast<int>(std::size(sexpconsts));

char *lastsexp = nullptr;
// The value that a lone * stands for; while it is null, * alone gives 1.
char *sexpval = nullptr;
int sexpmaxdep = 1000;
int sexpdep = 0;
// Error count of the running evaluation. While it is nonzero evalat returns "" at once, which is
// how an error deep inside unwinds every outer depth. Nothing here sets it back to zero, so it has
// to be zero before dosexp is called for anything to be evaluated.
int sexprc = 0;
// Truth value of the last evaluation when it was a comparison, 0 or 1; -1 when it was anything
// else or failed.
int sexppv = -1;
int sexpdmax = 0;
int sexprmax = 0;
// Nonzero makes callmacro save the parser state around the macro it runs.
int fsexpflag = 0;
int fp_digits = 0;
int fp_rounding = 0;
// Both texts hold 32 decimals; initfloat cuts them down to the digits a double can carry.
char math_pi[34] = "3.1415926535897932384626433832795";
char math_e[34] = "2.7182818284590452353602874713527";

namespace {

// One nesting depth.
struct sxlevel {
    std::vector<char *> words;   // into the level's text
    // Needed because a list is stored without its parentheses: a list whose text begins with an
    // apostrophe would otherwise look like a quoted word and not be evaluated.
    std::vector<char> group;     // the word was a parenthesised list
    std::string result;          // the result slot
    std::string quote;           // the expression, for messages (bounded)
    std::string head;            // a computed operator
    std::string keep;            // a value kept while operands are evaluated
    std::string scratch;         // a text handed to the next depth
    bool pred = false;           // the value is a predicate's truth value
};

// Every active evaluation holds a reference to its own record and pointers into its strings, so
// the vector may be resized or released only at depth 0. Index 0 is not used, because evalat
// raises the depth before it picks a record.
std::vector<sxlevel> levels;   // index = depth, made at the first evaluation
// Set when sexpfreeslots was called during an evaluation; the outermost evalat then does the
// release on its way out.
bool freepending = false;

constexpr int SXMAXWORDS = 1024;
constexpr size_t SXQUOTE = 256;
// Blank, comma, double quote and parentheses are absent, so they end a word. The apostrophe is
// present, so inside a word it is an ordinary character; it quotes only where a word could begin.
const char *const sxincludes = "\\%[]&$+-/=*^_@!{}<>|.#~'`:;?";

bool isdig(char c) { return c >= '0' && c <= '9'; }
bool isalph(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isword(unsigned char c) {
    // The test for zero comes first because strchr also finds the terminating null of the set,
    // which would make the end of the text a word character.
    return c && (std::isalnum(c) || std::strchr(sxincludes, c));
}

// The exact-word lookups of operators and constants (any case), by first character so
// that a word is compared only with the few rows that could be it.
int wordlookup(const keyword_entry *tab, int n, const char *w, int *index) {
    unsigned char c = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*w)));
    if (!c) return -1;
    for (int i = 0; i < n; i++) {
        if (static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(tab[i].word[0]))) != c)
            continue;
        if (strcasecmp(tab[i].word, w) == 0) {
            *index = i;
            return tab[i].value;
        }
    }
    return -1;
}
// Rows of sexpops by the first character of their word.
struct opindex {
    // The rows for character c are rows[start[c]] up to, but not including, rows[start[c + 1]];
    // the 257th entry gives character 255 its end. For '<' the range holds the rows of "<" and
    // "<=". The table must stay within the 64 entries of rows.
    unsigned char start[257];
    unsigned char rows[64];
    opindex() {
        int k = 0;
        for (int c = 0; c < 256; c++) {
            start[c] = static_cast<unsigned char>(k);
            for (int i = 0; i < nsexpops; i++)
                if (std::tolower(static_cast<unsigned char>(sexpops[i].word[0])) == c)
                    rows[k++] = static_cast<unsigned char>(i);
        }
        start[256] = static_cast<unsigned char>(k);
    }
};
int oplookup(const char *w, int *index) {
    // Built once, on the first lookup.
    static const opindex ix;
    int c = std::tolower(static_cast<unsigned char>(*w));
    for (int k = ix.start[c]; k < ix.start[c + 1]; k++) {
        int i = ix.rows[k];
        if (strcasecmp(sexpops[i].word, w) == 0) {
            *index = i;
            return sexpops[i].value;
        }
    }
    return -1;
}
int constlookup(const char *w) {
    int x = -1;
    return wordlookup(sexpconsts, nsexpconsts, w, &x);
}

// The current level's expression, for messages.
const char *expr() { return levels[sexpdep].quote.c_str(); }

// An error: the message, and the whole evaluation stops.
std::nullptr_t sxerror(const char *fmt, const char *arg) {
    vxxprintf(fmt, arg);
    sexprc++;
    return nullptr;
}

// Splits t in place into words: letters, digits and the include set are word characters,
// a parenthesised list is one word (without its parentheses), an apostrophe quotes the
// word or list after it (kept), a backslash makes the next character plain.  The count,
// or -1 for more than SXMAXWORDS words.
int sxsplit(char *t, sxlevel &L) {
    // Writing never overtakes reading: w counts characters stored, i characters consumed, and each
    // word's terminator takes the place of a separator or parenthesis already read. This is what
    // lets the words be built inside the text they come from.
    L.words.clear();
    L.group.clear();
    size_t i = 0, w = 0, start = 0;
    int state = 0;   // 0 between words, 1 in a word, 2 in a list
    bool pending = false, prefixed = false;
    long depth = 0;
    auto emit = [&](bool isgroup) {
        t[w++] = 0;
        // The operator counts too, so 1024 words pass and the next one fails.
        if (L.words.size() >= SXMAXWORDS) return false;
        L.words.push_back(t + start);
        L.group.push_back(isgroup);
        return true;
    };
    for (;;) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        bool esc = false;
        if (c == '\\' && t[i + 1]) {
            // A doubled backslash becomes one backslash and is not marked as escaped; being in the
            // include set it is still a word character. Before any other character the backslash
            // is dropped and that character loses its special meaning.
            if (t[i + 1] != '\\') esc = true;
            c = static_cast<unsigned char>(t[i + 1]);
            i += 2;
        } else {
            i++;
        }
        if (state == 0) {
            if (!esc && c == '\'' && !pending) {
                pending = true;
            } else if (!esc && c == '(') {
                start = w;
                prefixed = pending;
                if (prefixed) {
                    // A quoted list keeps its apostrophe and parentheses so that unquote can
                    // recognise it later. These two characters were just read, so there is room to
                    // store them.
                    t[w++] = '\'';
                    t[w++] = '(';
                }
                pending = false;
                depth = 1;
                state = 2;
            } else if (esc || isword(c)) {
                start = w;
                if (pending) t[w++] = '\'';
                pending = false;
                t[w++] = static_cast<char>(c);
                state = 1;
            } else if (pending) {
                // The apostrophe was followed by a separator or the end of the text, so it stands
                // as a word of its own.
                pending = false;
                start = w;
                t[w++] = '\'';
                if (!emit(false)) return -1;
            }
        } else if (state == 1) {
            if (!esc && !isword(c)) {
                if (!emit(false)) return -1;
                state = 0;
            } else {
                t[w++] = static_cast<char>(c);
            }
        } else {
            if (!c) {
                // The text ended inside a list, which is taken as closed here.
                if (!emit(!prefixed)) return -1;
                return static_cast<int>(L.words.size());
            }
            if (!esc && c == ')') {
                if (--depth == 0) {
                    if (prefixed) {
                        t[w++] = ')';
                        // With its closing parenthesis kept, a quoted list fills all the space it
                        // was read from. The character after it is consumed to make room for the
                        // terminator; at the end of the text the existing null serves.
                        if (t[i]) i++;
                    }
                    if (!emit(!prefixed)) return -1;
                    state = 0;
                    continue;
                }
            } else if (!esc && c == '(') {
                depth++;
            }
            t[w++] = static_cast<char>(c);
        }
        if (!c) return static_cast<int>(L.words.size());
    }
}

// Leading integer digits of a value, clamped to 32 bits; 0 when it is not a number.
int32_t intpart(const char *s) {
    while (*s == ' ') s++;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long long v = 0;
    while (isdig(*s)) {
        // Digits stop being added once the value is past the 32-bit range, so the 64-bit total
        // can't overflow, while 2147483648 itself is still reached and can become the most
        // negative value. "12.7" gives 12 and "9999999999" ends as 2147483647.
        if (v <= 2147483648LL) v = v * 10 + (*s - '0');
        s++;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

// The arithmetic is done unsigned, where overflow is defined, and then turned back: 2147483647
// plus 1 becomes -2147483648.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Integer power by squaring, wrapping at 32 bits.
int32_t ipower(int32_t base, int32_t exp) {
    // The exponent must not be negative; operate deals with negative ones itself. For 3 to the
    // 5th, r goes to 3, stays there while b becomes 81, and ends as 243.
    uint32_t r = 1, b = static_cast<uint32_t>(base);
    uint32_t e = static_cast<uint32_t>(exp);
    while (e) {
        if (e & 1) r *= b;
        b *= b;
        e >>= 1;
    }
    return wrap(r);
}

bool isnumber(const char *s) {
    // The first character is a cheap filter before isfloat. A call that gets past it may change
    // the global floatval, so read that value before testing another text.
    return (isdig(*s) || *s == '-' || *s == '+' || *s == '.' || *s == ' ') && isfloat(s, 0);
}

// A quoted text without its apostrophe and enclosing parentheses, in place.
char *unquote(char *s) {
    // The text must begin with an apostrophe. "'(a b)" becomes "a b" and "'abc" becomes "abc"; the
    // result points into the same buffer.
    s++;
    size_t n = std::strlen(s);
    if (n >= 2 && s[0] == '(' && s[n - 1] == ')') {
        s[n - 1] = 0;
        s++;
    }
    return s;
}

// The evaluator is recursive: evalat raises the depth and calls sxeval, which splits the text and
// passes it to oneword, operate or macrocall, and these call evalat again for their parts. It
// writes into the text it is given, and its result stays valid until the next evaluation at the
// same depth.
const char *evalat(char *text);

// The value of a text handed to the next depth after a copy into this level's scratch
// (for texts that live in a slot the next depth will overwrite).
const char *evalcopy(sxlevel &L, const char *text) {
    // evalat overwrites its argument, so the copy also protects texts that must survive, such as a
    // variable's definition.
    L.scratch.assign(text);
    return evalat(L.scratch.data());
}

// Operand i of an operator: quoted texts unquoted, others evaluated, and a value that is
// neither quoted nor a number evaluated once more.  NULL after an error.
const char *operand(sxlevel &L, int i) {
    char *w = L.words[i];
    if (!L.group[i] && *w == '\'') return unquote(w);
    const char *v = evalat(w);
    // After an error evalat returns "", which is also a legal value, so only sexprc tells the two
    // apart.
    if (sexprc) return nullptr;
    if (*v == '\'') {
        L.scratch.assign(v);
        return unquote(L.scratch.data());
    }
    if (!*v || isnumber(v)) return v;
    // v lies in the result slot of the depth about to be used again, hence the copy.
    v = evalcopy(L, v);
    return sexprc ? nullptr : v;
}

// Runs a macro with an argument text and gives its return value ("" none); NULL after an
// error.
const char *callmacro(sxlevel &L, int mx, const char *args) {
    int cx = cmdlvl, lv = maclvl;
    // The IF state of the current command level is saved here and put back after the macro, so
    // commands run by the macro can't disturb an IF in progress around this expression.
    int savcmd = ifcmd ? ifcmd[cx] : 0, savtest = iftest ? iftest[cx] : 0;
    int saverc = sexprc;
    if (dodo(mx, args, cmdstk ? cmdstk[cx].flags : 0) < 1) return "";
    bool pushed = false;
    if (fsexpflag) {
        // The nested parser works in the same command buffers as the interrupted command, so they
        // are saved first. When the stack is full, the levels dodo opened are closed again before
        // the error is reported.
        if (cmpush() < 0) {
            while (cmdlvl > cx) popclvl();
            return sxerror("?Resources exhausted - \"%s\"\n", expr());
        }
        pushed = true;
    }
    int rc = parser(1);
    if (pushed) cmpop();
    if (ifcmd) ifcmd[cx] = savcmd;
    if (iftest) iftest[cx] = savtest;
    // Errors counted while the macro ran are discarded, so a failed expression inside it does not
    // stop the evaluation that called it.
    sexprc = saverc;
    int l = lv + 1;
    // The macro ran one level above lv, and its return value is read from that level's entry. A
    // parser result other than zero gives "". The copy is needed because the entry belongs to the
    // macro level.
    L.keep.assign((!rc && l >= 0 && l < MACLEVEL && mrval[l]) ? mrval[l] : "");
    return L.keep.c_str();
}

// A macro called as a function with the operands as its arguments.
const char *macrocall(sxlevel &L, const char *head, int n) {
    // Looked up before the operands are evaluated, so an unknown name is reported without running
    // their side effects.
    int mx = mxlook(mactab, head, nmac);
    if (mx < 0) return sxerror("?Invalid operand - \"%s\"\n", head);
    int changed = mtchanged;
    std::string &args = L.scratch;
    args.clear();
    for (int i = 1; i < n; i++) {
        char *w = L.words[i];
        bool quoted = !L.group[i] && *w == '\'';
        const char *v = quoted ? unquote(w) : evalat(w);
        if (sexprc) return nullptr;
        // Braces keep an empty value, a quoted text or one with blanks together as one argument.
        // Operands 3 and 'x give "3 {x} ".
        bool brace = quoted || !*v || std::strchr(v, ' ');
        if (brace) args += '{';
        args += v;
        if (brace) args += '}';
        args += ' ';
    }
    // mx is an index into the macro table and may name another macro once an operand has added or
    // removed one, so the name is looked up again.
    if (mtchanged != changed) {   // the operands changed the macro table
        mx = mxlook(mactab, head, nmac);
        if (mx < 0) return sxerror("?Macro disappeared! - \"%s\"\n", head);
    }
    return callmacro(L, mx, args.c_str());
}

// A single word: a quoted text, an operator alone, a number, a constant or a variable.
const char *oneword(sxlevel &L, char *w) {
    if (*w == '\'') return w;
    int x = -1;
    int op = oplookup(w, &x);
    if (op >= 0) {
        switch (op) {
        case SX_PLUS:
        case SX_MINUS:
        case SX_OR:
        case SX_BITOR: return "0";
        case SX_AND:
        case SX_BITAND: return "1";
        case SX_TIMES: return sexpval ? sexpval : "1";
        case SX_EVAL: return "";
        default: return nullptr;   // checked against its operand rule by the caller
        }
    }
    if (isnumber(w)) {
        while (*w == '+') w++;
        // A leading plus is dropped, so +5 gives 5.
        return w;
    }
    int c = constlookup(w);
    if (c == 1) return "";
    if (c == 2) return math_pi;
    if (c == 3) return "1";
    // A word that does not begin with a letter and is neither operator nor number stands for
    // itself.
    if (!isalph(*w)) return w;
    int mx = mxlook(mactab, w, nmac);
    if (mx < 0) return sxerror("?Not defined - \"%s\"\n", w);
    const char *def = mactab[mx].definition ? mactab[mx].definition : "";
    // The kind of definition decides: a number is the value, a text in parentheses is evaluated, a
    // quoted text is unquoted, and anything else is run as a macro without arguments. The second
    // and third work on copies, because both steps write into their text.
    if (isfloat(def, 0)) return def;
    if (*def == '(') return evalcopy(L, def);
    if (*def == '\'') {
        L.keep.assign(def);
        return unquote(L.keep.data());
    }
    return callmacro(L, mx, nullptr);
}

// An assignment: setq, let, ++ and --.
const char *assign(sxlevel &L, int op, int n) {
    // Holds the value of the latest assignment, which is the value of the whole expression.
    L.keep.clear();
    for (int i = 1; i < n; i += 2) {
        char *name = L.words[i];
        bool computed = false;
        for (const char *p = name; *p; p++)
            if (static_cast<unsigned char>(*p) <= ' ') computed = true;
        if (computed) {   // a name with blanks or controls is an expression giving the name
            const char *v = evalat(name);
            if (sexprc) return nullptr;
            if (*v && !std::strpbrk(v, " \t")) {
                // Copied because evaluating the value operand reuses the slot v points into.
                L.head.assign(v);
                name = L.head.data();
            }
        }
        if (isdig(*name) || *name == '(') return sxerror("?Invalid assignment - \"%s\"\n", expr());
        if (constlookup(name) >= 0)
            return sxerror("?Assignment to constant - \"%s\"\n", expr());
        bool incdec = op == SX_INC || op == SX_DEC;
        char oldbuf[64];
        const char *old = nullptr;
        if (incdec) {
            if (*name == '\\') {
                char *p = oldbuf;
                int room = 31;
                oldbuf[0] = 0;
                if (zzstring(name, &p, &room) == 0) old = oldbuf;
            } else {
                int mx = mxlook(mactab, name, nmac);
                if (mx >= 0) old = mactab[mx].definition;
            }
            if (!old || !*old) return sxerror("?Not defined - \"%s\"\n", name);
            if (!isfloat(old, 0)) return sxerror("?Not numeric - \"%s\"\n", name);
        }
        const char *v;
        if (i + 1 >= n) {
            if (!incdec) {
                // A last name without a value deletes the variable. (setq a 1 b) sets a to 1,
                // deletes b and returns 1, the value of the last assignment made. For ++ and -- a
                // missing amount means 1.
                delmac(name, 1);
                break;
            }
            v = "1";
        } else {
            char *w = L.words[i + 1];
            if (isnumber(w)) {
                while (*w == '+') w++;
                v = w;
            } else {
                v = evalat(w);
                if (sexprc) return nullptr;
            }
        }
        std::string &val = L.scratch;
        if (incdec) {
            // An empty amount leaves the variable as it is.
            if (!*v) continue;
            int kv = isfloat(v, 0);
            if (!kv) return sxerror("?Not numeric - \"%s\"\n", v);
            // isfloat leaves its number in the global floatval, so each value is taken out before
            // the next call replaces it.
            double fv = floatval;
            int ko = isfloat(old, 0);
            double fo = floatval;
            // One operand with a fraction makes the sum floating: with n at 3, (++ n 2.5) stores
            // 5.5. Two integers wrap at 32 bits.
            if (kv == 2 || ko == 2) {
                val.assign(fpformat(op == SX_INC ? fo + fv : fo - fv, 0, 0));
            } else {
                uint32_t a = static_cast<uint32_t>(intpart(old)), b = static_cast<uint32_t>(intpart(v));
                val.assign(vxitoa(wrap(op == SX_INC ? a + b : a - b)));
            }
        } else {
            val.assign(v);
        }
        // This is the one difference between let and setq; at command level 0 the two do the same.
        if (op == SX_LET && cmdlvl > 0) addlocal(name);
        int x = addmac(name, val.c_str());
        if (x < 0) {
            const char *why = x == -3   ? "Array not declared"
                              : x == -2 ? "Subscript out of range"
                              : x == -4 ? "Out of memory"
                                        : "Error creating variable";
            vxxprintf("?%s - \"%s\"\n", why, name);
            sexprc++;
            return nullptr;
        }
        L.keep.assign(val);
    }
    return L.keep.c_str();
}

// The accumulated value as text.
const char *numtext(sxlevel &L, bool flt, int32_t ia, double fa, bool cut) {
    if (!flt) {
        L.keep.assign(vxitoa(ia));
        return L.keep.c_str();
    }
    L.keep.assign(fpformat(fa, 0, 0));
    // Cutting the text can leave only a sign or a negative zero: -0.5 is formatted as "-0.5", cut
    // to "-0" and returned as "0".
    if (cut) {
        size_t dot = L.keep.find('.');
        if (dot != std::string::npos) L.keep.resize(dot);
        if (L.keep.empty() || L.keep == "-" || L.keep == "-0") L.keep = "0";
    }
    return L.keep.c_str();
}

// An operator with its operands (n words, the operator first).
const char *operate(sxlevel &L, int op, int flags, int n) {
    int nops = n - 1;
    // Both bits set is a rule of its own, one or more operands, so neither of the first two tests
    // may match it.
    int rule = flags & 0x600;
    if (rule == SXF_ONE && nops != 1)
        return sxerror(nops < 1 ? "?Too few operands - \"%s\"\n" : "?Too many operands - \"%s\"\n",
                       expr());
    if (rule == SXF_TWO && nops < 2) return sxerror("?Too few operands - \"%s\"\n", expr());
    if (rule == 0x600 && nops < 1) return sxerror("?Too few operands - \"%s\"\n", expr());
    if (op == SX_IF && nops > 3) return sxerror("?Too many operands: IF - \"%s\"\n", expr());
    if ((op == SX_BITXOR || op == SX_XOR) && nops > 2)
        return sxerror("?Too many operands - \"%s\"\n", expr());

    switch (op) {
    case SX_SETQ:
    case SX_LET:
    case SX_INC:
    case SX_DEC: return assign(L, op, n);
    case SX_QUOTE:
        // The operand is not evaluated. The value is given back in quoted form, so that an
        // enclosing operator takes it as text instead of evaluating it.
        L.keep.assign("'(");
        L.keep += L.words[1];
        L.keep += ')';
        return L.keep.c_str();
    case SX_STRING: {
        const char *v = operand(L, 1);
        if (!v) return nullptr;
        L.keep.assign("'(");
        L.keep += v;
        L.keep += ')';
        return L.keep.c_str();
    }
    case SX_IF: {
        const char *v = operand(L, 1);
        if (!v) return nullptr;
        // An empty or non-numeric condition counts as false. Only the chosen branch is evaluated,
        // so assignments in the other one don't happen; a false condition without a third operand
        // gives "".
        bool truth = isfloat(v, 1) && floatval != 0;
        if (!truth && nops < 3) return "";
        v = operand(L, truth ? 2 : 3);
        if (!v) return nullptr;
        L.keep.assign(v);
        return L.keep.c_str();
    }
    default: break;
    }

    // Every operand is carried along twice, as a 32-bit integer and as a double, and flt says
    // which accumulator holds the answer. Once set it stays set for the rest of the operands.
    bool flt = (flags & SXF_FLOAT) != 0;
    int32_t ia = 0, pi = 0, fi = 0;   // accumulator; previous and first operand (comparisons)
    double fa = 0, pf = 0, ff = 0;
    bool truth = true;
    for (int i = 1; i <= nops; i++) {
        const char *v = operand(L, i);
        if (!v) return nullptr;
        if (op == SX_EVAL) {
            // Each value replaces the one before, so the result is that of the last operand.
            L.keep.assign(v);
            continue;
        }
        int32_t iv = 0;
        double fv = 0;
        if (!*v) {
            // The logical operators take an empty value as false, so (not nil) gives 1; arithmetic
            // and comparisons reject it.
            if (op != SX_AND && op != SX_OR && op != SX_NOT)
                return sxerror("?Not Numeric - \"%s\"\n", expr());
        } else {
            iv = intpart(v);
            int k = isfloat(v, 1);
            fv = k ? floatval : 0;
            if (k == 2) flt = true;
        }
        if (i == 1) {
            ia = fi = pi = iv;
            fa = ff = pf = fv;
            // With one operand minus negates: (- 5) gives -5.
            if (op == SX_MINUS && nops == 1) {
                ia = wrap(0u - static_cast<uint32_t>(ia));
                fa = -fa;
            }
            if (op == SX_AND || op == SX_OR) {
                truth = flt ? fv != 0 : iv != 0;
                ia = truth;
                fa = truth;
            }
        } else {
            switch (op) {
            case SX_PLUS:
                ia = wrap(static_cast<uint32_t>(ia) + static_cast<uint32_t>(iv));
                fa += fv;
                break;
            case SX_MINUS:
                ia = wrap(static_cast<uint32_t>(ia) - static_cast<uint32_t>(iv));
                fa -= fv;
                break;
            case SX_TIMES:
                ia = wrap(static_cast<uint32_t>(ia) * static_cast<uint32_t>(iv));
                fa *= fv;
                break;
            case SX_DIVIDE:
                if (fv == 0 && iv == 0) return sxerror("?Divide by zero - \"%s\"\n", cmdbuf ? cmdbuf : "");
                // The divisor is not zero but its integer part is, as with 0.5, so only the
                // floating quotient can be formed.
                if (iv == 0) {
                    flt = true;
                } else {
                    // Dividing the most negative integer by -1 overflows and can trap, so -1 is
                    // handled as a wrapping negation. The remainder below avoids the same case by
                    // giving 0.
                    ia = iv == -1 ? wrap(0u - static_cast<uint32_t>(ia)) : ia / iv;
                }
                fa /= fv;
                break;
            case SX_MOD:
                if (fv == 0 && iv == 0) return sxerror("?Divide by zero - \"%s\"\n", cmdbuf ? cmdbuf : "");
                // A divisor such as 0.5 has no integer part to divide by, so the floating
                // remainder is used and copied back to the integer side.
                if (iv == 0) {
                    fa = std::fmod(fa, fv);
                    ia = static_cast<int32_t>(fa);
                    flt = true;
                } else {
                    ia = iv == -1 ? 0 : ia % iv;
                    fa = ia;
                }
                break;
            case SX_POWER:
                if (iv >= 0) {
                    ia = ipower(ia, iv);
                } else if (ia == 0) {
                    // A negative exponent would mean dividing by zero here. Otherwise the integer
                    // result is 0, except for bases 1 and -1, where the parity of the exponent
                    // gives the sign: -1 to the -3 is -1, and 2 to the -1 is 0.
                    return sxerror("?Divide by zero - \"%s\"\n", cmdbuf ? cmdbuf : "");
                } else if (ia == 1 || ia == -1) {
                    ia = (ia == -1 && (static_cast<uint32_t>(iv) & 1)) ? -1 : 1;
                } else {
                    ia = 0;
                }
                fa = ia;
                break;
            case SX_EQ:
                // Equality and inequality compare each later operand with the first one, while the
                // ordering operators below compare it with its neighbour: (< 1 3 2) is false
                // because 3 is not less than 2.
                if (flt ? fv != ff : iv != fi) truth = false;
                break;
            case SX_NE:
                if (flt ? fv == ff : iv == fi) truth = false;
                break;
            case SX_LT:
                if (!(flt ? pf < fv : pi < iv)) truth = false;
                break;
            case SX_GT:
                if (!(flt ? pf > fv : pi > iv)) truth = false;
                break;
            case SX_LE:
                if (!(flt ? pf <= fv : pi <= iv)) truth = false;
                break;
            case SX_GE:
                if (!(flt ? pf >= fv : pi >= iv)) truth = false;
                break;
            case SX_MIN:
                if (flt ? fv < fa : iv < ia) ia = iv, fa = fv;
                break;
            case SX_MAX:
                if (flt ? fv > fa : iv > ia) ia = iv, fa = fv;
                break;
            case SX_AND:
                // Either form being nonzero counts as true, so 0.5 is true although its integer
                // part is 0.
                truth = truth && (fv != 0 || iv != 0);
                ia = truth;
                fa = truth;
                break;
            case SX_OR:
                truth = truth || fv != 0 || iv != 0;
                ia = truth;
                fa = truth;
                break;
            case SX_XOR: {
                bool a = ia != 0, b = iv != 0;
                ia = a != b;
                fa = ia;
                break;
            }
            case SX_BITXOR: ia ^= iv, fa = ia; break;
            case SX_BITAND: ia &= iv, fa = ia; break;
            case SX_BITOR: ia |= iv, fa = ia; break;
            default: break;
            }
            pi = iv;
            pf = fv;
        }
        // The answer is settled, so the remaining operands are not evaluated and their side
        // effects don't occur. Comparisons have no such exit and evaluate all of theirs.
        if ((op == SX_AND && !truth) || (op == SX_OR && truth)) break;
        // When the two accumulators disagree, the integer one has overflowed or lost a fraction,
        // and the result becomes floating. (/ 7 2) has 3 against 3.5 and gives 3.5, (/ 6 2) stays
        // 3, and 2147483647 plus 1 gives 2147483648.0 instead of the wrapped integer.
        if (!(flags & SXF_PRED) && !flt && static_cast<double>(ia) != fa) flt = true;
    }

    switch (op) {
    case SX_EVAL: return L.keep.c_str();
    case SX_ABS:
        // Negating the most negative integer wraps back to itself; the comparison with the double
        // then selects the floating result, 2147483648.0.
        if (ia < 0) ia = wrap(0u - static_cast<uint32_t>(ia));
        fa = std::fabs(fa);
        if (static_cast<double>(ia) != fa) flt = true;
        break;
    case SX_TRUNCATE: break;
    // This and the next two only shift the value; numtext then cuts the fraction off. Round moves
    // half away from zero: 2.5 becomes 3.0 and gives 3, -2.5 gives -3.
    case SX_ROUND: fa = fa > 0 ? fa + 0.5 : fa < 0 ? fa - 0.5 : fa; break;
    case SX_CEILING:
        // 2.1 becomes 3.1 and is cut to 3. A negative value needs no shift, as cutting -2.1
        // already gives -2. Floor is the mirror image: -2.1 becomes -3.1 and gives -3.
        if (fa > 0 && fa != std::floor(fa)) fa += 1;
        break;
    case SX_FLOOR:
        if (fa < 0 && fa != std::floor(fa)) fa -= 1;
        break;
    case SX_FLOAT: fa = ia; break;
    case SX_NOT:
        flt = false;
        ia = ia == 0;
        return numtext(L, false, ia, fa, false);
    case SX_BITNOT: return numtext(L, false, ~ia, fa, false);
    case SX_XOR:
    case SX_BITXOR:
    case SX_BITAND:
    case SX_BITOR: return numtext(L, false, ia, fa, false);
    case SX_PLUS:
    case SX_MINUS:
    case SX_TIMES:
    case SX_DIVIDE:
    case SX_MOD:
    case SX_POWER:
    case SX_MIN:
    case SX_MAX:
    case SX_AND:
    case SX_OR: break;
    default:
        if (flags & SXF_PRED) {
            // Tells evalat to publish the truth value in sexppv.
            L.pred = true;
            return truth ? "1" : "0";
        }
        vxxprintf("BAD OP [%s]\n", expr());
        sexprc++;
        return nullptr;
    }
    bool cut = op == SX_TRUNCATE || op == SX_ROUND || op == SX_CEILING || op == SX_FLOOR;
    return numtext(L, flt, ia, fa, cut);
}

// The value of an S-expression text at the current depth (already raised).
const char *sxeval(sxlevel &L, char *s) {
    while (*s == ' ') s++;
    if (!*s) return "";
    size_t len = std::strlen(s);
    if (*s == '(' && s[len - 1] == ')') {
        // The outer parentheses are optional: nested lists arrive here already without them.
        s[--len] = 0;
        s++;
        len--;
        while (*s == ' ') s++, len--;
        while (len && s[len - 1] == ' ') s[--len] = 0;
        if (!*s) return "";
    }
    // Taken before the split, which scatters nulls through the text and would leave messages with
    // only its first word.
    L.quote.assign(s, len < SXQUOTE ? len : SXQUOTE);
    if (len > SXQUOTE) L.quote += "...";
    int n;
    // Two words need at least three characters, so a shorter text is one word and the split is
    // skipped.
    if (len <= 2) {
        L.words.assign(1, s);
        L.group.assign(1, false);
        n = 1;
    } else {
        n = sxsplit(s, L);
        if (n < 0) {
            char num[16];
            std::snprintf(num, sizeof num, "%d", SXMAXWORDS);
            vxxprintf("?Too many operands: max = %s\n", num);
            sexprc++;
            return nullptr;
        }
        if (n == 0) return "";
    }
    if (n == 1 && L.group[0]) {   // one list: its value
        const char *v = evalat(L.words[0]);
        // An extra pair of parentheses keeps the truth value of the comparison inside it.
        L.pred = sexppv >= 0;
        return v;
    }
    char *head = L.words[0];
    if (n > 1 && L.group[0]) {
        const char *v = evalat(head);
        if (sexprc) return nullptr;
        // The computed name sits in the next depth's result slot, which evaluating the operands
        // will overwrite.
        L.head.assign(v);
        head = L.head.data();
    }
    int x = -1;
    int op = *head ? oplookup(head, &x) : -1;
    if (n == 1) {
        const char *v = oneword(L, head);
        // A null without an error means an operator that has no value on its own. It goes on to
        // operate, whose operand rules apply: (mod) reports too few operands.
        if (v || sexprc || op < 0) return v;
    }
    if (op >= 0) return operate(L, op, sexpops[x].flags, n);
    if (constlookup(head) >= 0)
        return sxerror("?Invalid operand - \"%s\"\n", head);
    return macrocall(L, head, n);
}

// One evaluation one depth down from the current one: its value in its own slot, "" for
// none or after an error.
const char *evalat(char *text) {
    // The configured depth is held between 1 and SEXPMAXLIMIT, whatever sexpmaxdep contains.
    int limit = sexpmaxdep < SEXPMAXLIMIT ? sexpmaxdep : SEXPMAXLIMIT;
    if (limit < 1) limit = 1;
    if (sexprc) return "";
    if (sexpdep >= limit) {
        vxxprintf("?S-Expression depth limit exceeded: %d\n", limit);
        sexprc++;
        return "";
    }
    if (levels.size() < static_cast<size_t>(limit) + 2) {
        if (sexpdep) {   // levels in use can't move: only reached after SET changed the limit
            vxxprintf("?S-Expression depth limit exceeded: %d\n", limit);
            sexprc++;
            return "";
        }
        // Depths run from 1 to the limit, so this allocates every record the evaluation can reach,
        // before any reference to one exists.
        levels.resize(static_cast<size_t>(limit) + 2);
    }
    // Lowers the depth on every way out, errors included; an unbalanced count would use up the
    // limit and keep the levels from being resized or freed.
    struct depth_guard {
        depth_guard() { sexpdep++; }
        ~depth_guard() {
            sexpdep--;
            if (!sexpdep && freepending) sexpfreeslots();
        }
    } guard;
    if (sexpdep > sexpdmax) sexpdmax = sexpdep;
    sxlevel &L = levels[sexpdep];
    if (deblog) dodebug(DEB_TEXT, sexpdebug("entry"), text);
    L.pred = false;
    const char *v = sxeval(L, text);
    if (sexprc || !v) {
        sexppv = -1;
        return "";
    }
    // The value may point into the text, the next depth's slot or a variable's definition. Copying
    // it into this depth's own slot lets the caller use it after those change.
    if (v != L.result.c_str()) L.result.assign(v);
    sexppv = L.pred ? (L.result == "1") : -1;
    if (static_cast<int>(L.result.size()) > sexprmax) sexprmax = static_cast<int>(L.result.size());
    if (deblog) dodebug(DEB_TEXT, sexpdebug("result"), L.result.c_str());
    return L.result.c_str();
}

}  // namespace

const char *dosexp(char *text) {
    if (!text) return "";
    // The text is overwritten, so pass a copy of anything still needed. A call made while a macro
    // runs inside an expression simply continues one depth further down.
    return evalat(text);
}

void sexpfreeslots() {
    if (sexpdep) {
        // Active evaluations still refer to their records, so the release waits for the outermost
        // one to finish.
        freepending = true;
        return;
    }
    freepending = false;
    std::vector<sxlevel>().swap(levels);
}

const char *sexpdebug(const char *label) {
    // One shared buffer: the label is good until the next call.
    static char buf[64];
    std::snprintf(buf, sizeof buf, "dosexp[%d] %s", sexpdep, label ? label : "");
    return buf;
}

void shosexp() {
    vxxprintf("\n sexpression echo-result: %s\n", showooa(sexpecho));
    vxxprintf(" sexpression depth-limit: %d\n", sexpmaxdep);
    vxxprintf("\n maximum depth reached:   %d\n", sexpdmax);
    vxxprintf(" longest result returned: %d\n", sexprmax);
    vxxprintf("\n last sexpression:        %s\n", lastsexp ? lastsexp : "(none)");
    vxxprintf(" last value:              %s\n\n", sexpval ? sexpval : "(none)");
}

// ---- floating point ---------------------------------------------------------------------

void initfloat() {
    // Measures the precision of a double by printing 10/3 and 4/9 and counting how far the
    // repeating digit holds.
    char a[300], b[300], c[32];
    std::snprintf(a, sizeof a, "%0.250f", 10.0 / 3.0);
    std::snprintf(b, sizeof b, "%0.250f", 4.0 / 9.0);
    auto good = [](const char *s, char digit) {
        int i = 2;
        while (s[i] == digit) i++;
        return i;
    };
    // The index of the first wrong character, less one for the point, is the number of good
    // digits. With IEEE doubles 10/3 shows fifteen correct 3s after the point, so the index is 17
    // and fp_digits becomes 16.
    int d = std::min(good(a, '3'), good(b, '4')) - 1;
    fp_digits = d > 249 ? 249 : d;
    // Index fp_digits + 1 lies just past that many digits and the point, and for 32 or fewer it is
    // inside the 34-character arrays.
    if (fp_digits <= 32) {
        math_pi[fp_digits + 1] = 0;
        math_e[fp_digits + 1] = 0;
    }
    std::snprintf(c, sizeof c, "%0.6f", 7.0 / 9.0);
    // 7/9 ends in 8 at six places if the library rounds, and in 7 if it truncates.
    fp_rounding = c[std::strlen(c) - 1] == '8';
}

const char *fpformat(double value, int places, int round) {
    static char ring[1024];
    static int pos = 0;
    // A positive places is used up to 300; zero or less takes the measured precision, or 16 before
    // initfloat has run. The largest double has 309 digits before the point, so the text fits in
    // 700 characters.
    int n = places > 0 ? (places > 300 ? 300 : places) : (fp_digits > 0 ? fp_digits : 16);
    char text[700];
    int len = std::snprintf(text, sizeof text, "%0.*f", n, value);
    if (len < 0 || len >= static_cast<int>(sizeof text)) len = static_cast<int>(std::strlen(text));
    if (fp_digits > 0) {   // digits beyond the precision are noise
        int seen = 0;
        for (int i = 0; i < len; i++)
            if (isdig(text[i]) && ++seen > fp_digits) text[i] = '0';
    }
    char *dot = std::strchr(text, '.');
    if (dot) {
        // The fraction is cut off, not rounded. With places 0 and no round, trailing zeros go but
        // one decimal stays, so 5 is shown as 5.0.
        if (places < 0 || (places == 0 && round)) {
            *dot = 0;
        } else if (places == 0) {
            char *e = text + std::strlen(text) - 1;
            while (e > dot + 1 && *e == '0') *e-- = 0;
        }
        len = static_cast<int>(std::strlen(text));
    }
    // A run of six or more trailing nines is a rounding residue: round it up.
    if (dot && static_cast<int>(dot - text) < len) {
        // Runs only when a fraction is left. Digits zeroed above and then trimmed can expose such
        // a run, which is why this step comes after both.
        int end = len, k = end;
        while (k > 0 && text[k - 1] == '9') k--;
        if (end - k >= 6 && k > dot - text) {
            int at = k - 1;   // the digit (or the point) before the run
            bool point = text[at] == '.';
            // If the run starts right after the point, the carry goes to the integer part:
            // 2.9999999 becomes 3.0.
            int i = point ? at - 1 : at;
            for (; i >= 0; i--) {
                if (text[i] == '.') continue;
                if (!isdig(text[i])) break;
                if (text[i] == '9') {
                    text[i] = '0';
                    continue;
                }
                text[i]++;
                break;
            }
            if (i < 0 || !isdig(text[i])) {   // carried past the first digit
                int ins = i + 1;
                // Every digit up to the first was a 9 and is now 0, so a 1 is inserted in front,
                // after a minus sign if there is one: 9.9999999 becomes 10.0.
                std::memmove(text + ins + 1, text + ins, static_cast<size_t>(len - ins + 1));
                text[ins] = '1';
                at++;
                len++;
            }
            text[at + 1] = '0';
            text[at + 2] = 0;
            len = at + 2;
        }
    }
    // A negative zero loses its sign.
    if (std::strcmp(text, "-0.0") == 0) std::strcpy(text, "0.0");
    len = static_cast<int>(std::strlen(text));
    // Results are laid one after another in a shared ring, so several can be in use at once.
    // Starting over at 0 overwrites the oldest, so a caller that keeps a result must copy it.
    if (pos > 824 || pos + len + 1 > static_cast<int>(sizeof ring)) pos = 0;
    char *r = ring + pos;
    std::memcpy(r, text, static_cast<size_t>(len) + 1);
    pos += len + 1;
    return r;
}
