// The service daemon's login: the front end `ztvlogin`, the prompted login `vxxlogin`
// (also behind REMOTE LOGIN), the account checks `zvuser` and `zvpass` through PAM or as
// an anonymous guest in a chroot jail, the forbidden-user file, wtmp records, the
// logout, the system log and SHOW ZTV.
//
// Invariants: no password reaches a log; once `zvpass` has changed the identity the
// process can never regain the former one; every text a client chose reaches syslog,
// wtmp and the session database bounded, control characters as "_".
#pragma once

#include <pwd.h>

#include "commands/set/setscript.h"   // ztvprompt

extern int askpasswd;        // zvuser accepted a name; a password is expected
extern char zvuname[64];     // the accepted user name
extern char zvhome[4097];    // the home directory after login
extern char *home;           // the home directory ("/" for guests)
extern char *pam_pw;         // the password for PAM's prompts, NULL none
extern int wtmpfd;           // the open wtmp file, 0 not open yet
extern char vxsysline[32];   // the terminal line of the wtmp records
extern int defumask;         // file-creation mask after login (022)
extern int ztv_retry;        // login attempts (3)
extern int ztv_timo;         // server idle limit after login, seconds (300)

void ztvlogin();             // returns logged in, when no login is needed, or ends the program
// Starts the whole-login time limit (logintimo) once, from the connection's first
// negotiation on: past it the program ends with status 1 wherever it is reading.
void ztvlimit();
[[noreturn]] void ztvended();   // the session ends with status 1 (a REQUIRED option failed)
int vxxlogin(const char *user, const char *pass, const char *acct, int interactive);
[[noreturn]] void vxxlogout();   // ends the program with status 0
int zvuser(const char *name);      // 1 the name may log in (a password is expected)
int zvpass(const char *password);  // 1 logged in
// What a name zvuser refused gets instead of zvpass: the password asked (or taken from
// password) and refused as a wrong one would be; always 0.
int zvrefuse(const char *password);
int checkuser(const char *name);   // 1 forbidden (or empty)
struct passwd *sgetpwnam(const char *name);
char *sgetsave(const char *text);
int zvlogout();
void logwtmp(const char *line, const char *user, const char *host);
void zsyslog();
int sho_ztv();               // SHOW ZTV: 1, 0 for guests

// One line of the login dialogue under the prompt, echoed or not: 0 read into buf, -4 end
// of input, -10 time out, -3 the client started a transfer, -1 the attempt ends.
int loginline(const char *prompt, int echo, char *buf, int size);

// The wtmp record of a login (user and host) or a logout (both empty): 384 bytes.
constexpr int WTMPRECSIZ = 384;
void mkwtmprec(unsigned char *rec, const char *line, const char *user, const char *host,
               long when);
