// The dialing directory and phone-number conversion: lookups of names in the directory
// files (with the conversion of old-format files), portable numbers "+cc (area) number"
// turned into what to dial from here, the dialing defaults read at start-up, and the field
// that sets the lists of directory files.
//
// The number slots hold heap strings owned here; dncount of them are in use.  A number
// from a file or a user is trusted for nothing: every copy is bounded.
#pragma once

#include "core/keywords.h"

#include <string>

constexpr int MAXDDIR = 32;      // directory files
constexpr int MAXDNUMS = 4095;   // numbers one lookup keeps
constexpr int MAXTOLLFREE = 8, MAXLOCALAC = 32, MAXPBXEXCH = 8, MAXTPCC = 160;

extern char *dialdir[MAXDDIR];
extern int ndialdir;
extern char *dn_p[MAXDNUMS + 1], *dn_p2[MAXDNUMS + 1];
extern int dn_x[MAXDNUMS + 1];
extern int dncount;
extern char *d_name;          // the entry name that matched
extern char *matchpxx;        // the PBX exchange of the last conversion (\v(d$px))
extern char pdsfx[64];        // suffixes left off a partial dial (\v(dialsuffix))
extern int dialtype;          // class of the last conversion, -1 none

extern char *diallcc, *diallac, *dialnpr, *dialsfx, *diallcp, *diallcs, *dialldp, *diallds;
extern char *dialixp, *dialixs, *dialtfp, *dialpxo, *dialpxi;
extern char *dialtfc[MAXTOLLFREE];
extern int ntollfree;
extern char *diallcac[MAXLOCALAC];
extern int nlocalac;
extern char *dialpxx[MAXPBXEXCH];
extern int ndialpxx;
extern char *dialtocc[MAXTPCC], *dialpucc[MAXTPCC];
extern int ndialtocc, ndialpucc;
extern int dialfld, dialmth, dialmauto, dialcvt;
extern const keyword_entry dialmtab[];   // auto, default, pulse, tone
extern const int ndialmtab;

// Looks name up in every directory ("o" for LOOKUP); the count found, -1 error, -2 ambiguous.
int ludial(const char *name, const char *mode);
int ddcvt(const char *name);          // converts an old-format directory file; 0, -1
// Converts slot n into dn_p2[n], dn_x[n] and dialtype; 0, -1.  prefixes, suffixes: apply them.
int dncvt(int n, const char *mode, int prefixes, int suffixes);
const char *pncvt(const char *number);   // one number converted (at most 126), "" when it can't be
const char *chk_ac(const char *cc, const char *ac);
int callisld(const char *lac, const char *ac);
void getdialenv();
const char *getdname();
const char *getdnum(int n);
void dnclear();               // empties the number slots
// A text with backslash escapes evaluated, at most max characters ("" when it fails).
std::string dialeval(const std::string &text, int max);
// The prefixes and toll-free codes a country implies, for those still unset; at start-up
// Finland's depend on the date.
void dialccdefaults(bool startup);
void setlist(char **list, int *count, int max, char *const *words, int n);
// The directory names that end a SET command, replacing the list of the kind: 0 dialing
// directories, 1 network directories, 2 the server's GET path.  1, or the parse code.
int parsdir(int kind);
