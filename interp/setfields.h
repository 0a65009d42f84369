// The value fields of SET parameters, shared by every family of settings: each parses its
// field, confirms the command and only then stores into *v.
#pragma once

#include "core/keywords.h"

extern const keyword_entry onoff[];    // off 0, on 1
extern const int nonoff;
// ON/OFF into *v after confirmation; 1, or the negative parse result (nothing stored).
int seton(int *v);
// Checks and stores a number the caller parsed: x is cmnum's result, n the number, max the
// largest value allowed (negative: none).  1 stored, -9 after a message, or x.
int setnum(int *v, int n, int x, int max);
// The number field for setnum: cmnum with the evaluator's own complaints held back, so
// that setnum's message is the only one.
int setnumfield(const char *help, const char *dflt, int *n);
// A keyword of the table into *v after confirmation, success 1; 1 or the parse code.
int setkwd(const keyword_entry *table, int n, const char *help, const char *dflt, int *v);
