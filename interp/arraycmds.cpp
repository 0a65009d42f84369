// DECLARE, UNDECLARE, the ARRAY operations and SORT.
//
// Elements are stored through addmac (so tracing and the argument mirror of \&_[] see
// them); only RESIZE builds a new vector itself, and then points every name linked to
// the array at it.  \&@[] (the command-line words) is read-only for the operations that
// change it, and \&_[] for RESIZE, whose vector belongs to a macro level.
//
// Bound: an array holds at most ARRAYMAXDIM elements, so that the size of its vector in
// bytes stays an int; a larger dimension is refused as a memory failure.
#include "interp/arraycmds.h"

#include "interp/cmdcodes.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int ARRAYMAXDIM = static_cast<int>(INT_MAX / sizeof(char *)) - 1;
constexpr int MAXINITVALS = 6552;   // initial values DECLARE reads for \&x[]

enum { SRT_CASE = 0, SRT_KEY = 1, SRT_REVERSE = 2, SRT_RANGE = 3, SRT_NUMERIC = 4 };
const keyword_entry srtcasetab[] = {{"off", 0, 0}, {"on", 1, 0}};

// The name of element i of array x, as addmac takes it.
std::string elemref(int x, int i) {
    return std::string("\\&") + static_cast<char>(arrayitoa(x)) + "[" + std::to_string(i) + "]";
}

// Reads an array name: 0 with its text, -9 after "?Array name required", or a negative
// parse result.
int arrayname(const char *help, preprocessor_fn f, std::string &name) {
    char *s = nullptr;
    int x = cmfld(help, "", &s, f);
    if (x == -3) {
        vxxprintf("?Array name required\n");
        return -9;
    }
    if (x < 0) return x;
    name = s;
    return 0;
}

// The array index of a reference with its bounds; a name that is no reference as typed
// is evaluated (a backslash before "&" dropped, so \&\%x[] names the array \%x holds)
// and tried again.  -1 when neither is an array reference.
int evalbounds(const std::string &name, int &lo, int &hi) {
    int a = arraybounds(name.c_str(), &lo, &hi);
    if (a >= 0) return a;
    std::string t = name;
    if (t.size() > 1 && t[0] == '\\' && t[1] == '&') t.erase(0, 1);
    char buf[64];
    char *p = buf;
    int room = 63;
    return zzstring(t.c_str(), &p, &room) == 0 ? arraybounds(buf, &lo, &hi) : -1;
}

// The array index of a reference with its bounds, or -9 after "?Bad array reference".
int boundsof(const std::string &name, int &lo, int &hi) {
    int x = arraybounds(name.c_str(), &lo, &hi);
    if (x < 0) {
        vxxprintf("?Bad array reference - \"%s\"\n", name.c_str());
        return -9;
    }
    return x;
}

// The reference carries a dimension (its brackets hold more than nothing or a range).
bool hasbound(const std::string &name) {
    size_t b = name.find('[');
    if (b == std::string::npos) return false;
    size_t i = name.find_first_not_of(" \t", b + 1);
    return i != std::string::npos && name[i] != ']' && name[i] != ':';
}

bool readonly(int x) {
    if (x != 1) return false;
    vxxprintf("?Sorry, \\&@[] is read-only\n");
    return true;
}

bool toobig(long long n) {
    if (n <= ARRAYMAXDIM) return false;
    vxxprintf("?Memory allocation error\n");
    return true;
}

// A name made by ARRAY LINK of an array to its own LOCAL-saved copy shows the saved
// vector; when the vector is replaced, the save slot must follow, or the level's pop
// would bring back freed storage.  savedslot: the level holding that copy, or -1.
int savedslot(int x) {
    if (a_link[x] != x || !a_ptr[x]) return -1;
    for (int l = cmdlvl; l >= 0; l--)
        if (aa_ptr[l][x] == a_ptr[x]) return l;
    return -1;
}

void followsaved(int x, int level) {
    if (level < 0 || !a_ptr[x] || a_link[x] != x) return;
    aa_ptr[level][x] = a_ptr[x];
    aa_dim[level][x] = a_dim[x];
}

// Declares array x with dimension n, keeping LOCAL save slots right: the index, or -1.
int declare(int x, int n) {
    int level = savedslot(x);
    int r = dclarray(arrayitoa(x), n);
    if (r >= 0) followsaved(x, level);
    return r;
}

// A switch value's text, required to be all digits after evaluation: 0 with the value,
// or -9 after "?Not numeric".
int digitsof(const std::string &part, int &out) {
    const char *v = evalx(part.c_str());
    std::string t = v && *v ? v : part;
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) {
        vxxprintf("?Not numeric: %s\n", t.c_str());
        return -9;
    }
    long long n = std::strtoll(t.c_str(), nullptr, 10);
    out = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    return 0;
}

}  // namespace

