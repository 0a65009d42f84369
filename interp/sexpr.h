// S-expressions: a small Lisp-like arithmetic and logic language over the program's
// macros (variables) with 32-bit integers and doubles written as text; the floating-point
// set-up and formatting that only they use.
//
// Invariants: one top-level evaluation counts its errors in `sexprc` (the caller sets it
// to 0 first); any error ends the whole evaluation with the empty value.  Each nesting
// depth keeps its result in its own slot, so a value stays valid until the next
// evaluation at that depth; the slots are made once and freed by `sexpfreeslots`.
#pragma once

#include "core/keywords.h"

extern const keyword_entry sexpops[];   // the 43 operators
extern const int nsexpops;
extern const keyword_entry sexpconsts[];   // nil, pi, t
extern const int nsexpconsts;

extern char *lastsexp;       // the last S-expression read, heap text
extern char *sexpval;        // its value, heap text
extern int sexpecho;         // SET SEXPRESSION ECHO-RESULT: 0 off, 1 on, 2 automatic
extern int sexpmaxdep;       // SET SEXPRESSION DEPTH-LIMIT (1000, at most SEXPMAXLIMIT)
constexpr int SEXPMAXLIMIT = 8192;
extern int sexpdep;          // the current nesting depth, 0 outside an evaluation
extern int sexprc;           // errors of the current top-level evaluation
extern int sexppv;           // truth value of the last top-level predicate, -1 none
extern int sexpdmax;         // deepest nesting seen
extern int sexprmax;         // longest result seen
extern int fsexpflag;        // \fsexpression() is running

extern int fp_digits;        // decimal digits a double keeps (16 after initfloat)
extern int fp_rounding;      // the C library rounds when it formats
extern char math_pi[34];
extern char math_e[34];

// The value of an S-expression (the text may be changed); "" for none or after an error.
const char *dosexp(char *text);
// Frees the result slots (SET SEXPRESSION DEPTH-LIMIT); they are made again when needed.
void sexpfreeslots();
// SHOW SEXPRESSION.
void shosexp();
// The debug-log label "dosexp[depth] label", in a static buffer.
const char *sexpdebug(const char *label);

void initfloat();            // measures the precision of doubles, once at start-up
// A floating value as text in the format ring: places > 0 decimals, 0 the shortest form
// with one decimal, < 0 cut at the point (also 0 with round set).
const char *fpformat(double value, int places, int round);
