// The macro table, definition and deletion of macros, \%x variables and array elements,
// macro levels (dodo, domac), argument splitting, SHIFT, LOCAL, RETURN and the argument
// passing of the control constructs, and the built-in macros.
//
// Ownership: every row's name and definition, every \%x value, array element, argument
// and return value is a heap string released here.  A running macro level reads a copy
// of its definition made by dodo, so a macro that redefines or deletes itself while it
// runs keeps reading valid text.  Each level owns one argument vector; _GETARGS may make
// a level show its caller's vector, and dodo always gives a level its own back.
#include "interp/macros.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/variables.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Rows 0 to nmac-1 are kept in mcmp order, because mlook and mxlook search by halves. A row number
// is good only until the next insertion or deletion, which moves the rows behind it.
macro_entry *mactab = nullptr;
int nmac = 0;
// Goes up whenever a row is added, replaced or deleted and when initmac empties the table, so code
// that remembers a row number can tell that it may be stale.
int mtchanged = 0;

// macp and macx point into the level's macbuf copy and do not own it; dodo sets both to the start
// of the text.
char *macp[MACLEVEL] = {};
char *macx[MACLEVEL] = {};
unsigned macxgen[MACLEVEL] = {};
// Arguments 0 to 9 live twice: here, and in the first ten elements of the vector m_xarg points at.
// Code that changes one must change the other, as defvariable, defelement and doshift do.
char *m_arg[MACLEVEL][10] = {};
char **m_xarg[MACLEVEL] = {};
int n_xarg[MACLEVEL] = {};
// Counts element 0, the macro's name, so a macro called with three words has 4 here and its last
// argument is element 3.
int macargc[MACLEVEL] = {};
// The value RETURN left at each level. Its caller runs one level lower and so finds the value of
// its last call at its own level plus 1, until dodo starts another macro there.
char *mrval[MACLEVEL] = {};

char *toparg[MAXARGLIST + 2] = {};
int topargc = 1;
char **topxarg = toparg;

// Indexed by command level, not macro level: addlocal hangs the saved variables on cmdlvl and
// poplocal puts them back for the level it is given.
local_node *localhead[CMDSTKL] = {};
int tra_asg = 0;

