// The built-in function dispatcher and its calling protocol, the functions that evaluate
// code (\fliteral, \fcontents, \fdefinition, \fevaluate, \fexecute, \fsexpression,
// \fpattern) and the text functions.
//
// A call looks its name up in `fnctab`, evaluates up to six arguments into buffers of its
// own and runs the handler of the row's code from `fnhandlers`.  Calls nest (an argument
// may call functions), so argument buffers are kept per nesting depth and made once: a
// call allocates nothing.  Every failure ends in one epilogue (error text or nothing, by
// `fndiags`; `fnsuccess` cleared while `fnerror` is on).
#include "interp/fnlocal.h"

#include "core/console.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/expr.h"
#include "interp/macros.h"
#include "interp/recall.h"
#include "interp/sexpr.h"
#include "interp/variables.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

// Results and error texts of the calls share this buffer. A nested call overwrites it, so a
// handler must not rely on a value kept here while it runs something that may call another
// function.
char fnval[FNVALSIZ] = "";
int fndiags = 1;

namespace {
// \fcontents is handled before its argument is evaluated; its row is never called.
const char *fn_contents_unused(fncall &) { return ""; }
}  // namespace

// The handler of every code, in code order (a unit test checks the order).
const fnentry fnhandlers[] = {
    {FN_CH_EOF, fn_channel, 0},         {FN_CH_ERRMSG, fn_errmsg, 0},
    {FN_CH_GETBLOCK, fn_channel, 0},    {FN_CH_GETCHAR, fn_channel, 0},
    {FN_CH_GETLINE, fn_channel, 0},     {FN_CH_HANDLE, fn_channel, 0},
    {FN_CH_LINE, fn_channel, 0},        {FN_CH_POS, fn_channel, 0},
    {FN_CH_PUTBLOCK, fn_channel, 0},    {FN_CH_PUTCHAR, fn_channel, 0},
    {FN_CH_PUTLINE, fn_channel, 0},     {FN_CH_STATUS, fn_channel, 0},
    {FN_AACONVERT, fn_aaconvert, FNF_NEEDARG}, {FN_ABSOLUTE, fn_absolute, FNF_NEEDARG},
    {FN_ADDR2NAME, fn_addr2name, FNF_NEEDARG}, {FN_ARRAYLOOK, fn_arraylook, FNF_NEEDARG},
    {FN_B64DECODE, fn_b64decode, 0},    {FN_B64ENCODE, fn_b64encode, 0},
    {FN_BASENAME, fn_basename, FNF_NEEDARG}, {FN_BREAK, fn_break, 0},
    {FN_CAPITALIZE, fn_capitalize, 0},  {FN_CHARACTER, fn_character, FNF_NEEDARG},
    {FN_CHECKSUM, fn_checksum, 0},      {FN_CMDSTACK, fn_cmdstack, 0},
    {FN_CMPDATES, fn_cmpdates, 0},      {FN_CODE, fn_code, FNF_NEEDARG},
    {FN_COMMAND, fn_command, FNF_NEEDARG}, {FN_CONTENTS, fn_contents_unused, 0},
    {FN_CRC16, fn_crc16, 0},            {FN_CVTDATE, fn_cvtdate, 0},
    {FN_DATE, fn_date, FNF_NEEDARG},    {FN_DAY, fn_mjd, 0},
    {FN_DAYOFYEAR, fn_dayofyear, 0},    {FN_DEFINITION, fn_definition, FNF_NEEDARG},
    {FN_DELTA2SECS, fn_delta2secs, FNF_NEEDARG}, {FN_DIALCONVERT, fn_dialconvert, FNF_NEEDARG},
    {FN_DIFFDATES, fn_diffdates, 0},    {FN_DIMENSION, fn_dimension, FNF_NEEDARG},
    {FN_DIRECTORIES, fn_files, 0},      {FN_DIRNAME, fn_dirname, FNF_NEEDARG},
    {FN_DOS2UNIXPATH, fn_dos2unixpath, 0}, {FN_DOY2DATE, fn_doy2date, FNF_NEEDARG},
    {FN_ERRSTRING, fn_errstring, FNF_NEEDARG}, {FN_EVALUATE, fn_evaluate, FNF_NEEDARG},
    {FN_EXECUTE, fn_execute, FNF_NEEDARG}, {FN_FILES, fn_files, 0},
    {FN_HEX2IP, fn_hex2ip, 0},          {FN_HEX2N, fn_hex2n, 0},
    {FN_HEXIFY, fn_hexify, 0},          {FN_INDEX, fn_index, 0},
    {FN_IP2HEX, fn_ip2hex, 0},          {FN_IPADDRESS, fn_ipaddress, 0},
    {FN_JOIN, fn_join, FNF_NEEDARG},    {FN_KEYWORDVALUE, fn_keywordvalue, FNF_NEEDARG},
    {FN_KRBFLAGS, fn_krb, FNF_NEEDARG}, {FN_KRBISVALID, fn_krb, FNF_NEEDARG},
    {FN_KRBNEXTTICKET, fn_krb, FNF_NEEDARG}, {FN_KRBTICKETS, fn_krb, FNF_NEEDARG},
    {FN_KRBTIMELEFT, fn_krb, FNF_NEEDARG}, {FN_LEFT, fn_left, 0},
    {FN_LENGTH, fn_length, 0},          {FN_LITERAL, fn_literal, 0},
    {FN_LOP, fn_lop, 0},                {FN_LOWER, fn_lower, 0},
    {FN_LPAD, fn_lpad, 0},              {FN_LTRIM, fn_ltrim, 0},
    {FN_MAXIMUM, fn_maximum, FNF_NEEDARG}, {FN_MINIMUM, fn_minimum, FNF_NEEDARG},
    {FN_MJD, fn_mjd, 0},                {FN_MJD2DATE, fn_mjd2date, FNF_NEEDARG},
    {FN_MODULUS, fn_modulus, FNF_NEEDARG}, {FN_N2HEX, fn_n2hex, FNF_NEEDARG},
    {FN_N2OCTAL, fn_n2octal, FNF_NEEDARG}, {FN_N2TIME, fn_n2time, FNF_NEEDARG},
    {FN_NAME2ADDR, fn_name2addr, FNF_NEEDARG}, {FN_NDAY, fn_mjd, 0},
    {FN_NEXTFILE, fn_nextfile, 0},      {FN_NTIME, fn_cvtdate, 0},
    {FN_OCT2N, fn_oct2n, 0},            {FN_PATHNAME, fn_pathname, FNF_NEEDARG},
    {FN_PATTERN, fn_pattern, 0},        {FN_PERMISSIONS, fn_permissions, FNF_NEEDARG},
    {FN_RADIX, fn_radix, 0},            {FN_RANDOM, fn_random, 0},
    {FN_RAWCOMMAND, fn_command, FNF_NEEDARG}, {FN_RDIRECTORIES, fn_files, 0},
    {FN_RFILES, fn_files, 0},           {FN_REPEAT, fn_repeat, 0},
    {FN_REPLACE, fn_replace, 0},        {FN_REVERSE, fn_reverse, 0},
    {FN_RIGHT, fn_right, 0},            {FN_RINDEX, fn_rindex, 0},
    {FN_RPAD, fn_rpad, 0},              {FN_RSEARCH, fn_rsearch, 0},
    {FN_SEARCH, fn_search, 0},          {FN_SEXPRESSION, fn_sexpression, 0},
    {FN_SIZE, fn_size, FNF_NEEDARG},    {FN_SPAN, fn_span, 0},
    {FN_SPLIT, fn_split, 0},            {FN_STRIPB, fn_stripb, 0},
    {FN_STRIPN, fn_stripn, 0},          {FN_STRIPX, fn_stripx, 0},
    {FN_SUBSTITUTE, fn_substitute, 0},  {FN_SUBSTRING, fn_substring, 0},
    {FN_TABLELOOK, fn_tablelook, FNF_NEEDARG}, {FN_TIME, fn_cvtdate, 0},
    {FN_TRIM, fn_trim, 0},              {FN_UNHEXIFY, fn_unhexify, 0},
    {FN_UNIX2DOSPATH, fn_unix2dospath, 0}, {FN_UPPER, fn_upper, 0},
    {FN_UTCDATE, fn_utcdate, 0},        {FN_VERIFY, fn_verify, 0},
    {FN_WORD, fn_word, 0},
};
// fneval indexes the table directly by code, so a missing row would shift every later handler onto
// the wrong function. This checks the count, not the order.
static_assert(sizeof fnhandlers / sizeof fnhandlers[0] == FN_NCODES);

