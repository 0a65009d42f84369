// Placeholders for parts of the interpreter nobody is building yet.
#include "interp/placeholders.h"

#include <cstring>
#include <strings.h>
#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "interp/keywords.h"
#include "interp/lexer.h"
#include <iterator>
#include <string>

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

// Least behaviour until S-expressions are built: nothing to set up.
void initfloat() {}

// Built-in variables and functions: the least set until their tables are built.
#include "core/zname.h"
#include "core/vxstring.h"

int fndiags = 1;
char vvbuf[1025] = "";
char fnval[10240] = "";

const char *homepath() {
    static char buf[4097];
    const char *h = zhome();
    if (!h || !*h) return "/";
    vxstrncpy(buf, h, sizeof buf - 1);
    size_t n = std::strlen(buf);
    if (buf[n - 1] != '/' && n < 4094) std::strcat(buf, "/");
    return buf;
}

// Least behaviour until the built-in variables are built.
const char *nvlook(const char *name) {
    if (!name) name = "";
    if (!strcasecmp(name, "home")) return homepath();
    if (!*name || strncasecmp(name, "directory", std::strlen(name)) != 0) {
        snprintf(vvbuf, sizeof vvbuf, "<ERROR:NO_SUCH_VARIABLE:\\v(%s)>", name);
        return vvbuf;
    }
    vxstrncpy(vvbuf, zgtdir(), sizeof vvbuf - 1);
    size_t n = std::strlen(vvbuf);
    if (n && vvbuf[n - 1] != '/' && n < 1023) std::strcat(vvbuf, "/");
    return vvbuf;
}

// Least behaviour until the built-in functions are built.
const char *fneval(const char *, char **, int, const char *) { return ""; }
