// Placeholders for parts of the interpreter nobody is building yet: the
// least behaviour their callers need, each until its module is built.
#pragma once

#include "interp/lexer.h"
#include "interp/cmdloop.h"
#include "interp/cmdfiles.h"
#include "interp/macros.h"
#include "interp/variables.h"

extern int unkmacro;         // "on_unknown_command" is running
#include "interp/lexer.h"
extern preprocessor_fn xxstring;   // the backslash evaluator, NULL when none

// Least behaviour until the backslash evaluator is built: copies the text as it stands
// (pass it where a field must be evaluated, e.g. a number field's expression).
int zzstring(const char *src, char **out, int *room);

// Least behaviour until conditions are built: the reference forms, by their text alone.
int chkvar(const char *text);

void initfloat();                   // floating-point state of the S-expressions