extern const keyword_entry srtswtab[] = {
    {"/case", SRT_CASE, KW_ARG},      {"/key", SRT_KEY, KW_ARG},
    {"/numeric", SRT_NUMERIC, 0},     {"/range", SRT_RANGE, KW_ARG},
    {"/reverse", SRT_REVERSE, 0},
};
extern const int nsrtsw = static_cast<int>(std::size(srtswtab));

int dodcl(int cx) {
    std::string name;
    int x = arrayname("Array name", nullptr, name);
    if (x < 0) return x;
    int lo = -1, hi = -1;
    int a = evalbounds(name, lo, hi);
    if (a < 0) {
        vxxprintf("?Bad array name - \"%s\"\n", name.c_str());
        return -9;
    }
    if (hi >= 0) {
        vxxprintf("?Segment notation not allowed in array declarations\n");
        return -9;
    }
    if (cx == XXUNDECLARE) {
        if ((x = cmcfm()) < 0) return x;
        success = declare(a, 0) >= 0;
        return success;
    }
    if (lo >= 0 && toobig(lo)) return -9;
    const int limit = lo >= 0 ? lo : MAXINITVALS;
    std::vector<std::string> values;
    bool first = true;
    const std::string letter(1, static_cast<char>(arrayitoa(a)));
    while (static_cast<int>(values.size()) < limit) {
        std::string help = "Initial value for \\&" + letter + "[" +
                           std::to_string(values.size() + 1) + "]";
        char *s = nullptr;
        x = cmfld(help.c_str(), "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        std::vector<char> b(s, s + std::strlen(s) + 1);
        std::string v = brstrip(b.data());
        bool skip = first && !std::strcmp(s, "=");
        first = false;
        if (skip) continue;
        values.push_back(v);
    }
    char *rest = nullptr;
    if ((x = cmtxt("Carriage return to confirm", "", &rest, nullptr)) < 0) return x;
    const int dim = lo >= 0 ? lo : static_cast<int>(values.size());
    // A dimension that was given but is negative declares nothing.
    if ((lo < 0 && hasbound(name)) || declare(a, dim) < 0) {
        vxxprintf("?Declare failed\n");
        success = 0;
        return 0;
    }
    for (size_t i = 0; i < values.size() && dim > 0; i++) {
        std::string ref = elemref(a, static_cast<int>(i) + 1);
        if (addmac(ref.c_str(), values[i].c_str()) < 0) {
            vxxprintf("Array initialization error: %s %s\n", ref.c_str(), values[i].c_str());
            return -9;
        }
    }
    success = 1;
    return 1;
}

int rszarray() {
    std::string name;
    int x = arrayname("Array name", nullptr, name);
    if (x < 0) return x;
    int lo = -1, hi = -1;
    int a = boundsof(name, lo, hi);
    if (a < 0) return a;
    int n = lo;
    if (lo < 0) {
        x = cmnum("New size", "", 10, &n, xxstring);
        if (x == -3) {
            vxxprintf("?New size required\n");
            return -9;
        }
        if (x < 0) return x;
    }
    if ((x = cmcfm()) < 0) return x;
    int y = a_link[a] >= 0 ? a_link[a] : a;
    if (!a_ptr[a]) {
        vxxprintf("?Array not declared - \"%s\"\n", name.c_str());
        return -9;
    }
    if (n < 0) {
        vxxprintf("?New size required\n");
        return -9;
    }
    if (hi >= 0) {
        vxxprintf("?Array segments not allowed for this operation\n");
        return -9;
    }
    if (readonly(a)) return -9;
    if (y == 0) {
        vxxprintf("?Sorry, \\&_[] is read-only\n");
        return -9;
    }
    if (toobig(n)) return -9;
    if (n == 0) {
        success = declare(y, 0) >= 0;
        return success;
    }
    char **old = a_ptr[y];
    const int olddim = a_dim[y];
    const int level = savedslot(y);
    auto v = static_cast<char **>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char *)));
    if (!v) {
        vxxprintf("?Memory allocation error\n");
        return -9;
    }
    for (int i = 0; i <= olddim; i++) {
        if (i <= n) v[i] = old[i];
        else std::free(old[i]);
    }
    std::free(old);
    for (int i = 0; i < NARRAYS; i++)
        if (i == y || a_link[i] == y) {
            a_ptr[i] = v;
            a_dim[i] = n;
        }
    followsaved(y, level);
    success = 1;
    return 1;
}

