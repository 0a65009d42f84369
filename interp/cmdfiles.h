// Command files: reading one command out of a file (comments, continuation lines, brace
// blocks), pushing a file as a command level (TAKE), finding the init file and the
// service configuration file, and the directory commands CD, CDUP, BACK and TCD.
//
// Invariants: at most MAXTAKE files are open (tlevel 0..53); each level's stream and
// name are released by popclvl.  inidir holds any init-file directory (up to 4096
// characters and "/"); every join into it and into `tolvrc` is bounded.
#pragma once

#include "interp/cmdloop.h"

#include <cstdio>

extern FILE *tfile[MAXTAKE];      // open command files
extern char *tfnam[MAXTAKE];      // their names (heap copies)
extern int tfline[MAXTAKE];       // last line read of each
extern int tlevel;                // innermost open file, -1 none
extern int dirline;               // line counter in directory mode
extern int techo;                 // SET TAKE ECHO
extern int cdactive;              // CD is parsing its argument
extern int cwdf;                  // the last directory change changed it
extern char inidir[TOLVRCL + 2];  // directory of the init file that was opened, or ""
// `tolvrc` (core/globals.h) is a buffer of TOLVRCL + 1 bytes: cmdini's, or start-up's
// when start-up set it first; it is written in place, never replaced.
extern char *anonfile;            // init file of anonymous service users, NULL none
extern char *ztvdconf;            // the service configuration file
extern char *vxcdpath;            // SET CD PATH, NULL none
extern char *prevdir;             // the directory before the last change, NULL none

// Directory-command codes the dispatcher passes to docd.
enum : int { XXCWD = 5, XXBACK = 147, XXCDUP = 240, XXLCWD = 244, XXLCDU = 245, XXTCD = 257 };

// Next command (or, dirmode 1, directory line) from fp into buf of max bytes: 0; -1 end
// of file; -2 no work buffer; -3 a line too long or holding NUL; -4 the command too long;
// -5 the file ended inside a "{" block (after a message naming the line it opened on).
int getnct(char *buf, int max, FILE *fp, int dirmode);
int dotake(const char *name);     // 1 pushed; 0 with success 0
int doinit();                     // pushes the init file as level 1 when it opens
int doztvdinit();                 // pushes the service configuration file
int docd(int code);               // 1 changed, 0 not, or a negative parse result
// The text a command line is logged and recorded as: "(not logged)" when it carries a
// secret, else the line itself.
const char *loggedas(const char *cmd);

// What the command files and the log ask of the command set above, registered by
// start-up.  Until then no command's fields carry a secret, a CD message file is never
// shown and the service starts from the settings as they are.
struct cmdfile_ops {
    // 1 when the fields after the word of command cx carry a password (SET, FTP, HTTP
    // and AUTHENTICATE subcommands that take one), else 0.
    int (*secret)(int cx, const char *rest);
    int (*remotesecret)(const char *word);    // 1 when that REMOTE subcommand takes one
    // Shows a file as TYPE does, paged or not, in character set tcs; > 0 when shown.
    int (*typefile)(const char *path, int page, int tcs);
    // The settings the service starts from before its configuration file is read.
    void (*serviceinit)();
};
extern cmdfile_ops cmdfileops;
void cmdfile_register(const cmdfile_ops &ops);
