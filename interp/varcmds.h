// The variable commands: DEFINE, ASSIGN and their underscore forms with the "." shorthand,
// ASK, ASKQ, GETC, GETOK and READ, INCREMENT and DECREMENT, UNDEFINE.  Every value goes
// in and out through addmac and delmac (interp/macros.h).  Each handler parses the rest
// of its command and returns as the dispatcher expects (commands/docmd.h).
#pragma once

#include "core/keywords.h"

#include <string>

int dodef(int cx);           // DEFINE, ASSIGN, _DEFINE, _ASSIGN and "."
int doask(int cx);           // ASK, ASKQ, GETC, GETOK, READ
int doincr(int cx);          // INCREMENT, DECREMENT and their underscore forms
// What DEFINE or ASSIGN (command code cx) does once the name, its kind (1 \%x, 2 array
// element, 0 macro) and the definition as typed are read: ASSIGN evaluates it (and with
// compute evaluates the expression), an empty definition removes the name.
int definition(int cx, const std::string &name, int kind, std::string def, bool assign,
               bool compute);
// What INCREMENT (up) or DECREMENT does once its fields are read: the variable changed by
// the amount, success set, the refusal printed.  1 done, 0 refused.
int incrby(const char *name, int amount, bool up);
int doundef(int cx);         // UNDEFINE, _UNDEFINE

// Operators of the "." form: "::=" 2 (evaluate, then compute), ":=" 1, "=" 0.
extern const keyword_entry asgtab[];
extern const int nasg;
