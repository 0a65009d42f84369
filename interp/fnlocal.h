// What the built-in function families share: the record of one call, the handler type,
// the error and argument helpers, and each family's handlers.  Not for use outside the
// built-in function modules.
//
// A handler returns its result: fnval, a pointer into one of its own argument buffers (it
// may rewrite them), or a constant.  A failing handler calls fnerr (or fnexprerr) and
// returns what that returns; the dispatcher applies the common failure rules.
#pragma once

#include "interp/bicodes.h"
#include "interp/builtins.h"
#include "interp/evaluate.h"

constexpr int FNARGBUF = 8192;         // size of one argument buffer
constexpr int FNARGMAX = FNARGBUF - 1; // longest argument

struct fncall {
    int code;                  // FN_*
    const char *name;          // the table's full name
    int argn;                  // arguments given (trailing empty ones dropped)
    char *arg[FNARGS];         // evaluated arguments, "" beyond argn
    char *buf[FNARGS];         // this call's argument buffers, FNARGBUF bytes each
    char **raw;                // the raw argument texts
    const char *rawtext;       // everything between the parentheses
    bool failed;
};

using fnhandler = const char *(*)(fncall &f);

// One row of the dispatcher's table, indexed by function code.
enum : int { FNF_NEEDARG = 1 };   // fails with MISSING_ARG when no argument is given
struct fnentry {
    int code;
    fnhandler fn;
    int flags;
};
extern const fnentry fnhandlers[];

// "<ERROR:reason:\fname()>" into fnval; marks the call failed and returns fnval.
const char *fnerr(fncall &f, const char *reason);
// The integer-expression failure of evalerr; marks the call failed.
const char *fnexprerr(fncall &f);
// Argument i as an integer expression (evaluated with evalx); false after fnexprerr.
// A missing argument gives dflt.  digits_only: the value must be made of digits only.
bool fnexpr(fncall &f, int i, int dflt, int &v, bool digits_only = false);
// Argument i as a number (an integer as it stands; missing or empty gives dflt); false
// after ARG_NOT_NUMERIC.
bool fnnumber(fncall &f, int i, int dflt, int &v);
// The case setting of the current command level (0: case is ignored).
int fncase();
// The text bounded into fnval.
const char *fnput(const char *s);
// An array argument "&a", "&a[]" or "\&a" (letters a to z only): the array letter, or
// -1 when the text is not one.
int fnarrayarg(const char *s);
// Declares the array and fills elements 1..n from words (and element 0 with n); false
// when the declaration or a definition fails.
bool fnfillarray(int letter, char *const *words, int n);

// Functions that evaluate code and the text functions.
const char *fn_literal(fncall &f);
const char *fn_definition(fncall &f);
const char *fn_evaluate(fncall &f);
const char *fn_execute(fncall &f);
const char *fn_sexpression(fncall &f);
const char *fn_pattern(fncall &f);
const char *fn_length(fncall &f);
const char *fn_lower(fncall &f);
const char *fn_upper(fncall &f);
const char *fn_capitalize(fncall &f);
const char *fn_reverse(fncall &f);
const char *fn_repeat(fncall &f);
const char *fn_lpad(fncall &f);
const char *fn_rpad(fncall &f);
const char *fn_substring(fncall &f);
const char *fn_left(fncall &f);
const char *fn_right(fncall &f);
const char *fn_character(fncall &f);
const char *fn_code(fncall &f);
const char *fn_index(fncall &f);
const char *fn_rindex(fncall &f);
const char *fn_search(fncall &f);
const char *fn_rsearch(fncall &f);
const char *fn_verify(fncall &f);
const char *fn_break(fncall &f);
const char *fn_span(fncall &f);
const char *fn_trim(fncall &f);
const char *fn_ltrim(fncall &f);
const char *fn_replace(fncall &f);
const char *fn_substitute(fncall &f);
const char *fn_stripx(fncall &f);
const char *fn_lop(fncall &f);
const char *fn_stripn(fncall &f);
const char *fn_stripb(fncall &f);
const char *fn_keywordvalue(fncall &f);

// Words, arrays, numbers, conversions, system and host.
const char *fn_word(fncall &f);
const char *fn_split(fncall &f);
const char *fn_join(fncall &f);
const char *fn_dimension(fncall &f);
const char *fn_arraylook(fncall &f);
const char *fn_tablelook(fncall &f);
const char *fn_aaconvert(fncall &f);
const char *fn_maximum(fncall &f);
const char *fn_minimum(fncall &f);
const char *fn_modulus(fncall &f);
const char *fn_absolute(fncall &f);
const char *fn_random(fncall &f);
const char *fn_n2hex(fncall &f);
const char *fn_n2octal(fncall &f);
const char *fn_hex2n(fncall &f);
const char *fn_oct2n(fncall &f);
const char *fn_radix(fncall &f);
const char *fn_hexify(fncall &f);
const char *fn_unhexify(fncall &f);
const char *fn_b64encode(fncall &f);
const char *fn_b64decode(fncall &f);
const char *fn_checksum(fncall &f);
const char *fn_crc16(fncall &f);
const char *fn_ipaddress(fncall &f);
const char *fn_hex2ip(fncall &f);
const char *fn_ip2hex(fncall &f);
const char *fn_errstring(fncall &f);
const char *fn_addr2name(fncall &f);
const char *fn_name2addr(fncall &f);
const char *fn_dialconvert(fncall &f);
const char *fn_cmdstack(fncall &f);

// Files, commands, FILE channels, dates and Kerberos.
const char *fn_files(fncall &f);
const char *fn_nextfile(fncall &f);
const char *fn_size(fncall &f);
const char *fn_permissions(fncall &f);
const char *fn_date(fncall &f);
const char *fn_pathname(fncall &f);
const char *fn_basename(fncall &f);
const char *fn_dirname(fncall &f);
const char *fn_dos2unixpath(fncall &f);
const char *fn_unix2dospath(fncall &f);
const char *fn_command(fncall &f);
const char *fn_channel(fncall &f);
const char *fn_errmsg(fncall &f);
const char *fn_cvtdate(fncall &f);
const char *fn_dayofyear(fncall &f);
const char *fn_doy2date(fncall &f);
const char *fn_mjd(fncall &f);
const char *fn_mjd2date(fncall &f);
const char *fn_n2time(fncall &f);
const char *fn_delta2secs(fncall &f);
const char *fn_cmpdates(fncall &f);
const char *fn_diffdates(fncall &f);
const char *fn_utcdate(fncall &f);
const char *fn_krb(fncall &f);
extern fn_floorops fnfloor;   // what fn_register filled in
