// Definitions and defaults of the program-wide settings declared in globals.h.
#include "core/globals.h"

int xargc = 0, xargs = 0;
char **xargv = nullptr;
char *xarg0 = nullptr;
char *myname = nullptr;
char *exedir = nullptr;
int howcalled = 0;
int initflg = 0;
int byteorder = 1, bigendian = 0;
unsigned char *keymap = nullptr;
char **macrotab = nullptr;
char cmdfil[4097] = "";
int cfilef = 0;
int noinit = 0;
char *tolvrc = nullptr;
int rcflag = 0;
int haveurl = 0;
char *clcmds = nullptr;
int cflg = 0, cnflg = 0;
int stayflg = 0;
char sstate = 0, zstate = 0;
int inserver = 0;
int sstelnet = 0;
char *vxsysid = const_cast<char *>("U1");
int myindex = -1;
char *dftty = const_cast<char *>("/dev/tty");
int dfloc = 0, dfprty = 0;
char myhost[1024] = "";
char *cdmsgstr = nullptr;
char *cdmsgfile[8] = {};
char *zinbuffer = nullptr;
char *zoutbuffer = nullptr;
int zobufsize = 32768;
int noherald = 0;
char *bannerfile = nullptr;
int nolocal = 0;

int protocol = 0;
int urpsiz = 4095;
int spsiz = 90, spmax = 90, spsizr = 90, spsizf = 0;
int wslotr = 30;
int prefixing = 1;
int fncact = 2;
int fncnv = 1;
int fnspath = 1, fnrpath = 4;
char mystch = 1, seol = 13;
int flow = 0;
int network = 0;
int cxtype = 0;

const char *vx_s_name = "Tolvex", *vx_s_ver = "8.0.206", *vx_s_date = "24 Oct 2002";
const char *vx_s_who = "", *vx_s_test = "", *vx_s_tver = "";
long vx_l_ver = 800206;
const char *vx_s_xver = "8.0.206";
long vx_l_xver = 800206;
long vernum = 0, xvernum = 0;
char *versio = nullptr;
const char *vxxsys = " Linux";

int success = 1;
int what = 0;
int xitsta = 0;
int quiet = 0;
int backgrd = 0, bgset = -1;
int local = 0;
int remonly = 0;
int arg_x = 0;
int srvcdmsg = 0;
int debtim = 0;

volatile sig_atomic_t sig_int_pending = 0;
volatile sig_atomic_t sig_alrm_pending = 0;
volatile sig_atomic_t sig_hup_pending = 0;
volatile sig_atomic_t sig_winch_pending = 0;
