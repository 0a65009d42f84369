// The local file commands: DIRECTORY, TYPE, DELETE, PURGE, COPY, RENAME, CHMOD and GREP,
// with the per-command defaults that SET OPTIONS sets and SHOW OPTIONS shows.
//
// Each command starts from its defaults (-1 means none set) and its own switches override
// them for that use only.  Sizes, totals and counts are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/xfersettings.h"   // dir_head, dir_dots, dir_back

// Handlers, reached through docmd with their command codes.
int dodir(int cx);           // DIRECTORY (8), LS (196), LDIRECTORY (248)
int dotypecmd(int cx);       // TYPE, REPLAY (38), CAT, MORE, HEAD, TAIL
int dodel(int cx);           // DELETE (7), LDELETE (247)
int dopurge(int cx);         // PURGE (198)
int docopy(int cx);          // COPY (4)
int dorenam(int cx);         // RENAME (27), LRENAME (249)
int douchmod(int cx);        // CHMOD (226)
int dogrep(int cx);          // GREP (229)

// SET OPTIONS and SHOW OPTIONS.
int setoptions(int cx, int remote);
int shooptions();

// Shows a text file on the console or writes it to a file (HELP, the banner and the
// directory messages call it too): 1 shown, 0 or -9 failed, -2 no name.
int dotype(const char *path, int page, int used, int count, const char *pattern, int width,
           const char *prefix, int incs, int outcs, const char *outfile, int number);

// The backup number of name.~N~ and the length of name in *baselen; -1 (and 0) for any
// other name.
int bkupnum(const char *name, int *baselen);

// DIRECTORY defaults (-1 not set).
// dir_head, dir_dots and dir_back are in protocol/xfersettings.h: a server's listing
// follows them too.
extern int dir_verb, dir_page, dir_date, dir_sort, dir_skey, dir_rvrs, dir_recu;
extern int dir_show, dir_mode, dir_msg;
extern char *dirmsg;
extern int dirmsglen;
// DELETE and PURGE defaults.
extern int del_lis, del_dot, del_hdg, del_ask;
extern int pu_keep, pu_list, pu_dot, pu_ask, pu_hdg, pu_page;
// TYPE defaults and the results of the last display (\v(ty_ln), \v(ty_lm)).
extern int typ_page, typ_wid;
extern int typ_lines, typ_mtchs;

// ---- Pieces the commands are built from, exposed for their tests ----------------------

// The longest line TYPE handles at once; a longer one comes back in pieces.
constexpr int TYPLINE = 32773;

// TYPE's per-line transforms: the prefix or "%4d. " number, then the width cut with tabs
// expanded to multiples of 8.  The result never exceeds TYPLINE - 1 bytes.
std::string typxform(std::string_view line, long lineno, bool number,
                     std::string_view prefix, int width);

// Exchanges the bytes of each pair; an odd last byte is left as it is.
void swapbytes(char *buf, size_t n);

// A name with control characters made visible ("^[" for Esc, "^?" for DEL), for the screen.
std::string visname(std::string_view name);

// GREP's matcher: a wildcard pattern that floats unless anchored by a leading "^" or a
// trailing "$".  Literal patterns are searched with memmem.
struct grepmatcher {
    std::string pat;      // the pattern as given
    std::string lit;      // the literal to search for, when the pattern has no wildcard
    bool literal = false;
    bool nocase = false;
    bool head = false, tail = false;   // anchored
    mutable std::string scratch;       // the line being matched, when it must be copied
    std::string must;                  // a run of the pattern any match must contain
    bool starsonly = false;            // wildcards are "*" alone: the runs in order decide
    bool leadstar = false, tailstar = false;
    std::vector<std::string> runs;     // the plain runs between the stars
    void init(const std::string &pattern, bool ignorecase);
    // lowered: the line is already in lower case (GREP lowers a block at a time).
    bool match(const char *line, size_t n, bool lowered = false) const;
};

// COPY /FROMB64: Base64 text decoded a block at a time (blocks may split anywhere), with
// /SWAP-BYTES the decoded stream swapped in pairs across blocks.
struct b64decoder {
    bool swap = false;
    int carry = -1;              // a decoded byte waiting for its pair
    void reset();
    int feed(const char *text, size_t n, std::string &out);   // bytes appended, -2 bad text
    void finish(std::string &out);                            // the odd last byte, if any
};
