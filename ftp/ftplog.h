// The FTP connection's record in the connection log: begun when a connection is logged
// in (and again after FTP USER), ended with its elapsed time when the connection closes or
// is lost.  The record is one line of blank-separated fields, at most 1023 characters; text
// from the user or the server enters it only with its control characters made "_".
#pragma once

extern char ftplogbuf[1024];   // the record of the current or last FTP connection
extern int ftplogactive;       // a record is begun and not yet ended
extern long ftplogprev;        // elapsed seconds of the last ended record, 0 none

void dologftp();               // ends any open record and begins a new one
void ftplogend();              // ends the open record and writes it when LOG CONNECTIONS is on
// text when neither NULL nor empty, else alternative when that is not, else "(none)".
const char *strval(const char *text, const char *alternative);
