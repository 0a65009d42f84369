// Placeholders for parts of the FTP client nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// 1 while an FTP control connection is open.
int ftpisconnected();
// The FTP client's connection record, whether it is active, its last elapsed time.
extern char ftplogbuf[1024];
extern int ftplogactive;
extern int ftplogprev;
// Closes an open FTP connection (QUIT); called at exit.
int ftpbye();

// Dispatcher: FTP routing and the FTP client's commands.
extern int ftpget;           // GET-PUT-REMOTE: 0 own protocol, 1 FTP, 2 FTP when connected
int ftpisopen();             // 1 while an FTP connection is open
int doxftp();                // FTP command
int doftprmt(int code, int x);   // REMOTE routed to FTP
int doftpusr();              // USER, LOGIN
int doftpacct();             // ACCOUNT
int doftpres();              // LOGOUT
int doftpput(int code, int x);   // MSEND, MMOVE routed to FTP
int doftptyp(int type);      // ASCII (0), BINARY (1)
int doftpsite();             // SITE
int dosetftppsv();           // PASSIVE
