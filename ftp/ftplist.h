// Remote file lists: a listing (MLSD or NLST) fetched into a temporary file and handed out
// one name at a time, filtered by a pattern, with the MLSD facts of each entry; the
// recursive walk through listed directories; the server's directory kept in step with a
// recursive upload (syncdir).
//
// Invariants:
// - A name from a server is trusted for nothing: ftp_namesafe decides whether it may be
//   used as a local path, and remote_files never returns one it refuses.  A directory is
//   entered only when it is one safe segment.
// - During a walk both current directories follow its depth; a walk given up returns the
//   local one at once and the server's through mlsunwind.
// - The returned text lives in a module buffer until the next call.
#pragma once

#include <string>

extern char mgetmethod;      // '0' MLSD, '/' NLST
extern int mgetforced;       // the method was chosen by the user
extern long havesize;        // SIZE fact of the entry just returned, -1 none
extern int havetype;         // TYPE fact: 1 file, 2 dir, 3 cdir, 4 pdir, 0 other or none
extern char *havemdtm;       // MODIFY fact, NULL none
extern int rfrc;             // 0 a name, -1 nothing yet, -2 list failed, -3 end, -9 unreadable

// The name part of an MLSD line, its facts recorded; NULL when nothing is left.
char *parsefacts(char *line);
// 1 when a server's name may name a local file below the current directory: not empty,
// not "." or "..", no ".." segment, no leading "/", no control character.
int ftp_namesafe(const char *name);
// The first name of a new listing (newquery 1) or the next one; NULL at the end or on
// failure (see rfrc).
char *remote_files(int newquery, const char *arg, const char *pattern);
// Abandons a walk: every listing file closed, the local directory back at the walk's start;
// the server's levels it had entered are owed to mlsunwind.
void mlsreset();
void mlsunwind();            // the CDUPs an abandoned walk owes the server
extern int mlsdepth;         // depth of the walk, 0 at the top (recursion: at most 128)

// Recursive uploads: the local directory (as written) of the last file sent, and the
// server levels entered below the start (cdsimlvl of them only in a simulation).
extern std::string putpath;
extern int cdlevel, cdsimlvl;
// Before a recursive upload of local: the server's directory made the file's own,
// directories created (announced) or, with sim, only announced.  1 ready, 0 failure,
// -1 name too long.
int syncdir(const char *local, int sim);
