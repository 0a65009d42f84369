// Where the unprefixed file-management commands act (the locus), and the name of the
// current file character set that TYPE, SET TERMINAL and TRANSLATE offer as a default.
#pragma once

extern int locus;            // 1 local, 0 remote (sent to the other side as REMOTE requests)
extern int autolocus;        // the locus follows FTP connections as they open and close

// Makes the locus local (nonzero) or remote; says so when announce is set and messages
// are on, unless nothing changes or the program is exiting.
void setlocus(int value, int announce);
void setautolocus(int value);
// The keyword of the current file character set, "" when it has none; valid until the
// next call.
const char *getdcset();
