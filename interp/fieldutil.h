// Helpers the field parsers share (keywords, numbers, words, text, files); not for use
// outside the parser package.
#pragma once

#include "interp/lexer.h"

int cmsetdef(const char *dflt);   // copy the default into cmdefault; -9 when too long
void cmhelp(const char *help, const char *own);   // " help" and the command again
int cmtoolong();                  // "Command or field too long" (not after an interrupt); -9
int cmtimedout();                 // 0 read again, -10 the field's time ran out
// The field-end codes every parser treats alike: -10 (read again until the field's time
// runs out) and -9 (reported).  1 when *x holds the next word's code, 0 when the parser
// returns *x, -1 when the code is the parser's own to handle.
int cmcommon(int *x, int swmode);
int cmeval(preprocessor_fn f, const char *text);  // into atxbuf: 0, or -2
void cmtakedef();                 // Esc on an empty field: the default, shown and added
