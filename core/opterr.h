// The errors of command-line options, shared by every personality's option handlers, and
// the interrupt that ends the program while the command line is processed.
//
// Convention: while options are processed at the command prompt (`what` 32) an error is
// printed by pmsg and processing stops with result 0; otherwise it ends the program
// through fmsg (fatal, exit status 1).
#pragma once

// pmsg: the text and a line end; 0.  fmsg: fatal with the text.  fatal2: "\"arg\" - msg"
// (at most 255 characters) through fatal, or only printed when `what` is 32; 0 then.
// clerr: pmsg at the prompt, else fmsg; returns -1 for the caller to pass on.
int pmsg(const char *text);
[[noreturn]] void fmsg(const char *text);
int fatal2(const char *arg, const char *msg);
int clerr(const char *text);

// SIGINT while the command line is processed: only recorded (sig_int_pending); the
// command line sees it when the step it interrupted returns and ends the program with
// status 1 (clchkint), as long as cl_active is set.
extern int cl_active;
void cl_int(int sig);
void clchkint();
