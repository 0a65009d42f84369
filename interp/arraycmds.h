// The array commands: DECLARE and UNDECLARE, the ARRAY operations (COPY, RESIZE, DESTROY,
// CLEAR, SET, LINK) and SORT.  Each parses its own fields through the field parsers and
// changes the storage of interp/variables.h only through dclarray and addmac.
//
// Results: 1 done (success 1), 0 a refusal after a message or a failed declaration, a
// negative parse result, or -9 after a message.
#pragma once

// Operation values of ARRAY, as its keyword table gives them.
enum : int {
    AR_DCL = 0, AR_COPY = 1, AR_RESIZE = 2, AR_SORT = 3, AR_CLEAR = 4, AR_DESTROY = 6,
    AR_SHOW = 7, AR_SET = 8, AR_LINK = 9,
};

struct keyword_entry;
extern const keyword_entry srtswtab[];   // the switches of SORT, sorted
extern const int nsrtsw;

int dodcl(int cx);           // DECLARE (71) or UNDECLARE (231)
int copyarray();             // ARRAY COPY
int rszarray();              // ARRAY RESIZE
int unarray();               // ARRAY DESTROY / UNDECLARE
int clrarray(int op);        // ARRAY CLEAR (AR_CLEAR) and ARRAY SET (AR_SET)
int linkarray();             // ARRAY LINK / EQUATE
int dosort();                // SORT and ARRAY SORT