int copyarray() {
    std::string src, dst;
    int x = arrayname("Name of source array", nullptr, src);
    if (x < 0) return x;
    int slo = -1, shi = -1, dlo = -1, dhi = -1;
    int s = boundsof(src, slo, shi);
    if (s < 0) return s;
    if (!a_ptr[s]) {
        vxxprintf("?Array not declared - \"%s\"\n", src.c_str());
        return -9;
    }
    if ((x = arrayname("Name of destination array", nullptr, dst)) < 0) return x;
    int d = boundsof(dst, dlo, dhi);
    if (d < 0) return d;
    if ((x = cmcfm()) < 0) return x;
    if (readonly(d)) return -9;
    const bool nobounds = slo < 0 && shi < 0 && dlo < 0 && dhi < 0;
    if (nobounds) {
        slo = dlo = 0;
    } else {
        if (slo < 0) slo = 1;
        if (dlo < 0) dlo = 1;
    }
    if (shi < 0) shi = a_dim[s];
    if (shi > a_dim[s]) shi = a_dim[s];
    if (dhi < 0) dhi = shi + dlo - slo;
    if (a_ptr[d]) {
        if (dhi > a_dim[d]) dhi = a_dim[d];
    } else {
        if (toobig(dhi)) return -9;
        if (dhi < 1 || declare(d, dhi) < 0) {
            vxxprintf("?Declare failed\n");
            return -9;
        }
    }
    // The source range is read before anything is written, so that copying an array
    // onto an overlapping part of itself copies the old values.
    std::vector<std::string> values;
    for (int i = slo; i <= shi && i - slo <= dhi - dlo; i++)
        values.emplace_back(a_ptr[s][i] ? a_ptr[s][i] : "");
    for (size_t k = 0; k < values.size(); k++)
        addmac(elemref(d, dlo + static_cast<int>(k)).c_str(), values[k].c_str());
    success = 1;
    return 1;
}

int unarray() {
    std::string name;
    int x = arrayname("Name of array to destroy", nullptr, name);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    int lo = -1, hi = -1;
    int a = boundsof(name, lo, hi);
    if (a < 0) return a;
    if (lo > 0 || hi > 0) {
        vxxprintf("?Partial arrays can not be destroyed\n");
        return -9;
    }
    if (a_ptr[a] && readonly(a)) return -9;
    if (a_ptr[a] && declare(a, 0) < 0) {
        vxxprintf("?Failed - destroy \"\\&%c[]\"\n", arrayitoa(a));
        return -9;
    }
    success = 1;
    return 1;
}

int clrarray(int op) {
    std::string name;
    int x = arrayname("Array name", nullptr, name);
    if (x < 0) return x;
    std::string value;
    if (op == AR_SET) {
        char *s = nullptr;
        if ((x = cmtxt("Value", "", &s, xxstring)) < 0 && x != -3) return x;
        value = x == -3 ? "" : s;
    } else if ((x = cmcfm()) < 0) {
        return x;
    }
    int lo = -1, hi = -1;
    int a = boundsof(name, lo, hi);
    if (a < 0) return a;
    if (!a_ptr[a]) {
        vxxprintf("?Array %s is not declared\n", name.c_str());
        return -9;
    }
    if (readonly(a)) return -9;
    if (lo < 0) lo = 0;
    if (hi < 0 || hi > a_dim[a]) hi = a_dim[a];
    for (int i = lo; i <= hi; i++) addmac(elemref(a, i).c_str(), value.c_str());
    success = 1;
    return 1;
}

