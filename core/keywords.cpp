// Keyword lookup with its cache, and the column listings of "?" help.
//
// The lookup depends on the table order (sorted by word, ignoring case): it stops at the
// first row whose first letter sorts after the word's and decides ambiguity from the next
// row alone.  Listing lines are built in a buffer of the screen width; a name wider than
// the screen is printed on a line of its own, never written past the buffer.
#include "core/keywords.h"

#include "core/conutil.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

int lusize = 0;
long lucalls = 0, luhits = 0, xxhits = 0, luloop = 0;
int cmkwflgs = 0;
char ppvnambuf[25] = "";
int havetoken = 0, topcmd = 0;

namespace {
const char *lucmd[LUCACHE];
char lufirst[LUCACHE];   // first letter of each cached word, compared before the word
const keyword_entry *lutab[LUCACHE];
int luidx[LUCACHE];
int luval[LUCACHE];

// ASCII only, as tolower() in the C locale the program runs in, without a call per letter.
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : static_cast<unsigned char>(c); }

// The word begins with the prefix, ignoring case.
bool hasprefix(const char *word, const char *prefix, std::size_t n) {
    return std::strlen(word) >= n && strncasecmp(word, prefix, n) == 0;
}
}  // namespace

int lookup(const keyword_entry *table, const char *word, int n, int *index) {
    if (!word || !*word || n < 1 || !table) return -3;
    int c = lower(*word);
    lucalls++;
    for (int i = 0; i < lusize; i++) {
        if (lufirst[i] == *word && lutab[i] == table && std::strcmp(lucmd[i], word) == 0) {
            luhits++;
            if (index) *index = luidx[i];
            return luval[i];
        }
    }
    int start = 0;
    if (n >= 5) {   // bisect on first letters: every row before `start` sorts before c
        int lo = 0, hi = n - 1;
        for (int k = 0; k < 11 && hi - lo > 2; k++) {
            int mid = (lo + hi) / 2;
            if (lower(*table[mid].word) < c) lo = mid;
            else hi = mid;
        }
        start = lo;
        while (start > 0 && lower(*table[start].word) >= c) start--;
        if (start > 0) xxhits++;
    }
    for (int i = start; i < n - 1; i++) {
        luloop++;
        const char *w = table[i].word;
        if (!w || !*w) continue;
        int f = lower(*w);
        if (f > c) return -1;
        if (f != c) continue;
        // One pass over the row, stopping at the first letter that differs: the word
        // ends inside the row (an abbreviation) or with it (the row itself).
        std::size_t k = 1;
        while (word[k] && lower(w[k]) == lower(word[k])) k++;
        if (word[k]) continue;
        if (index) *index = i;
        if (!w[k]) return table[i].value;
        const char *nx = table[i + 1].word;
        if (nx && hasprefix(nx, word, k)) return -2;
        return table[i].value;
    }
    const char *w = table[n - 1].word;
    if (w && hasprefix(w, word, std::strlen(word))) {
        if (index) *index = n - 1;
        return table[n - 1].value;
    }
    return -1;
}

int xlookup(const keyword_entry *table, char *word, int n, int *index) {
    if (!word || !*word || n < 1 || !table) return -3;
    if (!word[1]) word[0] = static_cast<char>(lower(word[0]));
    for (int i = 0; i < n; i++) {
        if (table[i].word && strcasecmp(table[i].word, word) == 0) {
            if (index) *index = i;
            return table[i].value;
        }
    }
    return -1;
}

const char *rlookup(const keyword_entry *table, int n, int value) {
    for (int i = 0; table && i < n; i++)
        if (table[i].value == value) return table[i].word;
    return nullptr;
}

void luinit(const keyword_entry *cmdtab, int ncmd, const keyword_entry *iftab, int nif,
            const keyword_entry *vartab, int nvar, const keyword_entry *fnctab, int nfnc) {
    struct {
        const char *word;
        int which;   // 0 commands, 1 conditions, 2 variables, 3 functions
    } const words[] = {
        {"if", 0},  {"not", 1},  {"cmdlevel", 2}, {"goto", 0},     {">", 1},   {"incr", 0},
        {"def", 0}, {"_assign", 0}, {"echo", 0},  {"eval", 3},     {"lit", 3}, {"do", 0},
        {"_getargs", 0}, {"<", 1}, {"_putargs", 0}, {"asg", 0},
    };
    const keyword_entry *tabs[] = {cmdtab, iftab, vartab, fnctab};
    const int counts[] = {ncmd, nif, nvar, nfnc};
    lusize = 0;
    for (const auto &w : words) {
        if (lusize >= LUCACHE) break;
        const keyword_entry *t = tabs[w.which];
        int idx = -1;
        int v = lookup(t, w.word, counts[w.which], &idx);
        if (v < 0 || idx < 0) continue;
        lucmd[lusize] = w.word;
        lufirst[lusize] = *w.word;
        lutab[lusize] = t;
        luidx[lusize] = idx;
        luval[lusize] = v;
        lusize++;
    }
}

