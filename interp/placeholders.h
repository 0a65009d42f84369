// Placeholders for parts of the interpreter nobody is building yet: the
// least behaviour their callers need, each until its module is built.
#pragma once

// Command loop: the current command source (0 prompt, 1 command file, 2 macro).
extern int xcmdsrc;
