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

// Least behaviour until S-expressions are built: nothing to set up.
void initfloat() {}

// ---- Built-in variables and functions: the least set until their tables are built ----
#include "commands/docmd.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include <cstdlib>
#include <vector>

int fndiags = 1;
char vvbuf[1025] = "";
char fnval[10240] = "";

char *myhome = nullptr;

const char *homepath() {
    static char buf[4097];
    const char *h = (myhome && *myhome) ? myhome : zhome();
    if (!h || !*h) return "/";
    vxstrncpy(buf, h, 4095);
    size_t n = std::strlen(buf);
    if (buf[n - 1] != '/' && n < 4094) std::strcat(buf, "/");
    return buf;
}

namespace {

enum { VN_ARGC, VN_CMDLEVEL, VN_DIRECTORY, VN_DOWNLOAD, VN_EXEDIR, VN_HOME, VN_INIDIR,
       VN_LOCAL, VN_LOCKDIR, VN_RETURN, VN_STARTUP, VN_TEXTDIR, VN_TMPDIR };
const keyword_entry plc_vartab[] = {
    {"argc", VN_ARGC, 0},         {"cmdlevel", VN_CMDLEVEL, 0}, {"directory", VN_DIRECTORY, 0},
    {"download", VN_DOWNLOAD, 0}, {"exedir", VN_EXEDIR, 0},     {"home", VN_HOME, 0},
    {"inidir", VN_INIDIR, 0},     {"local", VN_LOCAL, 0},       {"lockdir", VN_LOCKDIR, 0},
    {"return", VN_RETURN, 0},     {"startup", VN_STARTUP, 0},   {"textdir", VN_TEXTDIR, 0},
    {"tmpdir", VN_TMPDIR, 0},
};

// The text with "/" appended when it has none at its end (and is shorter than limit).
const char *withslash(const char *s, size_t limit) {
    vxstrncpy(vvbuf, s ? s : "", sizeof vvbuf - 1);
    size_t n = std::strlen(vvbuf);
    if (n && vvbuf[n - 1] != '/' && n < limit) std::strcat(vvbuf, "/");
    return vvbuf;
}

const char *tmpdirname() {
    for (const char *e : {"VX_TMP", "TMPDIR", "TEMP", "TMP"}) {
        const char *v = std::getenv(e);
        if (v && *v) return withslash(v, 1023);
    }
    return "/tmp/";
}

}  // namespace

// Least behaviour until the built-in variables are built: the variables the interpreter
// core needs (the prompt, the built-in macros, CD's symbolic directories, macros).
const char *nvlook(const char *name) {
    static char embuf[129];
    if (!name) name = "";
    if (fndiags && std::strlen(name) + 32 <= 127)
        snprintf(embuf, sizeof embuf, "<ERROR:NO_SUCH_VARIABLE:\\v(%s)>", name);
    else
        snprintf(embuf, sizeof embuf, "%s", fndiags ? "<ERROR:NO_SUCH_VARIABLE>" : "");
    char *p = vvbuf;
    int room = 1024;
    int x = -1, y = -1;
    if (zzstring(name, &p, &room) == 0)
        y = lookup(plc_vartab, vvbuf, static_cast<int>(std::size(plc_vartab)), &x);
    if (y < 0) {
        fnsuccess = 0;
        if (!fndiags) return "";
        vxxprintf("?%s\n", embuf);
        return embuf;
    }
    switch (y) {
    case VN_ARGC: return vxitoa(maclvl >= 0 ? macargc[maclvl] : topargc);
    case VN_CMDLEVEL: return vxitoa(cmdlvl);
    case VN_DIRECTORY: return withslash(zgtdir(), 1023);
    case VN_DOWNLOAD: return "";   // no download directory setting yet
    case VN_EXEDIR: return exedir ? exedir : "";
    case VN_HOME: return homepath();
    case VN_INIDIR: return inidir;
    case VN_LOCAL: return local ? "1" : "0";
    case VN_LOCKDIR: return "/var/lock/";
    case VN_RETURN: {
        int lv = maclvl + 1;
        return (lv >= 0 && lv < MACLEVEL && mrval[lv]) ? mrval[lv] : "";
    }
    case VN_STARTUP: return startupdir;
    case VN_TEXTDIR: return t_info_dir ? t_info_dir : "";
    case VN_TMPDIR: return tmpdirname();
    default: return "";
    }
}

