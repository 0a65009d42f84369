// The backslash evaluator.
//
// One activation scans its source once, left to right, writing into the caller's buffer
// through a cursor that keeps the text terminated after every stored character (so a
// failed name evaluation still leaves the text evaluated so far).  Nothing is committed
// to the caller's pointer and room until the activation succeeds.  Values that are
// evaluated again (\%x, array elements, \%*) go to a nested activation on the same
// output; every other value is copied as it stands.
//
// The name buffer of an activation is the row of `vnambufs` for its nesting level, and
// the texts of a function call it makes live in that level's `callbufs`: the nesting limit
// bounds the rows, an activation only ever touches its own, and their storage is kept, so
// an evaluation allocates nothing once the rows have grown.
#include "interp/evaluate.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "interp/fields.h"
#include "interp/macros.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "interp/varcmds.h"
#include "interp/variables.h"

#include <cctype>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

preprocessor_fn xxstring = zzstring;
int ispattern = 0;

namespace {

int zzdepth = 0;                        // active activations
char vnambufs[ZZ_MAXDEPTH][VNAML];      // one name buffer per nesting level
char rawnames[ZZ_MAXDEPTH][VNAML];      // the raw name in parentheses, per level

// The texts of one function call: the raw text between the parentheses, and a copy of it
// cut into the arguments.
struct callbuf {
    std::string raw, args;
};
callbuf callbufs[ZZ_MAXDEPTH];

int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// The output of one activation.
struct zzout {
    char *p;
    int room;
    bool put(char c) {
        if (room <= 0) return false;
        *p++ = c;
        *p = 0;
        room--;
        return true;
    }
    bool puts(const char *s) {
        while (s && *s)
            if (!put(*s++)) return false;
        return true;
    }
    // A nested activation writing at the cursor; the cursor moves only when it succeeds.
    bool nest(const char *src) {
        char *q = p;
        int r = room;
        if (zzstring(src, &q, &r) < 0) return false;
        p = q;
        room = r;
        return true;
    }
};

// Restores the nesting count whichever way the activation returns.
struct depth_guard {
    int saved;
    explicit depth_guard(int d) : saved(d) {}
    ~depth_guard() { zzdepth = saved; }
};

int zzfail(const char *why) {
    dodebug(DEB_TEXT, "zzstring fail", why);
    return -1;
}

// From just after an opening parenthesis to its matching closing one (inner pairs
// counted), copied into raw (VNAML bytes, longer texts cut); *end gets the character after
// it, or the end of the text.
void parenthesised(const char *s, const char **end, char *raw) {
    int depth = 1;
    const char *p = s;
    for (; *p; p++) {
        if (*p == '(') depth++;
        else if (*p == ')' && --depth == 0) break;
    }
    size_t n = std::min<size_t>(p - s, VNAML - 1);
    std::memcpy(raw, s, n);
    raw[n] = 0;
    *end = *p ? p + 1 : p;
}

// The name of \v(), \$(), \m(), \s() or \:() evaluated into buf (VNAML bytes).  A failed
// evaluation leaves the text evaluated so far, which the scan goes on with.
void evalname(const char *raw, char *buf) {
    char *q = buf;
    int r = VNAML - 1;
    buf[0] = 0;
    zzstring(raw, &q, &r);
}

// \s and \: bounds: a name ending in "]" is cut at each "[" searched from its right end
// towards its second character; the leftmost cut decides start and length (-1 absent).
// Returns true when a bracket was found.
bool substrbounds(char *name, int *start, int *length) {
    size_t n = std::strlen(name);
    if (n < 2 || name[n - 1] != ']') return false;
    bool found = false;
    char *cut = name + n;
    for (size_t i = n - 1; i >= 1; i--) {
        if (name[i] != '[') continue;
        std::string ref = "&_" + std::string(name + i, cut - (name + i));
        name[i] = 0;
        cut = name + i;
        int lo = -1, hi = -1;
        if (arraybounds(ref.c_str(), &lo, &hi) < 0) lo = hi = -1;
        *start = lo;
        *length = hi;
        found = true;
    }
    return found;
}

bool putsubstr(zzout &o, const char *value, bool cut, int start, int length) {
    if (!value) return true;
    if (!cut) return o.puts(value);
    int vlen = static_cast<int>(std::strlen(value));
    if (start < 1) start = 1;
    if (length == 0 || start > vlen) return true;
    int from = start - 1;
    int to = (length > 0 && from + length <= vlen) ? from + length : vlen;
    for (int i = from; i < to; i++)
        if (!o.put(value[i])) return false;
    return true;
}

// \fname(args): name up to "(", arguments split at top-level commas (at most FNARGS, the
// last taking any further commas), raw text between the parentheses.  *s moves past the
// call.  The texts go into this level's callbuf.
bool callfunction(zzout &o, const char **s, char *namebuf, callbuf &cb) {
    const char *p = *s + 2;
    const char *open = std::strchr(p, '(');
    const char *nend = open ? open : p + std::strlen(p);
    size_t nlen = std::min<size_t>(nend - p, VNAML - 1);
    std::memcpy(namebuf, p, nlen);
    namebuf[nlen] = 0;
    char *argv[FNARGS + 1] = {};
    int count = -1;
    cb.raw.clear();
    cb.args.clear();
    if (!open) {
        *s = nend;
    } else {
        const char *a = open + 1;
        const char *q = a;
        size_t cuts[FNARGS];
        int nargs = 1;
        int braces = 0, parens = 1;
        for (; *q; q++) {
            char c = *q;
            if (c == '{') braces++;
            else if (c == '}') braces--;
            else if (braces <= 0) {
                if (c == '(') parens++;
                else if (c == ')' && --parens == 0) break;
                else if (c == ',' && parens == 1 && nargs < FNARGS) cuts[nargs++ - 1] = q - a;
            }
        }
        cb.raw.assign(a, q - a);
        cb.args.assign(a, q - a);
        char *base = cb.args.data();
        argv[0] = base;
        for (int i = 1; i < nargs; i++) {
            base[cuts[i - 1]] = 0;
            argv[i] = base + cuts[i - 1] + 1;
        }
        if (*q == ')') {
            count = nargs;
            *s = q + 1;
        } else {
            *s = q;
        }
    }
    if (count < 0) argv[0] = nullptr;
    const char *result = fneval(namebuf, argv, count, cb.raw.c_str());
    return o.puts(result);
}


// \&x[n]: the element, evaluated again; *s moves past the bracket that closes the first
// "[".  false when the reference is rejected or the nested evaluation fails.
bool arrayelement(zzout &o, const char **s) {
    int letter = 0, sub = 0;
    if (arraynam(*s, &letter, &sub) < 0) return false;
    const char *b = std::strchr(*s, '[');
    int depth = 0;
    const char *q = b;
    for (; q && *q; q++) {
        if (*q == '[') depth++;
        else if (*q == ']' && --depth == 0) break;
    }
    *s = (q && *q) ? q + 1 : *s + std::strlen(*s);
    if (chkarray(letter, sub) < 0) return true;
    int x = arrayatoi(letter);
    if (x < 0 || !a_ptr[x] || sub > a_dim[x] || !a_ptr[x][sub]) return true;
    return o.nest(a_ptr[x][sub]);
}

}  // namespace