namespace {

// Argument buffers per nesting depth, made the first time a depth is reached.
constexpr int FNMAXDEPTH = 1024;
// Growing the vector moves the pointers and not the blocks, so the buffers that outer calls are
// still using stay where they are.
std::vector<std::unique_ptr<char[]>> fnbufs;
int fndepth = 0;
// Absent arguments point here, so a handler can test arg[i][0] without a null check. Calls share
// it, so nothing but a terminating zero may be stored in it.
char fnempty[1] = "";

// Ties the level to a scope, so each early return of fneval after the guard is made gives its
// level back.
struct depth_guard {
    depth_guard() { fndepth++; }
    ~depth_guard() { fndepth--; }
};

// A failure before a call record exists (lookup, missing parenthesis).
const char *namefail(const char *reason, const char *name, bool withname) {
    if (withname) std::snprintf(fnval, sizeof fnval, "<ERROR:%s:\\f%s()>", reason, name);
    else std::snprintf(fnval, sizeof fnval, "<ERROR:%s>", reason);
    return fnval;
}

// The common end of a failed call.
const char *failure(const char *name, const char *r) {
    // With diagnostics off, evalerr leaves the text empty, so an empty reason is an expected input
    // here and not a sign of a broken handler.
    if (!r || !*r) {
        std::snprintf(fnval, sizeof fnval, "<ERROR:UNKNOWN:\\f%s()>", name);
        r = fnval;
    } else {
        size_t n = std::strlen(r);
        // A text that has neither the opening nor the closing angle bracket is not taken for an
        // error message and is replaced by a generic one.
        if (r[0] != '<' && r[n - 1] != '>') {
            std::snprintf(fnval, sizeof fnval, "<ERROR:BAD_ARG:\\f%s()>", name);
            r = fnval;
        }
    }
    // Cleared before the test of fndiags, so a failure that returns no text can still be detected
    // by the program.
    if (fnerror) fnsuccess = 0;
    if (!fndiags) return "";
    vxxprintf("?%s\n", r);
    return r;
}

// Strips trailing and leading blanks and tabs and one enclosing pair of braces, in place.
char *trimarg(char *s) {
    if (!s) return fnempty;
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = 0;
    while (*s == ' ' || *s == '\t') s++, n--;
    // One pair is removed, after the outer blanks are gone, and blanks inside it are kept. This is
    // how an argument can carry its own blanks: "  { a b } " becomes " a b ", and "{{x}}" becomes
    // "{x}".
    if (n >= 2 && s[0] == '{' && s[n - 1] == '}') {
        s[n - 1] = 0;
        s++;
    }
    return s;
}

const char *fn_contents(fncall &f, char *raw);

}  // namespace

// ---- the protocol ----------------------------------------------------------------------

