// Storage of the \%x variables and the 28 arrays, array declaration and links, parsing of
// variable and array references, the arrays hidden by LOCAL, and the numeric helpers of
// INCREMENT and DECREMENT.
//
// Ownership: a declared array owns its vector and elements, except that a linked name
// shares its target's vector and the argument array (index 0) only shows a vector owned
// by a macro level or the top level; neither is ever released through its own name.
#include "interp/variables.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/macros.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

char *g_var[VARSLOTS] = {};
char **a_ptr[ARRAYSLOTS] = {};
int a_dim[ARRAYSLOTS] = {};
int a_link[ARRAYSLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
char **aa_ptr[CMDSTKL][ARRAYSLOTS] = {};
int aa_dim[CMDSTKL][ARRAYSLOTS] = {};

namespace {

// The link of a name hidden by LOCAL, put back with its vector.
int aa_link[CMDSTKL][ARRAYSLOTS];
// Levels below this one may hold LOCAL saves; above it every save slot is empty and never
// written, so clrvars need not touch (and bring in) the pages of the whole table.
int aa_top = 0;

// A vector that belongs to a macro level or to the top-level arguments.
bool isargvector(char **v) {
    if (!v) return false;
    if (v == topxarg || v == toparg) return true;
    for (int i = 0; i < MACLEVEL; i++)
        if (v == m_xarg[i]) return true;
    return false;
}

void freevector(char **v, int dim) {
    if (!v || isargvector(v)) return;
    for (int i = 0; i <= dim; i++) std::free(v[i]);
    std::free(v);
}

// Every name that shares y's storage shows v with dimension n again.
void relink(int y, char **v, int n) {
    for (int i = 0; i < NARRAYS; i++)
        if (a_link[i] == y) {
            a_ptr[i] = v;
            a_dim[i] = n;
        }
}

bool isblank(char c) { return c == ' ' || c == '\t'; }

// Integer value of a numeral, clamped to int; false when it is not one.
bool intvalue(const char *s, long *v) {
    if (!s || !chknum(s)) return false;
    *v = vxclampatoi(s);
    return true;
}

// Evaluates src into buf of size bytes; on overflow keeps what fits (always terminated).
void evalinto(const char *src, char *buf, int size) {
    char *p = buf;
    int room = size - 1;
    buf[0] = 0;
    if (zzstring(src, &p, &room) < 0) buf[size - 1] = 0;
}

// Length of a reference counted up to the "]" that closes its first "[" (nesting
// counted), or to its end.
int reflen(const char *s) {
    const char *p = std::strchr(s, '[');
    if (!p) return static_cast<int>(std::strlen(s));
    int depth = 0;
    for (; *p; p++) {
        if (*p == '[') depth++;
        else if (*p == ']' && --depth == 0) return static_cast<int>(p - s + 1);
    }
    return static_cast<int>(p - s);
}

}  // namespace

int arrayitoa(int x) {
    if (x == 0) return '_';
    if (x == 1) return '@';
    if (x > 1 && x < NARRAYS) return 'a' + x - 2;
    return -1;
}

int arrayatoi(int c) {
    if (c == '@' || c == '`') return 1;
    if (c == '_') return 0;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 2;
    return -1;
}

int dclarray(int a, int n) {
    int x = arrayatoi(a);
    if (x < 0 || x >= NARRAYS || n < 0) return -1;
    int y = x;
    if (a_ptr[x] && a_link[x] >= 0) {
        if (n == 0) {
            a_ptr[x] = nullptr;
            a_dim[x] = 0;
            a_link[x] = -1;
            return 0;
        }
        y = a_link[x];
    }
    if (a_ptr[y]) {
        freevector(a_ptr[y], a_dim[y]);
        if (n == 0) {
            for (int i = 0; i < NARRAYS; i++)
                if (a_link[i] == y) {
                    a_ptr[i] = nullptr;
                    a_dim[i] = 0;
                    a_link[i] = -1;
                }
        }
        a_ptr[y] = nullptr;
        a_dim[y] = 0;
    }
    if (n == 0) return 0;
    auto v = static_cast<char **>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char *)));
    if (!v) return -1;
    a_ptr[y] = v;
    a_dim[y] = n;
    relink(y, v, n);
    return x;
}

int xarray(const char *s) {
    if (!s) return -1;
    if (*s == '\\') {
        if (s[1] != '&') return -1;
        s++;
    }
    if (*s == '&') s++;
    if (!*s || (s[1] && s[1] != '[')) return -1;
    return arrayatoi(static_cast<unsigned char>(*s));
}

