// The local system, file and display commands that live beside the dispatcher: each takes
// the command code and returns docmd's results.
#pragma once

extern char editfile[4097];  // the last file edited, "" none
extern char browsurl[4096];  // the last URL browsed, "" none

int dorun(int cx);           // PUSH, RUN, SPAWN, "!", "@"
int doexec(int cx);          // EXEC
int doredirect(int cx);      // REDIRECT, "<"
int dosuspend(int cx);       // SUSPEND, Z
int dospace(int cx);         // SPACE
int dowho(int cx);           // WHO
int doping(int cx);          // PING
int domanual(int cx);        // MANUAL
int doedit(int cx);          // EDIT
int dobrowse(int cx);        // BROWSE
int doprint(int cx);         // PRINT
int dopwd(int cx);           // PWD, LPWD
int domkdir(int cx);         // MKDIR, LMKDIR, RMDIR, LRMDIR
int dochroot(int cx);        // CHROOT
int doversion(int cx);       // VERSION
int docopyright(int cx);     // COPYRIGHT
int dowhere(int cx);         // WHERE
int doorient(int cx);        // ORIENTATION
int doscreen(int cx);        // SCREEN, CLS
int dobeep(int cx);          // BEEP
int doclear(int cx);         // CLEAR
int doreset(int cx);         // RESET
int doassoc(int cx);         // ASSOCIATE
int donopush(int cx);        // NOPUSH, NOLOCAL
int dodebugcmd(int cx);      // DEBUG
int dotapi(int cx);          // TAPI
