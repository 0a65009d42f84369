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
