// Conditions and the conditional commands: the condition table `iftab`, condition lists
// (`boolexp`), IF, XIF, WHILE, ASSERT and ELSE.  IF and ELSE push their object command
// back into the command loop; XIF and WHILE run the built-in control macros "_xif" and
// "_while" with the user's command lists wrapped literally.
#pragma once

#include "core/keywords.h"

extern const keyword_entry iftab[];   // sorted; nif rows
extern const int nif;

// Parses a condition list: 0 false, nonzero true, or a negative parse result.
int boolexp(int cx);
int doif(int cx);            // IF, XIF, WHILE, ASSERT

// IF AVAILABLE asks the security layer which methods this program has; it registers its
// answers at start-up.  Until then none is there.
struct cond_availops {
    int (*krb4)();
    int (*krb5)();
    int (*ntlm)();
    int (*srp)();
    int (*ssl)();
    int (*crypt)();
    int (*ssh)();
};
extern cond_availops condavail;
void cond_availregister(const cond_availops &ops);
int doelse();

// IF with one comparison of two quantities that are numerals or plain \%c variables,
// perhaps negated and in parentheses, and a plain object command, as a macro gives it:
// what the command loop needs to run it without the parser.
struct quickif {
    int value;            // the condition's truth
    int ifc, items, nots; // the last item, the items and negations read
    const char *object;   // the object command, to the end of the buffer
};
// s is the text after the command word.  0 when the IF has that shape (q filled, nothing
// changed), -1 when it must be parsed.
int quickifshape(const char *s, quickif &q);
// Runs the IF quickifshape accepted, after the command's bookkeeping: the IF state, and
// the object command pushed when the condition holds.
void quickifrun(const quickif &q);
// 1 when the text holds a reference to something that can have a value: "\\\\", \%x,
// \&x[...], \$(...), \m(...), \v(...) or \fname(...); else 0.
int chkvar(const char *text);
