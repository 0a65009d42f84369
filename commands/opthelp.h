// What HELP OPTIONS and HELP EXTENDED-OPTIONS show: the per-letter option help and
// action marks, and the extended options' keyword table with their help texts.  The
// option parsers fill the help arrays at start-up (iniopthlp, inixopthlp) and look the
// extended options up in the same table, so both see one list.
#pragma once

#include "core/keywords.h"

// Per-letter option help (NULL: none) and the action-option marks, indexed by letter.
extern const char *opthlp[128];
extern const char *arghlp[128];
extern int optact[128];

// Extended option codes (xargtab values), also the slots of xopthlp and xarghlp.
enum : int {
    XA_ANON = 0, XA_BANFIL = 1, XA_CDFIL = 2, XA_CDMSG = 3, XA_HELP = 4, XA_HLPFIL = 5,
    XA_XFRFIL = 6, XA_XFRLOG = 7, XA_INIFIL = 8, XA_ROOT = 10, XA_SYSLOG = 11,
    XA_USRFIL = 12, XA_WTMPFIL = 13, XA_WTMPLOG = 14, XA_TIMO = 15, XA_NOIN = 16,
    XA_DBAS = 17, XA_DBFI = 18, XA_PRIV = 19, XA_VERS = 20, XA_NPRM = 21, XA_TERM = 26,
    XA_CSET = 27, XA_USER = 33,
};

// Extended options, sorted; flags 8 value required, 32 pre-scan only, 1 invisible.
extern const keyword_entry xargtab[];
extern const int nxargtab;
constexpr int XARGSLOTS = 36;
extern const char *xopthlp[XARGSLOTS];   // "--name..." by option value, NULL none
extern const char *xarghlp[XARGSLOTS];   // its description
