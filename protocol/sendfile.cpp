// Sending files: file list, next file, header, data, end of file and of the transaction.
#include "protocol/sendfile.h"

int sndsrc = 0;
char filnam[4097] = "";
char *cmargbuf = nullptr;
int tcs_save = -1, fcs_save = -1;
int gnferror = 0;
int drain = 0;
char cmdstr[1025] = "";
int fromgetpath = 0;
int rejection = -1;
int gnf_binary = 1;
int s_cset = 0;
int dcset7 = 0, dcset8 = 14;
char *sndfilter = nullptr;
char *sndafter = nullptr, *sndbefore = nullptr, *sndnafter = nullptr, *sndnbefore = nullptr;
long sndsmaller = -1, sndlarger = -1;
int skipbup = 0;
char *filefile = nullptr;
char *sndxnam = nullptr;
char *getpath[MAXGETPATH] = {};
int ngetpath = 0;
const char *const stdin_name = "stdin";

void fnlist() {}
int gnfile() { return 0; }
int sfile(int) { return 0; }
int sdata() { return -1; }
int seof(int) { return -1; }
int sxeof(int) { return -1; }
int szeof(const char *) { return -1; }
int seot() { return -1; }