const char *fnerr(fncall &f, const char *reason) {
    // Meant to be used as "return fnerr(...)": the flag and not the text tells fneval that the
    // call failed, so an ordinary result that looks like an error message is not mistaken for one.
    std::snprintf(fnval, sizeof fnval, "<ERROR:%s:\\f%s()>", reason, f.name);
    f.failed = true;
    return fnval;
}

// Turns the outcome of the last evaluation into a message. It reads the global divbyzero, so no
// other evaluation may come between the failing one and this call.
void evalerr(const char *name) {
    if (!fndiags) return;
    std::snprintf(fnval, sizeof fnval, "<ERROR:%s:\\f%s()>",
                  divbyzero ? "DIVIDE_BY_ZERO" : "ARG_NOT_NUMERIC", name);
}

const char *fnexprerr(fncall &f) {
    // evalerr writes nothing when diagnostics are off; without this, text left by an earlier call
    // would be returned as the reason.
    fnval[0] = 0;
    evalerr(f.name);
    f.failed = true;
    return fnval;
}

// Evaluates argument i as an arithmetic expression. On false the call is already marked as failed
// and fnval holds the reason, so the handler just returns fnval. The default covers arguments past
// the last given one; an empty argument in the middle still goes to the evaluator.
bool fnexpr(fncall &f, int i, int dflt, int &v, bool digits_only) {
    if (i >= f.argn) {
        v = dflt;
        return true;
    }
    const char *r = evalx(f.arg[i]);
    if (!r || !*r || !chknum(r) || (digits_only && !rdigits(r))) {
        fnexprerr(f);
        return false;
    }
    v = vxclampatoi(r);
    return true;
}

// Unlike fnexpr, this takes a plain number and does not evaluate an expression, and an empty
// argument in the middle also gets the default.
bool fnnumber(fncall &f, int i, int dflt, int &v) {
    if (i >= f.argn || !f.arg[i][0]) {
        v = dflt;
        return true;
    }
    if (!chknum(f.arg[i])) {
        fnerr(f, "ARG_NOT_NUMERIC");
        return false;
    }
    v = vxclampatoi(f.arg[i]);
    return true;
}

// The case setting belongs to the current command level. Without a valid level the answer is 0,
// which makes the comparisons below ignore case.
int fncase() { return (inpcas && cmdlvl >= 0 && cmdlvl < CMDSTKL) ? inpcas[cmdlvl] : 0; }

// Copies a value the call does not own into the result buffer. A null pointer gives an empty
// string, so callers can pass a variable's slot without testing it.
const char *fnput(const char *s) {
    vxstrncpy(fnval, s ? s : "", FNVALMAX + 1);
    return fnval;
}

// Recognises a reference to a whole array and returns its letter in lower case, or -1. "\&A", "&a"
// and "&a[]" all give 'a'; "&a[3]" names a single element and gives -1.
int fnarrayarg(const char *s) {
    if (!s) return -1;
    if (*s == '\\') s++;
    if (*s != '&') return -1;
    int c = std::tolower(static_cast<unsigned char>(s[1]));
    if (c < 'a' || c > 'z') return -1;
    if (!s[2] || std::strcmp(s + 2, "[]") == 0) return c;
    return -1;
}

// Fills the array from words[1] to words[n]; words[0] is not read. If storing an element fails,
// the array remains declared with the elements stored so far.
bool fnfillarray(int letter, char *const *words, int n) {
    if (n <= 0) return dclarray(letter, 0) >= 0;   // no elements: the array goes away
    if (dclarray(letter, n) < 0) return false;
    char ref[32];
    std::snprintf(ref, sizeof ref, "\\&%c[0]", letter);
    // Element 0 carries the number of elements: three words give a[0] = 3 and the words in a[1] to
    // a[3].
    if (addmac(ref, vxitoa(n)) < 0) return false;
    for (int i = 1; i <= n; i++) {
        std::snprintf(ref, sizeof ref, "\\&%c[%d]", letter, i);
        if (addmac(ref, words[i]) < 0) return false;
    }
    return true;
}

