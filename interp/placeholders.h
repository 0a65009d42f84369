// Placeholders for parts of the interpreter nobody is building yet: the
// least behaviour their callers need, each until its module is built.
#pragma once

#include "interp/lexer.h"

// Command loop: the current command source (0 prompt, 1 command file, 2 macro).
extern int xcmdsrc;

<<<<<<< HEAD
// Interrupts and exit: the macro table the hooks are looked up in, and state they reset.
struct macro_entry {
    char *kwd;               // name
    char *mval;              // definition
    int flgs;
};
extern macro_entry *mactab;  // sorted by name
extern int nmac;             // rows in use
int mlook(macro_entry *table, const char *name, int n);   // row, -1 none, -2 ambiguous
int delmac(const char *name, int exact);   // 0 deleted, negative when not found
int dostop();                // unwinds every command level
extern int unkmacro;         // "on_unknown_command" is running
extern int cdactive;         // CD is parsing its argument
#include "interp/lexer.h"
extern preprocessor_fn xxstring;   // the backslash evaluator, NULL when none
=======
// The parser's evaluation hook; SET COMMAND QUOTING OFF makes it NULL.
extern preprocessor_fn xxstring;
// Least behaviour until the backslash evaluator is built: copies the text as it stands.
int zzstring(const char *src, char **out, int *room);

// Least behaviour until conditions are built: the reference forms, by their text alone.
int chkvar(const char *text);

// Least behaviour until macros are built: an empty table, looked up exactly, case ignored.
struct macro_entry {
    char *name;
    char *definition;
    short flags;
};
extern macro_entry *mactab;
extern int nmac;
int mxlook(const macro_entry *table, const char *name, int n);

// Least behaviour until the command loop is built: always the prompt level.
extern int cmdlvl;
>>>>>>> d550ccf (Build the lexer, recall, keyword lookup, field parsers, queries and expressions)
