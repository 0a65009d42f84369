// Helpers the field parsers share (keywords, numbers, words, text, files); not for use
// outside the parser package.
#pragma once

#include "interp/lexer.h"

int cmsetdef(const char *dflt);   // copy the default into cmdefault; -9 when too long
void cmhelp(const char *help, const char *own);   // " help" and the command again
int cmtoolong();                  // "Command or field too long" (not after an interrupt); -9
int cmtimedout();                 // 0 read again, -10 the field's time ran out
int cmeval(preprocessor_fn f, const char *text);  // into atxbuf: 0, or -2
void cmtakedef();                 // Esc on an empty field: the default, shown and added