const char *fneval(const char *name, char **argp, int argn, const char *rawtext) {
    if (!name || !*name) return "";
    fnval[0] = 0;
    int x = -1;
    // The return value is the function's code or a negative lookup error, while x receives the row
    // in fnctab. The two are different numbers and must not be swapped below.
    int y = lookup(fnctab, name, nfuncs, &x);
    if (y < 0) {
        bool withname = std::strlen(name) < 10206;
        const char *r = y == -2   ? namefail("NAME_AMBIGUOUS", name, withname)
                        : y == -3 ? namefail("FUNCTION_NAME_MISSING", "", true)
                        : y == -1 ? namefail("NO_SUCH_FUNCTION", name, withname)
                                  : namefail("LOOKUP_FAILURE", name, withname);
        return failure(name, r);
    }
    fncall f{};
    f.code = y;
    // Messages use the table's spelling, not the one in the call.
    f.name = fnctab[x].word;
    f.raw = argp;
    f.rawtext = rawtext ? rawtext : "";
    // A negative count is the caller's way to report an incomplete call, so it must be caught
    // before argp is read.
    if (argn < 0) return failure(f.name, fnerr(f, "MISSING_ARG"));
    // Has to come before the argument handling, because \fliteral returns its text exactly as
    // written, commas and braces included.
    if (y == FN_LITERAL) return fn_literal(f);
    if (argn > FNARGS) argn = FNARGS;
    while (argn > 0 && (!argp[argn - 1] || !*argp[argn - 1])) argn--;
    // Counts up to the last argument with any text, so (a,,b,,) gives 3. The test is made on the
    // unevaluated text: an argument that evaluates to nothing still counts, and handlers that
    // compare argn see it as given.
    f.argn = argn;
    for (int i = 0; i < FNARGS; i++) f.arg[i] = fnempty;
    // The argument names a variable. Evaluating it first would replace the name with the value,
    // and that value would then be looked up as a name.
    if (y == FN_CONTENTS) {
        const char *r = argn ? fn_contents(f, argp[0]) : fnerr(f, "MISSING_ARG");
        return f.failed ? failure(f.name, r) : r;
    }

    // Bounds runaway recursion. Functions called by a macro that \fexecute runs count too, because
    // the outer call holds its level until its handler returns.
    if (fndepth >= FNMAXDEPTH) return failure(f.name, fnerr(f, "MALLOC_FAILURE"));
    // The depth rises by one at a time, so a new block is needed just when the vector's size
    // equals the depth, and push_back puts it at that index.
    if (static_cast<int>(fnbufs.size()) <= fndepth) {
        std::unique_ptr<char[]> b(new (std::nothrow) char[FNARGS * FNARGBUF]);
        if (!b) return failure(f.name, fnerr(f, "MALLOC_FAILURE"));
        fnbufs.push_back(std::move(b));
    }
    char *bufs = fnbufs[fndepth].get();
    // Must be in force before the arguments are evaluated: a function called inside an argument
    // then takes the next block and does not overwrite this one.
    depth_guard guard;
    // All the buffers are assigned, including those of absent arguments, so a handler may use them
    // as work space.
    for (int i = 0; i < FNARGS; i++) f.buf[i] = bufs + i * FNARGBUF;
    for (int i = 0; i < argn; i++) {
        char *src = trimarg(argp[i]);
        char *out = f.buf[i];
        int room = FNARGMAX;
        *out = 0;
        if (zzstring(src, &out, &room) < 0) {
            // zzstring advances out, so the length is measured from the start of the buffer. A
            // full buffer means the value did not fit; otherwise the evaluation itself failed.
            bool full = std::strlen(f.buf[i]) >= static_cast<size_t>(FNARGMAX);
            return failure(f.name, fnerr(f, full ? "ARG_TOO_LONG" : "ARG_EVAL_FAILURE"));
        }
        f.arg[i] = f.buf[i];
    }
    const fnentry &e = fnhandlers[y];
    // Looks at the count taken before evaluation, so a handler with this flag can still receive an
    // empty first argument, for example from an undefined variable.
    if (!argn && (e.flags & FNF_NEEDARG)) return failure(f.name, fnerr(f, "MISSING_ARG"));
    if (!e.fn) return failure(f.name, fnerr(f, "UNKNOWN_FUNCTION"));
    const char *r = e.fn(f);
    if (f.failed) return failure(f.name, r);
    // The result may point into this call's argument block or into fnval, both of which later
    // calls reuse. The caller has to use or copy it before it evaluates anything else.
    return r ? r : "";
}

// ---- functions that evaluate code ---------------------------------------------------------

const char *fn_literal(fncall &f) { return fnput(f.rawtext); }

namespace {

// Returns the stored value of one variable or array element without evaluating it, so references
// inside the value stay as text. The leading backslash is optional.
const char *fn_contents(fncall &f, char *raw) {
    char *s = brstrip(raw);
    if (*s == '\\') s++;
    if (*s == '%') {
        unsigned char c = static_cast<unsigned char>(s[1]);
        if (!c || c < 33 || c > 127) return fnerr(f, "ARG_BAD_VARIABLE");
        const char *v;
        if (c == '*') {
            // The nested \fjoin writes to fnval, so the expansion is collected here and copied
            // over afterwards. This call holds no argument block yet, so the nested one may use
            // the block of the same depth.
            static char joined[FNVALSIZ];
            char *out = joined;
            int room = FNVALMAX;
            joined[0] = 0;
            if (zzstring("\\fjoin(&_[],{ },1)", &out, &room) < 0) return fnerr(f, "OVERFLOW");
            return fnput(joined);
        }
        // Inside a macro the digits are that macro's own arguments; outside any macro they are
        // ordinary global variables. Letters ignore case.
        if (c >= '0' && c <= '9') v = maclvl >= 0 ? m_arg[maclvl][c - '0'] : g_var[c];
        else v = g_var[std::tolower(c)];
        return fnput(v);
    }
    if (*s == '&') {
        int letter = 0, sub = 0;
        char ref[ARRAYREFL + 4];
        // Puts back the backslash skipped above, so that arraynam gets a complete reference.
        std::snprintf(ref, sizeof ref, "\\%s", s);
        if (arraynam(ref, &letter, &sub) < 0) return fnerr(f, "ARG_BAD_ARRAY");
        int d = chkarray(letter, sub);
        int ax = arrayatoi(letter);
        if (ax < 0) return fnerr(f, "ARG_BAD_ARRAY");
        if (!a_ptr[ax] || d == -1) return fnerr(f, "ARG_NOT_ARRAY");
        // A subscript outside the declared range gives an empty value and not an error. The
        // dimension itself is a valid subscript, since elements run from 0 to a_dim.
        if (sub < 0 || sub > a_dim[ax]) return "";
        return fnput(a_ptr[ax][sub]);
    }
    return fnerr(f, "ARG_NOT_VARIABLE");
}

}  // namespace

// Returns the definition as stored, unevaluated. An unknown macro gives an empty string and does
// not count as a failure.
const char *fn_definition(fncall &f) {
    int i = mxlook(mactab, f.arg[0], nmac);
    return i >= 0 ? fnput(mactab[i].definition) : "";
}

const char *fn_evaluate(fncall &f) {
    const char *r = evalx(f.arg[0]);
    if (!r || !*r) return fnexprerr(f);
    return fnput(r);
}

