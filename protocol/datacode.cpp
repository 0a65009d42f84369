// Data-field coding (first cut: the interface; the coder follows).
#include "protocol/datacode.h"

#include "core/globals.h"
#include "protocol/pktbuf.h"

int first = 1;
int memstr = 0;
char *memptr = nullptr;
int funcstr = 0;
source_fn funcptr = nullptr;
int lsstate = 0;
int lsquote = 0;
long ccp = 0, ccu = 0, rptn = 0, offc = 0;
int docrc = 0;
long crc16 = 0;
char *srvptr = nullptr;
const unsigned char cal_a[256] = {};

int getpkt(int, int) { return data ? 0 : -1; }
int bgetpkt(int) { return data ? 0 : -1; }
int encstr(const char *) { return -1; }
int decode(const char *, sink_fn, int) { return 0; }
int bdecode(const char *, sink_fn) { return 0; }
void zdstuff(int) {}
int putfil(char) { return 0; }
int zputfil(char c) { return putfil(c); }
int puttrm(char) { return 0; }
int putsrv(char) { return 0; }
int kgetf() { return -1; }
int kgetm() { return -1; }
int pnbyte(char, sink_fn) { return 1; }
void dofilcrc(int) {}
int lslook(int) { return 0; }
