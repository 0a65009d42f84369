// Keyword tables: the row type every vocabulary of the command language uses, the lookup
// that accepts any unique abbreviation (with its small cache), and the column listings
// that "?" help shows for keywords and file names.
//
// A table is a constant array of rows sorted by word, ignoring case, with its row count in
// a separate int (`cmdtab` / `ncmd`).  The lookup relies on that order: it stops at the
// first row whose first letter sorts after the word's and decides ambiguity by the next
// row alone.  Order is checked by unit tests, never at run time.
#pragma once

struct keyword_entry {
    const char *word;   // compared ignoring case; a switch's word begins with '/'
    int value;          // what the word stands for
    int flags;          // KW_* bits
};

enum : int {
    KW_INVISIBLE = 1,    // matches, but "?" lists it only when something it begins with was typed
    KW_ABBREV = 2,       // extra row holding a short form of another row (always also invisible)
    KW_HELPONLY = 4,     // help topic: completion refuses it outside HELP
    KW_ARG = 8,          // the switch takes a value (completion appends ':')
    KW_NORECALL = 16,    // the command is kept out of the recall ring and the logs
    KW_NOPUSH = 64,      // hidden from "?" while shell access is disabled
    KW_NOLOCAL = 128,    // hidden from "?" while outbound connections are disabled
};

// Exact word or unique abbreviation: the row's value; -1 no match, -2 ambiguous (the index
// is then the first matching row), -3 empty word or no rows.
int lookup(const keyword_entry *table, const char *word, int n, int *index);
// Whole word only, table need not be sorted; -1 no match, -3 empty word or table.
// A one-letter word is lowered in place, as callers pass their atom.
int xlookup(const keyword_entry *table, char *word, int n, int *index);
// The word of the first row with this value, or NULL.
const char *rlookup(const keyword_entry *table, int n, int value);

// The lookup cache: frequent exact words answer without a scan.  `luinit` is called once by
// the interpreter's initialisation with the four tables whose words it caches.
void luinit(const keyword_entry *cmdtab, int ncmd, const keyword_entry *iftab, int nif,
            const keyword_entry *vartab, int nvar, const keyword_entry *fnctab, int nfnc);
constexpr int LUCACHE = 32;
extern int lusize;                          // slots in use
extern long lucalls, luhits, xxhits, luloop; // statistics, written to the debug log at exit

// Keyword-field state.
extern int cmkwflgs;         // flags of the row matched last
int cmgkwflgs();
extern char ppvnambuf[25];   // unevaluated text of the last keyword when it was evaluated
extern int havetoken;        // a token command was already used in this command (command loop)
extern int topcmd;           // command being parsed; HELP (14) suppresses the macro hint
constexpr int XXHLP = 14;

int chktok(const char *tokens);   // token character equal to the atom's first, or 0
int test(int a, int b);           // 1 when a AND b is not zero

// Column listings for "?".  kwdhelp flags: 1 something was typed, 2 help-only rows asked for,
// 4 switch table (names of KW_ARG rows get ':').  `filhelp` lists the names of the last
// wildcard expansion: 1, 0 when the user stopped the pager (or no names), -9 on error.
void kwdhelp(const keyword_entry *table, int n, const char *prefix, const char *before,
             const char *after, int lines, int flags);
int filhelp(int n, const char *before, const char *after, int lines);

// The text with a blank after every character; the buffer is replaced by the next call.
const char *vxspread(const char *text);
