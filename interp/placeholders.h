// Placeholders for parts of the interpreter nobody is building yet: the
// least behaviour their callers need, each until its module is built.
#pragma once

#include "interp/lexer.h"
#include "interp/cmdloop.h"
#include "interp/cmdfiles.h"
#include "interp/macros.h"
#include "interp/variables.h"

extern int unkmacro;         // "on_unknown_command" is running
#include "interp/evaluate.h"   // xxstring, zzstring
#include "interp/loops.h"        // dofor, doswitch, dogoto: built
#include "interp/arraycmds.h"    // dodcl, dosort and the ARRAY operations: built

#include "interp/conditions.h"   // chkvar, doif, doelse: built
#include "interp/varcmds.h"      // dodef, doask, doincr, doundef: built
#include "interp/waits.h"        // dopaus: built

void initfloat();                   // floating-point state of the S-expressions

// Built-in variables and functions: the least set the interpreter core needs, until the
// full tables are built.  nvlook: the value of \v(name), or an error text; fneval: the
// result of \fname(args); homepath: the home directory ending in "/".
const char *nvlook(const char *name);
const char *fneval(const char *name, char **args, int argc, const char *rawtext);
const char *homepath();
extern char *myhome;         // SET CD HOME: the home directory CD uses, NULL the user's
extern int fndiags;          // SET FUNCTION DIAGNOSTICS
extern char vvbuf[1025];     // result of the last built-in variable
extern char fnval[10240];    // result of the last built-in function

// Dispatcher: the interpreter's command handlers not built yet, and S-expressions.
const char *dosexp(const char *text);    // the value of an S-expression, NULL none
extern int sexprc;           // 0 good, negative invalid expression, positive error reported
extern int sexppv;           // truth value of a predicate expression, -1 none

// Conditions (IF DEFINED): the built-in variables and functions known so far, as keyword
// tables of nvar and nfnc rows.
extern const keyword_entry *vartab;
extern const int nvar;
extern const keyword_entry *fnctab;
extern const int nfnc;

// Dates: least behaviour until the date converter is built.  The standard form
// "yyyymmdd hh:mm:ss" of an empty text (now), of a date "yyyymmdd" (with "00:00:00" in
// mode 1) or of a text already in that form; else NULL with the reason in cmdatemsg.
const char *cmcvtdate(const char *text, int mode);
extern char *cmdatemsg;      // heap text, NULL until a conversion failed

// SET SEXPRESSION DEPTH-LIMIT: least behaviour until S-expressions are built.
extern int sexpmaxdep;       // SET SEXPRESSION DEPTH-LIMIT (1000, at most SEXPMAXLIMIT)
constexpr int SEXPMAXLIMIT = 8192;
// Frees the result slots (SET SEXPRESSION DEPTH-LIMIT); they are made again when needed.
void sexpfreeslots();
