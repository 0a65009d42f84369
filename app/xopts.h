// Extended command-line options ("--name:value"), SET ZTV, the Telnet personality's option
// letters and the service-mode settings both of them set.
//
// Every file and directory value is stored fully qualified when it can be; settings given
// after the service configuration file has run (ztvdcf) are refused by SET ZTV.
#pragma once

#include "core/keywords.h"

// Service-mode settings (the service login obeys them; SHOW ZTV lists them).
extern int vxxanon;          // anonymous logins allowed (1)
extern int vxxpriv;          // accounts with uid 0 may log in (0)
extern int vxxwtmp;          // write wtmp records (1)
extern char *userfile;       // forbidden-user file, NULL for "/etc/ftpusers"
extern char *wtmpfile;       // wtmp file, NULL for "/var/log/wtmp"
extern char *helpfile;       // local text for HELP, NULL none
extern int logintimo;        // seconds allowed for logging in (300), 0 to 7200

// The on/off words: "0".."9" their digit, false/no/off 0, ok/on/true/yes 1.
extern const keyword_entry oktab[];
extern const int noktab;

// Extended options, sorted; flags 8 value required, 32 pre-scan only, 1 invisible.
extern const keyword_entry xargtab[];
extern const int nxargtab;
constexpr int XARGSLOTS = 36;
extern const char *xopthlp[XARGSLOTS];   // "--name..." by option value, NULL none
extern const char *xarghlp[XARGSLOTS];   // its description

// Fills xopthlp and xarghlp.
void inixopthlp();
// One extended option: 0 handled (or not for this pass), -1 any error.
int doxarg(const char *arg, int prescan);

// SET ZTV keywords and the command itself.
extern const keyword_entry ztvtab[];
extern const int nztvtab;
int setztv();

// The Telnet personality's letters of the argument at xargv; values of k, l and T are
// taken from the next argument.  0, or the result of pmsg after an error at the prompt.
int dotnarg(char x);
