// Transfer files: open and close, outcome reports, statistics (see xferfile.h).
#include "protocol/xferfile.h"

#include "core/globals.h"

int i_isopen = 0, o_isopen = 0;
int keep = 2;
char *rf_err = nullptr;
char *refused = nullptr;
int dest = 0;
int sendmode = 0;
long sendstart = 0;
long rs_len = 0;
int fncsav = -1;
int hcflg = 0;
int remfile = 0, remappd = 0;
char *prfspec = nullptr, *prrfspec = nullptr;
char *rfspec = nullptr, *rrfspec = nullptr;
char *psfspec = nullptr, *sfspec = nullptr;
char *psrfspec = nullptr, *srfspec = nullptr;
int fblksiz = 1, frecl = 128, forg = 1, frecfm = 1, fcctrl = 1;
long tfc = 0;
double fsecs = 0, fpfsecs = 0;
double fptsecs = 0;
int xfsecs = 0, tsecs = 0;
int filcps = 0, tfcps = 0;
int filcnt = 0, filrej = 0;
long fsize = -1;
char *MAILCMD = const_cast<char *>("mail");

int openi(const char *) { return 0; }
int opena(const char *, fileattr *) { return 0; }
int openo(const char *, fileattr *, fileinfo *) { return 0; }
int opent(fileattr *) { return 0; }
int openc(int, const char *) { return 0; }
int vxopenx() { return 1; }
int clsif() { return 0; }
int clsof(int) { return 0; }
int canned(const char *) { return 0; }
void fcps() {}
void fstats() {}
void tstats() {}
int hasnopath(const char *) { return 0; }
int openmail(const char *, const char *) { return 0; }
int openprnt(const char *) { return 0; }
std::string shquote(const char *s) { return s ? s : ""; }
