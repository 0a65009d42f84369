// Transaction log (verbose, brief and FTP-server "xferlog" forms), the
// connection log and the program's one way into syslog.
//
// Text that came from a user or a peer reaches a log line only through
// logclean() (control characters as "_") and reaches syslog only as an
// argument of a fixed format.
#pragma once

#include <string>
#include <string_view>

extern int tralog;            // transaction log open (ZTRANSLOG)
extern int tlogfmt;           // 0 brief, 1 verbose, 2 FTP-server style
extern int tlogsep;           // separator of the brief form (',' when 0)
extern int xferlog;           // FTP-server log wanted; once open, its descriptor
extern char *xferfile;        // its name, NULL for "/var/log/ztvd.log"
extern int ztvlogopen;        // that log is open
extern char cxlogbuf[1025];   // the current connection record
extern int cx_active;         // a connection record is open
// What the floors above add, registered by start-up: what happens when a connection's
// record ends (the command locus), the word for a transfer mode in a brief record ("" until
// registered), and the FTP client's connection record with its elapsed seconds and
// whether it is connected (none until registered).
extern void (*cxlocus)();
extern const char *(*xlogmode)(int mode);
extern const char *(*ftplogrec)(long *prev, int *connected);
extern int dialog;            // connection log open
extern char diafil[4097];     // its name
extern int didsetlin;         // a SET LINE or SET HOST was ever given
extern int vxxsyslog;         // syslog level (6)
extern int vxxlogging;        // syslog has been opened

// Verbose record kinds of dotlog() (the numbers of the debug kinds).
int dotlog(int kind, const char *label, const char *text, long n);
int doxlog(int flags, const char *name, long size, int mode, int failed, const char *reason);

void dologline();
void dolognet();
void dologend();
long dologshow(int how);
int diaopn(const char *name, int append, int keep);

int doztvlog();
// The xferlog line for a transfer file being closed: channel ZINFILE (sent)
// or ZOFILE (received).  0 written, -1 not.
int doztvxfer(int channel);

int vxsyslog(int level, int ok, const char *name, const char *text1, const char *text2);

// The text with every control character (and, with blanks set, every blank)
// replaced by "_".
std::string logclean(std::string_view text, bool blanks = false);