// Runs a macro and returns its return value. The name is the first word of the first argument. (m
// a b) passes "a b"; (m,a,b) passes "a b ". When there are further arguments, words after the name
// in the first one are ignored.
const char *fn_execute(fncall &f) {
    char *s = f.arg[0];
    while (*s == ' ') s++;
    char *e = s;
    while (*e && *e != ' ') e++;
    // The name is cut off in place for the lookup, and the character is put back afterwards so
    // that the scan for the macro's arguments can continue from it.
    char save = *e;
    *e = 0;
    int mx = mlook(mactab, s, nmac);
    if (mx < 0) {
        std::snprintf(fnval, sizeof fnval, "<ERROR:NO_SUCH_MACRO:\\f%s(%.*s)>", f.name, 4096, s);
        f.failed = true;
        return fnval;
    }
    *e = save;
    // The macro's arguments: the rest of the first argument, or the others each followed by
    // a blank; built in the first argument's buffer.
    char args[FNARGBUF];
    int n = 0;
    if (f.argn > 1) {
        for (int i = 1; i < f.argn; i++) {
            int k = static_cast<int>(std::strlen(f.arg[i]));
            // The extra 1 is the blank added after each argument; the terminator has its own place
            // beyond FNARGMAX.
            if (n + k + 1 > FNARGMAX) return fnerr(f, "RESULT_TOO_LONG");
            std::memcpy(args + n, f.arg[i], k);
            n += k;
            args[n++] = ' ';
        }
        args[n] = 0;
    } else {
        while (*e == ' ') e++;
        vxstrncpy(args, e, sizeof args);
    }
    // Assembled in a separate array because e points into this same buffer, and copying directly
    // would overlap. Functions called by the macro work at a deeper level, so they leave this
    // buffer alone.
    vxstrncpy(f.buf[0], args, FNARGBUF);
    // Taken before dodo starts the macro: the return value is fetched later from the level above
    // this one, whatever maclvl holds by then.
    int level = maclvl;
    int cx = cmdlvl;
    // The macro's own commands may change these two values of the current command level, so they
    // are saved here and put back once it ends. Otherwise a conditional around the call could take
    // the wrong branch.
    int savcmd = ifcmd ? ifcmd[cx] : 0, savtest = iftest ? iftest[cx] : 0;
    // From here on, a macro that cannot start, nests too deeply or ends with an error gives an
    // empty result; the function call itself is not marked as failed.
    if (dodo(mx, f.buf[0], cmdstk ? cmdstk[cx].flags : 0) < 1) return "";
    if (cmpush() < 0) {
        vxxprintf("\n?\\fexec() too deeply nested\n");
        // Unwinds every saved parser level, then the command levels above the one this call began
        // at, including the macro that was set up but not run.
        while (cmpop() >= 0) {
        }
        while (cmdlvl > cx) popclvl();
        return "";
    }
    int rc = parser(1);
    cmpop();
    if (ifcmd) ifcmd[cx] = savcmd;
    if (iftest) iftest[cx] = savtest;
    if (rc) return "";
    int l = level + 1;
    return (l >= 0 && l < MACLEVEL && mrval[l]) ? fnput(mrval[l]) : "";
}

// Both globals are set for this evaluation and restored afterwards, so an expression that itself
// calls \fsexpression continues with its own values.
const char *fn_sexpression(fncall &f) {
    if (!f.argn) return "";
    int saveflag = fsexpflag, saverc = sexprc;
    fsexpflag = 1;
    sexprc = 0;
    const char *v = dosexp(f.arg[0]);
    fnput(v);
    fsexpflag = saveflag;
    sexprc = saverc;
    return fnval;
}

// Returns its argument unchanged. The effect is the flag, which marks the value as a pattern for
// the code that uses it; it is not cleared here.
const char *fn_pattern(fncall &f) {
    ispattern = 1;
    return f.arg[0];
}

// ---- text functions --------------------------------------------------------------------

namespace {

// The cast matters: with a signed char, bytes above 127 would be negative, which toupper does not
// accept.
int up(int c) { return std::toupper(static_cast<unsigned char>(c)); }
bool same(char a, char b, int cs) { return cs ? a == b : up(a) == up(b); }
// An empty set contains nothing, so \fbreak then returns the whole rest of the text and \fspan
// returns nothing.
bool inset(char c, const char *set, int cs) {
    for (; *set; set++)
        if (same(c, *set, cs)) return true;
    return false;
}

// The offset argument of verify, break and span (a number, default 0).
bool offsetarg(fncall &f, int i, int &n) {
    // Negative offsets are raised to 0. The upper end is left to the caller, which must compare it
    // with the length before moving a pointer.
    if (!fnnumber(f, i, 0, n)) return false;
    if (n < 0) n = 0;
    return true;
}

}  // namespace

// Counts bytes, so a two-byte UTF-8 letter counts as 2.
const char *fn_length(fncall &f) { return vxitoa(static_cast<int>(std::strlen(f.arg[0]))); }

const char *fn_lower(fncall &f) {
    // Changing the text in place is allowed because the argument is this call's own copy.
    for (char *p = f.arg[0]; *p; p++) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return f.arg[0];
}

const char *fn_upper(fncall &f) {
    for (char *p = f.arg[0]; *p; p++) *p = static_cast<char>(up(*p));
    return f.arg[0];
}

// Raises the first letter, not the first character, and lowers all later letters: "12 aBC dEF"
// becomes "12 Abc def".
const char *fn_capitalize(fncall &f) {
    bool first = true;
    for (char *p = f.arg[0]; *p; p++) {
        if (!std::isalpha(static_cast<unsigned char>(*p))) continue;
        *p = static_cast<char>(first ? up(*p) : std::tolower(static_cast<unsigned char>(*p)));
        first = false;
    }
    return f.arg[0];
}

