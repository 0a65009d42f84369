// Built-in variables \v(name) and built-in functions \fname(args): the keyword tables that
// name them, the lookups the backslash evaluator calls, and the shared result buffers.
//
// Results are static: `vvbuf` holds the last variable's value and `fnval` the last
// function's result (a result may also point into an argument, a global or a constant);
// the next call overwrites them, so callers copy at once.  A failing call yields
// "<ERROR:reason:\fname()>" (printed after "?") while `fndiags` is on, else the empty text,
// and clears `fnsuccess` (for functions only while `fnerror` is on).
#pragma once

#include "core/keywords.h"

extern const keyword_entry vartab[];   // 217 variable names
extern const int nvars;
extern const keyword_entry fnctab[];   // 139 function names
extern const int nfuncs;

constexpr int VVBUFSIZ = 1025;
constexpr int FNVALSIZ = 10240;
constexpr int FNVALMAX = 10238;        // longest function result
extern char vvbuf[VVBUFSIZ];
extern char fnval[FNVALSIZ];
extern int fndiags;                    // SET FUNCTION DIAGNOSTICS (1)

// The value of \v(name) (the name already evaluated once); NULL for date, ntime and ftime
// when the clock can't be read.
const char *nvlook(const char *name);

// The variables whose values the floors above the interpreter hold (the connection and
// dialing, security, the commands' settings, FTP): each floor answers for its own codes
// with a value as `nvlook` returns it.  Until they are registered those variables read as
// empty, as in a program built without those floors.
struct nv_floorops {
    const char *(*connect)(int code);
    const char *(*security)(int code);
    const char *(*commands)(int code);   // VN_TMPDIR: the setting as it stands, "" unset
    const char *(*ftp)(int code);
};
void nv_register(const nv_floorops &ops);   // every member set
const char *nvnum(long n);   // n as text in vvbuf, for those floors' numeric values

// The services above the interpreter that some functions report on: name lookups and
// dialing-directory conversion (the connection), Kerberos tickets (security).  Until they
// are registered each answers as when its service is unavailable.
struct fn_floorops {
    const char *(*name2addr)(const char *name);   // the first address, "" none
    const char *(*addr2name)(const char *addr);   // the address's name, "" none
    const char *(*dialconvert)(const char *number);   // "" when it can't be converted
    const char *(*krb5cache)();                   // the credentials cache setting, NULL unset
    int (*krb5tickets)(const char *cache);        // number of tickets, -1
    int (*krb4tickets)();
    const char *(*krb5nexttkt)();                 // NULL at the end
    const char *(*krb4nexttkt)();
    int (*krb5isvalid)(const char *cache, const char *principal);   // 1, 0, -1
    int (*krb4isvalid)(const char *principal);
    int (*krb5time)(const char *cache, const char *principal);      // seconds, 0, -1
    int (*krb4time)(const char *principal);
    const char *(*krb5flags)(const char *cache, const char *principal);   // "" none
};
void fn_register(const fn_floorops &ops);   // every member set
// The result of \fname(args): up to six raw argument texts (trimmed in place), their
// count (-1 when the closing parenthesis was missing) and the raw text between the
// parentheses.
const char *fneval(const char *name, char **args, int argc, const char *rawtext);
// The error text of a failed integer expression (DIVIDE_BY_ZERO or ARG_NOT_NUMERIC, by
// `divbyzero`) for the function into fnval, while fndiags is on.
void evalerr(const char *name);

extern char *myhome;         // SET CD HOME, NULL when unset
// The home directory (myhome, else the login home) ending in "/"; "/" when unknown.
const char *homepath();
const char *vxgetpid();      // the process id as text

// The file list of the wildcard functions, read by \fnextfile: heap texts ending in NULL.
extern char **flist;
extern int flistn;
