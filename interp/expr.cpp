// Integer expressions: a recursive-descent evaluator over a text.
//
// Values are 32-bit; every operation that can overflow is done on unsigned values so that
// it wraps (INT_MIN / -1 gives INT_MIN, INT_MIN % -1 gives 0) and never traps.  Numerals
// too large for an int are clamped to INT_MAX or INT_MIN.  The evaluator keeps its state
// at file level: one evaluation at a time.
#include "interp/expr.h"

#include "core/console.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

int xerror = 0, divbyzero = 0, x_ifnum = 0;

namespace {
const char *cp;    // cursor into the text
int errcount;      // errors found in this evaluation

constexpr int TOK_END = 0, TOK_NUM = 1, TOK_OP = 2;
int tok;           // current token
char tokop;        // its operator character
int tokval;        // its value when a number

std::int32_t wrap(std::uint32_t u) { return static_cast<std::int32_t>(u); }
std::uint32_t u32(int v) { return static_cast<std::uint32_t>(v); }

// Reports one error: only the first of an evaluation, at the prompt, while not silenced.
void report(const char *fmt, const char *arg = nullptr) {
    if (errcount++ == 0 && cmdlvl == 0 && !x_ifnum) vxxprintf(fmt, arg);
    xerror = 1;
}

// Character classes of the tokenizer, one table lookup per character.
enum : unsigned char { C_WORD = 1, C_OP = 2, C_BLANK = 4, C_UNARY = 8, C_MUL = 16, C_ADD = 32 };
constexpr struct charclass {
    unsigned char v[256];
    constexpr void mark(const char *set, unsigned char bit) {
        for (; *set; set++) v[static_cast<unsigned char>(*set)] |= bit;
    }
    constexpr charclass() : v() {
        for (int c = '0'; c <= '9'; c++) v[c] |= C_WORD;
        for (int c = 'a'; c <= 'z'; c++) v[c] |= C_WORD;
        for (int c = 'A'; c <= 'Z'; c++) v[c] |= C_WORD;
        mark(".:[]_{}", C_WORD);
        mark("!#$%&()*+-/<>@^|~", C_OP);
        mark(" \t\v\f\r", C_BLANK);   // a line end ends the text
        mark("!-~+", C_UNARY);
        mark("*/%&", C_MUL);
        mark("+-|#@<>", C_ADD);
    }
} cls;

bool is(char c, unsigned char bit) { return cls.v[static_cast<unsigned char>(c)] & bit; }
bool wordchar(char c) { return is(c, C_WORD); }
bool optoken(unsigned char bit) { return tok == TOK_OP && is(tokop, bit); }

// The integer part of a decimal numeral (digits, optional fraction), clamped.
int intpart(const std::string &w) {
    long long v = 0;
    for (char c : w) {
        if (c == '.') break;
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

void next() {
    while (is(*cp, C_BLANK)) cp++;
    if (!*cp || *cp == '\n') {
        tok = TOK_END;
        return;
    }
    if (is(*cp, C_OP)) {
        tok = TOK_OP;
        tokop = *cp++;
        return;
    }
    tok = TOK_NUM;
    tokval = 0;
    const char *start = cp;
    while (wordchar(*cp)) cp++;
    if (cp == start) {   // a character that is neither: unexpected where an operand goes
        tok = TOK_OP;
        tokop = *cp++;
        return;
    }
    if (!xerror && cp - start <= 9) {
        // A numeral of digits alone, the common operand, is its own value.
        int v = 0;
        const char *d = start;
        for (; d < cp && *d >= '0' && *d <= '9'; d++) v = v * 10 + (*d - '0');
        if (d == cp) {
            tokval = v;
            floatval = v;   // as the check of any other numeral leaves it
            return;
        }
    }
    std::string w(start, cp);
    if (w.size() >= 80) {
        vxxprintf("Too long - \"%s\"\n", start);
        xerror = 1;
        errcount++;
        return;
    }
    if (xerror) return;   // after an error words are not looked at
    if (std::isdigit(static_cast<unsigned char>(w[0]))) {
        if (isfloat(w.c_str(), 0)) {
            tokval = intpart(w);
            return;
        }
    } else {
        int i = mxlook(mactab, w.c_str(), nmac);
        if (i >= 0 && mactab[i].mval && isfloat(mactab[i].mval, 0)) {
            tokval = vxclampatoi(mactab[i].mval);
            return;
        }
    }
    report("Bad number - \"%s\"\n", w.c_str());
    if (*cp) cp++;
}

int expression();

int primary() {
    if (tok == TOK_NUM) {
        int v = tokval;
        next();
        return v;
    }
    if (tok == TOK_OP && tokop == '(') {
        next();
        int v = expression();
        if (tok == TOK_OP && tokop == ')') next();
        else report("?Missing right parenthesis\n");
        return v;
    }
    report("?Operator unexpected\n");
    return 0;
}

int postfix() {
    int v = primary();
    if (tok == TOK_OP && tokop == '!') {
        next();
        // From 34! on, the product has 32 factors of two: its low 32 bits are 0.
        if (v <= 1) return 1;
        if (v >= 34) return 0;
        std::uint32_t p = 1;
        for (int i = 2; i <= v; i++) p *= static_cast<std::uint32_t>(i);
        return wrap(p);
    }
    return v;
}

int unary() {
    if (optoken(C_UNARY)) {
        char op = tokop;
        next();
        int v = postfix();
        switch (op) {
        case '!': return v == 0;
        case '-': return wrap(0u - u32(v));
        case '~': return ~v;
        default: return v;
        }
    }
    return postfix();
}

int factor() {
    int base = unary();
    if (!(tok == TOK_OP && tokop == '^')) return base;
    next();
    int e = factor();
    if (e < 0) return 0;
    std::uint32_t mag = base < 0 ? 0u - u32(base) : u32(base), r = 1;
    for (unsigned n = static_cast<unsigned>(e); n; n >>= 1) {
        if (n & 1) r *= mag;
        mag *= mag;
    }
    if (base < 0 && (e & 1)) r = 0u - r;
    return wrap(r);
}

int term() {
    int v = factor();
    while (optoken(C_MUL)) {
        char op = tokop;
        next();
        int w = factor();
        switch (op) {
        case '*': v = wrap(u32(v) * u32(w)); break;
        case '&': v &= w; break;
        default:
            if (w == 0) {
                if (!x_ifnum && errcount == 0) vxxprintf("?Divide by zero\n");
                errcount++;
                xerror = divbyzero = 1;
                v = -1;
            } else if (w == -1) {   // the one quotient that overflows
                v = (op == '/') ? wrap(0u - u32(v)) : 0;
            } else {
                v = (op == '/') ? v / w : v % w;
            }
        }
    }
    return v;
}

int gcd(int a, int b) {
    std::uint32_t x = a < 0 ? 0u - u32(a) : u32(a), y = b < 0 ? 0u - u32(b) : u32(b);
    if (!x) return wrap(y);
    if (!y) return wrap(x);
    int shift = 0;
    while (!((x | y) & 1)) {
        x >>= 1;
        y >>= 1;
        shift++;
    }
    while (!(x & 1)) x >>= 1;
    while (y) {
        while (!(y & 1)) y >>= 1;
        if (x > y) std::swap(x, y);
        y -= x;
    }
    return wrap(x << shift);
}

int expression() {
    int v = term();
    while (optoken(C_ADD)) {
        char op = tokop;
        next();
        int w = term();
        switch (op) {
        case '+': v = wrap(u32(v) + u32(w)); break;
        case '-': v = wrap(u32(v) - u32(w)); break;
        case '|': v |= w; break;
        case '#': v ^= w; break;
        case '@': v = gcd(v, w); break;
        case '<': v = wrap(u32(v) << (w & 31)); break;
        default: v >>= (w & 31); break;
        }
    }
    return v;
}
}  // namespace

const char *evala(const char *s) {
    xerror = divbyzero = 0;
    errcount = 0;
    if (!s) return "";
    cp = s;
    next();
    int v = expression();
    if (tok != TOK_END) report("?Extra characters after expression\n");
    if (xerror) return "";
    return vxltoa(v);
}

const char *evalx(const char *s) {
    int save = x_ifnum;
    x_ifnum = 1;
    const char *r = evala(s);
    x_ifnum = save;
    return r;
}

int vxclampatoi(const char *s) {
    if (!s) return 0;
    // As strtoll in the C locale, clamped: blanks, a sign, then the digits; once past the
    // range of an int more digits change nothing.
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    bool minus = *s == '-';
    if (*s == '+' || *s == '-') s++;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= INT_MAX) v = v * 10 + (*s - '0');
    if (minus) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
