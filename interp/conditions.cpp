// Conditions, IF, XIF, WHILE, ASSERT and ELSE.
//
// A condition list is parsed item by item into a short Boolean text ("1", "0", "!", "&",
// "|", "(", ")") that the integer-expression evaluator then computes, so "&" binds
// tighter than "|".  IF and ELSE hand their object command back to the command loop
// (pushed back in a file or macro, put into the buffer as if typed at the prompt); XIF
// and WHILE run the control macros "_xif" and "_while", whose texts the interpreter's
// initialisation defines, with the user's command lists wrapped literally so that they
// are evaluated only when they run.
#include "interp/conditions.h"

#include "interp/cmdcodes.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/builtins.h"
#include "interp/varcmds.h"
#include "interp/variables.h"
#include "core/keywords.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <utility>
#include <vector>

namespace {
// Condition codes (the values of iftab's rows).
enum : int {
    XXIFCO = 0, XXIFER = 3, XXIFEX = 2, XXIFSU = 4, XXIFNO = 5, XXIFDE = 6, XXIFEQ = 7,
    XXIFAE = 8, XXIFLT = 9, XXIFGT = 10, XXIFLL = 11, XXIFLG = 12, XXIFBG = 14, XXIFNU = 15,
    XXIFFG = 16, XXIFDI = 17, XXIFNE = 18, XXIFRO = 19, XXIFAL = 20, XXIFSD = 21,
    XXIFTR = 22, XXIFNT = 23, XXIFEM = 25, XXIFOP = 26, XXIFLE = 27, XXIFGE = 28,
    XXIFTA = 30, XXIFMA = 31, XXIFFL = 32, XXIFAB = 33, XXIFAV = 34, XXIFAT = 35,
    XXIFRD = 36, XXIFWR = 37, XXIFAND = 38, XXIFOR = 39, XXIFLP = 40, XXIFRP = 41,
    XXIFNEQ = 42, XXIFQU = 43, XXIFTV = 44, XXIFQE = 45, XXIFDX = 46, XXIFWI = 47,
    XXIFLO = 48, XXIFCM = 49, XXIFFP = 50, XXIFZD = 51, XXIFKB = 52, XXIFBANG = 53,
    XXIFVE = 54, XXIFDC = 55, XXIFGU = 56,
};
}  // namespace

cond_availops condavail = {
    .krb4 = [] { return 0; },
    .krb5 = [] { return 0; },
    .ntlm = [] { return 0; },
    .srp = [] { return 0; },
    .ssl = [] { return 0; },
    .crypt = [] { return 0; },
    .ssh = [] { return 0; },
};

void cond_availregister(const cond_availops &ops) { condavail = ops; }

const keyword_entry iftab[] = {
    {"!", XXIFNO, 0},
    {"!=", XXIFNEQ, 0},
    {"&&", XXIFAND, 0},
    {"(", XXIFLP, 0},
    {")", XXIFRP, 0},
    {"<", XXIFLT, 0},
    {"<=", XXIFLE, 0},
    {"=", XXIFAE, 0},
    {"==", XXIFAE, KW_INVISIBLE},
    {">", XXIFGT, 0},
    {">=", XXIFGE, 0},
    {"absolute", XXIFAB, 0},
    {"alarm", XXIFAL, 0},
    {"and", XXIFAND, 0},
    {"asktimeout", XXIFAT, 0},
    {"available", XXIFAV, 0},
    {"background", XXIFBG, 0},
    {"command", XXIFCM, 0},
    {"count", XXIFCO, 0},
    {"dcl", XXIFDC, KW_INVISIBLE},
    {"declared", XXIFDC, 0},
    {"defined", XXIFDE, 0},
    {"directory", XXIFDI, 0},
    {"dovrex", XXIFDX, KW_INVISIBLE},
    {"emulation", XXIFEM, 0},
    {"equal", XXIFEQ, 0},
    {"error", XXIFER, KW_INVISIBLE},
    {"exist", XXIFEX, 0},
    {"failure", XXIFER, 0},
    {"false", XXIFNT, 0},
    {"flag", XXIFFL, 0},
    {"float", XXIFFP, 0},
    {"foreground", XXIFFG, 0},
    {"gui", XXIFGU, KW_INVISIBLE},
    {"integer", XXIFNU, KW_INVISIBLE},
    {"kbhit", XXIFKB, 0},
    {"lgt", XXIFLG, 0},
    {"llt", XXIFLL, 0},
    {"local", XXIFLO, 0},
    {"match", XXIFMA, 0},
    {"newer", XXIFNE, 0},
    {"not", XXIFNO, 0},
    {"numeric", XXIFNU, 0},
    {"ok", XXIFSU, KW_INVISIBLE},
    {"open", XXIFOP, 0},
    {"or", XXIFOR, 0},
    {"quenda", XXIFQE, 0},
    {"quiet", XXIFQU, 0},
    {"readable", XXIFRD, 0},
    {"remote-only", XXIFRO, 0},
    {"started-from-dialer", XXIFSD, KW_INVISIBLE},
    {"success", XXIFSU, 0},
    {"tapi", XXIFTA, 0},
    {"tolvbang", XXIFBANG, 0},
    {"tolvex", XXIFTV, 0},
    {"true", XXIFTR, 0},
    {"version", XXIFVE, 0},
    {"wild", XXIFWI, 0},
    {"writeable", XXIFWR, 0},
    {"ztvd", XXIFZD, 0},
    {"||", XXIFOR, 0},
};
const int nif = static_cast<int>(std::size(iftab));


