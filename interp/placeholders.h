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

// Least behaviour until conditions are built: the reference forms, by their text alone.
int chkvar(const char *text);

void initfloat();                   // floating-point state of the S-expressions

// Built-in variables and functions: the least set the interpreter core needs, until the
// full tables are built.  nvlook: the value of \v(name), or an error text; fneval: the
// result of \fname(args); homepath: the home directory ending in "/".
const char *nvlook(const char *name);
const char *fneval(const char *name, char **args, int argc, const char *rawtext);
const char *homepath();
extern int fndiags;          // SET FUNCTION DIAGNOSTICS
extern char vvbuf[1025];     // result of the last built-in variable
extern char fnval[10240];    // result of the last built-in function

// Dispatcher: the interpreter's command handlers not built yet, and S-expressions.
int doif(int cx);            // IF, WHILE, XIF, ASSERT
int dofor();
int doswitch();
int doelse();
int doincr(int cx);          // INCREMENT, DECREMENT and their underscore forms
int doundef(int cx);         // UNDEFINE, _UNDEFINE
int doask(int cx);           // ASK, ASKQ, READ, GETC, GETOK
int dopaus(int cx);          // PAUSE, WAIT, MSLEEP
int dosort();
int dodcl(int cx);           // DECLARE, UNDECLARE
int dogoto(const char *label, int cx);   // GOTO, FORWARD, _FORWARD
int dodef(int cx);           // DEFINE, ASSIGN and their underscore forms
const char *dosexp(const char *text);    // the value of an S-expression, NULL none
extern int sexprc;           // 0 good, negative invalid expression, positive error reported
extern int sexppv;           // truth value of a predicate expression, -1 none
