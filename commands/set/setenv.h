// Program environment settings: background, suspension, the external editor, browser and
// FTP client, the printer, the temporary and default directories, the start-up file, the
// service daemon's syslog level and the bell (commands/set/setenv.cpp).
#pragma once

constexpr int EXTPATHL = 4097;   // full path of an external program, with its NUL
constexpr int EXTOPTSL = 128;    // its options, with the NUL

extern char editor[EXTPATHL];    // SET EDITOR: full path, "" none
extern char editopts[EXTOPTSL];
extern char browser[EXTPATHL];   // SET BROWSER
extern char browsopts[EXTOPTSL];
extern char ftpapp[EXTPATHL];    // SET FTP-CLIENT (the built-in client does not use it)
extern char ftpopts[EXTOPTSL];
extern char *tempdir;            // SET TEMP-DIRECTORY, NULL none

int setprinter();                // SET PRINTER
int setbell();                   // SET BELL
