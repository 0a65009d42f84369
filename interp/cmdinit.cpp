// The interpreter's one-time initialisation: the documentation directory, the SET SPEED
// keywords, the INPUT buffer, the command stack and its per-level arrays, the scratch
// buffers, the macro table with the built-in macros, the default prompt, and the
// command-line words as \&@[], \&_[] and the top-level arguments \%0..\%9.
//
// The top-level arguments are capped at MAXARGLIST (toparg has room for no more), while
// \&@[] keeps every word of the command line.
#include "interp/cmdloop.h"

#include "charsets/csets.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/builtins.h"
#include "interp/cmdfiles.h"
#include "interp/cmdtab.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// Builds the interpreter's shared state once, in dependency order, so that `doinit` and
// `doztvdinit` can both start with `cmdini`. Tables and buffers come first, then command level 0
// and the macro table, and last the command-line words, which are stored as macros and arrays. The
// results are globals that the command reader and macro code use directly. A failed allocation
// goes to `fatal` instead of being reported to the caller.
char *line = nullptr, *tmpbuf = nullptr;
char *inpbuf = nullptr, *inpbp = nullptr;
int inbufsize = 0;
char *apcbuf = nullptr;
keyword_entry *spdtab = nullptr;
int nspd = 0;
char *t_info_dir = nullptr;
const char vxprompt[] = "(\\v(dir)) Tolvex>";

