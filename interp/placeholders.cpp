// Placeholders for parts of the interpreter nobody is building yet.
#include "interp/placeholders.h"

#include <cstring>
#include <strings.h>

// Least behaviour until the command loop is built: commands come from the prompt.
int xcmdsrc = 0;
// Least behaviour until the macro table is built: no macros.
macro_entry *mactab = nullptr;
int nmac = 0;
int mlook(macro_entry *, const char *, int) { return -1; }
int delmac(const char *, int) { return -1; }
// Least behaviour until the command loop is built: only the prompt level exists.
int dostop() { return 0; }
int unkmacro = 0;
int cdactive = 0;
// Least behaviour until the backslash evaluator is built: fields are taken as typed.
preprocessor_fn xxstring = nullptr;

// Least behaviour until the backslash evaluator is built.
int zzstring(const char *src, char **out, int *room) {
    if (!out || !*out) return -1;
    if (!src) { **out = 0; return -1; }
    int n = static_cast<int>(std::strlen(src));
    if (n > *room) return -1;
    std::memcpy(*out, src, n + 1);
    *out += n;
    *room -= n;
    return 0;
}

// Least behaviour until conditions are built.
int chkvar(const char *s) {
    if (!s) return 0;
    for (; *s; s++) {
        if (*s != '\\') continue;
        char c = static_cast<char>(s[1] | 0x20);
        if (s[1] == '\\') return 1;
        if (s[1] == '%' && s[2]) return 1;
        if (s[1] == '&' && s[2] && s[3] == '[' && std::strchr(s + 4, ']')) return 1;
        if ((s[1] == '$' || c == 'm' || c == 'v') && s[2] == '(' && std::strchr(s + 3, ')'))
            return 1;
        if (c == 'f') {
            const char *p = std::strchr(s + 2, '(');
            if (p && p > s + 2 && std::strchr(p, ')')) return 1;
        }
    }
    return 0;
}

// Least behaviour until macros are built.
int mxlook(const macro_entry *table, const char *name, int n) {
    if (!name || !*name) return -3;
    for (int i = 0; table && i < n; i++)
        if (table[i].kwd && !strcasecmp(table[i].kwd, name)) return i;
    return -1;
}

// Least behaviour until the command loop is built.
int cmdlvl = 0;
