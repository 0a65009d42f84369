// Integer expressions on text: a small recursive-descent evaluator used by number fields,
// \fevaluate, EVALUATE, IF and array subscripts.  Values are 32-bit and every operation
// wraps instead of trapping; numerals too large for an int are clamped.  One evaluation at
// a time (not re-entrant).
#pragma once

// The decimal value of the expression, or "" when the text is NULL or not a valid
// expression.  Messages only at the prompt level, for the first error, and not while
// `x_ifnum` is set.  The result lives in a rotating static buffer.
const char *evala(const char *text);
// The same, silent (except "Too long") for the call; `x_ifnum` is restored afterwards.
const char *evalx(const char *text);

extern int xerror;      // the last evaluation found an error
extern int divbyzero;   // the last evaluation divided by zero
extern int x_ifnum;     // 1: the evaluator prints nothing (set while a chain parses a number)

// Decimal numeral to int, clamped to INT_MIN..INT_MAX (the way the evaluator clamps).
int vxclampatoi(const char *numeral);
