// Conditions and the conditional commands: the condition table `iftab`, condition lists
// (`boolexp`), IF, XIF, WHILE, ASSERT and ELSE.  IF and ELSE push their object command
// back into the command loop; XIF and WHILE run the built-in control macros "_xif" and
// "_while" with the user's command lists wrapped literally.
#pragma once

#include "interp/keywords.h"

extern const keyword_entry iftab[];   // sorted; nif rows
extern const int nif;

// Parses a condition list: 0 false, nonzero true, or a negative parse result.
int boolexp(int cx);
int doif(int cx);            // IF, XIF, WHILE, ASSERT
int doelse();
// 1 when the text holds a reference to something that can have a value: "\\\\", \%x,
// \&x[...], \$(...), \m(...), \v(...) or \fname(...); else 0.
int chkvar(const char *text);
