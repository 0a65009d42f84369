// The backslash evaluator: `zzstring` turns a text holding backslash escapes into plain
// text (variables, macro arguments, array elements, built-in variables and functions,
// environment variables, macro definitions, substrings and numeric codes).  Every parse
// call takes it as its preprocessor through the hook `xxstring`; command handlers call it
// directly.
//
// Invariants: reentrant through recursion (a value that is evaluated again is handled by
// a nested call writing into the same output); at most ZZ_MAXDEPTH activations are active
// at once; every return gives the nesting count back its value at entry.  Room is counted
// in characters, the buffer holding one byte more for the terminating NUL.
#pragma once

#include "interp/lexer.h"   // preprocessor_fn

#include <memory>

// The parser's evaluation hook: zzstring, or NULL while SET COMMAND QUOTING is OFF (the
// fields are then taken as typed).
extern preprocessor_fn xxstring;

// Evaluates src at *out with *room characters of room.  0: the text is stored and
// terminated, *out points at its NUL (a further call appends) and *room is reduced by the
// characters stored.  -1: failure; *out and *room keep their values at entry and the
// buffer holds unusable partial text.  An empty src stores a NUL and returns 0; a NULL src
// or *out returns -1 (a NUL is stored at a non-NULL *out).
int zzstring(const char *src, char **out, int *room);

// The text of \%c (c the character after the percent sign, at most 127), before the
// evaluation its reference gives it; NULL when never set.
const char *pctvalue(unsigned char c);
// The text of \%c when evaluating its reference can only give that text back: it holds no
// backslash ("" when never set); NULL when it holds one or c names no such variable.
const char *pctplain(unsigned char c);

// Room of `size` bytes for one evaluation's result.  The commands of a loop evaluate on
// every pass, so the room is kept from one to the next; an evaluation that starts while the
// kept room is taken (a function that runs commands) gets room of its own.  An interrupt
// that jumps out of an evaluation leaves the kept room taken; later ones then allocate.
class evalroom {
  public:
    explicit evalroom(int size);
    ~evalroom();
    evalroom(const evalroom &) = delete;
    evalroom &operator=(const evalroom &) = delete;
    char *data() const { return buf; }

  private:
    std::unique_ptr<char[]> own;
    char *buf = nullptr;
};

// Set by \fpattern to tell the command that reads the field that it is a wildcard
// pattern; cleared on entry to every activation.
extern int ispattern;

constexpr int ZZ_MAXDEPTH = 100;   // nested activations before "definition is circular"
constexpr int VNAML = 4096;        // name buffer: names in parentheses keep 4095 characters
constexpr int FNARGS = 6;          // arguments passed to a built-in function