namespace {

enum { FN_EVALUATE, FN_JOIN, FN_LITERAL };
const keyword_entry plc_fnctab[] = {
    {"evaluate", FN_EVALUATE, 0}, {"join", FN_JOIN, 0}, {"literal", FN_LITERAL, 0},
};

// A failed call: the error text as the result (printed) or nothing, per the settings.
const char *fnfail(const std::string &err) {
    if (fnerror) fnsuccess = 0;
    if (!fndiags) return "";
    vxstrncpy(fnval, err.c_str(), sizeof fnval);
    vxxprintf("?%s\n", fnval);
    return fnval;
}

// \fjoin(&a[lo:hi], sep, n1, n2): the elements joined, grouped when they hold a blank.
const char *fnjoin(std::vector<std::string> &arg) {
    static const char pairs[][3] = {"\"\"", "{}", "''", "()", "[]", "<>"};
    std::string ref = arg[0].substr(0, 15);
    int lo = -1, hi = -1;
    int x = arraybounds(ref.c_str(), &lo, &hi);
    if (x < 0) return fnfail("<ERROR:ARG_BAD_ARRAY:\\fjoin()>");
    if (!a_ptr[x] || a_dim[x] < 1) return "";
    bool nohi = hi < 0;
    if (lo < 1) lo = 1;
    if (nohi || hi > a_dim[x]) hi = a_dim[x];
    if (x == 0 && nohi)
        while (hi >= lo && (!a_ptr[x][hi] || !*a_ptr[x][hi])) hi--;
    std::string sep = arg.size() > 1 && !arg[1].empty() ? arg[1] : " ";
    int group = -1;
    if (arg.size() > 2 && chknum(arg[2].c_str())) {
        int n1 = std::atoi(arg[2].c_str());
        if (n1 > 63 || n1 < 0) n1 = 1;
        for (int b = 0; b < 6 && n1; b++)
            if (n1 & (1 << b)) {
                group = b;
                break;
            }
    }
    if (arg.size() > 3 && chknum(arg[3].c_str()) && std::atoi(arg[3].c_str()) >= 1) sep.clear();
    std::string r;
    for (int i = lo; i <= hi; i++) {
        const char *e = a_ptr[x][i] ? a_ptr[x][i] : "";
        if (i > lo) r += sep;
        if (group >= 0 && std::strchr(e, ' ')) {
            r += pairs[group][0];
            r += e;
            r += pairs[group][1];
        } else {
            r += e;
        }
    }
    if (r.size() > 10238) return fnfail("<ERROR:RESULT_TOO_LONG:\\fjoin()>");
    vxstrncpy(fnval, r.c_str(), sizeof fnval);
    return fnval;
}

}  // namespace