namespace {

int cmdinited = 0;
// Each row points into the strings of `spdwords`, and `spdtab` points into this vector, so neither
// may change once the table is built.
std::vector<keyword_entry> spdrows;   // rows of spdtab
std::vector<std::string> spdwords;    // their words

// The memory is zero-filled: text buffers start as empty strings and the per-level arrays start at
// 0 on every level.
template <typename T>
T *allocate(size_t n, const char *fail) {
    auto p = static_cast<T *>(std::calloc(n, sizeof(T)));
    if (!p) fatal(fail);
    return p;
}

bool isdirectory(const std::string &d) {
    struct stat st;
    return !d.empty() && stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty name becomes "/", the root.
std::string withslash(std::string d) {
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

// The help file is there and not empty.
bool hashelp(const std::string &dir) { return zchki((withslash(dir) + "vxubwr.txt").c_str()) > 0; }

// The first match wins, and `t_info_dir` is left as it was when nothing matches.
void findinfodir() {
    for (const char *var : {"T_INFO_DIRECTORY", "T_INFO_DIR"}) {
        const char *v = std::getenv(var);
        if (!v || !*v || std::strlen(v) > TOLVRCL) continue;
        std::string d = v;
        // Only an existing directory without the help file is passed over; a value that is not a
        // directory is still accepted as given.
        if (isdirectory(d) && !hashelp(d)) continue;
        makestr(&t_info_dir, d.c_str());
        return;
    }
    static const char *const dirs[] = {
        "/usr/local/doc/",   "/usr/share/lib/",       "/usr/share/doc/", "/usr/local/lib/",
        "/usr/local/share/", "/usr/local/share/doc/", "/usr/local/share/lib/",
        "/opt/tolvex/",      "/opt/tolvex/doc/",      "/opt/",           "/usr/doc/",
        "/doc/"};
    for (const char *d : dirs)
        if (hashelp(d)) {
            makestr(&t_info_dir, d);
            return;
        }
    // The second pass tries a "tolvex/" subdirectory of each place, so a help file directly in any
    // listed directory takes precedence.
    for (const char *d : dirs) {
        std::string sub = std::string(d) + "tolvex/";
        if (hashelp(sub)) {
            makestr(&t_info_dir, sub.c_str());
            return;
        }
    }
}

void buildspdtab() {
    if (spdtab) return;
    // Element 0 is the number of speeds and the speeds follow from element 1; a null list gives an
    // empty table.
    int *list = ttspdlist();
    int n = list ? list[0] : 0;
    spdwords.clear();
    for (int i = 1; i <= n; i++) {
        int s = list[i];
        spdwords.push_back(s == 8880 ? "75/1200" : s == 134 ? "134.5" : std::to_string(s));
    }
    // Indexes are sorted instead of the words, so that each word can still be matched with its
    // speed in `list`. Text order puts "1200" before "300".
    std::vector<int> order(spdwords.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
    // Rows in increasing text order, plain byte comparison.
    for (size_t i = 1; i < order.size(); i++)
        for (size_t j = i; j > 0 && spdwords[order[j]] < spdwords[order[j - 1]]; j--)
            std::swap(order[j], order[j - 1]);
    spdrows.clear();
    // The keyword value is the speed divided by 10 in integers: 9600 gives 960, and 134 gives 13.
    // `order` counts from 0 but the speeds from 1, hence `i + 1`.
    for (int i : order) spdrows.push_back({spdwords[i].c_str(), list[i + 1] / 10, 0});
    // The null row ends the table and is not counted in `nspd`.
    spdrows.push_back({nullptr, 0, 0});
    nspd = static_cast<int>(order.size());
    spdtab = spdrows.data();
}

// The command-line words: \&@[] holds them all; the top-level arguments are the words
// after "=" or "--", or after the script name that follows a lone "+".
void setupargs() {
    int words = xargv ? xargc : 0;
    if (words > 0 && dclarray('@', words) > 0)
        for (int i = 0; i < words; i++) makestr(&a_ptr[1][i], xargv[i]);
    // With no marker found, `first` stays at the end and only \%0 is set.
    int first = words;
    for (int i = 1; i < words; i++) {
        const char *w = xargv[i];
        if (!std::strcmp(w, "=") || !std::strcmp(w, "--")) {
            first = i + 1;
            break;
        }
        if (!std::strcmp(w, "+") || (w[0] == '+' && (w[1] == ' ' || w[1] == '\t'))) {
            // Skips the script name too: in "tolvex + script a", "+" is word 1, so the arguments
            // start at word 3 with "a".
            first = i + 2;
            break;
        }
    }
    topxarg = toparg;
    topargc = 1;
    if (words > 0) addmac("\\%0", xargv[0]);
    // For "tolvex = a b", `first` is 2: \%1 is "a", \%2 is "b", and `topargc` ends at 3, one more
    // than the last argument's index.
    for (int i = first; i < words && topargc <= MAXARGLIST; i++, topargc++) {
        if (topargc <= 9) {
            char name[4] = {'\\', '%', static_cast<char>('0' + topargc), 0};
            addmac(name, xargv[i]);
        } else {
            // A macro name has room for one digit, so arguments from 10 up are stored only in
            // `toparg`.
            makestr(&toparg[topargc], xargv[i]);
        }
    }
    setargarray(topxarg, topargc - 1);
}

}  // namespace

void cmdini() {
    if (cmdinited) return;
    for (auto &p : prstring) makestr(&p, nullptr);

    if (const char *cs = std::getenv("T_CHARSET")) {
        // A name that is not in the table leaves `fcharset` unchanged.
        int i = -1;
        int x = lookup(fcstab, cs, nfilc, &i);
        if (x >= 0) fcharset = x;
    }
    findinfodir();
    buildspdtab();

    inpbuf = allocate<char>(INPBUFSIZ, "cmdini: no memory for INPUT buffer");
    // One byte less than was allocated.
    inbufsize = INPBUFSIZ - 1;
    inpbp = inpbuf;
    if (cmsetup() < 0) fatal("Can't allocate command buffers!");
    cmdstk = allocate<cmdstk_entry>(CMDSTKL, "cmdini: no memory for cmdstk");
    ifcmd = allocate<int>(CMDSTKL, "cmdini: no memory for ifcmd");
    count = allocate<int>(CMDSTKL, "cmdini: no memory for count");
    iftest = allocate<int>(CMDSTKL, "cmdini: no memory for iftest");
    intime = allocate<int>(CMDSTKL, "cmdini: no memory for intime");
    inpcas = allocate<int>(CMDSTKL, "cmdini: no memory for inpcas");
    takerr = allocate<int>(CMDSTKL, "cmdini: no memory for takerr");
    merror = allocate<int>(CMDSTKL, "cmdini: no memory for merror");
    xquiet = allocate<int>(CMDSTKL, "cmdini: no memory for xquiet");
    // A buffer already set by start-up is kept. It must hold TOLVRCL + 1 bytes, because `doinit`
    // later writes the chosen init-file name into it.
    if (!tolvrc) {
        tolvrc = allocate<char>(TOLVRCL + 1, "cmdini: no memory for tolvrc");
        vxstrncpy(tolvrc, ".tolvrc", TOLVRCL + 1);
    }
    apcbuf = allocate<char>(INPBUFSIZ, "cmdini: no memory for apcbuf");
    line = allocate<char>(LINBUFSIZ, "cmdini: no memory for line");
    tmpbuf = allocate<char>(LINBUFSIZ, "cmdini: no memory for tmpbuf");

    if (macini() < 0) fatal("Can't allocate macro buffers!");

    xquiet[0] = quiet;
    // Level 0 is the prompt, with no command file open; the init file is then pushed above it as
    // level 1.
    cmdlvl = 0;
    xcmdsrc = 0;
    cmdstk[0] = cmdstk_entry{SRC_PROMPT, 0, 0};
    tlevel = -1;
    for (auto &n : tfnam) makestr(&n, nullptr);
    cmsetp(vxprompt);

    // The macro table must exist before the built-in macros and \%0 to \%9 are added to it.
    initmac();
    defbuiltinmacros();
    setupargs();

    luinit(cmdtab, ncmd, nullptr, 0, vartab, nvars, fnctab, nfuncs);
    cmdinited = 1;
}
