// Placeholders for parts of the interpreter nobody is building yet.
#include "interp/placeholders.h"

// Least behaviour until the command loop is built: commands come from the prompt.
int xcmdsrc = 0;
// Least behaviour until the macro table is built: no macros.
macro_entry *mactab = nullptr;
int nmac = 0;
int mlook(macro_entry *, const char *, int) { return -1; }
int delmac(const char *, int) { return -1; }
// Least behaviour until the command loop is built: only the prompt level exists.
int dostop() { return 0; }
int unkmacro = 0;
int cdactive = 0;
// Least behaviour until the backslash evaluator is built: fields are taken as typed.
preprocessor_fn xxstring = nullptr;
