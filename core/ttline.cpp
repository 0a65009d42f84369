// The communication line: open, close, hang-up and lock files.
#include "core/ttline.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/ttio.h"

int ttyfd = -1;
int netconn = 0;
int ttpipe = 0, ttpty = 0, ttfdflg = 0;
int xlocal = 0;
int fdflag = 0;
int tvtflg = 0;
int ttcarr = 2;
long ttspeed = -1;
int ttpmsk = 255;
int telnetfd = 0, x25fd = 0;
int wasclosed = 0;
int haslock = 0;
char flfnam[129] = "";
char lock2[128] = "";
char lockpid[16] = "";
char *DIRCMD = nullptr;

// First interface step: inherited descriptors only.
int ttopen(const char *name, int *lcl, int modem, int) {
    if (!name || !*name || modem < 0 || std::strspn(name, "0123456789") != std::strlen(name))
        return -1;
    ttyfd = std::atoi(name);
    xlocal = ttyfd != 0;
    if (lcl) *lcl = xlocal;
    ttfdflg = 1;
    return 0;
}

int ttclos(int) {
    if (ttyfd >= 0 && !ttfdflg) close(ttyfd);
    ttyfd = -1;
    ttfdflg = 0;
    wasclosed = 1;
    return 0;
}

int tthang() { return 0; }
int ttres() { return ttyfd < 0 ? -1 : 0; }
int ttlock(const char *) { return -1; }
int ttunlck() { return 0; }
int ttrpid(const char *) { return -1; }
int ttchkpid(const char *) { return 1; }
const char *ttglckdir() { return "/var/lock"; }
const char *xxlast(const char *s, int c) { return s ? std::strrchr(s, c) : nullptr; }