const char *fn_reverse(fncall &f) {
    char *s = f.arg[0];
    size_t n = std::strlen(s);
    for (size_t i = 0; i < n / 2; i++) std::swap(s[i], s[n - 1 - i]);
    return s;
}

const char *fn_repeat(fncall &f) {
    int n;
    if (!fnexpr(f, 1, 1, n)) return fnval;
    const char *s = f.arg[0];
    size_t len = std::strlen(s);
    if (n <= 0 || !len) return "";
    // Multiplied as long long, since a large count would overflow an int and slip under the limit.
    if (static_cast<long long>(len) * n > 10237) return fnerr(f, "RESULT_TOO_LONG");
    char *p = fnval;
    for (int i = 0; i < n; i++, p += len) std::memcpy(p, s, len);
    *p = 0;
    return fnval;
}

namespace {
// Without a width the text is returned as it is, and a text already wide enough is not cut.
// (abc,5,*) has k = 2 and gives "**abc" padded on the left, "abc**" on the right.
const char *pad(fncall &f, bool left) {
    const char *s = f.arg[0];
    if (f.argn < 2) return s;
    int n;
    if (!fnexpr(f, 1, 0, n)) return fnval;
    int len = static_cast<int>(std::strlen(s));
    if (n < 0 || static_cast<long long>(n) + len > FNVALMAX) return "";
    if (len >= n) return s;
    char c = f.arg[2][0] ? f.arg[2][0] : ' ';
    int k = n - len;
    if (left) {
        std::memset(fnval, c, k);
        std::memcpy(fnval + k, s, len);
    } else {
        std::memcpy(fnval, s, len);
        std::memset(fnval + len, c, k);
    }
    fnval[n] = 0;
    return fnval;
}
}  // namespace

const char *fn_lpad(fncall &f) { return pad(f, true); }
const char *fn_rpad(fncall &f) { return pad(f, false); }

// Positions count from 1: (abcdef,3,2) skips two characters and cuts after two more, giving "cd".
const char *fn_substring(fncall &f) {
    int start, length;
    if (!fnexpr(f, 1, 1, start, true) || !fnexpr(f, 2, FNARGMAX, length, true)) return fnval;
    char *s = f.arg[0];
    int len = static_cast<int>(std::strlen(s));
    if (start < 1) start = 1;
    if (length == 0 || start > len) return "";
    s += start - 1;
    // Compared with what remains after the start, so the terminator is written just when it
    // shortens the text and not beyond its end.
    if (length < len - (start - 1)) s[length] = 0;
    return s;
}

const char *fn_left(fncall &f) {
    char *s = f.arg[0];
    int len = static_cast<int>(std::strlen(s));
    int n;
    // Digits are required because a negative count would put the terminator in front of the
    // string; in \fright it would move the result past the end.
    if (!fnexpr(f, 1, len, n, true)) return fnval;
    if (n < len) s[n] = 0;
    return s;
}

const char *fn_right(fncall &f) {
    char *s = f.arg[0];
    int len = static_cast<int>(std::strlen(s));
    int n;
    if (!fnexpr(f, 1, len, n, true)) return fnval;
    return n >= len ? s : s + (len - n);
}

// Code 0 is accepted but gives an empty string, because the character is also the terminator.
const char *fn_character(fncall &f) {
    int n;
    if (!fnexpr(f, 0, 0, n)) return fnval;
    if (n < 0 || n > 255) return fnerr(f, "ARG_OUT_OF_RANGE");
    fnval[0] = static_cast<char>(n);
    fnval[1] = 0;
    return fnval;
}

const char *fn_code(fncall &f) {
    if (!f.arg[0][0]) return "";
    return vxitoa(static_cast<unsigned char>(f.arg[0][0]));
}

const char *fn_index(fncall &f) {
    int n;
    if (!fnexpr(f, 2, 1, n)) return fnval;
    if (!f.arg[0][0] || !f.arg[1][0]) return "0";
    if (n < 1) n = 1;
    if (n > static_cast<int>(std::strlen(f.arg[1]))) return "0";
    // Start positions count from 1 for the user and from 0 for vxindex, so a start of 3 is passed
    // as 2.
    return vxitoa(vxindex(f.arg[0], f.arg[1], n - 1, 0, fncase()));
}

const char *fn_rindex(fncall &f) {
    int n;
    if (!fnexpr(f, 2, 0, n)) return fnval;
    if (!f.arg[0][0] || !f.arg[1][0]) return "0";
    return vxitoa(vxindex(f.arg[0], f.arg[1], f.argn > 2 ? n - 1 : 0, 1, fncase()));
}

const char *fn_search(fncall &f) {
    int n;
    if (!fnexpr(f, 2, 1, n)) return fnval;
    const char *s = f.arg[1];
    int len = static_cast<int>(std::strlen(s));
    if (n < 1) n = 1;
    if (n > len) return "0";
    int x = vxmatch(f.arg[0], s + n - 1, fncase(), VXM_DOTOK | VXM_SEARCH);
    // The match position is relative to the shortened text and is converted back: with a start of
    // 3, a match at 2 is reported as 4.
    return vxitoa(x ? x + n - 1 : 0);
}