int arraynam(const char *ss, int *c, int *n) {
    *n = -1;
    const char *s = ss ? ss : "";
    if (reflen(s) > ARRAYREFL) {
        vxxprintf("?Array reference too long - %s\n", s);
        return -9;
    }
    if (*s == '\\') s++;
    if (*s != '&') {
        vxxprintf("?Not an array - %s\n", ss);
        return -9;
    }
    int a = static_cast<unsigned char>(s[1]);
    if (a >= '@' && a <= 'Z') a |= 0x20;
    if (a < '_' || a > 'z' || s[2] != '[') {
        if (!msgflg) return -2;
        vxxprintf("?Invalid format for array name - %s\n", ss);
        return -9;
    }
    *c = a;
    const char *p = s + 3;
    int depth = 1;
    const char *e = p;
    for (; *e; e++) {
        if (*e == '[') depth++;
        else if (*e == ']' && --depth == 0) break;
    }
    if (!*e) {
        vxxprintf("?No closing bracket on array dimension - %s\n", ss);
        return -9;
    }
    while (p < e && isblank(*p)) p++;
    while (e > p && isblank(e[-1])) e--;
    std::string raw(p, e);
    char buf[16];
    evalinto(raw.c_str(), buf, sizeof buf);
    const char *t = buf;
    while (*t == ' ') t++;
    if (!*t) {
        *n = -17;
        return -2;
    }
    std::string text = t;
    const char *v = evala(text.c_str());
    if (v && *v) text = v;
    long num = 0;
    if (!intvalue(text.c_str(), &num)) {
        if (!msgflg) return -2;
        vxxprintf("?Array dimension or subscript missing or not numeric\n");
        return -9;
    }
    if (num < 0) {
        if (!msgflg) return -2;
        if (cmflgs != 1) vxxprintf("\n");
        vxxprintf("?Array dimension or subscript not positive or zero\n");
        return -9;
    }
    *n = static_cast<int>(num);
    return 0;
}

int arraybounds(const char *s, int *lo, int *hi) {
    *lo = *hi = -1;
    int x = xarray(s);
    if (x < 0) return -1;
    const char *b = std::strchr(s, '[');
    if (!b) return x;
    b++;
    const char *e = std::strchr(b, ']');
    std::string text = e ? std::string(b, e) : std::string(b);
    if (!text.empty() && text[0] == ':') return x;
    size_t colon = text.find(':');
    std::string parts[2] = {text.substr(0, colon),
                            colon == std::string::npos ? "" : text.substr(colon + 1)};
    int *out[2] = {lo, hi};
    for (int i = 0; i < 2; i++) {
        if (parts[i].empty()) continue;
        char buf[256];
        evalinto(parts[i].c_str(), buf, sizeof buf);
        std::string t = buf;
        const char *v = evalx(t.c_str());
        if (v && *v) t = v;
        long num = 0;
        if (!intvalue(t.c_str(), &num)) {
            *lo = *hi = -1;
            return -1;
        }
        *out[i] = static_cast<int>(num);
    }
    return x;
}

int chkarray(int a, int i) {
    int x = arrayatoi(a);
    if (x < 0) return -2;
    if (!a_ptr[x]) return -1;
    if (i > a_dim[x]) return -2;
    return a_dim[x];
}

int pusharray(int a, int) {
    int x = arrayatoi(a);
    if (x < 0) return -1;
    int l = cmdlvl;
    // A second LOCAL of the same array at one level must not lose the first save.
    if (aa_ptr[l][x] || aa_dim[l][x] == AA_UNDECLARED) return 0;
    if (l >= aa_top) aa_top = l + 1;
    if (a_ptr[x]) {
        aa_ptr[l][x] = a_ptr[x];
        aa_dim[l][x] = a_dim[x];
    } else {
        aa_ptr[l][x] = nullptr;
        aa_dim[l][x] = AA_UNDECLARED;
    }
    aa_link[l][x] = a_link[x];
    a_ptr[x] = nullptr;
    a_dim[x] = 0;
    a_link[x] = -1;
    return 0;
}

