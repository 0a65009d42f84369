// Program start-up: the personality chosen by the program name, the pre-scan of the
// arguments, the version text, the banner and the main loop. `vxmain` is the body of main
// (core/main.cpp only calls it); every way out goes through doexit.
#pragma once

// Personalities (`howcalled`). 2 is never used.
enum {
    I_AM_TOLVEX = 0,   // the normal program
    I_AM_TELNET = 1,   // "telnet", "ttelnet"
    I_AM_ZTVD = 3,     // "ztvd": the service daemon
    I_AM_FTP = 4,      // "ftp"
    I_AM_HTTP = 5,     // "http"
    I_AM_SSHSUB = 6,   // "tolvex-sshsub": file-transfer server on stdin/stdout
    I_AM_SSH = 7       // only from an ssh URL
};

int vxmain(int argc, char **argv);    // never returns normally

// The personality for a program name without its directory (whole name, any case).
int vxpersonality(const char *name);

void prescan();                // early pass over the arguments; runs once
void makever();                // builds versio, vernum, xvernum
int isabsolute(const char *name);   // 1 when the name begins with "/" or "~"
int is_a_tty(int fd);          // isatty, but always 1 in service mode
void getexedir();              // sets exedir (ending in "/")
char *findinpath(const char *name);  // full name of an existing file, or NULL
int getiobs();                 // allocates zinbuffer and zoutbuffer: 0 or -1
void herald();                 // the banner
