// Definitions and defaults of the program-wide settings declared in globals.h.
#include "core/globals.h"

// Gives storage and start values to settings that the rest of the program shares through the
// extern declarations in globals.h. Each initial value here is a constant, so all are in place
// before main or any constructor of a global object runs. A type or array size changed here has to
// be changed in the header too.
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
// Points at a string literal: give the pointer a new value to change it, since writing through it
// or freeing it is undefined.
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

int mdmtyp = 0;
int ttmdm = 0;
int ttnet = 0;
int reliable = 2, setreliable = 0, xreliable = -1;
int xfinish = 0;
// 255 keeps all eight bits; with 127 the byte 193 would become 65, losing its top bit.
int cmask = 255;
int displa = 0;
int carrier = 2;
int exitonclose = 0;
int tn_exit = 0;
int escape = 28;
int xaskmore = 1;
int ztvdcf = 0;
int xferstat = -1;

const char *vx_s_name = "Tolvex", *vx_s_ver = "8.0.206", *vx_s_date = "24 Oct 2002";
const char *vx_s_who = "", *vx_s_test = "", *vx_s_tver = "";
// The same version as the string, 8.0.206 written as 800206, so the two change together.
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

// A signal handler may write this type while the main code reads it; a plain int has no such
// guarantee.
volatile sig_atomic_t sig_int_pending = 0;
volatile sig_atomic_t sig_alrm_pending = 0;
volatile sig_atomic_t sig_hup_pending = 0;
volatile sig_atomic_t sig_winch_pending = 0;

int binary = 1;
int eofmethod = 0;
int pipesend = 0;
long calibrate = 0;
char *sndarray = nullptr;
int patterns = 2;
int filecase = 1;
int filepeek = 1;
int nscanfile = 49152;
int nolinks = 2;
int xfiletype = -1;
int diractive = 0;
long ffc = 0;
double fpxfsecs = 0.0;
int tcp_incoming = 0;
// The value 2 sets only the remote bit; 3, as in en_cwd, is 1 + 2 and permits both sides.
int en_del = 2;
char *printername = nullptr;
int printpipe = 0;
char *PRINTCMD = const_cast<char *>("lp");

int isguest = 0;
int guest = 0;
int logged_in = 0;
char guestpass[256] = "";
char *clienthost = nullptr;
// The leading zero makes this octal: 0040 is 32, the group-read bit.
int vxxperms = 0040;

char ttname[513] = "";
long speed = -1;
int parity = 0;
int hwparity = 0;
int nettype = 1;
int ttnproto = 0;
int matchdot = 0;
int dblquo = 1;

volatile sig_atomic_t sig_tstp_pending = 0;
int cmdint = 1;
int suspend = 1;
int exithangup = 1;
int msgflg = 1;
int pflag = 1;
int quitting = 0;
int interrupted = 0;
int DeleteStartupFile = 0;
int xfrxla = 1;
int tcsl = 0, tcsr = 0;
int tt_escape = 1;
char *tt_trigger[8] = {};
// Runs parallel to tt_trigger; an entry has to go back to NULL when its trigger string is
// replaced, or it keeps a position in the old text.
char *tt_trmatch[8] = {};
int en_hos = 2;

int nopush = 0;
int recursive = 0;
int tt_bell = 1;
int apcstatus = 0;
int justone = 0;
int g_proto = 0;

char feol = 10;
int kactive = 0;
int matchfifo = 0;
int server = 0;
int en_cwd = 3;
int en_mkd = 3;
char *anonroot = nullptr;

// Communication line.
int duplex = 0;
int stopbits = -1;
int clsondisc = 0;
int xfrcan = 1;
int xfrchr = 3;
int xfrnum = 3;
int ignflag = 0;
int dblflag = 0;
// Indexed by byte value 0 to 255, so a plain char needs a cast to unsigned char first. All entries
// start at 0, so turning on ignflag or dblflag alone affects no byte.
short dblt[256] = {};
