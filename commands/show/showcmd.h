// The SHOW command: its keyword table `shotab`, the dispatcher `doshow`, and the small text
// helpers reports and other commands share.
//
// A report only reads settings.  After a report doshow sets success 1 and returns 1 (also
// when the user stopped it at a "more?" prompt); the exceptions are in its table.
#pragma once

#include "connect/modem.h"    // gmdmtyp, shods
#include "core/conutil.h"     // showoff
#include "core/keywords.h"
#include "core/tables.h"   // gfmode
#include "core/showtext.h"

// Report codes: the value of every shotab row.
enum : int {
    SHPARM = 0, SHVERS = 1, SHCOMM = 2, SHPROTO = 3, SHFILE = 4, SHLANG = 5, SHCOUNT = 6,
    SHMACRO = 7, SHKEY = 8, SHSCRIPT = 9, SHSTATUS = 11, SHSERVER = 12, SHXMIT = 13,
    SHATTR = 14, SHMODEM = 15, SHDEFAULT = 16, SHGLOBAL = 17, SHARGS = 18, SHARRAY = 19,
    SHVAR = 20, SHFUNC = 21, SHTERM = 23, SHESCAPE = 24, SHDIAL = 25, SHNET = 26,
    SHSTACK = 28, SHCSETS = 29, SHFEAT = 30, SHCTL = 31, SHEXIT = 32, SHPRINT = 33,
    SHCMD = 34, SHALARM = 39, SHSLIST = 40, SHDBL = 42, SHEDITOR = 43, SHBROWSER = 44,
    SHTELNET = 49, SHINPUT = 50, SHTRIG = 51, SHLOGS = 52, SHOUTPUT = 53, SHPATTERN = 54,
    SHSTREAM = 55, SHAUTH = 56, SHFTP = 57, SHTELOPT = 58, SHXOPT = 59, SHCD = 60,
    SHASSOC = 61, SHCONN = 62, SHOPTS = 63, SHFLOW = 64, SHXFER = 65, SHTCP = 66,
    SHHIST = 67, SHSEXP = 68, SHSSH = 69, SHZTVD = 70, SHENCRYPT = 71,
};

extern const keyword_entry shotab[];   // nsho rows, sorted, and an empty end row
extern const int nsho;                 // 77

// Runs the report of a shotab code; the keyword has been parsed.
int doshow(int code);
// Text helpers (the words of single settings are core/showtext.h).
const char *shoxm();                   // the transfer mode: "text", "binary" or "unknown"
void shostrdef(const char *s);         // a definition: "\\{n}" for control bytes
// After a counted line of a paged report: 1 to go on (the count restarts after a pause),
// 0 when the user stopped at the pause.
int shomore(int *lines);
// One word of a wrapped, paged word list; the empty word (or NULL) ends the list.  *lines
// is the caller's line count.  1, or 0 when the user stopped at the pager.
int prtopt(int *lines, const char *word);

// The reports of the packet settings (commands/set/setproto.cpp).
void shoctl();                         // SHOW CONTROL-PREFIXING
void shodbl();                         // SHOW DOUBLE/IGNORE

// STATISTICS (commands/show/statistics.cpp): the report on the last transfer, brief (1) or
// verbose (0); always 1.  The command reads its switch from stattab.
int dostat(int brief);
int dostatcmd(int cx);
extern const keyword_entry stattab[];   // "/brief" 1, "/verbose" 0
extern const int nstattab;