int linkarray() {
    std::string newname, oldname;
    int x = arrayname("Array name not currently in use", nullptr, newname);
    if (x < 0) return x;
    if ((x = arrayname("Name of existing array", nullptr, oldname)) < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    int nlo = -1, nhi = -1, olo = -1, ohi = -1;
    int n = boundsof(newname, nlo, nhi);
    if (n < 0) return n;
    int o = evalbounds(oldname, olo, ohi);
    if (o < 0) {
        vxxprintf("?Bad array reference - \"%s\"\n", oldname.c_str());
        return -9;
    }
    if (a_ptr[n]) {
        vxxprintf("?Array already exists: \\&%c[]\n", arrayitoa(n));
        return -9;
    }
    if (nlo >= 0 || nhi >= 0 || olo >= 0 || ohi >= 0) {
        vxxprintf("?Sorry, whole arrays only: %s\n",
                  (nlo >= 0 || nhi >= 0 ? newname : oldname).c_str());
        return -9;
    }
    if (n == o) {
        // A LOCAL array linked to the caller's array of the same name.
        for (int l = cmdlvl; l >= 0; l--)
            if (aa_ptr[l][n]) {
                a_ptr[n] = aa_ptr[l][n];
                a_dim[n] = aa_dim[l][n];
                a_link[n] = n;
                success = 1;
                return 1;
            }
        vxxprintf("?Array is not declared: \\&%c[]\n", arrayitoa(o));
        return -9;
    }
    if (!a_ptr[o]) {
        vxxprintf("?Array is not declared: \\&%c[]\n", arrayitoa(o));
        return -9;
    }
    if (a_link[o] >= 0) {
        vxxprintf("?Links to links not allowed: \\&%c[]\n", arrayitoa(o));
        return -9;
    }
    a_ptr[n] = a_ptr[o];
    a_dim[n] = a_dim[o];
    a_link[n] = o;
    success = 1;
    return 1;
}

int dosort() {
    int cs = -1, key = 1, reverse = 0, numeric = 0, rlo = -1, rhi = -1;
    fdb sw, fl;
    cmfdbi(&sw, FDB_KEYWORD, "Array name or switch", "", "", nsrtsw, 4, nullptr, srtswtab, &fl);
    cmfdbi(&fl, FDB_FIELD, "Array name", "", "", 0, 0, nullptr, nullptr, nullptr);
    std::string name;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?Array name required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            name = cmresult.text ? cmresult.text : "";
            break;
        }
        const int v = cmresult.nresult;
        const char brk = cmgbrk();
        const bool hasval = brk == ':' || brk == '=';
        char *s = nullptr;
        switch (v) {
        case SRT_CASE:
            cs = 1;
            if (hasval && (x = cmkey(srtcasetab, 2, "", "on", xxstring)) < 0) return x;
            if (hasval) cs = x;
            break;
        case SRT_KEY:
            key = 1;
            if (hasval &&
                (x = cmnum("Column for comparison (1-based)", "1", 10, &key, xxstring)) < 0)
                return x;
            if (key < 1) key = 1;
            break;
        case SRT_RANGE: {
            if (!hasval) break;
            if ((x = cmfld("low:high element", "1", &s, xxstring)) < 0) return x;
            std::string t = s;
            size_t colon = t.find(':');
            if ((x = digitsof(t.substr(0, colon), rlo)) < 0) return x;
            if (colon != std::string::npos && (x = digitsof(t.substr(colon + 1), rhi)) < 0)
                return x;
            break;
        }
        default:
            if (hasval) {
                vxxprintf("?This switch does not take arguments\n");
                return -9;
            }
            if (v == SRT_NUMERIC) numeric = 1;
            else reverse = 1;
        }
    }
    std::string help = "Second array to sort according to " + name;
    char *s = nullptr;
    int x = cmfld(help.c_str(), "", &s, nullptr);
    if (x < 0 && x != -3) return x;
    std::string second = x == -3 ? "" : s;
    if ((x = cmcfm()) < 0) return x;

    int lo = -1, hi = -1;
    int a = arraybounds(name.c_str(), &lo, &hi);
    if (a < 0) {
        vxxprintf("?Bad array name: %s\n", name.c_str());
        return -9;
    }
    if (!a_ptr[a]) {
        vxxprintf("?Array not declared: %s\n", name.c_str());
        return -9;
    }
    if (lo < 0 && hi < 0) {
        lo = rlo;
        hi = rhi;
    }
    if (lo < 0) lo = 1;
    if (hi < 0) hi = a_dim[a];
    if (hi > a_dim[a]) {
        vxxprintf("?range %d:%d exceeds array dimension %d\n", lo, hi, a_dim[a]);
        return -9;
    }
    if (hi < lo) {
        vxxprintf("?Bad range: %d:%d\n", lo, hi);
        return -9;
    }
    const int mode = numeric ? 2 : ((cs >= 0 ? cs : inpcas[cmdlvl]) ? 1 : 0);
    char **parallel = nullptr;
    if (!second.empty()) {
        int l2 = -1, h2 = -1;
        int b = arraybounds(second.c_str(), &l2, &h2);
        if (b < 0) {
            vxxprintf("?Bad array name: %s\n", second.c_str());
            return -9;
        }
        if (a_ptr[b] != a_ptr[a]) {
            if (!a_ptr[b]) {
                vxxprintf("?Array not declared: %s\n", second.c_str());
                return -9;
            }
            if (a_dim[b] < hi) {
                vxxprintf("?Array %s smaller than %s\n", second.c_str(), name.c_str());
                return -9;
            }
            parallel = a_ptr[b] + lo;
        }
    }
    sh_sort(a_ptr[a] + lo, parallel, hi - lo + 1, key - 1, reverse, mode);
    success = 1;
    return 1;
}