const char *pctvalue(unsigned char c) {
    if (c >= '0' && c <= '9') return maclvl >= 0 ? m_arg[maclvl][c - '0'] : g_var[c];
    return g_var[lower(c)];
}

const char *pctplain(unsigned char c) {
    if (c > 127 || c == '*') return nullptr;
    const char *d = pctvalue(c);
    if (!d) return "";
    return std::strchr(d, '\\') ? nullptr : d;
}

int zzstring(const char *src, char **out, int *room) {
    if (!out || !*out) return -1;
    if (!src) {
        **out = 0;
        return -1;
    }
    if (!*src) {
        **out = 0;
        return 0;
    }
    depth_guard guard(zzdepth);
    if (zzdepth >= ZZ_MAXDEPTH) {
        vxxprintf("?definition is circular or too deep\n");
        return -1;
    }
    char *vnambuf = vnambufs[zzdepth];
    zzdepth++;
    ispattern = 0;

    zzout o{*out, *room};
    **out = 0;
    const char *s = src;
    while (*s) {
        if (*s != '\\') {
            if (!o.put(*s++)) return zzfail("room");
            continue;
        }
        if (!s[1]) {   // a backslash at the very end stays
            if (!o.put('\\')) return zzfail("room");
            s++;
            continue;
        }
        int x = lower(s[1]);
        switch (x) {
        case '%': {
            unsigned char c = static_cast<unsigned char>(s[2]);
            if (!c) {
                s += 2;
                break;
            }
            s += 3;
            if (c > 127) break;
            if (c == '*') {
                if (!o.nest("\\fjoin(&_[],,1)")) return zzfail("\\%*");
                break;
            }
            const char *v = pctvalue(c);
            if (v && *v && !o.nest(v)) return zzfail("\\%");
            break;
        }
        case '&':
            if (!arrayelement(o, &s)) return zzfail("array");
            break;
        case 'v':
        case '$':
        case 'm':
        case 's':
        case ':': {
            if (s[2] != '(') {   // \value stays \value
                if (!o.put('\\')) return zzfail("room");
                s++;
                break;
            }
            const char *end = nullptr;
            char *raw = rawnames[zzdepth - 1];
            parenthesised(s + 3, &end, raw);
            s = end;
            evalname(raw, vnambuf);
            bool ok = true;
            if (x == 'v') {
                ok = o.puts(nvlook(vnambuf));
            } else if (x == '$') {
                ok = o.puts(std::getenv(vnambuf));
            } else if (x == 'm') {
                int i = mxlook(mactab, vnambuf, nmac);
                if (i >= 0) ok = o.puts(mactab[i].definition);
            } else {
                int start = -1, length = -1;
                bool cut = substrbounds(vnambuf, &start, &length);
                const char *value = vnambuf;
                if (x == 's') {
                    int i = mxlook(mactab, vnambuf, nmac);
                    value = i >= 0 ? mactab[i].definition : nullptr;
                }
                ok = putsubstr(o, value, cut, start, length);
            }
            if (!ok) return zzfail("room");
            break;
        }
        case 'f':
            if (!callfunction(o, &s, vnambuf, callbufs[zzdepth - 1])) return zzfail("room");
            break;
        default: {
            const char *q = s;
            int code = (std::isdigit(static_cast<unsigned char>(s[1])) || x == 'd' ||
                        x == 'o' || x == 'x' || s[1] == '{')
                           ? xxesc(&q)
                           : -1;
            if (code >= 0) {
                if (!o.put(static_cast<char>(code))) return zzfail("room");
                s = q;
            } else {
                if (!o.put(static_cast<char>(lower(s[1])))) return zzfail("room");
                s += 2;
            }
        }
        }
    }
    *out = o.p;
    *room = o.room;
    return 0;
}

namespace {
std::vector<char> keptroom;   // evalroom's room between evaluations
bool keptroomtaken = false;
}  // namespace

evalroom::evalroom(int size) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 1;
    if (keptroomtaken) {
        own = std::make_unique_for_overwrite<char[]>(n);
        buf = own.get();
        return;
    }
    if (keptroom.size() < n) keptroom.resize(n);
    keptroomtaken = true;
    buf = keptroom.data();
}

evalroom::~evalroom() {
    if (!own) keptroomtaken = false;
}
