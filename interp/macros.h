// Macros and local variables: the sorted macro table and its three lookups, the one entry
// point through which every macro, \%x variable and array element is defined or deleted
// (addmac, delmac), starting a macro level with arguments (dodo) and running one to its
// end (domac), the argument splitter xwords, literal wrapping of command lists for the
// control macros (litcmd), SHIFT, LOCAL and the built-in macros.
//
// Invariants: mactab rows 0..nmac-1 are sorted by name ignoring case (byte order after
// folding letters); every change increments mtchanged, so a caller holding a row index
// looks the name up again when it moved.  Per macro level (0..127) the level's \%0..\%9
// (m_arg) and its argument vector (m_xarg) stay allocated after the level ends and are
// overwritten by the next dodo at that level.  LOCAL lists hang off localhead by command
// level so that popclvl and dostop can always reach them.
#pragma once

#include "interp/cmdloop.h"

constexpr int MAC_MAX = 16384;    // rows of the macro table
constexpr int MACLEVEL = 128;     // macro levels 0..127
constexpr int MAXARGLIST = 1024;  // arguments of one macro call
constexpr int MAXLOCALS = 64;     // words one LOCAL command splits

struct macro_entry {
    char *name;                   // as first defined (case kept)
    union {
        char *definition;         // the text
        char *mval;               // older spelling, still read by the expression evaluator
    };
    short flags;                  // 1: not offered by DO's lists and completion
};

extern macro_entry *mactab;       // MAC_MAX rows, allocated once by macini
extern int nmac;                  // rows in use
extern int mtchanged;             // incremented on every change of the table

// Per macro level.
extern char *macp[MACLEVEL];      // next command in the level's text
extern char *macx[MACLEVEL];      // start of the text (GOTO restarts there)
// A number that no earlier text of the level had: it changes whenever the level is given a
// text, so what was worked out from one text (a label's place) is never taken for another
// that happens to sit at the same address.
extern unsigned macxgen[MACLEVEL];
extern char *m_arg[MACLEVEL][10]; // \%0..\%9
extern char **m_xarg[MACLEVEL];   // argument vectors, MAXARGLIST + 1 entries each
extern int n_xarg[MACLEVEL];      // argument count plus one
extern int macargc[MACLEVEL];     // the same (the count of \&_[] elements in use)
extern char *mrval[MACLEVEL];     // return value left by the macro that ran at the level

// Top level: \%0..\%9 live in g_var and are mirrored into toparg.
extern char *toparg[MAXARGLIST + 2];
extern int topargc;               // top-level arguments plus one
extern char **topxarg;            // toparg

// LOCAL save lists, one per command level.
struct local_node {
    char *name;                   // heap copy
    char *value;                  // heap copy, NULL when the name had no value
    local_node *next;
};
extern local_node *localhead[CMDSTKL];

extern int tra_asg;               // SET TRACE ASSIGNMENTS: report every definition

// Table set-up.  macini: -1 when memory is lacking.  initmac: empties the table and
// clears every level, variable and array.
int macini();
void initmac();

// Lookups: the row index; -1 not found; -2 ambiguous (mlook only); -3 empty name (and,
// for mxxlook, an empty table).  mlook accepts unique abbreviations, mxlook wants the
// whole name (case ignored), mxxlook the whole name with case.
int mlook(const macro_entry *table, const char *name, int n);
int mxlook(const macro_entry *table, const char *name, int n);
int mxxlook(const macro_entry *table, const char *name, int n);
// 1 when the name is an associative-array element such as foo<bar>.
int isaa(const char *name);

// Defines: a macro name gives its row index; a \%x variable or an array element gives 0;
// an empty definition deletes (0).  Failures: -1 (bad name, no memory, table full);
// array elements: -3 undeclared, -2 subscript beyond the dimension, -4 no memory.
int addmac(const char *name, const char *definition);
// Joins lines (ended by an empty string or NULL) and defines the result.
int addmmac(const char *name, const char *const *lines);
// Deletes a macro (exact 1: whole name only; 0: a unique abbreviation), a \%x variable or
// an array element: 0, or a negative lookup or reference result.
int delmac(const char *name, int exact);
int xdelmac(int index);
int traceval(const char *name, const char *value);

// Pushes a macro level for row index with the argument text (NULL for none); flag bits
// as in the command stack (cmdloop.h), plus CF_KEEPRV.  1 started; 0 refused with a
// message (nested too deeply); -1 for a negative index.
int dodo(int index, const char *args, int flags);
// Defines name as text and runs it to its end (command loop and protocol engine);
// returns success.
int domac(const char *name, const char *text, int flags);

// Splits text in place into words 1..max; braces group, and so do doublequotes while
// dblquo is on.  With a vector, entries 0..max are cleared and 1.. point into the text;
// without one (NULL), the words become the current macro level's arguments.  restflag:
// word max takes the rest of the text.  The number of words.
int xwords(char *text, int max, char *vector[], int restflag);
// Copies a command list, wrapping a braced list as {\flit(...)}; both cursors advance.
// 0, or -1 when the braces do not balance or the room runs out.
int litcmd(char **src, char **dst, int room);

int doshift(int n);               // SHIFT: 1, or 0 for a negative count
// RETURN from a macro or PROMPT level with a value (evaluated): 1, or 0 after a message.
int doreturn(const char *value);
// _GETARGS (84) and _PUTARGS (85): a construct's body sees and changes the arguments of
// the macro that contains it.  1, or 0 below macro level 1; a negative parse result.
int dogta(int code);
int dolocal();                    // LOCAL: parses the rest of the command; -9 on failure
int addlocal(const char *name);   // 0, -1 no memory, -9 reported
void freelocal(int level);        // releases a level's list without restoring
void poplocal(int level);         // restores the level's saved values, then frees them
// The current value of a macro, \%x or array element (NULL when it has none); isarray,
// letter and subscript tell what kind of name it was.
const char *vardef(const char *name, int *isarray, int *letter, int *subscript);

// The name of the macro running at a macro level ("" when none).
const char *macroname(int level);

// The built-in macros, in their fixed order (cmdini calls it).
void defbuiltinmacros();