// The third argument is the number of characters to leave out at the right end. Tails are then
// tried from the last character backwards, and the first one that matches at its own start is the
// rightmost match: "a" in "banana" gives 6.
const char *fn_rsearch(fncall &f) {
    int n;
    if (!fnexpr(f, 2, 0, n)) return fnval;
    char *s = f.arg[1];
    int len = static_cast<int>(std::strlen(s));
    if (n < 0) n = 0;
    if (n > len) n = len;
    len -= n;
    s[len] = 0;
    if (!len) return "0";
    const char *pat = f.arg[0];
    int cs = fncase();
    // An anchored pattern can match at the start of the text alone. In the loop below each tail
    // has a start of its own, so the anchor would match in the wrong places.
    if (*pat == '^') return vxitoa(vxmatch(pat, s, cs, VXM_DOTOK | VXM_SEARCH) == 1 ? 1 : 0);
    for (int i = len - 1; i >= 0; i--)
        if (vxmatch(pat, s + i, cs, VXM_DOTOK | VXM_SEARCH) == 1) return vxitoa(i + 1);
    return "0";
}

// Gives the position, counted from 1, of the first character of the second argument that is not in
// the first: (abc,abxc) gives 3. The position refers to the whole text even with an offset, and an
// offset past the end gives 0.
const char *fn_verify(fncall &f) {
    int n;
    if (!offsetarg(f, 2, n)) return fnval;
    const char *s2 = f.arg[1];
    int len = static_cast<int>(std::strlen(s2));
    int cs = fncase();
    for (int i = n; i < len; i++)
        if (!inset(s2[i], f.arg[0], cs)) return vxitoa(i + 1);
    return "0";
}

// Returns the text up to the first character in the set: (key=val,=) gives "key". The offset
// counts characters to skip, so it starts at 0, unlike the start of \findex.
const char *fn_break(fncall &f) {
    int n;
    if (!offsetarg(f, 2, n)) return fnval;
    char *s = f.arg[0];
    if (n > static_cast<int>(std::strlen(s))) return "";
    s += n;
    int cs = fncase();
    char *p = s;
    while (*p && !inset(*p, f.arg[1], cs)) p++;
    *p = 0;
    return s;
}

// The counterpart of \fbreak: keeps the leading characters that are in the set, so
// (123abc,0123456789) gives "123".
const char *fn_span(fncall &f) {
    int n;
    if (!offsetarg(f, 2, n)) return fnval;
    char *s = f.arg[0];
    if (n > static_cast<int>(std::strlen(s))) return "";
    s += n;
    int cs = fncase();
    char *p = s;
    while (*p && inset(*p, f.arg[1], cs)) p++;
    *p = 0;
    return s;
}

const char *fn_trim(fncall &f) {
    const char *set = f.arg[1][0] ? f.arg[1] : " \t\r\n";
    char *s = f.arg[0];
    size_t n = std::strlen(s);
    int cs = fncase();
    while (n && inset(s[n - 1], set, cs)) s[--n] = 0;
    return s;
}

const char *fn_ltrim(fncall &f) {
    const char *set = f.arg[1][0] ? f.arg[1] : " \t\r\n";
    char *s = f.arg[0];
    int cs = fncase();
    while (*s && inset(*s, set, cs)) s++;
    // Returns a pointer into the argument buffer and does not move the text.
    return s;
}

const char *fn_replace(fncall &f) {
    const char *s1 = f.arg[0], *s2 = f.arg[1], *s3 = f.arg[2];
    int n = 0;
    if (f.argn > 3 && !fnnumber(f, 3, 0, n)) return fnval;
    int l1 = static_cast<int>(std::strlen(s1)), l2 = static_cast<int>(std::strlen(s2)),
        l3 = static_cast<int>(std::strlen(s3));
    // An empty search text would match everywhere without advancing i, so the text is returned
    // unchanged.
    if (!l2 || l2 > l1) return s1;
    int cs = fncase();
    auto at = [&](int i) { return vxstrcmp(s1 + i, s2, l2, cs) == 0; };
    int target = -1;   // the one position to replace, or -1 for all
    // 0 replaces every occurrence, a positive n the nth from the left and a negative n the nth
    // from the right. With three occurrences, -1 gives want = 3 and -3 gives want = 1; -4 gives 0,
    // and nothing is replaced. Overlapping occurrences are counted separately here.
    if (n) {
        int total = 0;
        if (n < 0)
            for (int i = 0; i + l2 <= l1; i++) total += at(i);
        int want = n > 0 ? n : total + n + 1;
        if (want < 1) return s1;
        for (int i = 0, k = 0; i + l2 <= l1; i++)
            if (at(i) && ++k == want) {
                target = i;
                break;
            }
        if (target < 0) return s1;
    }
    int o = 0;
    for (int i = 0; i < l1;) {
        // A single target was already matched above, so comparing the position is enough. When all
        // are replaced, i skips the whole match, so overlapping occurrences are not replaced
        // twice.
        bool hit = (target < 0 ? (i + l2 <= l1 && at(i)) : i == target);
        if (hit) {
            if (o + l3 > FNVALMAX) return fnerr(f, "RESULT_TOO_LONG");
            std::memcpy(fnval + o, s3, l3);
            o += l3;
            i += l2;
        } else {
            if (o + 1 > FNVALMAX) return fnerr(f, "RESULT_TOO_LONG");
            fnval[o++] = s1[i++];
        }
    }
    fnval[o] = 0;
    return fnval;
}

namespace {
// Expands a character set of \fsubstitute (backslash quotes, [x-y] ranges) into out
// (at most 255 characters); the length, or -1 for a malformed range.
int expandset(const char *s, unsigned char *out) {
    int n = 0;
    while (*s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '\\' && s[1]) {
            // Characters beyond 255 are dropped, but the scan goes on, so a malformed range
            // further along is still reported.
            if (n < 255) out[n++] = static_cast<unsigned char>(s[1]);
            s += 2;
            continue;
        }
        if (c == '[') {
            // The tests run from left to right and stop at the terminator, so a short text is not
            // read past its end. A literal bracket needs a backslash. "[a-c]" adds a, b and c; a
            // descending range adds nothing.
            if (!s[1] || s[2] != '-' || !s[3] || s[4] != ']') return -1;
            unsigned char a = static_cast<unsigned char>(s[1]), b = static_cast<unsigned char>(s[3]);
            for (int k = a; k <= b && n < 255; k++) out[n++] = static_cast<unsigned char>(k);
            s += 5;
            continue;
        }
        if (n < 255) out[n++] = c;
        s++;
    }
    return n;
}
}  // namespace

