// FTP GET and PUT of one file: the type chosen by name patterns (downloads) or a scan
// (uploads), the character sets, the transfer display and the transaction log, the
// server's modification time (MDTM) given to downloaded files and compared for updates,
// and what follows an upload (SITE CHMOD, the source deleted, moved or renamed, the
// stored file renamed).  Also the one-file forms of the FTP GET, REGET, PUT and APPEND
// commands.
#pragma once

#include "core/keywords.h"

#include <ctime>

extern int forcetype;        // /TEXT or /BINARY was given for this command

// Bits of putfile's flags.
enum : int { PUT_UPD = 1, PUT_REC = 2, PUT_SIM = 4, PUT_DIF = 8 };

// What putfile does besides sending.
struct ftp_putopts {
    int cx = 0;                      // 2 (FTP_APP) appends with APPE
    const char *asname = nullptr;    // the name on the server, NULL: from the local name
    int deleteafter = 0;
    const char *moveto = nullptr;    // move the source here afterwards
    const char *renameto = nullptr;  // rename the source to this template afterwards
    const char *srvrename = nullptr; // rename the stored file to this template
    int cnv = 2;                     // names: 0 literal, 1 converted, 2 automatic
    int unique = 0;                  // STOU
    int filetype = -1;               // -1 any, 0 text only, 1 binary only
    int perms = 0;                   // SITE CHMOD with the local permissions
    int lcs = -1, rcs = -1;          // the sets of a translated text transfer
    int flags = 0;
    bool recurse = false;            // found by recursion: the server's directory follows
};

// 0 transferred, 1 skipped (the local copy was complete), -1 failed or cancelled.
int getfile(const char *remote, const char *local, int recover, int append,
            const char *pipename, int xlate, int lcs, int rcs);
// 0 done (also "Recovery not needed"), 1 skipped by date, 3 skipped by type, 12
// simulated, -1 failure.
int putfile(const char *local, const ftp_putopts &o);

// set 0: 0 local older, 1 equal, 2 local newer, -1 a time missing.  set 1: the server's
// time given to the local file: 0, -1.
int chkmodtime(const char *local, const char *remote, int set);
long mkutime(const struct tm *t);    // seconds since 1970 of a UTC time; -1 out of range
int tmcompare(const struct tm *a, const struct tm *b);   // -1, 0, 1
int setmodtime(const char *path, long t);   // 0, -1; the access time is kept
int ispathsep(int c);                // by servertype
// The server's 14-digit time text (a "191" text has a five-digit year field) into t;
// false when it has fewer than six fields.
bool ftp_scanmdtm(const char *text, struct tm *t);
// The 14-digit text moved by a SERVER-TIME-OFFSET "[+-]hh[:mm[:ss]]"; false when the
// offset cannot be applied.
bool ftp_timeoffset(const char *text, const char *offset, char out[15]);

// FTP GET, REGET, MGET, DELETE, MDELETE (and GET, REGET, RETRIEVE, MGET at the prompt).
// x: 1 an FTP subcommand (cx an FTP_ code), 0 a top-level command (an XX code).
int doftpget(int cx, int x);
extern const keyword_entry getswi[], delswi[], putswi[];   // the families' switches
extern const int ngetswi, ndelswi, nputswi;

// The command line's transfers of the files it names (cmlist, nfils): with stay 0 the
// program ends, with status 0 when all went well and 1 otherwise; with stay 1 the
// result is returned.
int cmdlinget(int stay);
int cmdlinput(int stay);
// FTP PUT, SEND, APPEND, MPUT (and SEND, MSEND, MOVE, MMOVE, RESEND, CSEND at the prompt).
int doftpput(int cx, int x);
