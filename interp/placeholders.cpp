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

// Least behaviour until the command loop is built: commands come from the prompt.
int xcmdsrc = 0;
// Least behaviour until the macro table is built: no macros.
macro_entry *mactab = nullptr;
int nmac = 0;
int mlook(const macro_entry *, const char *, int) { return -1; }
int delmac(const char *, int) { return -1; }
// Least behaviour until the command loop is built: only the prompt level exists.
int dostop() { return 0; }
int cdactive = 0;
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
        if (table[i].name && !strcasecmp(table[i].name, name)) return i;
    return -1;
}

// Least behaviour until the command loop is built.
int cmdlvl = 0;

int tlevel = -1;
int maclvl = -1;

// Least behaviour until the interpreter initialisation is built: the command buffers.
void cmdini() {
    static int done = 0;
    if (done) return;
    if (cmsetup() < 0) fatal("Can't allocate command buffers!");
    tlevel = -1;
    maclvl = -1;
    done = 1;
}

namespace {

// One line from the console with the program's own echo (the console is in character
// mode at the prompt). 0 with the line, -1 end of input, -2 interrupted.
int plc_readline(std::string &line) {
    line.clear();
    for (;;) {
        int c = coninc(0);
        if (c == -2 || intr_pending()) return -2;
        if (c < 0) return line.empty() ? -1 : 0;
        c &= cmdmsk;
        if (c == '\r' || c == '\n') {
            conol("\r\n");
            return 0;
        }
        if (c == 8 || c == 127) {
            if (!line.empty()) {
                line.pop_back();
                conol("\b \b");
            }
            continue;
        }
        if (c == 4 && line.empty()) return -1;   // Ctrl-D on an empty line
        if (c < 32 && c != '\t') continue;
        line.push_back(static_cast<char>(c));
        if (vxxech) conoc(static_cast<char>(c));
    }
}

enum { XXEXI = 1, XXQUI = 2 };
const keyword_entry plc_cmdtab[] = {
    {"exit", XXEXI, 0},
    {"quit", XXQUI, 0},
};

}  // namespace

// Least behaviour until the command loop is built: at the prompt, read a line and leave on
// EXIT, QUIT or end of input; nothing else is a command yet. No level can be pushed, so a
// run-to-end call returns at once.
int parser(int mode) {
    sstate = 0;
    if (mode != 0) return 0;
    std::string line;
    for (;;) {
        what = 32;
        setint();
        concb(static_cast<char>(escape));
        if (pflag) {
            conol("Tolvex>");
        }
        int rc = plc_readline(line);
        if (rc == -2) return 0;                   // the guard reports the interrupt
        if (rc == -1) doexit(0, xitsta);
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        size_t e = line.find_first_of(" \t", b);
        std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
        int x = -1;
        int v = lookup(plc_cmdtab, word.c_str(), static_cast<int>(std::size(plc_cmdtab)), &x);
        if (v == XXEXI || v == XXQUI) doexit(0, xitsta);
        vxxprintf("?Invalid: %s\n", line.c_str());
        success = 0;
    }
}

// Least behaviour until command files are built: nothing is pushed.
int doinit() { return 0; }
int doztvdinit() { return 0; }
int dotake(const char *) {
    success = 0;
    return 0;
}

// Least behaviour until the macro table is built: nothing is defined or started.
int addmac(const char *, const char *) { return -1; }
int dodo(int index, const char *, int) { return index < 0 ? -1 : 0; }

// Least behaviour until the command loop is built: no levels to unwind.
void fixcmd() {
    bgchk();
    success = 0;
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
