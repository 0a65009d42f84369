// Placeholders for parts of the FTP client nobody is building yet.
#include "ftp/placeholders.h"

// Least behaviour until the FTP client is built: never connected.
int ftpisconnected() { return 0; }
// Least behaviour until the FTP client is built: no connection record.
char ftplogbuf[1024] = "";
int ftplogactive = 0;
int ftplogprev = 0;
// Least behaviour until the FTP client is built: no connection to close.
int ftpbye() { return 0; }
