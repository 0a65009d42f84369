// The top-level command table: every command word and token with its command code and
// flags, sorted by word ignoring case (the keyword lookup depends on the order; a unit test
// checks it).  Codes are the XX* values of interp/cmdcodes.h.
#pragma once

#include "core/keywords.h"

// Flag bit of a command row (beside the KW_* bits): the command touches local files or
// starts programs, so it is refused silently when the remote host sent it (APC) unless APC
// is unchecked.  Sub-keyword tables (WRITE FILE, OPEN WRITE, FILE OPEN...) mark their rows
// with the same bit and test it with hostrefused() (commands/docmd.h).
constexpr int CM_HOST = 256;

extern const keyword_entry cmdtab[];   // ncmd rows and an empty end row
extern const int ncmd;

// The characters that may begin a command without a keyword, and the code of each.
extern const char toktab[];            // "!#(.;:<@^{"
int tokcode(int c);                    // the command code of a token character, -1 none