const char *fn_substitute(fncall &f) {
    char *s = f.arg[0];
    if (f.argn < 2) return s;
    unsigned char set1[256], set2[256];
    int n1 = expandset(f.arg[1], set1);
    int n2 = expandset(f.arg[2], set2);
    if (n1 < 0 || n2 < 0) return fnerr(f, "BAD_RANGE");
    int map[256];
    for (int &m : map) m = -1;
    // The map gives each character its position in the first set; for a repeated character the
    // last position counts.
    for (int i = 0; i < n1; i++) map[set1[i]] = i;
    char *o = s;
    for (char *p = s; *p; p++) {
        // Unmapped characters are kept, and those with no partner in the second set are deleted:
        // (abcd,abc,xy) gives "xyd". The output cannot outgrow the input, so writing in place does
        // not overtake p.
        int k = map[static_cast<unsigned char>(*p)];
        if (k < 0) *o++ = *p;
        else if (k < n2) *o++ = static_cast<char>(set2[k]);
    }
    *o = 0;
    return s;
}

// Cuts at the last separator, so "a.b.c" becomes "a.b"; \flop below drops everything through the
// first one and gives "b.c".
const char *fn_stripx(fncall &f) {
    char c = f.arg[1][0] ? f.arg[1][0] : '.';
    char *s = f.arg[0];
    if (char *p = std::strrchr(s, c)) *p = 0;
    return s;
}

const char *fn_lop(fncall &f) {
    char c = f.arg[1][0] ? f.arg[1][0] : '.';
    char *s = f.arg[0];
    char *p = std::strchr(s, c);
    return p ? p + 1 : s;
}

const char *fn_stripn(fncall &f) {
    int n;
    if (!fnexpr(f, 1, 0, n)) return fnval;
    char *s = f.arg[0];
    int len = static_cast<int>(std::strlen(s));
    if (n < 0) n = 0;
    s[n >= len ? 0 : len - n] = 0;
    return s;
}

const char *fn_stripb(fncall &f) {
    char *s = f.arg[0];
    size_t len = std::strlen(s);
    // A single character could otherwise match as both the opening and the closing one.
    if (len < 2) return s;
    static const char pairs[][2] = {{'"', '"'}, {'{', '}'}, {'\'', '\''},
                                    {'(', ')'}, {'[', ']'}, {'<', '>'}};
    const char *c1 = f.arg[1];
    // A numeric second argument is a bit mask over the rows of pairs, with bit 0 for the first. 10
    // is 2 + 8 and allows braces and parentheses; any negative number allows all six.
    if (*c1 && chknum(c1)) {
        int mask = vxclampatoi(c1);
        if (mask < 0) mask = 63;
        for (int b = 0; b < 6; b++)
            if ((mask & (1 << b)) && s[0] == pairs[b][0] && s[len - 1] == pairs[b][1]) {
                s[len - 1] = 0;
                return s + 1;
            }
        return s;
    }
    char open = *c1 ? *c1 : s[0];
    if (s[0] != open) return s;
    char close;
    // An explicit closing character wins, then the usual partner of the opening one. A given
    // character without a partner closes itself, so (*abc*,*) gives "abc"; without a given
    // character such text is returned unchanged.
    if (f.arg[2][0]) close = f.arg[2][0];
    else if (open == '"') close = '"';
    else if (open == '\'' || open == '`') close = '\'';
    else if (open == '(') close = ')';
    else if (open == '<') close = '>';
    else if (open == '[') close = ']';
    else if (open == '{') close = '}';
    else if (*c1) close = open;
    else return s;
    if (s[len - 1] != close) return s;
    s[len - 1] = 0;
    return s + 1;
}

namespace {
// The macros the program defines for itself at start-up (see defbuiltinmacros).
bool isbuiltinmacro(const char *name) {
    // Whole names are compared without regard to case, so \fkeywordvalue refuses "FATAL" but
    // accepts "fatal2".
    for (const char *b : {"ibm-linemode", "fatal", "fast", "cautious", "robust"})
        if (strcasecmp(name, b) == 0) return true;
    return false;
}
}  // namespace

// Splits "name = value" and defines name as a macro. "port = 22 x" defines port as "22", since the
// value ends at the first blank. Each outcome is a plain result, 1 for defined and 0 for refused
// or malformed, and not a function error.
const char *fn_keywordvalue(fncall &f) {
    char sep = f.arg[1][0] ? f.arg[1][0] : '=';
    char *s = f.arg[0];
    while (*s && static_cast<unsigned char>(*s) <= ' ') s++;
    if (!*s || *s == sep) return "0";
    char *name = s;
    while (*s && *s != ' ' && *s != sep) s++;
    // The end is remembered and not terminated yet: it may be the separator itself, which the test
    // below still has to see.
    char *nend = s;
    while (*s == ' ') s++;
    if (*s != sep) return "0";
    s++;
    while (*s == ' ') s++;
    char *v = s;
    while (*s && *s != ' ') s++;
    *s = 0;
    *nend = 0;
    // Names the program runs on its own (hooks, the built-in control macros) stay its own.
    if (*name == '_' || strncasecmp(name, "on_", 3) == 0 || isbuiltinmacro(name)) return "0";
    return addmac(name, v) < 0 ? "0" : "1";
}
