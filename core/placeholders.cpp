// Placeholders for parts of the system layer nobody is building yet.
#include "core/placeholders.h"

#include "core/interrupts.h"
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/vxstring.h"
#include <cstring>
#include <string>
#include <strings.h>
// Least behaviour until the connections subsystem is built: only the value kept.
int whyclosed = 0;
// Least behaviour until the transfer display is built: never up; in local mode (or for
// FTP) it shows errors and warnings on lines of their own, nothing else.
int ft_win = 0;
int fdispla = 2;
void vxscreen(int f, char, long, const char *s) {
    if (!local && !(what & 128)) return;
    if (f == SCR_ERROR) vxxprintf("\n?%s\n", s ? s : "");
    else if (f == SCR_WARN) vxxprintf("\n%s\n", s ? s : "");
}
// Least behaviour until the file layer defines them: directories are not accepted.
int zchkod = 0;
int zchkid = 0;


// Least behaviour until the transfer display is built: no key is ever taken.
int chkint() { return 0; }

// Least behaviour until the transfer display is built: the error goes to the display.
void ermsg(const char *text) { vxscreen(SCR_ERROR, 0, 0, text); }
// Least behaviour until the transfer display is built: no key help.
void intmsg(long) {}


// Least behaviour until the transfer display is built: the rate it shows is kept.
long cps = 0, oldcps = 0;

// Least behaviour until SET LOGIN is built: no password.
char pwbuf[256] = "";
int pwflg = 0;
int pwcrypt = 0;
// Least behaviour until the transfer display is built: no time stamps yet.
double gtv = -1.0, oldgtv = -1.0;

// Least behaviour until the full-screen transfer display is built: a bar when it is, and
// nothing to prepare.
int thermometer = 1;
void fxdinit(int) {}
