// The script commands beside the dispatcher that are not in commands/basic.cpp: WRITE
// and WRITELN, EVALUATE, PROMPT, ARRAY, DATE, APC and the command-line command.
#include "commands/docmd.h"
#include "commands/handlers.h"

int dowrite(int cx) { return notyet(cx); }
int doeval(int cx) { return notyet(cx); }
int doprompt() { return notyet(XXPROMPT); }
int doarraycmd(int cx) { return notyet(cx); }
int dodate(int cx) { return notyet(cx); }
int doapc(int cx) { return notyet(cx); }
int docmdline(int cx) { return notyet(cx); }
