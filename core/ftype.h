// File types and file selection: name patterns for text and binary files,
// the content scan, and the filter that applies the date, size, backup,
// exception, link and type conditions of SEND and DIRECTORY.
#pragma once

// Results of scanfile(); -1 is unknown.
enum : int {
    SCAN_TEXT7 = 0,   // 7-bit text
    SCAN_TEXT8 = 1,   // 8-bit text
    SCAN_UTF8 = 2,
    SCAN_UCS2 = 3,
    SCAN_TEXT = 4,    // text, decided by name only
    SCAN_BINARY = 5
};

constexpr int FTPATTERNS = 256;   // entries of each current pattern list
constexpr int FTPATROWS = 11;     // rows of the built-in pattern tables

// Current lists: heap strings, a NULL entry ends each list.
extern char *txtpatterns[FTPATTERNS + 1];
extern char *binpatterns[FTPATTERNS + 1];
// Built-in rows, each ending in NULL: 1 this system; 2 WIN32 and OS/2,
// 3 VMS, 5 DOS, 6 TOPS10, 7 TOPS20 servers; the others empty.
extern const char *const *const txtp[FTPATROWS];
extern const char *const *const binp[FTPATROWS];

void initpat();
int matchname(const char *name, int current, int row);   // 0 text, 1 binary, -2 both, -1 neither
int scanfile(const char *name, int *order, int limit);
int fileselect(const char *name, const char *after, const char *before, const char *notafter,
               const char *notbefore, long smaller, long larger, int nobackup, int count,
               char **exceptions);
