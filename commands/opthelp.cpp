// The command-line options' help arrays and the extended options' table (see opthelp.h).
#include "commands/opthelp.h"

#include <iterator>

// Holds the storage for the option help texts, which start out null, and the fixed table of
// extended options.
const char *opthlp[128] = {};
const char *arghlp[128] = {};
int optact[128] = {};

// The flags are sums of bits: 40 is 32 + 8, and 41 adds 1. Rows with the same value, such as
// cdmessage and cdmsg, share one help slot, and each value must stay below XARGSLOTS.
const keyword_entry xargtab[] = {
    {"anonymous", XA_ANON, 40},     {"bannerfile", XA_BANFIL, 8}, {"cdfile", XA_CDFIL, 8},
    {"cdmessage", XA_CDMSG, 8},     {"cdmsg", XA_CDMSG, 9},       {"charset", XA_CSET, 40},
    {"database", XA_DBAS, 40},      {"dbfile", XA_DBFI, 40},      {"help", XA_HELP, 0},
    {"helpfile", XA_HLPFIL, 8},     {"initfile", XA_INIFIL, 40},  {"nointerrupts", XA_NOIN, 32},
    {"noperms", XA_NPRM, 0},        {"privid", XA_PRIV, 40},      {"rcharset", XA_CSET, 41},
    {"root", XA_ROOT, 40},          {"syslog", XA_SYSLOG, 40},    {"termtype", XA_TERM, 40},
    {"timeout", XA_TIMO, 40},       {"user", XA_USER, 8},         {"userfile", XA_USRFIL, 40},
    {"version", XA_VERS, 0},        {"wtmpfile", XA_WTMPFIL, 40}, {"wtmplog", XA_WTMPLOG, 40},
    {"xferfile", XA_XFRFIL, 40},    {"xferlog", XA_XFRLOG, 40},
};
const int nxargtab = static_cast<int>(std::size(xargtab));

const char *xopthlp[XARGSLOTS];
const char *xarghlp[XARGSLOTS];
