// The service mode's settings: given as extended options or by SET ZTV, obeyed by the
// service login and listed by SHOW EXTENDED-OPTIONS.  Plain variables with their
// defaults; every file name is stored fully qualified when it can be.
#pragma once

extern int vxxanon;          // anonymous logins allowed (1)
extern int vxxpriv;          // accounts with uid 0 may log in (0)
extern int vxxwtmp;          // write wtmp records (1)
extern char *userfile;       // forbidden-user file, NULL for "/etc/ftpusers"
extern char *wtmpfile;       // wtmp file, NULL for "/var/log/wtmp"
extern char *helpfile;       // local text for HELP, NULL none
extern int logintimo;        // seconds allowed for logging in (300), 0 to 7200