void poparrays(int l) {
    if (l < 0 || l >= CMDSTKL) return;
    for (int x = 0; x < NARRAYS; x++) {
        if (!aa_ptr[l][x] && aa_dim[l][x] != AA_UNDECLARED) continue;
        int a = arrayitoa(x);
        if (a_ptr[x]) dclarray(a, 0);
        if (aa_ptr[l][x]) {
            a_ptr[x] = aa_ptr[l][x];
            a_dim[x] = aa_dim[l][x];
            a_link[x] = aa_link[l][x];
        }
        aa_ptr[l][x] = nullptr;
        aa_dim[l][x] = 0;
        aa_link[l][x] = -1;
    }
}

int parsevar(const char *s, int *c, int *i) {
    const char *p = s ? s : "";
    if (*p == '\\') p++;
    if (*p != '%' && *p != '&') {
        vxxprintf("?Not a variable name - %s\n", s ? s : "");
        return -9;
    }
    size_t len = std::strlen(p);
    if (len < 2) {
        vxxprintf("?Incomplete variable name - %s\n", s);
        return -9;
    }
    if (*p == '%') {
        if (len > 2) {
            vxxprintf("?Only one character after '%%' in variable name, please\n");
            return -9;
        }
        *c = static_cast<unsigned char>(p[1]);
        *i = -1;
        return 1;
    }
    if (p[2] != '[') {
        vxxprintf("?Array subscript expected - %s\n", s);
        return -9;
    }
    int a = 0, n = 0;
    int x = arraynam(s, &a, &n);
    if (x == -9) return -9;
    // Empty brackets name the whole array, which no assignment takes; the caller fails
    // on the name.  (Hiding the array here, as LOCAL would, would lose it silently.)
    if (x == -2 && n == -17) return 0;
    if (x < 0) {
        vxxprintf("?Invalid array reference - %s\n", s);
        return -9;
    }
    if (chkarray(a, n) < 0) {
        vxxprintf("?Array not declared or subscript out of range\n");
        return -9;
    }
    *c = a;
    *i = n;
    return 2;
}

int varval(const char *s, int *v) {
    if (!s || !*s) return -1;
    char buf[32];
    const char *text = nullptr;
    const unsigned char c = static_cast<unsigned char>(s[1] == '%' ? s[2] : 0);
    if (s[0] == '\\' && c && !s[3]) {
        // \%c holding text without a backslash evaluates to that text: read it in place.
        const char *d = pctplain(c);
        if (d && std::strlen(d) < sizeof buf - 1) {
            ispattern = 0;
            text = d;
        }
    }
    if (!text) {
        std::string ref = (*s == '\\') ? std::string(s) : "\\m(" + std::string(s) + ")";
        char *p = buf;
        int room = sizeof buf - 1;
        if (zzstring(ref.c_str(), &p, &room) < 0) return -1;
        text = buf;
    }
    long n = 0;
    if (!*text) {
        *v = 0;
        return 0;
    }
    if (!intvalue(text, &n)) {
        std::string t = text;
        const char *e = evala(t.c_str());
        if (!intvalue(e, &n)) return -1;
    }
    *v = static_cast<int>(n);
    return 0;
}

int incvar(const char *s, int x, int up) {
    int n = 0;
    if (varval(s, &n) < 0) return -1;
    // Wraps like the expression evaluator instead of overflowing.
    unsigned u = static_cast<unsigned>(n);
    u = up ? u + static_cast<unsigned>(x) : u - static_cast<unsigned>(x);
    if (addmac(s, vxitoa(static_cast<int>(u))) < 0) return -1;
    return 0;
}

void clrvars() {
    for (auto &v : g_var) {
        std::free(v);
        v = nullptr;
    }
    for (int x = 0; x < ARRAYSLOTS; x++) {
        if (a_ptr[x] && a_link[x] < 0) freevector(a_ptr[x], a_dim[x]);
    }
    for (int x = 0; x < ARRAYSLOTS; x++) {
        a_ptr[x] = nullptr;
        a_dim[x] = 0;
        a_link[x] = -1;
    }
    for (int l = 0; l < aa_top; l++)
        for (int x = 0; x < ARRAYSLOTS; x++) {
            if (aa_ptr[l][x] && aa_link[l][x] < 0) freevector(aa_ptr[l][x], aa_dim[l][x]);
            aa_ptr[l][x] = nullptr;
            aa_dim[l][x] = 0;
            aa_link[l][x] = -1;
        }
    aa_top = 0;
}

void setargarray(char **v, int dim) {
    a_ptr[0] = v;
    a_dim[0] = dim < 0 ? 0 : dim;
    relink(0, v, a_dim[0]);
}
