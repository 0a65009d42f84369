// User variables and arrays: the one-character variables \%x, the 28 arrays (\&_[] the
// argument array, \&@[] the command-line words, \&a[]..\&z[]), names linked to another
// array's storage, and the arrays hidden by LOCAL at each command level.
//
// Invariants: values are defined and deleted only through addmac/delmac (interp/macros.h);
// readers use the tables below directly.  Letters are stored under their lower-case code,
// so \%A is \%a and \&A[] is \&a[].  An array of dimension n has elements 0..n (n + 1
// heap strings or NULL); a linked name never owns its vector.  Array index 0 (\&_[]) only
// points at a macro level's argument vector or the top-level arguments and never owns
// its vector either.
#pragma once

#include "interp/cmdloop.h"

constexpr int NARRAYS = 28;       // \&_, \&@, \&a..\&z: indices 0..27
constexpr int ARRAYSLOTS = 32;    // size of the per-array tables (28 used)
constexpr int VARSLOTS = 128;     // \%x slots, by character code
constexpr int ARRAYREFL = 1024;   // longest array reference or subscript text
constexpr int AA_UNDECLARED = -23;   // saved dimension of an array LOCAL found undeclared

extern char *g_var[VARSLOTS];     // \%x values (NULL undefined); digits: top-level \%0..\%9
extern char **a_ptr[ARRAYSLOTS];  // element vectors, NULL when not declared
extern int a_dim[ARRAYSLOTS];     // dimensions
extern int a_link[ARRAYSLOTS];    // index whose storage a linked name shares, -1 none
// The arrays LOCAL saved at each command level (by command level).
extern char **aa_ptr[CMDSTKL][ARRAYSLOTS];
extern int aa_dim[CMDSTKL][ARRAYSLOTS];

// Index <-> letter: 0 "_", 1 "@", 2..27 "a".."z"; -1 otherwise.  "@" and "`" (its
// internal form) name index 1; upper case counts as lower case.
int arrayitoa(int index);
int arrayatoi(int letter);

// Declares the array with elements 0..n, all empty (n 0 destroys it).  The array index;
// -1 for a bad letter or lack of memory; 0 after a destruction.
int dclarray(int letter, int n);
// The index of an array named \&x, &x or x (optionally followed by "["), else -1.
int xarray(const char *name);
// Parses \&x[subscript]: 0 with the letter (lower case, "`" for "@") and the subscript;
// -2 for an empty subscript (subscript -17) or a format error while msgflg is off;
// -9 after printing an error.
int arraynam(const char *ref, int *letter, int *subscript);
// Parses \&x[], \&x[low] or \&x[low:high]: the array index (declared or not) with the
// bounds (-1 when not given), or -1 when it is no array name or a bound is not numeric.
int arraybounds(const char *ref, int *low, int *high);
// -2 bad letter, -1 not declared, -2 subscript beyond the dimension, else the dimension.
int chkarray(int letter, int subscript);
// LOCAL for an array: saves it at the current command level and hides it; 0, -1 bad letter.
int pusharray(int letter, int subscript);
// Undoes the LOCAL arrays of a command level (run when the level is popped).
void poparrays(int level);
// Validates a variable name for assignment: 1 for \%x (subscript -1), 2 for an element
// of a declared array within its dimension, 0 for an array with empty brackets (saved as
// LOCAL does), -9 after a message.
int parsevar(const char *name, int *c, int *subscript);
// Integer value of a variable or (without a backslash) a macro: 0, or -1 when not numeric.
int varval(const char *name, int *value);
// Adds (up 1) or subtracts (up 0) and stores the result with addmac; 0, or -1.
int incvar(const char *name, int amount, int up);
// Clears every variable, array, link and LOCAL save slot (initmac calls it).
void clrvars();
// Points the argument array \&_[] at a vector of elements 0..dim.
void setargarray(char **vector, int dim);