int cmgkwflgs() { return cmkwflgs; }

int chktok(const char *tokens) {
    extern char *atmbuf;
    if (!tokens || !atmbuf || !*atmbuf) return 0;
    const char *p = std::strchr(tokens, *atmbuf);
    return p ? *p : 0;
}

int test(int a, int b) { return (a & b) != 0; }

// ---- column listings ------------------------------------------------------------------

namespace {
// Lays the names out down the columns of the screen; 0 when the user stopped the pager.
int columns(const std::vector<std::string> &names, const char *before, const char *after,
            int lines) {
    if (names.empty()) return 0;
    const std::string b = before ? before : "", a = after ? after : "";
    std::size_t longest = 0;
    for (const auto &s : names) longest = std::max(longest, s.size());
    const int width = cmd_cols > 0 ? cmd_cols : 80;
    const int colw = static_cast<int>(b.size() + a.size() + longest + 2);
    int cols = width / colw;
    if (cols < 1) cols = 1;
    const int n = static_cast<int>(names.size());
    const int rows = (n + cols - 1) / cols;
    std::string line;
    for (int l = 0; l < rows; l++) {
        line.assign(static_cast<std::size_t>(width), ' ');
        for (int k = l, col = 0; k < n; k += rows, col++) {
            std::string cell = b + names[k] + a;
            std::size_t at = static_cast<std::size_t>(col * colw) + 1;
            if (cols == 1 || at + cell.size() > line.size()) {
                // Wider than the screen: the cell alone makes the line.
                line.resize(std::max(line.size(), at + cell.size()), ' ');
            }
            line.replace(at, cell.size(), cell);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        vxxprintf("%s\n", line.c_str());
        if (++lines > cmd_rows - 2) {
            if (!askmore()) return 0;
            lines = 0;
        }
    }
    return 1;
}
}  // namespace

void kwdhelp(const keyword_entry *table, int n, const char *prefix, const char *before,
             const char *after, int lines, int flags) {
    if (!table || n < 1) return;
    if (!prefix) prefix = "";
    const std::size_t plen = std::strlen(prefix);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        const keyword_entry &k = table[i];
        if (!k.word || !hasprefix(k.word, prefix, plen)) continue;
        if ((k.flags & KW_NOPUSH) && nopush) continue;
        if ((k.flags & KW_NOLOCAL) && nolocal) continue;
        if (k.flags & KW_INVISIBLE) {
            if (k.flags & KW_ABBREV) continue;
            bool typed = (flags & 1) && !(flags & 2);
            bool helponly = (flags & 2) && (k.flags & KW_HELPONLY);
            if (!typed && !helponly) continue;
        }
        std::string s = k.word;
        if ((flags & 4) && (k.flags & KW_ARG)) s += ':';
        names.push_back(std::move(s));
    }
    columns(names, before, after, lines);
}

int filhelp(int n, const char *before, const char *after, int lines) {
    if (n < 1) return 0;
    std::vector<std::string> names;
    char name[ZMAXPATH + 8];
    while (znext(name) > 0) {
        if (std::strlen(name) > 4096) {
            vxxprintf("?Name too long - %s\n", name);
            return -9;
        }
        names.emplace_back(name);
        if (static_cast<int>(names.size()) >= n) break;
    }
    std::vector<char *> ptrs;
    for (auto &s : names) ptrs.push_back(s.data());
    sh_sort(ptrs.data(), nullptr, static_cast<int>(ptrs.size()), 0, 0, filecase);
    // A control character in a name would act on the screen; it is shown as "^J".
    std::vector<std::string> sorted;
    for (const char *p : ptrs) {
        std::string v;
        for (const char *q = p; *q; q++) {
            unsigned char c = static_cast<unsigned char>(*q);
            if (c < 32 || c == 127) {
                v += '^';
                v += static_cast<char>(c == 127 ? '?' : c + 64);
            } else {
                v += *q;
            }
        }
        sorted.push_back(std::move(v));
    }
    int r = columns(sorted, before, after, lines);
    if (r) vxxprintf("\n");
    return r;
}

const char *vxspread(const char *s) {
    static std::string buf;
    buf.clear();
    for (; s && *s; s++) {
        buf += *s;
        buf += ' ';
    }
    return buf.c_str();
}
