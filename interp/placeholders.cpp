// Placeholders for parts of the interpreter nobody is building yet.
#include "interp/placeholders.h"

// Least behaviour until the command loop is built: commands come from the prompt.
int xcmdsrc = 0;
