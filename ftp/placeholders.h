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
int doftpget(int code, int x);   // GET, REGET, RETRIEVE, MGET routed to FTP
extern int ftp_fai;          // an FTP command failed
extern int ftp_dis;          // the FTP transfer display style (SET FTP DISPLAY)
int doftptyp(int type);      // ASCII (0), BINARY (1)
int doftpsite();             // SITE
int dosetftppsv();           // PASSIVE

// Command-line options: the FTP personality's settings and options.
extern char *ftp_host;       // the FTP host, NULL when no FTP connection is open
extern int ftp_cmdlin;       // FTP from the command line: 1, 2 with files to transfer
extern char *ftp_logname;    // the FTP login name, NULL none
extern int ftp_action;       // the command line's FTP action letter, 0 none
int doftparg(char c);        // one FTP personality option ('U' the URL); negative on error

// Command line (a URL or the FTP personality): the connection and its file transfers.
int ftpopen(const char *host, const char *port, int tls);   // 0 or less on failure
int cmdlinget(int stay);     // downloads the files named on the command line
int cmdlinput(int stay);     // uploads them
// Built-in variables: the FTP client's state, until it is built.
extern int ftpcode;              // the last reply code
extern char ftp_reply_str[1024]; // the last reply line
extern char ftp_srvtyp[32];      // the server's system type
int ftpisloggedin();             // 1 when connected and logged in
const char *ftp_authtype();      // the security type, "NULL" none
const char *ftp_cpl_mode();      // control protection level: "clear", "safe", ...
const char *ftp_dpl_mode();      // data protection level
