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
