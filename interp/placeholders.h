// Placeholders for parts of the interpreter nobody is building yet: the
// least behaviour their callers need, each until its module is built.
#pragma once

#include "interp/lexer.h"

// Command loop: the current command source (0 prompt, 1 command file, 2 macro).
extern int xcmdsrc;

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

// Least behaviour until the backslash evaluator is built: copies the text as it stands
// (pass it where a field must be evaluated, e.g. a number field's expression).
int zzstring(const char *src, char **out, int *room);

// Least behaviour until conditions are built: the reference forms, by their text alone.
int chkvar(const char *text);

// Least behaviour until macros are built: exact lookup, case ignored.
int mxlook(const macro_entry *table, const char *name, int n);

// Least behaviour until the command loop is built: always the prompt level.
extern int cmdlvl;

// Start-up: the command levels it runs to their end and the calls it makes.
extern int tlevel;     // open command files, -1 none
extern int maclvl;     // macro level, -1 none

void cmdini();                      // the interpreter's buffers and stack
int parser(int mode);               // the command loop: 0 interactive, 1 run to end
int doinit();                       // pushes the init file
int doztvdinit();                   // pushes the service configuration file
int dotake(const char *name);       // pushes a command file: 1, or 0 with success 0
int addmac(const char *name, const char *def);   // row index of a macro, negative failure
int dodo(int index, const char *args, int flags);  // 1 started, 0 refused, -1 bad index
void fixcmd();                      // recovery after an interrupt
void initfloat();                   // floating-point state of the S-expressions
