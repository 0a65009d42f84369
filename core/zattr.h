// File attributes, dates, permissions, copy, rename, print, seek and the
// root-directory jail.
//
// Date texts are exactly 17 characters "yyyymmdd hh:mm:ss" in local time.
// Results live in static buffers valid until the next call of the same
// function.  Every name is tested against the jail (zinroot) before use; a
// refusal is silent and leaves vxrooterr set for the caller's message.
#pragma once

#include <ctime>

// A counted text of the attribute record.
struct attrval {
    int len;
    char *val;
};

// The attribute record exchanged by the protocol engine and the file layer.
// Numbers are -1 when unknown, texts empty.
struct fileattr {
    long lengthk;       // length in units of 1024 bytes
    attrval type;       // A text, B binary, I image
    attrval date;       // "yyyymmdd hh:mm:ss"
    attrval creator;
    attrval account;
    attrval area;
    attrval password;   // carried, never sent nor applied
    long blksize;
    attrval access;
    attrval encoding;
    attrval disp;
    attrval lprotect;   // octal permissions; negative len: those of the replaced local file
    attrval gprotect;   // one character, 32 + (1 read, 2 write, 4 execute, 16 delete)
    attrval systemid;   // "U1" for this system
    attrval recfm;
    attrval sysparam;
    long length;        // length in bytes
    attrval reply;
};

extern char vxroot[4097];   // the jail directory, ending in "/"
extern int vxrootset;       // 0 no jail, else strlen(vxroot)
extern int vxrooterr;       // the last jail test found a name outside

// Root jail.
int zsetroot(const char *dir);          // 1, or -1 .. -5
char *zgetroot();                       // vxroot, or NULL without a jail
int zinroot(const char *name);          // 1 inside, 0 outside

// Dates.
char *zdtstr(time_t t);                 // date text of a time, "" when none
char *zfcdat(const char *name);         // modification date of a file, "" when none
time_t zstrdt(const char *text, int len);   // local time of a date text, -1 when malformed
char *zlocaltime(const char *utc);      // UTC date text as local date text, NULL when bad

// Attributes.
int zsattr(fileattr *xx);                          // fill for the file zchki accepted last
int zstime(const char *name, fileattr *yy, int how);  // how 0 apply, 1 compare dates

// Permissions.
int zsetperm(const char *name, int mode);          // 1 changed, 0 refused or failed
char *zgperm(const char *name);                    // octal mode word text
char *ziperm(const char *name);                    // "drwxr-xr-x" form

// Copy, rename, print, seek.
int zrename(const char *from, const char *to);     // 0, negative on failure
int zcopy(const char *from, const char *to);       // 0, -1 .. -6
int zprint(const char *options, const char *name); // 0, -1, -2
int zfseek(long pos);                              // 0 or -1