// Least behaviour until the built-in functions are built: \fevaluate, \fjoin and
// \fliteral, which the evaluator and the built-in macros need, with the common protocol.
const char *fneval(const char *name, char **argp, int argn, const char *rawtext) {
    if (!name || !*name) return "";
    fnval[0] = 0;
    int x = -1;
    int y = lookup(plc_fnctab, name, static_cast<int>(std::size(plc_fnctab)), &x);
    bool longname = std::strlen(name) >= 10206;
    if (y == -2)
        return fnfail(longname ? "<ERROR:NAME_AMBIGUOUS>"
                               : "<ERROR:NAME_AMBIGUOUS:\\f" + std::string(name) + "()>");
    if (y < 0)
        return fnfail(longname ? "<ERROR:NO_SUCH_FUNCTION>"
                               : "<ERROR:NO_SUCH_FUNCTION:\\f" + std::string(name) + "()>");
    const std::string fn = plc_fnctab[x].word;
    if (argn < 0) return fnfail("<ERROR:MISSING_ARG:\\f" + fn + "()>");
    if (y == FN_LITERAL) {
        vxstrncpy(fnval, rawtext ? rawtext : "", sizeof fnval);
        return fnval;
    }
    while (argn > 0 && (!argp[argn - 1] || !*argp[argn - 1])) argn--;
    std::vector<std::string> arg;
    for (int i = 0; i < argn && i < 6; i++) {
        std::string a = argp[i] ? argp[i] : "";
        size_t b = a.find_first_not_of(" \t");
        a = b == std::string::npos ? "" : a.substr(b, a.find_last_not_of(" \t") - b + 1);
        if (a.size() >= 2 && a.front() == '{' && a.back() == '}') a = a.substr(1, a.size() - 2);
        std::vector<char> buf(8192);
        char *p = buf.data();
        int room = 8191;
        if (zzstring(a.c_str(), &p, &room) < 0)
            return fnfail((room <= 0 ? "<ERROR:ARG_TOO_LONG:\\f" : "<ERROR:ARG_EVAL_FAILURE:\\f") +
                          fn + "()>");
        arg.emplace_back(buf.data());
    }
    if (arg.empty()) return fnfail("<ERROR:MISSING_ARG:\\f" + fn + "()>");
    if (y == FN_JOIN) return fnjoin(arg);
    const char *v = evalx(arg[0].c_str());
    if (!v || !*v)
        return fnfail((divbyzero ? "<ERROR:DIVIDE_BY_ZERO:\\f" : "<ERROR:ARG_NOT_NUMERIC:\\f") +
                      fn + "()>");
    vxstrncpy(fnval, v, sizeof fnval);
    return fnval;
}

// Least behaviour until S-expressions are built: an expression that is a single number
// has that value; anything else is refused.
int sexprc = 0;
int sexppv = -1;
const char *dosexp(const char *text) {
    static std::string val;
    sexppv = -1;
    std::string t = text ? text : "";
    size_t b = t.find_first_not_of(" ("), e = t.find_last_not_of(" )");
    std::string inner = (b == std::string::npos || e < b) ? "" : t.substr(b, e - b + 1);
    if (!inner.empty() && chknum(inner.c_str())) {
        val = inner;
        sexprc = 0;
        return val.c_str();
    }
    vxxprintf("?Sorry, not implemented yet - \"%s\"\n", t.c_str());
    sexprc = 1;
    return nullptr;
}

// Least behaviour until the built-in variables and functions are built: the names that
// nvlook and fneval know.
const keyword_entry *vartab = plc_vartab;
const int nvar = static_cast<int>(std::size(plc_vartab));
const keyword_entry *fnctab = plc_fnctab;
const int nfnc = static_cast<int>(std::size(plc_fnctab));

// ---- Dates: the least behaviour until the date converter is built ----
#include <ctime>
char *cmdatemsg = nullptr;
const char *cmcvtdate(const char *text, int mode) {
    static char buf[64];
    std::string t = text ? text : "";
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) {
        std::time_t now = std::time(nullptr);
        std::strftime(buf, sizeof buf, "%Y%m%d %H:%M:%S", std::localtime(&now));
        return buf;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    int n = std::sscanf(t.c_str(), "%4d%2d%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    bool ok = t.size() >= 8 && t.find_first_not_of("0123456789") >= 8 && (n == 3 || n == 5 || n == 6);
    if (ok && (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
               mi > 59 || s < 0 || s > 59))
        ok = false;
    if (!ok) {
        makestr(&cmdatemsg, "Invalid date or time");
        return nullptr;
    }
    if (n == 3 && mode == 0) std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, mo, d);
    else std::snprintf(buf, sizeof buf, "%04d%02d%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    makestr(&cmdatemsg, nullptr);
    return buf;
}

// Least behaviour until S-expressions are built: no result slots to free.
int sexpmaxdep = 1000;
void sexpfreeslots() {}