namespace {

macro_entry *mactab_store = nullptr;      // the table macini made (mactab may be lent out)
char *macbuf[MACLEVEL] = {};              // each level's copy of its macro's text
char *macnam[MACLEVEL] = {};              // each level's macro name
char **xargown[MACLEVEL] = {};            // each level's own argument vector
unsigned lastmacxgen = 0;

// Each text loaded at a level gets a new number. The address in macx cannot serve for that, since
// malloc may hand out the same block again for a different macro.
unsigned nextmacxgen() { return ++lastmacxgen; }

int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Byte order after folding letters, the order of the table.
int mcmp(const char *a, const char *b) {
    for (;; a++, b++) {
        int x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
        if (x != y || !x) return x - y;
    }
}

// A row shorter than name fails at the row's terminating zero, so the scan never runs past its
// end.
bool mprefix(const char *row, const char *name) {
    for (; *name; row++, name++)
        if (fold(static_cast<unsigned char>(*row)) != fold(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

// The first row that sorts at or after name.
int lowerbound(const macro_entry *t, const char *name, int n) {
    // Rows below lo sort before name and rows from hi on do not. When several rows compare equal
    // the first is found, and n is returned when every row sorts before name.
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (mcmp(t[mid].name ? t[mid].name : "", name) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

char *dupstr(const char *s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    auto p = static_cast<char *>(std::malloc(n));
    if (p) std::memcpy(p, s, n);
    return p;
}

// The copy is made before the old string is freed, so s may be the very string *p holds. A null s
// clears the slot, and so does a failed allocation.
void setstr(char **p, const char *s) {
    char *c = dupstr(s);
    std::free(*p);
    *p = c;
}

// addmac and delmac ask this both before and after they drop a leading backslash, so "\on_exit" is
// refused like "on_exit", in either case of letters.
bool hookrefused(const char *name) {
    return inserver && ztvdcf && (!strcasecmp(name, "on_exit") || !strcasecmp(name, "on_logout"));
}

void trace(const char *name, const char *value) {
    if (tra_asg) traceval(name, value);
}

// \%0..\%9 of the current level (top level: g_var) as a slot.
char **digitslot(int d) {
    // The top level has maclvl -1 and no row in m_arg, so its digits are the g_var entries for the
    // characters '0' to '9'.
    return maclvl < 0 ? &g_var['0' + d] : &m_arg[maclvl][d];
}

// The argument vector and count (elements in use) of the current level.
char **curvector() { return maclvl < 0 ? topxarg : m_xarg[maclvl]; }

// Returns 0, or -1 for a bad name character or no memory. Digits belong to the current macro level
// and are written to both of their copies; other characters are global, with letters folded, so
// \%A and \%a are one variable.
int defvariable(const char *name, int c, const char *def) {
    if (!c) return -1;
    if (c >= '0' && c <= '9') {
        int d = c - '0';
        char **slot = digitslot(d);
        char **mirror = &curvector()[d];
        std::free(*slot);
        *slot = nullptr;
        // Slot and vector element are separate strings. Two copies are made below because each
        // place frees its own.
        if (mirror != slot) {
            std::free(*mirror);
            *mirror = nullptr;
        }
        if (def && *def) {
            char *a = dupstr(def), *b = dupstr(def);
            if (!a || !b) {
                std::free(a);
                std::free(b);
                vxxprintf("?addmac malloc error 2\n");
                return -1;
            }
            *slot = a;
            if (mirror != slot) *mirror = b;
            else std::free(b);
        }
        trace(name, def && *def ? def : nullptr);
        return 0;
    }
    if (c < 33 || c > 127) return -1;
    c = fold(c);
    const size_t n = def ? std::strlen(def) : 0;
    // The test is against the present length, not the block's size: "9" goes over "10" in place,
    // but a later "10" gets a new block. A nonempty def that points into the old value is never
    // longer than it, so it is handled here and does not reach the free below; memmove copes with
    // the overlap.
    if (n && g_var[c] && n <= std::strlen(g_var[c])) {
        // A loop's variables change on every pass, mostly to values no longer than the
        // ones before: those are written over the old value's own copy.  Nothing else
        // holds that copy (LOCAL keeps a copy of its own).
        std::memmove(g_var[c], def, n + 1);
        trace(name, def);
        return 0;
    }
    std::free(g_var[c]);
    g_var[c] = nullptr;
    if (n) {
        g_var[c] = dupstr(def);
        if (!g_var[c]) {
            vxxprintf("?addmac malloc error 2\n");
            return -1;
        }
    }
    trace(name, def && *def ? def : nullptr);
    return 0;
}

// Returns 0, -1 for a bad reference, -3 for an array that does not exist, -2 for a subscript
// beyond its size and -4 for no memory. The copy is made before the old element is freed, so def
// may be that element.
int defelement(const char *name, const char *def, const char *shown) {
    int a = 0, n = 0;
    if (arraynam(name, &a, &n) < 0) return -1;
    int x = arrayatoi(a);
    if (x < 0 || !a_ptr[x]) return -3;
    if (n > a_dim[x]) return -2;
    char *copy = nullptr;
    if (def && *def && !(copy = dupstr(def))) {
        vxxprintf("addmac macro error 7: %s\n", name);
        return -4;
    }
    std::free(a_ptr[x][n]);
    a_ptr[x][n] = copy;
    // Array 0 is the argument vector of the running macro, so its elements 0 to 9 are also \%0 to
    // \%9 and the second copy must follow.
    if (x == 0 && n <= 9 && maclvl >= 0) setstr(&m_arg[maclvl][n], copy);
    trace(shown, copy);
    return 0;
}

// Returns the row, or -1 after a message. An empty definition deletes the macro and returns 0,
// which is then not a row number. Names like a<x> are matched by exact case, so a<x> and a<X> can
// be two rows, side by side in the folded order.
int defmacro(const char *name, const char *def) {
    int x = isaa(name) ? mxxlook(mactab, name, nmac) : mxlook(mactab, name, nmac);
    if (!def || !*def) {
        if (x >= 0) xdelmac(x);
        return 0;
    }
    if (x >= 0) {
        char *copy = dupstr(def);
        if (!copy) {
            vxxprintf("?Space exhausted - \"%s\"\n", name);
            return -1;
        }
        // Freeing the old text does not disturb a running call of this macro, which reads the copy
        // in macbuf.
        std::free(mactab[x].definition);
        mactab[x].definition = copy;
        mactab[x].flags = 0;
        mtchanged++;
        trace(name, def);
        return x;
    }
    if (nmac >= MAC_MAX) {
        vxxprintf("?Macro table overflow\n");
        return -1;
    }
    char *nm = dupstr(name);
    if (!nm) {
        vxxprintf("?Addmac: Out of memory - \"%s\"\n", name);
        return -1;
    }
    // Both strings are made before the table is touched, so a failed allocation leaves no
    // half-filled row.
    char *copy = dupstr(def);
    if (!copy) {
        std::free(nm);
        vxxprintf("?Space exhausted - \"%s\"\n", name);
        return -1;
    }
    int at = lowerbound(mactab, name, nmac);
    // The overflow test above guarantees a free row at nmac for the last row to move into.
    std::memmove(&mactab[at + 1], &mactab[at], sizeof(macro_entry) * (nmac - at));
    mactab[at].name = nm;
    mactab[at].definition = copy;
    mactab[at].flags = 0;
    nmac++;
    mtchanged++;
    trace(name, def);
    return at;
}

// Matches by the first four letters, because the macros that the constructs build carry the
// command level after their name, as in _for3.
bool isconstruct(const char *name) {
    if (!name) return false;
    return !strncasecmp(name, "_xif", 4) || !strncasecmp(name, "_for", 4) ||
           !strncasecmp(name, "_swi", 4) || !strncasecmp(name, "_whi", 4);
}

void clearvector(char **v) {
    // Element 0 is left alone: dodo replaces the name there itself.
    for (int i = 1; i <= MAXARGLIST; i++) {
        std::free(v[i]);
        v[i] = nullptr;
    }
}

// _PUTARGS: the construct's arguments go back to the macro that contains it.
void putargs() {
    int l = maclvl;
    if (l < 1) return;
    // A construct takes two levels: its control macro at l-1 and its own macro at l, so the
    // containing macro is at l-2. With l = 1 that gives -1, the top level, whose arguments are in
    // g_var and toparg.
    int below = l - 2;
    for (int d = 0; d < 10; d++) {
        char **to = below < 0 ? &g_var['0' + d] : &m_arg[below][d];
        setstr(to, m_arg[l][d]);
        if (below < 0) setstr(&toparg[d], m_arg[l][d]);
    }
    // These settings are kept per command level. Copying them two levels down lets a change made
    // inside the body outlast the construct.
    if (cmdlvl >= 2) {
        int c = cmdlvl, b = cmdlvl - 2;
        count[b] = count[c];
        intime[b] = intime[c];
        inpcas[b] = inpcas[c];
        takerr[b] = takerr[c];
        merror[b] = merror[c];
        xquiet[b] = xquiet[c];
    }
    // After getargs both levels normally show the same vector and there is nothing to copy; only
    // the separate m_arg digits, handled above, need to go back.
    if (below >= 0) {
        // Copied, not shared: the construct's own vector is reused by its next call.
        if (m_xarg[below] != m_xarg[l]) {
            for (int i = 0; i <= MAXARGLIST; i++) setstr(&m_xarg[below][i], m_xarg[l][i]);
        }
        n_xarg[below] = n_xarg[l];
        macargc[below] = macargc[l];
    }
}

// _GETARGS: the construct's body sees the arguments of the macro that contains it.
void getargs() {
    int l = maclvl;
    if (l < 1) return;
    int below = l - 2;
    for (int d = 0; d < 10; d++)
        setstr(&m_arg[l][d], below < 0 ? g_var['0' + d] : m_arg[below][d]);
    // The containing macro finds its last return value at l-1, while the body at l looks at l+1.
    // The copy lets the body still see what was returned before the construct began.
    if (l + 1 < MACLEVEL) setstr(&mrval[l + 1], mrval[l - 1]);
    // The vector is borrowed, not copied. A body that assigns \%1 changes the caller's element at
    // once, but the caller's own m_arg digit changes only when putargs runs.
    m_xarg[l] = below < 0 ? topxarg : m_xarg[below];
    n_xarg[l] = macargc[l] = below < 0 ? topargc : macargc[below];
    setargarray(m_xarg[l], macargc[l] - 1);
}

}  // namespace

const char *macroname(int level) {
    return (level >= 0 && level < MACLEVEL && macnam[level]) ? macnam[level] : "";
}

// Also points mactab back at the real table, in case another table was lent through it. Callers
// must do this before using nmac rows of mactab.
int macini() {
    if (!mactab_store) {
        mactab_store = static_cast<macro_entry *>(std::calloc(MAC_MAX, sizeof(macro_entry)));
        if (!mactab_store) return -1;
    }
    mactab = mactab_store;
    return 0;
}

void initmac() {
    if (macini() < 0) return;
    for (int i = 0; i < nmac; i++) {
        std::free(mactab[i].name);
        std::free(mactab[i].definition);
        mactab[i] = macro_entry{};
    }
    nmac = 0;
    mtchanged++;
    // All levels' argument vectors in one block: a block that large comes zeroed from the
    // system, so start-up neither clears nor touches it.
    bool fresh = false;
    // The block is allocated on the first call and kept. Later calls find it in use and must free
    // each element, which is why fresh skips that scan only once.
    if (!xargown[0]) {
        auto *all = static_cast<char **>(std::calloc(MACLEVEL * (MAXARGLIST + 1), sizeof(char *)));
        if (!all) return;
        for (int l = 0; l < MACLEVEL; l++) xargown[l] = all + l * (MAXARGLIST + 1);
        fresh = true;
    }
    for (int l = 0; l < MACLEVEL; l++) {
        for (int i = 0; i <= MAXARGLIST && !fresh; i++) {
            if (!xargown[l][i]) continue;
            std::free(xargown[l][i]);
            xargown[l][i] = nullptr;
        }
        m_xarg[l] = xargown[l];
        for (auto &a : m_arg[l]) {
            std::free(a);
            a = nullptr;
        }
        std::free(mrval[l]);
        std::free(macbuf[l]);
        std::free(macnam[l]);
        mrval[l] = macbuf[l] = macnam[l] = nullptr;
        macp[l] = macx[l] = nullptr;
        macxgen[l] = nextmacxgen();
        n_xarg[l] = macargc[l] = 0;
    }
    // freelocal drops the saved values without restoring them, as the variables they belong to are
    // cleared next.
    for (int l = 0; l < CMDSTKL; l++) freelocal(l);
    clrvars();
}

// Looks up a name that may be abbreviated: the row, -1 for none, -2 for ambiguous, -3 for an empty
// name. An exact match wins over longer names: with "for" and "forward" in the table, "for" finds
// its row while "fo" gives -2.
int mlook(const macro_entry *t, const char *name, int n) {
    if (!name || !*name) return -3;
    if (!t || n <= 0) return -1;
    int i = lowerbound(t, name, n);
    if (i >= n || !t[i].name || !mprefix(t[i].name, name)) return -1;
    if (!mcmp(t[i].name, name)) return i;
    // One neighbour is enough to look at, since rows that share a prefix stand together in the
    // sorted table.
    if (i + 1 < n && t[i + 1].name && mprefix(t[i + 1].name, name)) return -2;
    return i;
}

int mxlook(const macro_entry *t, const char *name, int n) {
    if (!name || !*name) return -3;
    if (!t || n <= 0) return -1;
    int i = lowerbound(t, name, n);
    return (i < n && t[i].name && !mcmp(t[i].name, name)) ? i : -1;
}

// Compares with case and so cannot use the folded order to halve the search; it reads the rows one
// after another. An empty table gives -3 here, not the -1 of the other lookups.
int mxxlook(const macro_entry *t, const char *name, int n) {
    if (!name || !*name || !t || n <= 0) return -3;
    for (int i = 0; i < n; i++)
        if (t[i].name && !std::strcmp(t[i].name, name)) return i;
    return -1;
}

int isaa(const char *s) {
    if (!s || !*s) return 0;
    size_t n = std::strlen(s);
    // The "<" is searched from the second character, so there must be something before it: "a<b>"
    // counts, "<b>" does not.
    return s[n - 1] == '>' && std::strchr(s + 1, '<') ? 1 : 0;
}

// The one entry for macros, \%x variables and array elements, told apart by the first character
// after an optional backslash. It returns a row number for a macro, 0 for a variable or element,
// and a negative number on failure.
int addmac(const char *name, const char *def) {
    if (!name || !*name || hookrefused(name)) return -1;
    const char *orig = name;
    if (*name == '\\') name++;
    if (!*name || hookrefused(name)) return -1;
    if (!mactab && macini() < 0) return -1;
    if (*name == '%') return defvariable(orig, static_cast<unsigned char>(name[1]), def);
    if (*name == '&') return defelement(name, def, orig);
    return defmacro(name, def);
}

// Joins the pieces without any separator, so the commas between commands must be in the pieces.
// The list ends at a null pointer or at an empty piece.
int addmmac(const char *name, const char *const *lines) {
    std::string text;
    size_t sum = 0;
    for (int i = 0; lines && lines[i] && *lines[i]; i++) {
        text += lines[i];
        sum += std::strlen(lines[i]);
    }
    if (text.size() != sum) {
        vxxprintf("\n!addmmac internal error!\n");
        return -1;
    }
    return addmac(name, text.c_str());
}

// With exact 0 the name may be abbreviated, and an ambiguous one deletes nothing and returns -2.
// LOCAL passes 1, so that hiding a short name cannot remove a longer one. For elements the codes
// differ from defelement: -2 is a missing array, -3 a subscript too large.
int delmac(const char *name, int exact) {
    if (!name) return 0;
    if (hookrefused(name)) return -1;
    const char *orig = name;
    if (*name == '\\') name++;
    if (hookrefused(name)) return -1;
    if (*name == '%') {
        int c = static_cast<unsigned char>(name[1]);
        if (!c) return 0;
        if (c < '0' || c > '9') {
            if (c < 33 || c > 127) return 0;
        }
        return defvariable(orig, c, nullptr);
    }
    if (*name == '&') {
        int a = 0, n = 0;
        if (arraynam(name, &a, &n) < 0) return -1;
        int x = arrayatoi(a);
        if (x < 0 || !a_ptr[x]) return -2;
        if (n > a_dim[x]) return -3;
        std::free(a_ptr[x][n]);
        a_ptr[x][n] = nullptr;
        if (x == 0 && n <= 9 && maclvl >= 0) {
            std::free(m_arg[maclvl][n]);
            m_arg[maclvl][n] = nullptr;
        }
        trace(orig, nullptr);
        return 0;
    }
    int x;
    if (isaa(name)) x = mxxlook(mactab, name, nmac);
    else x = exact ? mxlook(mactab, name, nmac) : mlook(mactab, name, nmac);
    return x < 0 ? x : xdelmac(x);
}

int xdelmac(int x) {
    if (x < 0 || x >= nmac) return x < 0 ? x : -1;
    // Traced first, because the name printed is the row's own string, freed on the next line.
    trace(mactab[x].name, nullptr);
    std::free(mactab[x].name);
    std::free(mactab[x].definition);
    std::memmove(&mactab[x], &mactab[x + 1], sizeof(macro_entry) * (nmac - x - 1));
    nmac--;
    mactab[nmac] = macro_entry{};
    mtchanged++;
    return 0;
}

int traceval(const char *name, const char *value) {
    if (value) vxxprintf(">>> %s: \"%s\"\n", name, value);
    else vxxprintf(">>> %s: (undef)\n", name);
    return 0;
}

// Sets up a new level for row x and returns 1; the commands themselves run when the parser reads
// on. It returns 0 after a message when nesting is too deep or memory is short, and -1 for a bad
// row.
int dodo(int x, const char *args, int flags) {
    if (x < 0) return -1;
    if (x >= nmac) return -1;
    if (maclvl + 1 >= MACLEVEL) {
        vxxprintf("Macros nested too deeply\n");
        return 0;
    }
    if (cmdlvl + 1 >= CMDSTKL) {
        vxxprintf("?TAKE files and DO commands nested too deeply\n");
        return 0;
    }
    // Text, name and arguments are copied before the level is changed, so a failure leaves
    // everything as it was, and args may point at strings that are freed further down.
    char *text = dupstr(mactab[x].definition ? mactab[x].definition : "");
    char *name = dupstr(mactab[x].name);
    std::string argtext = args ? args : "";
    if (!text || !name) {
        std::free(text);
        std::free(name);
        vxxprintf("?Memory allocation failure\n");
        return 0;
    }
    int l = maclvl + 1;
    // A level keeps its text after it ends; it is released here, when the level is next used.
    std::free(macbuf[l]);
    std::free(macnam[l]);
    macbuf[l] = macp[l] = macx[l] = text;
    macxgen[l] = nextmacxgen();
    macnam[l] = name;
    maclvl = l;
    pushclvl(SRC_MACRO, l, flags & ~CF_KEEPRV);
    // CF_KEEPRV leaves the last return value in place for a call that must not hide it. getargs
    // relies on that value still being at the control macro's level.
    if (!(flags & CF_KEEPRV)) {
        std::free(mrval[l]);
        mrval[l] = nullptr;
    }
    // Must come before clearvector. If the last macro here was a construct's body, m_xarg[l] still
    // points at its caller's vector, and clearing that would free the caller's arguments.
    m_xarg[l] = xargown[l];
    clearvector(m_xarg[l]);
    setstr(&m_arg[l][0], name);
    setstr(&m_xarg[l][0], name);
    for (int d = 1; d < 10; d++) {
        std::free(m_arg[l][d]);
        m_arg[l][d] = nullptr;
    }
    // xwords cuts the text up by writing zeros into it, so it gets a buffer of its own. It stores
    // into the level maclvl names, which is why maclvl was raised first.
    std::vector<char> buf(argtext.begin(), argtext.end());
    buf.push_back(0);
    xwords(buf.data(), MAXARGLIST, nullptr, 0);
    if (tra_cmd) vxxprintf("[%d] +M: \"%s\"\n", cmdlvl, name);
    return 1;
}

// Defines the macro, then runs it to its end before returning, unlike dodo. The loop stops when
// the command level is back where it began or an interrupt is pending; a nonzero state from parser
// is handed to proto before parsing goes on.
int domac(const char *name, const char *text, int flags) {
    int x = addmac(name, text);
    if (x < 0) return success = 0;
    int level = cmdlvl;
    if (dodo(x, nullptr, flags) < 1) return success = 0;
    while (cmdlvl > level && !intr_pending()) {
        sstate = static_cast<char>(parser(1));
        if (sstate) proto();
    }
    return success;
}

// Splits s in place into at most max words, numbered from 1. With a list, the pointers lead into
// s, which must outlive them, and the list needs max + 1 entries. Without one, the words become
// the arguments of the current macro level; at the top level they are only counted.
int xwords(char *s, int max, char *list[], int flag) {
    std::vector<char *> words(static_cast<size_t>(max > 0 ? max : 0) + 1, nullptr);
    if (list)
        for (int i = 0; i <= max; i++) list[i] = nullptr;
    int n = 0;
    char *p = s;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto ends = [&](char c) { return !c || blank(c); };
    while (p && n < max) {
        while (blank(*p)) p++;
        if (!*p) break;
        // With flag set the last word takes the rest of the line unsplit: "a b c d" with max 3
        // gives "a", "b" and "c d".
        if (flag && n == max - 1) {
            words[++n] = p;
            break;
        }
        char *start = p, *word = p;
        bool done = false;
        if (*p == '{') {
            int depth = 0;
            for (char *q = p; *q; q++) {
                // A group ends only where its closing brace is followed by a blank or the end. "{a
                // b} c" gives "a b" and "c", while "{a b}c" falls through to the ordinary case and
                // stays one word with its braces.
                if (*q == '{') depth++;
                else if (*q == '}' && depth > 0 && --depth == 0 && ends(q[1])) {
                    word = start + 1;
                    char next = q[1];
                    *q = 0;
                    // Steps over the blank after the brace, but at the end of the text stops on
                    // the terminating zero; going one further would read beyond the buffer.
                    p = next ? q + 2 : q + 1;
                    done = true;
                    break;
                }
            }
        } else if (dblquo && *p == '"') {
            for (char *q = p + 1; *q; q++) {
                if (*q == '"' && ends(q[1])) {
                    word = start + 1;
                    char next = q[1];
                    *q = 0;
                    p = next ? q + 2 : q + 1;
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            // An ordinary word, or a group left open at the end, kept as it stands.
            int depth = 0;
            // Blanks inside braces do not end a word, so "x{a b}" is one word, and a brace left
            // open takes everything to the end.
            char *q = start;
            for (; *q; q++) {
                if (*q == '{') depth++;
                else if (*q == '}' && depth > 0) depth--;
                else if (blank(*q) && depth == 0) break;
            }
            word = start;
            if (*q) {
                *q = 0;
                p = q + 1;
            } else {
                p = q;
            }
        }
        words[++n] = word;
    }
    if (list) {
        for (int i = 1; i <= n; i++) list[i] = words[i];
        return n;
    }
    if (maclvl < 0) return n;
    int l = maclvl;
    for (int i = 1; i <= n; i++) {
        if (i <= 9) {
            char name[4] = {'\\', '%', static_cast<char>('0' + i), 0};
            // Going through addmac sets both copies of the digit and traces it. Arguments from 10
            // on exist only in the vector.
            addmac(name, words[i]);
        } else {
            setstr(&m_xarg[l][i], *words[i] ? words[i] : nullptr);
        }
    }
    n_xarg[l] = macargc[l] = n + 1;
    setargarray(m_xarg[l], n);
    return n;
}

// Copies one command from *src to *dst, turning a braced block into a \flit() call: "{echo hi}"
// becomes "{\flit(echo hi)}". Text without a brace is copied to its end as it is. On success both
// pointers move past what was handled; on -1 they stay, though part of the output may have been
// written.
int litcmd(char **src, char **dst, int room) {
    char *s = *src, *d = *dst;
    auto put = [&](const char *t) {
        size_t k = std::strlen(t);
        // Refuses a piece that would fill the room exactly, since the terminating zero needs the
        // last byte.
        if (static_cast<int>(k) >= room) return false;
        std::memcpy(d, t, k);
        d += k;
        room -= static_cast<int>(k);
        *d = 0;
        return true;
    };
    while (*s == ' ') s++;
    if (*s != '{') {
        bool ok = put(s);
        *src = s + (ok ? std::strlen(s) : 0);
        *dst = d;
        return ok ? 0 : -1;
    }
    s++;
    while (*s == ' ') s++;
    if (!put("{\\flit(")) return -1;
    // Either parenthesis without its partner would end the \flit call early or leave it
    // open, so the unmatched ones are written by their codes (40 and 41).  The first
    // pass finds the "(" that nothing closes before the block ends.
    std::vector<const char *> open;
    const char *p = s;
    for (int depth = 1; *p && depth > 0; p++) {
        // A backslash and the character after it are skipped as a pair, here and in the second
        // pass, so "\}" does not close the block. The two passes must count alike, or the recorded
        // positions would not fit.
        if (*p == '\\' && p[1]) p++;
        else if (*p == '{') depth++;
        else if (*p == '}') depth--;
        else if (*p == '(') open.push_back(p);
        else if (*p == ')' && !open.empty()) open.pop_back();
    }
    int braces = 1, parens = 0;
    for (; *s; s++) {
        char ch[3] = {*s, 0, 0};
        if (*s == '\\' && (s[1] == '(' || s[1] == ')')) {
            // The evaluator counts a parenthesis after a backslash too; its code reads the
            // same when the command runs.
            if (!put(*++s == '(' ? "\\040" : "\\041")) return -1;
            continue;
        } else if (*s == '\\' && s[1]) {
            ch[1] = *++s;
        } else if (*s == '{') {
            braces++;
        } else if (*s == '}') {
            if (--braces == 0) break;
        } else if (*s == '(') {
            // An "(" still on the list has no partner: "{a(b}" becomes "{\flit(a\040b)}". Likewise
            // "{a)b}" becomes "{\flit(a\041b)}" through the case below.
            if (std::find(open.begin(), open.end(), s) != open.end()) {
                if (!put("\\040")) return -1;
                continue;
            }
            parens++;
        } else if (*s == ')') {
            if (parens > 0) parens--;
            else {
                if (!put("\\041")) return -1;
                continue;
            }
        }
        if (!put(ch)) return -1;
    }
    // Still above zero when the text ran out before the block's closing brace.
    if (braces != 0) return -1;
    if (!put(")}")) return -1;
    *src = s + 1;
    *dst = d;
    return 0;
}

// Drops the first n arguments and keeps element 0. With a, b, c the count is 4; a shift of 1 frees
// a, moves b and c to elements 1 and 2, and leaves a count of 3. A shift beyond the last argument
// is cut to what there is, and a negative n returns 0.
int doshift(int n) {
    if (n < 0) return 0;
    if (n == 0) return 1;
    char **v = curvector();
    int *cnt = maclvl < 0 ? &topargc : &macargc[maclvl];
    int c = *cnt;
    if (n > c - 1) n = c - 1;
    if (n <= 0) return 1;
    for (int i = 1; i <= n; i++) {
        std::free(v[i]);
        v[i] = nullptr;
    }
    for (int i = n + 1; i < c; i++) {
        // The pointers themselves move, and the old place is set to null so that no string has two
        // owners in the vector.
        v[i - n] = v[i];
        v[i] = nullptr;
    }
    // The digits are separate copies and are rewritten from the shifted vector; those past the new
    // end become undefined.
    for (int d = 1; d <= 9; d++) setstr(digitslot(d), d < c - n ? v[d] : nullptr);
    *cnt = c - n;
    if (maclvl >= 0) n_xarg[maclvl] = *cnt;
    setargarray(v, *cnt - 1);
    return 1;
}

int doreturn(const char *value) {
    if (cmdlvl < 1) {
        vxxprintf("\n?Can't return from level %d\n", maclvl);
        success = 0;
        return 0;
    }
    std::vector<char> buf(LINBUFSIZ - 2);
    const char *val = value ? value : "";
    char *p = buf.data();
    int room = static_cast<int>(buf.size()) - 1;
    // Evaluated before any level is left, as the value may name this level's arguments or locals.
    // If evaluation fails, the text is returned as written.
    if (zzstring(val, &p, &room) == 0) val = buf.data();
    std::string v = val;
    // Each round leaves one construct, body and control macro together, so a RETURN inside nested
    // loops gets out of all of them. putargs must run before the two pops, because it finds the
    // containing macro by counting down from maclvl.
    while (cmdstk[cmdlvl].source == SRC_MACRO && maclvl > 0 && cmdlvl > 1 &&
           cmdstk[cmdlvl - 1].source == SRC_MACRO && isconstruct(macroname(maclvl - 1))) {
        putargs();
        popclvl();
        popclvl();
    }
    if (tra_asg) {
        const char *who = maclvl >= 0 ? macroname(maclvl) : "";
        if (v.empty()) vxxprintf("<<< %s: (null)\n", who);
        else vxxprintf("<<< %s: \"%s\"\n", who, v.c_str());
    }
    // Stored before the pop, while maclvl is still the level returning. An empty value is kept as
    // null.
    if (cmdstk[cmdlvl].source == SRC_MACRO && maclvl >= 0)
        setstr(&mrval[maclvl], v.empty() ? nullptr : v.c_str());
    popclvl();
    success = 1;
    return 1;
}

int dogta(int code) {
    int y = cmcfm();
    if (y < 0) return y;
    if (maclvl < 1) {
        success = 0;
        return 0;
    }
    // 84 fetches the arguments, any other code puts them back. Interrupts are held off while they
    // go back, so that a jump out of the middle cannot leave the levels half copied.
    if (code == 84) {
        getargs();
    } else {
        if (cmdint) connoi();
        putargs();
        if (cmdint) conint(trap, stptrap);
    }
    success = 1;
    return 1;
}

int dolocal() {
    char *s = nullptr;
    int y = cmtxt("Variable name(s)", "", &s, nullptr);
    if (y < 0) return y;
    std::vector<char> buf(s, s + std::strlen(s) + 1);
    char *list[MAXLOCALS + 1];
    int n = xwords(buf.data(), MAXLOCALS, list, 0);
    for (int i = 1; i <= n && i < MAXLOCALS; i++) {
        int x = addlocal(list[i]);
        if (x < 0) {
            if (x != -9) vxxprintf("?Failure to allocate storage for local variables\n");
            freelocal(cmdlvl);
            return -9;
        }
    }
    success = 1;
    return 1;
}

// Saves a variable's value on the current command level and then undefines it, for poplocal to
// restore. It returns 0 also when a name is passed over, -9 for no memory after a message, and -1
// for no memory without one, which is why dolocal prints only for the latter.
int addlocal(const char *p) {
    if (!p || !*p) return 0;
    const char *q = *p == '\\' ? p + 1 : p;
    if (*q == '&') {
        // \&a alone names the whole array, as \&a[] does.  A bad reference is reported
        // and passed over: it fails nothing else on the list.
        std::string ref = p;
        if (q[1] && !q[2]) ref += "[]";
        int a = 0, n = 0;
        int x = arraynam(ref.c_str(), &a, &n);
        if (x < 0 && !(x == -2 && n == -17)) return 0;
        // Arrays are left to pusharray and get no node on this level's list.
        pusharray(a, n);
        return 0;
    }
    // A second LOCAL of one name at one level would save the already hidden (empty)
    // value over the real one.
    for (local_node *o = localhead[cmdlvl]; o; o = o->next)
        if (isaa(p) ? !std::strcmp(o->name, p) : !strcasecmp(o->name, p)) return 0;
    auto node = static_cast<local_node *>(std::calloc(1, sizeof(local_node)));
    if (!node) {
        vxxprintf("?Failure to allocate storage for local variables\n");
        return -9;
    }
    int isarray = 0, letter = 0, sub = 0;
    const char *val = vardef(p, &isarray, &letter, &sub);
    node->name = dupstr(p);
    // vardef returns the live string, which delmac frees below, so a copy is needed. A null value
    // records that the variable was undefined or empty, and poplocal then deletes it.
    node->value = (val && *val) ? dupstr(val) : nullptr;
    if (!node->name || (val && *val && !node->value)) {
        std::free(node->name);
        std::free(node->value);
        std::free(node);
        return -1;
    }
    local_node **tail = &localhead[cmdlvl];
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    // Tracing is off for this deletion, so that hiding the old value is not shown as an
    // assignment.
    int t = tra_asg;
    tra_asg = 0;
    delmac(p, 1);
    tra_asg = t;
    return 0;
}

void freelocal(int level) {
    if (level < 0 || level >= CMDSTKL) return;
    local_node *n = localhead[level];
    localhead[level] = nullptr;
    while (n) {
        local_node *next = n->next;
        std::free(n->name);
        std::free(n->value);
        std::free(n);
        n = next;
    }
}

// Puts the saved values back, then frees the list. Digits go to whatever macro level is current,
// so maclvl must still be the one at which LOCAL was given.
void poplocal(int level) {
    if (level < 0 || level >= CMDSTKL) return;
    for (local_node *n = localhead[level]; n; n = n->next) {
        if (n->value) addmac(n->name, n->value);
        else delmac(n->name, 1);
    }
    freelocal(level);
}

// Returns the stored string itself, not a copy, or null when undefined; it is good only until the
// variable changes. Variables and elements need their backslash here, and anything else is looked
// up as a macro. x1 and x2 are set only for array references.
const char *vardef(const char *s, int *isarray, int *x1, int *x2) {
    *isarray = 0;
    if (!s || !*s) return nullptr;
    if (*s != '\\') {
        int x = isaa(s) ? mxxlook(mactab, s, nmac) : mxlook(mactab, s, nmac);
        return x >= 0 ? mactab[x].definition : nullptr;
    }
    if (s[1] == '%') {
        int c = static_cast<unsigned char>(s[2]);
        if (c >= '0' && c <= '9') return *digitslot(c - '0');
        if (c < 33 || c > 127) return nullptr;
        return g_var[fold(c)];
    }
    if (s[1] == '&') {
        int a = 0, n = 0;
        int r = arraynam(s, &a, &n);
        if (r < 0 && !(r == -2 && n == -17)) return nullptr;
        // The reference let through above comes with a negative n; it reads element 0.
        if (n < 0) n = 0;
        *isarray = 1;
        *x1 = a;
        *x2 = n;
        int x = arrayatoi(a);
        if (x < 0 || !a_ptr[x] || n > a_dim[x]) return nullptr;
        return a_ptr[x][n];
    }
    return nullptr;
}

// These become ordinary rows through addmac, so they can be redefined. initmac empties the table,
// so this has to run after it.
void defbuiltinmacros() {
    addmac("ibm-linemode", "set parity mark, set dupl half, set handsh xon, set flow none");
    addmac("fatal", "if def \\%1 echo \\%1, if not = \\v(local) 0 hangup, stop 1");
    addmac("fast", "set win 30, set rec pack 4000, set prefix cautious");
    addmac("cautious", "set win 4, set rec pack 1000, set prefixing cautious");
    addmac("robust",
           "set win 1, set rec pack 90, set prefixing all, set reliable off, set clearchannel off");
    // Builds a macro named after the command level, so nested loops do not overwrite each other,
    // runs it and then assigns it no text to delete it. \%1 is the variable, \%2 the start, \%3
    // the limit, \%4 the step, \%5 the comparison and \%6 the body. From 1 to 3 by 1 with ">", the
    // body runs for 1, 2 and 3, and the variable ends at 4.
    static const char *const forx[] = {
        "_assign _for\\v(cmdlevel) { _getargs,",
        "def \\\\\\%1 \\feval(\\%2),:_..top,if \\%5 \\\\\\%1 \\%3 goto _..bot,",
        "\\%6,:_..inc,incr \\\\\\%1 \\%4,goto _..top,:_..bot,_putargs},",
        "def break goto _..bot, def continue goto _..inc,",
        "do _for\\v(cmdlevel) \\%1 \\%2 \\%3 \\%4 { \\%5 },_assign _for\\v(cmdlevel)",
        nullptr};
    // The same loop as _forx, with the variable written \%1 where _forx has \\\%1. In both, break
    // goes to _..bot and not out of the macro, so that _putargs still runs.
    static const char *const forz[] = {
        "_assign _for\\v(cmdlevel) { _getargs,",
        "def \\%1 \\feval(\\%2),:_..top,if \\%5 \\%1 \\%3 goto _..bot,",
        "\\%6,:_..inc,incr \\%1 \\%4,goto _..top,:_..bot,_putargs},",
        "def break goto _..bot, def continue goto _..inc,",
        "do _for\\v(cmdlevel) \\%1 \\%2 \\%3 \\%4 { \\%5 },_assign _for\\v(cmdlevel)",
        nullptr};
    // Defines no break or continue, so inside a loop those words keep the meaning the loop gave
    // them.
    static const char *const xif[] = {
        "_assign _if\\v(cmdlevel) {_getargs,\\%1,_putargs},",
        "do _if\\v(cmdlevel),_assign _if\\v(cmdlevel)",
        nullptr};
    // Nothing here tests a condition: \%1 has to do it and jump to _..bot to end the loop.
    // continue goes to _..inc, which stands before \%1, so the test is made again.
    static const char *const whil[] = {
        "_assign _whi\\v(cmdlevel) {_getargs,",
        ":_..inc,\\%1,\\%2,goto _..inc,:_..bot,_putargs},",
        "_def break goto _..bot, _def continue goto _..inc,",
        "do _whi\\v(cmdlevel),_assign _whi\\v(cmdlevel)",
        nullptr};
    // \%2 holds the cases with their labels, and _forward jumps to the one named by \%1. Execution
    // runs on into the next case unless break goes to _..bot.
    static const char *const swit[] = {
        "_assign _sw_\\v(cmdlevel) {_getargs,",
        "_forward \"\\%1\",\\%2,:default,:_..bot,_putargs},_def break goto _..bot,",
        "do _sw_\\v(cmdlevel),_assign _sw_\\v(cmdlevel)",
        nullptr};
    const struct {
        const char *name;
        const char *const *lines;
    } control[] = {{"_forx", forx}, {"_forz", forz}, {"_xif", xif}, {"_while", whil},
                   {"_switx", swit}};
    for (const auto &m : control) {
        int x = addmmac(m.name, m.lines);
        // The row number is used at once, since the next addmmac may insert before it. defmacro
        // sets flags back to 0, so a control macro that is redefined loses this mark.
        if (x >= 0) mactab[x].flags = 1;
    }
}
