// File names, wildcard expansion and directories.
//
// An expansion (nzxpand) fills one shared, sorted list of names kept in one string space;
// znext hands the names out once, zxrewind starts again, and the next expansion replaces
// the list. Every operation obeys the root-directory jail: a pattern or directory outside
// it yields nothing. Patterns that came from a peer are never handed to a shell.
#pragma once

#include <string>

// The full-path result of zfnqfp: one static instance, overwritten by each call.
struct fnfp_info {
    int len;      // length of the full path
    char *path;   // the caller's buffer holding it
    char *name;   // the file-name part inside path (after its last "/"), NULL when none
};

// nzxpand option bits (the low two bits: 1 files only, 2 directories only, 0 or 3 both).
constexpr int ZX_FILONLY  = 1;
constexpr int ZX_DIRONLY  = 2;
constexpr int ZX_RECURSE  = 4;
constexpr int ZX_MATCHDOT = 8;
constexpr int ZX_NOBACKUP = 16;
constexpr int ZX_NOLINKS  = 32;   // symbolic links to directories are files, not descended into

constexpr int ZMAXPATH = 4096;    // longest path the file layer handles

// Expansion settings and results.
extern char **mtchs;              // the names of the last expansion, maxnames entries
extern int maxnames;              // capacity of the name list (SET FILE LISTSIZE), 102400
extern int ssplen;                // size of the string space (SET FILE STRINGSPACE), 500000
extern int nxpand;                // names found by the last expansion
extern int fcount;                // names not yet handed out
extern int numfnd;                // names found so far, -1 after an overflow
extern int wildxpand;             // 1: expand through the shell (SET WILDCARD-EXPANSION)
extern char *lscmd;               // the command of the shell expansion, "echo"
extern int stathack;              // let the walker skip examining entries that cannot matter
extern int xdironly, xfilonly, xrecursive, xmatchdot, xnolinks, xnobackup;  // options in force

// Backup names and other results.
extern char znewbuf[4108];        // the last backup name
extern int vx_znewn;              // its number, -1 none
extern char *zhomdir;             // copy of HOME

// Wildcards.
int nzxpand(const char *pattern, int flags);  // names found, 0 none or refused, -1 overflow
int zxpand(const char *pattern);              // the expansion proper, options already set
int znext(char *buf);                         // names left (this one included), 0 none
int zxrewind();                               // the number of names; hands out from the first again
int zsetfil(int n, int what);                 // 1 set string space, 2 its size, 3 set list, 4 list size
int iswild(const char *text);                 // 1 holds an unquoted wildcard character

// Names.
fnfp_info *zfnqfp(const char *name, int size, char *buf);
void zstrip(const char *name, char **result);   // last path component, in a static buffer
void nzltor(const char *name, char *name2, int convert, int pathnames, int size);
void zltor(const char *name, char *name2);
void nzrtol(const char *name, char *name2, int convert, int pathnames, int size);
void zrtol(const char *name, char *name2);
void znewn(const char *name, char **result);    // backup name name.~N~ in znewbuf, NULL when none
int zcmpfn(const char *s1, const char *s2);     // 1 the same file
char *tilde_expand(const char *name);           // the name itself when it has no "~"
void tilde_reset();                             // forget the cached answer (the user changed)
char *whoami();                                 // the real user's name, NULL

// Directories.
int isdir(const char *path);
int zchdir(const char *dir);     // 1 changed, 0 not
char *zhome();
char *zgtdir();                  // the current directory, "./" when unknown
int zmkdir(const char *path);    // directories created, -1
int zrmdir(const char *path);    // rmdir result, -1
int zchkspa(const char *name, long size);  // always 1

int isabsolute(const char *name);   // 1 when the name begins with "/" or "~"

// File-name conversion's translation into ASCII (the character-set layer's, registered by
// start-up): the name stopping once size characters are out.  Until registered names
// pass as they are.
extern std::string (*zname_toascii)(const std::string &name, int size);