namespace {

constexpr int BOOLVALL = 1022;    // longest Boolean text of one condition list
constexpr int IFSTRL = 32773;     // combined length of the texts EQUAL, LLT and LGT compare

int ifc = 0;        // the condition being evaluated
int ifargs = 0;     // fields the last condition list consumed
int notcount = 0;   // negations read in the current list

enum {
    IO_SCREEN, IO_ERROR, IO_CXLOG, IO_CONNECTION, IO_DEBUG, IO_TRANSACTION, IO_PACKET,
    IO_SESSION, IO_READ, IO_WRITE, IO_APPEND,
};
const keyword_entry iotab[] = {
    {"!read-file", IO_READ, KW_INVISIBLE},
    {"!write-file", IO_WRITE, KW_INVISIBLE},
    {"append-file", IO_APPEND, 0},
    {"connection", IO_CONNECTION, 0},
    {"cx-log", IO_CXLOG, 0},
    {"debug-log", IO_DEBUG, 0},
    {"error", IO_ERROR, 0},
    {"packet-log", IO_PACKET, 0},
    {"read-file", IO_READ, 0},
    {"screen", IO_SCREEN, 0},
    {"session-log", IO_SESSION, 0},
    {"transaction-log", IO_TRANSACTION, 0},
    {"write-file", IO_WRITE, 0},
};

enum { AV_KRB4, AV_KRB5, AV_NTLM, AV_SRP, AV_SSL, AV_CRYPT, AV_SSH };
const keyword_entry availtab[] = {
    {"crypto", AV_CRYPT, KW_INVISIBLE},
    {"encryption", AV_CRYPT, 0},
    {"k4", AV_KRB4, KW_INVISIBLE},
    {"k5", AV_KRB5, KW_INVISIBLE},
    {"kerberos4", AV_KRB4, 0},
    {"kerberos5", AV_KRB5, 0},
    {"krb4", AV_KRB4, KW_INVISIBLE},
    {"krb5", AV_KRB5, KW_INVISIBLE},
    {"ntlm", AV_NTLM, 0},
    {"srp", AV_SRP, 0},
    {"ssh", AV_SSH, 0},
    {"ssl", AV_SSL, 0},
    {"tls", AV_SSL, 0},
};

// The text evaluated, with one level of braces stripped; false when evaluation fails.
bool evaluated(const char *raw, std::string &out) {
    const size_t n = std::strlen(raw);
    if (n && n < LINBUFSIZ - 1 && !std::memchr(raw, '\\', n)) {
        // Without a backslash the text evaluates to itself.
        ispattern = 0;
        out.assign(brstripped({raw, n}));
        return true;
    }
    evalroom room(LINBUFSIZ);
    char *p = room.data();   // zzstring ends it
    *p = '\0';
    int left = LINBUFSIZ - 1;
    if (zzstring(raw, &p, &left) < 0) return false;
    out.assign(brstripped(room.data()));
    return true;
}

// A field read as typed, then evaluated.  0; -3 when nothing was typed (after printing
// `missing`, when given, and giving -9).
int getfield(const char *help, std::string &out, const char *missing = nullptr) {
    char *s = nullptr;
    int x = cmfld(help, "", &s, nullptr);
    if (x == -3 && missing) {
        vxxprintf("%s", missing);
        return -9;
    }
    if (x < 0) return x;
    return evaluated(s, out) ? 0 : -2;
}

constexpr const char *FILEREQ = "?File or directory name required\n";
constexpr const char *QTYREQ = "?Quantity required\n";

// The value of a quantity of the numeric comparisons: 0, or -2 when it is no number.
int quantity(const std::string &t, long *v) {
    // Most quantities are numbers: the names are compared only when the first letter fits.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
    if (c == 'c' && !strncasecmp(t.c_str(), "count", 5)) *v = count[cmdlvl];
    else if (c == 'v' && !strncasecmp(t.c_str(), "version", 7)) *v = vernum;
    else if (c == 'a' && !strncasecmp(t.c_str(), "argc", 4))
        *v = maclvl >= 0 ? macargc[maclvl] : topargc;
    else if (chknum(t.c_str())) *v = vxclampatoi(t.c_str());
    else {
        const char *e = evalx(t.c_str());
        if (!e || !*e) return -2;
        *v = vxclampatoi(e);
    }
    return 0;
}

int getquantity(const char *help, long *v) {
    std::string t;
    int x = getfield(help, t, QTYREQ);
    if (x < 0) return x;
    return t.empty() ? -2 : quantity(t, v);
}

int compare(int code) {
    long a = 0, b = 0;
    int x = getquantity("first number or variable name", &a);
    if (x < 0) return x;
    if ((x = getquantity("number or variable name", &b)) < 0) return x;
    switch (code) {
    case XXIFAE: return a == b;
    case XXIFNEQ: return a != b;
    case XXIFLT: return a < b;
    case XXIFLE: return a <= b;
    case XXIFGT: return a > b;
    default: return a >= b;
    }
}

int texts(int code) {
    std::string a, b;
    int x = getfield("first word or variable name", a, "?Text required\n");
    if (x < 0) return x;
    if ((x = getfield("word or variable name", b, "?Text required\n")) < 0) return x;
    if (a.size() + b.size() > IFSTRL) {
        vxxprintf("?IF: strings too long\n");
        return -2;
    }
    int r = vxstrcmp(a.c_str(), b.c_str(), -1, inpcas[cmdlvl]);
    if (code == XXIFEQ) return r == 0;
    return code == XXIFLL ? r < 0 : r > 0;
}

int matches() {
    std::string str, pat;
    int x = getfield("String or variable", str, "?String required\n");
    if (x < 0) return x;
    if ((x = getfield("Pattern", pat, "?Pattern required\n")) < 0) return x;
    return vxmatch(pat.c_str(), str.c_str(), inpcas[cmdlvl], 0) > 0;
}

// IF DEFINED: the name is not evaluated; a reference is, when it has the form of one.
int defined() {
    char *s = nullptr;
    int x = cmfld("Macro or variable name", "", &s, nullptr);
    if (x == -3) {
        vxxprintf("?Variable name required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string name = s;
    if (name[0] != '\\') return mxlook(mactab, name.c_str(), nmac) >= 0;
    char k = static_cast<char>(name.size() > 1 ? name[1] | 0x20 : 0);
    if (k == 'f') {
        std::string fn = name.substr(2, name.find('(') == std::string::npos
                                            ? std::string::npos
                                            : name.find('(') - 2);
        int i = -1;
        return !fn.empty() && lookup(fnctab, fn.c_str(), nfuncs, &i) >= 0;
    }
    if (k == 'v' && name.size() > 3 && name[2] == '(') {
        std::string vn = name.substr(3, name.find(')') - 3);
        int i = -1;
        if (lookup(vartab, vn.c_str(), nvars, &i) < 0) return 0;
    }
    if (!chkvar(name.c_str())) return 0;
    char buf[256];
    char *p = buf;
    int room = sizeof buf - 1;
    buf[0] = 0;
    if (zzstring(name.c_str(), &p, &room) < 0) return 0;
    return buf[0] != 0;
}

// IF DECLARED \&a[n]: a declared array, and any bound given within its dimension.
int declared() {
    char *s = nullptr;
    int x = cmfld("Array name", "", &s, nullptr);
    if (x == -3) {
        vxxprintf("?Array name required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string ref = s;
    if (ref.size() > 1 && ref[0] == '\\' && ref[1] != '&') {
        char buf[32];
        char *p = buf;
        int room = sizeof buf - 1;
        if (zzstring(ref.c_str(), &p, &room) < 0) return 0;
        ref = buf;
    }
    int lo = -1, hi = -1;
    int a = arraybounds(ref.c_str(), &lo, &hi);
    if (a < 0 || !a_ptr[a]) return 0;
    return lo <= a_dim[a] && hi <= a_dim[a];
}

int fileis(int code) {
    std::string name;
    int x = getfield(code == XXIFWI ? "File specification" : "File", name, FILEREQ);
    if (x < 0) return x;
    switch (code) {
    case XXIFEX: return zgetfs(name.c_str()) >= 0;
    case XXIFAB: return isabsolute(name.c_str()) ? 1 : 0;
    case XXIFWI: return iswild(name.c_str()) ? 1 : 0;
    case XXIFWR: return zchko(name.c_str()) >= 0;
    default: {
        int keep = zchkid;
        zchkid = 1;
        long r = zchki(name.c_str());
        zchkid = keep;
        return r >= 0;
    }
    }
}

int directory() {
    char *s = nullptr;
    int x = cmfld("Directory name", "", &s, nullptr);
    if (x == -3) {
        vxxprintf("%s", FILEREQ);
        return -9;
    }
    if (x < 0) return x;
    std::string name;
    if (isdir(s)) return 1;
    return evaluated(s, name) && isdir(name.c_str()) ? 1 : 0;
}

int newer() {
    std::string name[2];
    const char *help[2] = {"First file", "Second file"};
    for (int i = 0; i < 2; i++) {
        char *s = nullptr;
        int several = 0;
        int x = cmifi(help[i], "", &s, &several, xxstring);
        if (x == -3) {
            vxxprintf("%s", FILEREQ);
            return -9;
        }
        if (x < 0) return x;
        name[i] = s;
    }
    std::string d1 = zfcdat(name[0].c_str()), d2 = zfcdat(name[1].c_str());
    if (d1.size() != 17 || d2.size() != 17) {
        vxxprintf("?Failure to get file date\n");
        return -9;
    }
    return d1 > d2;
}

// The alarm's time has come: today is after its date, or its date and its second passed.
int alarmdue() {
    if (vx_alarm < 1 || !std::isdigit(static_cast<unsigned char>(alrm_date[0])) ||
        !std::isdigit(static_cast<unsigned char>(alrm_time[0])))
        return 0;
    std::time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char today[16];
    std::strftime(today, sizeof today, "%Y%m%d", &t);
    int c = std::strncmp(today, alrm_date, 8);
    if (c != 0) return c > 0;
    long secs = t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec;
    return secs >= std::atol(alrm_time);
}

int isopen() {
    int x = cmkey(iotab, static_cast<int>(std::size(iotab)), "What", "", xxstring);
    if (x < 0) return x;
    switch (x) {
    case IO_SCREEN:
    case IO_ERROR: bgchk(); return pflag != 0;
    case IO_CXLOG: return dialog != 0;
    case IO_CONNECTION: return local && ttchk() >= 0;
    case IO_DEBUG: return chkfn(ZDEBUGLOG) > 0;
    case IO_TRANSACTION: return chkfn(ZTRANSLOG) > 0;
    case IO_PACKET: return chkfn(ZPACKETLOG) > 0;
    case IO_SESSION: return chkfn(ZSESSLOG) > 0;
    case IO_READ: return chkfn(ZREADFILE) > 0;
    default: return chkfn(ZWRITEFILE) > 0;
    }
}

int available() {
    int x = cmkey(availtab, static_cast<int>(std::size(availtab)), "Feature", "", xxstring);
    if (x < 0) return x;
    switch (x) {
    case AV_KRB4: return condavail.krb4();
    case AV_KRB5: return condavail.krb5();
    case AV_NTLM: return condavail.ntlm();
    case AV_SRP: return condavail.srp();
    case AV_SSL: return condavail.ssl();
    case AV_CRYPT: return condavail.crypt();
    default: return condavail.ssh();
    }
}

// One condition other than the operators: 0 or 1, or a negative parse result.
int condition(int code, int cx) {
    std::string t;
    int x;
    switch (code) {
    case XXIFCO: {
        int v = --count[cmdlvl] > 0;
        if (cx == XXWHILE) count[cmdlvl] += 2;
        return v;
    }
    case XXIFER: return success == 0;
    case XXIFSU: return success != 0;
    case XXIFEX:
    case XXIFAB:
    case XXIFRD:
    case XXIFWR:
    case XXIFWI: return fileis(code);
    case XXIFDE: return defined();
    case XXIFDC: return declared();
    case XXIFDI: return directory();
    case XXIFNE: return newer();
    case XXIFEQ:
    case XXIFLL:
    case XXIFLG: return texts(code);
    case XXIFAE:
    case XXIFNEQ:
    case XXIFLT:
    case XXIFLE:
    case XXIFGT:
    case XXIFGE: return compare(code);
    case XXIFMA: return matches();
    case XXIFNU:
        if ((x = getfield("variable name or constant", t, QTYREQ)) < 0) return x;
        return chknum(t.c_str());
    case XXIFFP:
        if ((x = getfield("Number", t, QTYREQ)) < 0) return x;
        return isfloat(t.c_str(), 0) ? 1 : 0;
    case XXIFCM: {
        if ((x = getfield("Word", t, "?Word required\n")) < 0) return x;
        int i = -1;
        int y = lookup(cmdtab, t.c_str(), ncmd, &i);
        return y >= 0 || y == -2;
    }
    case XXIFVE: {
        long v = 0;
        if ((x = getquantity("number or variable name", &v)) < 0) return x;
        return vernum >= v;
    }
    case XXIFOP: return isopen();
    case XXIFAV: return available();
    case XXIFAL: return alarmdue();
    case XXIFBG: bgchk(); return pflag == 0;
    case XXIFFG: bgchk(); return pflag != 0;
    case XXIFKB: return conchk() > 0;
    case XXIFAT: return asktimedout != 0;
    case XXIFFL: return ooflag != 0;
    case XXIFLO: return local != 0;
    case XXIFQU: return quiet != 0;
    case XXIFRO: return remonly != 0;
    case XXIFZD: return inserver != 0;
    case XXIFBANG: return xcmdsrc != 0 && cfilef != 0;
    case XXIFTR:
    case XXIFTV: return 1;
    case XXIFSD: return -2;   // not supported: the command fails
    default: return 0;        // FALSE, and the facilities this system does not have
    }
}

const char *const ITEMHELP = "Number, numeric-valued variable, Boolean expression, or keyword";

}  // namespace

int boolexp(int cx) {
    std::string bv;
    notcount = 0;
    ifargs = 0;
    int depth = 0;
    bool needcond = true;   // a condition, a negation or "(" comes next
    bool prefix = true;     // only negations so far
    for (;;) {
        if (static_cast<int>(bv.size()) > BOOLVALL) {
            vxxprintf("?Boolean expression too long\n");
            return -9;
        }
        fdb kw, num;
        cmfdbi(&num, FDB_NUMBER, ITEMHELP, "", "", 10, 0, xxstring, nullptr, nullptr);
        cmfdbi(&kw, FDB_KEYWORD, ITEMHELP, "", "", nif, 0, xxstring, iftab, &num);
        int x = cmfdb(&kw);
        if (x < 0) return x == -3 ? -2 : x;
        ifargs++;
        int value;
        if (cmresult.fcode == FDB_NUMBER) {
            value = cmresult.nresult != 0;
        } else {
            ifc = cmresult.nresult;
            switch (ifc) {
            case XXIFNO:
                if (!needcond) return -2;
                notcount++;
                if (!bv.empty() && bv.back() == '!') bv.pop_back();
                else bv += '!';
                continue;
            case XXIFAND:
            case XXIFOR:
                if (needcond || depth == 0) return -2;
                bv += ifc == XXIFAND ? '&' : '|';
                needcond = true;
                continue;
            case XXIFLP:
                if (!needcond || (!prefix && depth == 0)) return -2;
                bv += '(';
                depth++;
                prefix = false;
                continue;
            case XXIFRP:
                if (needcond || depth == 0) return -2;
                bv += ')';
                if (--depth == 0) break;
                continue;
            default:
                if (!needcond) return -2;
                if ((value = condition(ifc, cx)) < 0) return value;
            }
        }
        if (ifc != XXIFRP || cmresult.fcode == FDB_NUMBER) {
            if (!needcond) return -2;
            bv += value ? '1' : '0';
            needcond = false;
            prefix = false;
        }
        if (depth == 0) break;
    }
    dodebug(DEB_TEXT, "boolexp", bv.c_str(), ifargs);
    if (bv.size() == 1 && (bv[0] == '0' || bv[0] == '1')) {
        // One condition is its own truth value: nothing to evaluate, as evalx would leave it.
        xerror = divbyzero = 0;
        return bv[0] == '1';
    }
    const char *v = evalx(bv.c_str());
    if (!v || !*v) return -2;
    return std::atoi(v) != 0;
}

// ---- the commands ----------------------------------------------------------------------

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

namespace {

// The unparsed rest of the command, without its line end and trailing blanks.
std::string restofline() {
    std::string t = np ? np : "";
    size_t b = t.find_first_not_of(" \t");
    t = b == std::string::npos ? "" : t.substr(b);
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' ' ||
                          t.back() == '\t'))
        t.pop_back();
    return t;
}

bool atprompt() { return xcmdsrc == SRC_PROMPT; }

// The ignored object command of a false IF is plain words that a macro put into the
// buffer whole: reading it as text could neither fail nor show, so it is left unread.
// Anything the lexer treats apart (quoting, grouping, comments, help, continuation), a
// word pushed back or a long text is read as before.  plaintext: the text from s to the
// command's end is such words.
bool plaintext(const char *s) {
    static constexpr struct charset {
        bool v[256];
        constexpr charset() : v() {
            v[static_cast<unsigned char>(' ')] = v[static_cast<unsigned char>('\t')] = true;
            for (int c = '!'; c <= '~'; c++) v[c] = true;
            for (unsigned char c : {'\\', '?', '{', '}', '(', ')', '"', ';', '#', ',', '-'})
                v[c] = false;
        }
    } plain;
    for (int n = 0; plain.v[static_cast<unsigned char>(*s)]; s++)
        if (++n > 200) return false;
    return *s == '\r' && !s[1];
}

bool plainobject() { return xcmdsrc == SRC_MACRO && !ungw && np && plaintext(np); }

// At the prompt the object command is typed afresh: a new line and the prompt, then the
// object command put into the buffer as if typed (or, when there is none, read from the
// keyboard).  -1 asks the command loop to parse the buffer as a new command.
int typeafresh(const std::string &object) {
    cmini(vxxech);
    if (pflag) {
        vxxprintf("\n");
        prompt(xxstring);
        if (!object.empty()) vxxprintf("%s\n", object.c_str());
    }
    if (!object.empty()) vxstrncpy(cmdbuf, (object + "\r").c_str(), CMDBL + 1);
    cmres();
    return -1;
}

// The row of a control macro; one that was deleted is made again from its built-in text,
// leaving every other macro as it stood.
int ctlmacro(const char *name) {
    int x = mxlook(mactab, name, nmac);
    if (x >= 0) return x;
    struct kept {
        std::string name, def;
        short flags;
    };
    std::vector<kept> before;
    for (int i = 0; i < nmac; i++)
        before.push_back({mactab[i].name, mactab[i].definition ? mactab[i].definition : "",
                          mactab[i].flags});
    defbuiltinmacros();
    std::vector<std::string> now;
    for (int i = 0; i < nmac; i++) now.emplace_back(mactab[i].name);
    for (const std::string &n : now) {
        if (!strcasecmp(n.c_str(), name)) continue;
        const kept *old = nullptr;
        for (const kept &k : before)
            if (k.name == n) old = &k;
        if (!old) {
            delmac(n.c_str(), 1);
            continue;
        }
        int r = mxlook(mactab, n.c_str(), nmac);
        if (r >= 0 && old->def != (mactab[r].definition ? mactab[r].definition : "")) {
            addmac(n.c_str(), old->def.c_str());
            if ((r = mxlook(mactab, n.c_str(), nmac)) >= 0) mactab[r].flags = old->flags;
        }
    }
    return mxlook(mactab, name, nmac);
}

// Wraps a command list literally for a control macro; false when its braces do not balance.
// `src` moves past what was taken.
bool wrap(const char *&src, std::string &out) {
    std::string in = src;
    std::vector<char> buf(in.size() * 4 + 16);
    char *s = in.data(), *d = buf.data();
    if (litcmd(&s, &d, static_cast<int>(buf.size())) < 0) return false;
    out = buf.data();
    src += s - in.data();
    return true;
}

const char *skipblanks(const char *s) {
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

int doxif(int cond) {
    char *s = nullptr;
    int x = cmtxt("Object command", "", &s, nullptr);
    if (x < 0 && x != -3) return x;
    std::string text = skipblanks(s ? s : "");
    // An object command without braces is the whole rest of the line.
    if (!text.empty() && text[0] != '{') text = "{" + text + "}";
    const char *p = text.c_str();
    std::string object;
    if (!wrap(p, object)) return -2;
    ifcmd[cmdlvl] = 0;
    iftest[cmdlvl] = cond;
    p = skipblanks(p);
    if (!*p) {
        if (!cond) object.clear();
        // The object command is used up here, so an ELSE may come next and only next.
        ifcmd[cmdlvl] = 2;
    } else if (!cond) {
        if (strncasecmp(p, "else", 4)) return -2;
        std::string other = skipblanks(p + 4);
        while (!other.empty() && (other.back() == ' ' || other.back() == '\t')) other.pop_back();
        if (!other.empty() && other[0] != '{') other = "{" + other + "}";
        const char *q = other.c_str();
        if (!wrap(q, object) || *skipblanks(q)) return -2;
    }
    if (object.empty()) return 0;
    int row = ctlmacro("_xif");
    if (row < 0) {
        vxxprintf("?XIF macro gone!\n");
        return success = 0;
    }
    if (dodo(row, object.c_str(), cmdstk[cmdlvl].flags | CF_KEEPRV) < 1) return success = 0;
    return 0;
}

// True when text evaluates with no built-in function failing; a failure has been shown.
bool evaluates(const std::string &text) {
    std::vector<char> buf(text.size() + 16);
    char *out = buf.data();
    int room = static_cast<int>(buf.size()) - 1;
    int keep = fnsuccess;
    fnsuccess = 1;
    bool ok = zzstring(text.c_str(), &out, &room) == 0 && fnsuccess;
    fnsuccess = keep && ok;
    return ok;
}

// Where WHILE's condition begins: the first blank after the command word.
const char *afterword() {
    const char *s = skipblanks(cmdbuf);
    while (*s && *s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') s++;
    return s;
}

int dowhile(const char *from) {
    const char *to = np;
    if (!from || !to || to < from || to > cmdbuf + CMDBL) {
        vxxprintf("?Internal error parsing WHILE condition\n");
        return -9;
    }
    std::string ifcond = "{ \\flit(if ( not " + std::string(from, to) + " ) goto _..bot) } ";
    char *s = nullptr;
    int x = cmtxt("Object command", "", &s, nullptr);
    if (x < 0 && x != -3) return x;
    const char *p = skipblanks(s ? s : "");
    std::string body;
    if (!wrap(p, body)) return -2;
    if (body.empty()) return 0;
    // A body the evaluator cannot read would fail on every pass before reaching what ends
    // the loop: it fails the WHILE once instead.
    if (!evaluates(body)) return -9;
    // The control macro's definition must fit one command once both are in it.
    if (ifcond.size() + body.size() + 128 > static_cast<size_t>(CMDBL)) {
        vxxprintf("?WHILE command too long\n");
        return -9;
    }
    int row = ctlmacro("_while");
    if (row < 0) {
        vxxprintf("?WHILE macro definition gone!\n");
        return success = 0;
    }
    if (dodo(row, (ifcond + body).c_str(), cmdstk[cmdlvl].flags | CF_KEEPRV) < 1) {
        vxxprintf("?Can't allocate storage for WHILE command\n");
        return success = 0;
    }
    return 0;
}

}  // namespace

namespace {

// A quantity field of the quick IF: a numeral, or a \%c variable whose text is one.  What
// getquantity would give it; false when it must be read and evaluated instead.
bool quickquantity(std::string_view f, long *v) {
    if (f.size() == 3 && f[0] == '\\' && f[1] == '%') {
        const unsigned char c = static_cast<unsigned char>(f[2]);
        const char *d = c <= 127 && c != '*' ? pctvalue(c) : nullptr;
        if (!d) return false;
        // Evaluated, a text without a backslash is itself; braces would be stripped.
        for (const char *p = d; *p; p++)
            if (*p == '\\' || *p == '{' || *p == '}' || p - d > 64) return false;
        if (!chknum(d)) return false;
        *v = vxclampatoi(d);
        return true;
    }
    // A numeral as typed: a sign, then digits only (what chknum accepts without blanks).
    size_t i = !f.empty() && (f[0] == '+' || f[0] == '-') ? 1 : 0;
    if (i == f.size()) return false;
    long long n = 0;
    for (size_t k = i; k < f.size(); k++) {
        if (f[k] < '0' || f[k] > '9') return false;
        if (n <= INT_MAX) n = n * 10 + (f[k] - '0');
    }
    if (f[0] == '-') n = -n;
    *v = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
    return true;
}

// The code iftab gives a word of the quick IF's vocabulary, asked once per word.
int ifword(std::string_view w) {
    static struct known {
        std::string_view word;
        int code;
    } codes[] = {{"(", -1}, {")", -1},  {"!", -1},  {"not", -1}, {"<", -1}, {"<=", -1},
                 {"=", -1}, {"==", -1}, {">", -1},  {">=", -1},  {"!=", -1}};
    static bool asked = false;
    if (!asked) {
        for (known &k : codes) {
            int at = 0;
            k.code = lookup(iftab, std::string(k.word).c_str(), nif, &at);
        }
        asked = true;
    }
    for (const known &k : codes)
        if (k.word.size() == w.size() && k.word[0] == (w[0] | (k.word[0] == 'n' ? 0x20 : 0)) &&
            !strncasecmp(w.data(), k.word.data(), w.size()))
            return k.code;
    return -1;
}

}  // namespace

int quickifshape(const char *s, quickif &q) {
    auto field = [&]() {
        while (*s == ' ' || *s == '\t') s++;
        const char *w = s;
        while (*s && *s != ' ' && *s != '\t' && *s != '\r') s++;
        return std::string_view(w, static_cast<size_t>(s - w));
    };
    int code = ifword(field());
    const bool group = code == XXIFLP;
    q.items = 0;
    q.nots = 0;
    if (group) {
        q.items++;
        code = ifword(field());
    }
    if (code == XXIFNO) {
        q.nots = 1;
        q.items++;
        code = ifword(field());
    }
    if (code != XXIFAE && code != XXIFNEQ && code != XXIFLT && code != XXIFLE &&
        code != XXIFGT && code != XXIFGE)
        return -1;
    q.items++;
    q.ifc = code;
    long a = 0, b = 0;
    if (!quickquantity(field(), &a) || !quickquantity(field(), &b)) return -1;
    if (group) {
        if (ifword(field()) != XXIFRP) return -1;
        q.items++;
        q.ifc = XXIFRP;
    }
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '\r' || !plaintext(s)) return -1;
    int v = 0;
    switch (code) {
    case XXIFAE: v = a == b; break;
    case XXIFNEQ: v = a != b; break;
    case XXIFLT: v = a < b; break;
    case XXIFLE: v = a <= b; break;
    case XXIFGT: v = a > b; break;
    default: v = a >= b;
    }
    q.value = q.nots ? !v : v;
    q.object = s;
    return 0;
}

void quickifrun(const quickif &q) {
    // What reading the list leaves: the last item, the counts, the evaluator's flags.
    ifc = q.ifc;
    ifargs = q.items;
    notcount = q.nots;
    ispattern = 0;
    xerror = divbyzero = 0;
    iftest[cmdlvl] = q.value;
    if (!q.value) {
        ifcmd[cmdlvl] = 2;
        return;
    }
    ifcmd[cmdlvl] = 1;
    std::string object = q.object;
    while (!object.empty() && (object.back() == '\r' || object.back() == ' ' ||
                               object.back() == '\t'))
        object.pop_back();
    pushcmd((object + "\r").c_str());
}

int doif(int cx) {
    const char *from = cx == XXWHILE ? afterword() : nullptr;
    int x = boolexp(cx);
    if (x < 0) return x;
    if (cx == XXASSERT) {
        int y = cmcfm();
        if (y < 0) return y;
        success = x != 0;
        return success;
    }
    if (cx == XXWHILE) return dowhile(from);
    if (cx == XXXIF || *skipblanks(np ? np : "") == '{') return doxif(x);
    iftest[cmdlvl] = x != 0;
    if (!x) {
        // The ignored object command is used up here: an ELSE may come next and only next.
        ifcmd[cmdlvl] = 2;
        if (plainobject()) return 0;
        char *s = nullptr;
        int y = cmtxt("command to be ignored", "", &s, nullptr);
        return y < 0 && y != -3 ? y : 0;
    }
    ifcmd[cmdlvl] = 1;   // the object command comes next, then perhaps an ELSE
    std::string object = restofline();
    if (atprompt()) return typeafresh(object);
    pushcmd((object + "\r").c_str());
    return 0;
}

int doelse() {
    if (!ifcmd[cmdlvl]) {
        vxxprintf("?ELSE doesn't follow IF\n");
        return -2;
    }
    if (iftest[cmdlvl]) {
        char *s = nullptr;
        int y = cmtxt("command to be ignored", "", &s, nullptr);
        return y < 0 && y != -3 ? y : 0;
    }
    std::string object = restofline();
    if (atprompt()) return typeafresh(object);
    // As it stands: a braced list runs as a block, which evaluates it once when it runs.
    pushcmd((object + "\r").c_str());
    return 0;
}
