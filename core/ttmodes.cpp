// Line modes, speeds, flow control, modem signals and BREAK.
#include "core/ttline.h"

int ttflow = -9;
int ttprty = 0;
int needpchk = 1;
int spdlist[64];

int ttpkt(long, int, int) { return ttyfd < 0 ? -1 : 0; }
int ttvt(long, int) { return ttyfd < 0 ? -1 : 0; }
int ttsetflow(int) { return 0; }
int tthflow(int, int, struct termios *) { return 0; }
int ttsspd(int) { return 0; }
long ttgspd() { return -1; }
long congspd() { return -1; }
int *ttspdlist() { spdlist[0] = 0; return spdlist; }
int ttscarr(int mode) { return ttcarr = mode; }
int carrctl(struct termios *, int) { return 0; }
int ttgmdm() { return ttyfd < 0 ? -1 : -2; }
int sndbrk(int) { return -1; }
int ttsndb() { return -1; }
int ttsndlb() { return -1; }
