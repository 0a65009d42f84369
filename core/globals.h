// Program-wide settings and state, defined once in globals.cpp.
// Each subsystem reads and sets these; a module's private state stays in its own file.
// Add new program-wide settings here, grouped by the family that owns them.
#pragma once

#include <csignal>
#include <csetjmp>

// Start-up: arguments and personality.
extern int xargc, xargs;
extern char **xargv;
extern char *xarg0;
extern char *myname;
extern char *exedir;
extern int howcalled;        // the personality, I_AM_...
// Personalities (`howcalled`). 2 is never used.
enum {
    I_AM_TOLVEX = 0,   // the normal program
    I_AM_TELNET = 1,   // "telnet", "ttelnet"
    I_AM_ZTVD = 3,     // "ztvd": the service daemon
    I_AM_FTP = 4,      // "ftp"
    I_AM_HTTP = 5,     // "http"
    I_AM_SSHSUB = 6,   // "tolvex-sshsub": file-transfer server on stdin/stdout
    I_AM_SSH = 7       // only from an ssh URL
};
extern int initflg;
extern int byteorder, bigendian;
extern unsigned char *keymap;
extern char **macrotab;
extern char cmdfil[4097];
extern int cfilef;
extern int noinit;
extern char *tolvrc;
extern int rcflag;
extern int haveurl;
extern char *clcmds;
extern int cflg, cnflg;
extern int stayflg;
extern char sstate, zstate;
extern int inserver;
extern int sstelnet;
extern char *vxsysid;
extern int myindex;
extern char *dftty;
extern int dfloc, dfprty;
extern char myhost[1024];
extern char *cdmsgstr;
extern char *cdmsgfile[8];
extern char *zinbuffer;
extern char *zoutbuffer;
extern int zobufsize;
extern int noherald;
extern char *bannerfile;
extern int nolocal;          // outbound connections disabled

// Transfer defaults loaded from the protocol table (core/tables.h) and the line settings
// that the control-prefix and flow-control tables read.
extern int protocol;         // current row of ptab
extern int urpsiz;           // receive packet length asked for
extern int spsiz, spmax, spsizr, spsizf;
extern int wslotr;           // window slots asked for
extern int prefixing;        // 0 all, 1 cautious, 2 minimal, 3 none
extern int fncact;           // file collision action
extern int fncnv;            // file-name conversion
extern int fnspath, fnrpath; // send and receive path handling
extern char mystch, seol;    // own start-of-packet and end-of-packet characters
extern int flow;             // 0 none, 1 xon/xoff, 2 rts/cts, ...
extern int network;          // 1 on a network connection
extern int cxtype;           // connection type, index of cxflow

// Connection and transfer settings start-up sets or reads.
extern int mdmtyp;           // modem type; the negative of the network type for a host
extern int ttmdm;            // modem type the open line was opened with
extern int ttnet;            // network type of the open line
extern int reliable, setreliable, xreliable;   // SET RELIABLE: in force, given, as given
extern int xfinish;          // end the program when the transaction ends
extern int cmask;            // terminal byte mask, 127 or 255
extern int displa;           // a transfer display is wanted
extern int carrier;          // carrier watch: 0 off, 1 on, 2 automatic
extern int exitonclose;      // exit when the connection closes
extern int tn_exit;          // the same, Telnet's copy
extern int escape;           // the CONNECT escape character
extern int xaskmore;         // page long output with a "more?" prompt
extern int ztvdcf;           // the service configuration file has run
extern int xferstat;         // outcome of the last transfer: 0 failed, -1 none yet
extern int uidflag;          // the user ID was given for this connection
extern int autoflow;         // flow control follows the connection type (1)

// Version.
extern const char *vx_s_name, *vx_s_ver, *vx_s_date, *vx_s_who, *vx_s_test, *vx_s_tver;
extern long vx_l_ver;
extern const char *vx_s_xver;
extern long vx_l_xver;
extern long vernum, xvernum;
extern char *versio;
extern const char *vxxsys;   // " Linux"

// Command outcome and program state.
extern int success;          // outcome of the last command, read by IF SUCCESS / IF FAILURE
extern int what;             // current activity bits (16 CONNECT, 32 at the prompt, ...)
extern int xitsta;           // accumulated exit status
extern int quiet;
extern int backgrd, bgset;
extern int local;            // 1: this side made the connection
extern int remonly;
extern int arg_x;
extern int srvcdmsg;
extern int debtim;

// Signals only record what happened; code that blocks sees EINTR and checks these.
extern volatile sig_atomic_t sig_int_pending;    // SIGINT arrived
extern volatile sig_atomic_t sig_alrm_pending;   // SIGALRM (a timeout) arrived
extern volatile sig_atomic_t sig_hup_pending;    // SIGHUP arrived
extern volatile sig_atomic_t sig_term_pending;   // SIGTERM arrived during a transfer
extern volatile sig_atomic_t sig_winch_pending;  // window size changed

// File layer, logs and file types (core/zattr.h, core/ftype.h, core/translog.h read these).
extern int binary;           // transfer mode: 0 text, 1 binary
extern int eofmethod;        // 1: a Ctrl-Z ends a text file
extern int pipesend;         // the send source is a command
extern long calibrate;       // size of a calibration transfer, 0 none
extern char **sndarray;      // SEND /ARRAY source: the array's elements, NULL none
extern int patterns;         // 0 off; otherwise name patterns choose text or binary
extern int filecase;         // 1: name patterns are case-sensitive
extern int filepeek;         // 1: scan contents to choose text or binary
extern int nscanfile;        // bytes that the content scan reads
extern int nolinks;          // 2: selection skips symbolic links
extern int xfiletype;        // -1 any, 0 text files only, 1 binary files only
extern int diractive;        // a directory listing is being made
extern long ffc;             // bytes of the current file transferred
extern double fpxfsecs;      // transfer time of the current file, seconds
extern int tcp_incoming;     // the connection was accepted by this program
extern int en_del;           // DELETE permission: bit 1 local, bit 2 remote
extern char *printername;    // SET PRINTER, NULL for the print command
extern int printpipe;        // 1: the printer is a command to pipe into
extern int noprinter;        // no printer at all (0)
extern char *PRINTCMD;       // the print command, "lp"

// Service login state.
extern int isguest;          // anonymous service user: restricted commands and files
extern int guest;            // the same, as the login records it
extern int logged_in;        // a service login completed
extern char guestpass[256];  // guests: "anonymous:" and the e-mail address; else the user
extern char *clienthost;     // the client's host name
extern int vxxperms;         // permissions of files that a guest creates (0040)

// Line state read by the logs.
extern char ttname[513];     // the current line or host
extern long speed;           // bits per second, -1 unknown
extern int parity;           // 0 none, else the parity letter
extern int hwparity;         // hardware parity: 0 none, else the letter
extern int nettype;          // network type: 1 TCP/IP
extern int ttnproto;         // protocol on a TCP connection (1 Telnet, 15, 17 Kerberos rlogin)
// String library: settings its matcher and brace stripper obey.
extern int matchdot;         // wildcards match a leading "." of a name (SET MATCH DOTFILE)
extern int dblquo;           // doublequotes group like braces (SET COMMAND DOUBLEQUOTING)

// Interrupts, guarded execution and exit (core/interrupts.h, core/exit.h).
extern volatile sig_atomic_t sig_tstp_pending;   // SIGTSTP (suspend) arrived
extern int cmdint;           // 1: Ctrl-C interrupts commands
extern int suspend;          // 1: Ctrl-Z suspends the program
extern int exithangup;       // 1: hang up the line on exit
extern int msgflg;           // messages shown (recomputed by bgchk)
extern int pflag;            // prompts shown (recomputed by bgchk)
extern int quitting;         // calls of doexit so far
extern int interrupted;      // an interrupt was handled
extern int DeleteStartupFile;   // delete the command file cmdfil at exit

// Character sets (charsets/csets.h holds the registry's own state).
extern int xfrxla;           // 1: text is translated during file transfer
extern int tcsl, tcsr;       // local and remote terminal sets (file-set numbers, 254 none)
extern int tt_escape;        // the CONNECT escape character is enabled
extern char *tt_trigger[8];  // CONNECT trigger strings, up to the first NULL
extern char *tt_trmatch[8];  // how far each trigger has matched, NULL at its start
extern int en_hos;           // REMOTE HOST permission: bit 1 local, bit 2 remote

// Command parser: state the lexer, field parsers and queries share with the command loop,
// the interrupt trap and the commands.
extern int nopush;           // access to the system shell is disabled
extern int recursive;        // file fields expand recursively (/RECURSIVE)
extern int tt_bell;          // beep on errors and ambiguous completions
extern int apcstatus;        // APC setting; bit 4: no input may be asked for
extern int apcactive;        // 1 collecting or running an APC string, 2 an autodownload
extern int justone;          // serve one transaction only (autodownload of an Init-Info)
extern int g_proto;          // protocol to put back after the transaction, -1 none

// File channels, names and wildcards (core/zfile.h, core/zname.h read these).
extern char feol;            // line terminator for zsinl; 0: CR LF (or LF) ends a line
extern int kactive;          // the file-transfer protocol is active
extern int matchfifo;        // 1: zchki accepts named pipes
extern int server;           // 1 while in server mode
extern int en_cwd;           // CD permission: bit 1 local, bit 2 remote
extern int en_mkd;           // MKDIR permission: bit 1 local, bit 2 remote
extern char *anonroot;       // root directory of anonymous service users, NULL none

// Protocol engine: packet settings and transaction state that the packet layer, the
// window logic, the Send-Init exchange, the transfer display, the logs and SHOW share
// (protocol/packet.h, protocol/pktbuf.h and protocol/datacode.h hold the rest).
extern int bctu, bctl;       // block check in use (1, 2, 3; 4 the blank-free "B"), its length
extern int bctr;             // block check requested (3)
extern char stchr;           // start-of-packet character expected (1)
extern char eol;             // end-of-packet character asked of the peer (13)
extern int turn;             // handshake: wait for turnch after each packet
extern char turnch;          // the turnaround character (17)
extern int rpsiz;            // receive packet length in use (4095)
extern int timint;           // packet timeout in use (8); 0 while streaming
extern int rtimo;            // SET SEND TIMEOUT (8), restored when streaming stops
extern int rcvtimo;          // timeout of the next packet read, seconds
extern int npad;             // pad characters before each packet, 0..94
extern char padch;           // the peer's pad character
extern char padbuf[96];      // npad copies of padch with parity applied
extern char myctlq, ctlq;    // control prefix this side sends, and the peer's ('#')
extern char ebq;             // eighth-bit prefix ('&'; 'N' none)
extern int ebqflg;           // eighth-bit prefixing in use
extern char rptq;            // repeat-count prefix ('~')
extern int rptflg;           // repeat counts in use
extern int lscapu;           // locking shifts in use (2: forced by the user)
extern int wslots;           // window slots in use (1)
extern int winlo;            // lowest sequence number of the window
extern int pktnum;           // sequence number of the packet this side started last
extern int nakstate;         // 1 while this side receives, 0 while it sends
extern int streaming;        // streaming in progress
extern int fatalio;          // the connection failed during the transaction
extern char pktmsgbuf[1024]; // text of the last Error packet sent or received
extern char *epktmsg;        // that text (pktmsgbuf)
extern int epktsent, epktrcvd;   // an Error packet was sent / received
extern int cxseen, czseen;   // the current file / the whole batch is cancelled
extern int discard;          // the file being received is thrown away
extern int fmask;            // file byte mask: 255, or 127 for 7-bit files
extern int query;            // a REMOTE QUERY is running
extern char querybuf[4096];  // its reply, NUL-terminated
extern char *qbufp;          // fill pointer of querybuf
extern int qbufn;            // characters in querybuf
extern int rcdactive;        // a REMOTE CD or LOGIN reply is being shown

// Command-line options (app/cmdlin.h): the action an option line asks for, its file list
// and the transfer and connection settings only the options and the commands share so far.
extern int action;           // action letter: 's', 'v', 'r', 'x', or -f's generic letter
extern char *cmarg;          // the action's first argument, "" none
extern char *cmarg2;         // the as-name (-a), "" none
extern char **cmlist;        // the files named after -s, nfils of them
extern int nfils;            // their count; 0 standard input, -1 a piped send
extern int stdouf, stdinf;   // receive to standard output; send from standard input
extern int vxdelay;          // seconds to wait before sending (SET DELAY, -D)
extern int haveftpuid;       // a user name was given (-M, --user)
extern int haveline;         // a line or host was opened from the command line
extern int usepipes;         // SET TRANSFER PIPES: "!command" names a pipe
extern int swcapr;           // sliding windows requested
extern int lscapr;           // locking shifts requested
extern int clearrq;          // clear channel: 0 off, 1 on, 2 automatic
extern int xfermode;         // 0 transfer mode chosen per file, 1 manual
extern int vxwarn;           // SET FILE WARNING: rename incoming files that would collide
extern int autodl;           // SET TERMINAL AUTODOWNLOAD
extern int maxrps;           // longest receive packet length (9024)

// Protocol engine: Send-Init negotiation and window settings (SET SEND/RECEIVE, SET
// WINDOW, SET STREAMING...); protocol/sinit.h and protocol/window.h hold the state of a
// transaction.
extern int pkttim;           // timeout asked of the peer, SET RECEIVE TIMEOUT (15)
extern int timef;            // 1: SET SEND TIMEOUT was given, the peer's TIME is ignored
extern int mypadn;           // pad characters wanted before each packet (0)
extern char mypadc;          // the pad character wanted (NUL)
extern int rptena;           // repeat counts enabled (1)
extern char myrptq;          // repeat prefix asked for ('~')
extern int lpcapr, atcapr, rscapr;   // long packets, attributes, RESEND asked (swcapr above)
extern int streamrq;         // streaming: 0 off, 1 on, 2 automatic (2)
extern int slostart;         // slow start (1)
extern int q8flag;           // SET Q8FLAG: echo the peer's eighth-bit prefix (0)
extern int sprmlen, rprmlen; // cap on the Send-Init string built / read when above 1 (-1)
extern int sendipkts;        // SET SEND I-PACKETS (1)
extern int maxtry;           // retries per packet, 0 or less unlimited (10)
extern int rttflg;           // timeouts adapt to round-trip times (1)
extern int mintime, maxtime; // bounds of an adapted timeout, 0 none (1, 0)
extern int srvtim;           // server NAK interval, seconds (0 none)
extern int srvidl;           // server idle timeout, seconds (0 none)
// Command dispatcher: the server permissions its gates read (bit 1 allowed when this side
// is local, bit 2 when it is remote).
extern int en_asg;           // DEFINE, ASSIGN, UNDEFINE
extern int en_cpy;           // COPY
extern int en_dir;           // DIRECTORY
extern int en_get;           // sending files (SEND, MAIL, RESEND, MOVE, CSEND)
extern int en_pri;           // PRINT
extern int en_ren;           // RENAME
extern int en_rmd;           // RMDIR
extern int en_sen;           // receiving files (GET, REGET, RETRIEVE, MGET)
extern int en_spa;           // SPACE
extern int en_typ;           // TYPE, MORE, HEAD, TAIL, CAT
extern int en_who;           // WHO
extern int en_ena;           // ENABLE and DISABLE

// Communication line (core/ttline.h, core/ttio.h): settings the line layer obeys that
// the SET commands and the protocol engine also read or write.
extern int duplex;           // CONNECT echo: 0 the peer echoes, 1 local echo
extern int stopbits;         // 1 or 2 stop bits; other values leave the device's choice
extern int clsondisc;        // close the line when the carrier drops
extern int xfrcan;           // transfer cancellation from the line is on (1)
extern int xfrchr;           // the cancellation character (3, Ctrl-C)
extern int xfrnum;           // how many in a row cancel (3)
extern int ignflag;          // drop received bytes whose dblt entry has bit 1
extern int dblflag;          // send twice the bytes whose dblt entry has bit 2
extern short dblt[256];      // bit 1 ignore on input, bit 2 double on output
// Protocol state machine and driver: settings they read that no other module owns yet.
extern int x_login;          // a REMOTE LOGIN is required before other server commands
extern int en_fin;           // FINISH permission (3)
extern int en_bye;           // BYE permission (2)
extern int en_mai;           // MAIL permission (3)
extern char *snd_move;       // SEND /MOVE-TO directory, NULL none
extern char *snd_rename;     // SEND /RENAME-TO template, NULL none
extern int cdtimo;           // carrier wait when the line opens, seconds (0 none)
extern int tcpsrfd;          // the listening socket of an accepted connection, -1 none
extern int srvdis;           // show the transfer display in server mode (1)
extern int tnlm;             // SET TERMINAL NEWLINE-MODE: CR is followed by LF (0)
// Server answers (protocol/srvreply.h): permissions, the login of SET SERVER LOGIN, and the
// attribute switches (o: sent, i: accepted; all 1 by default).
extern int en_que;           // REMOTE QUERY (3)
extern int en_set;           // REMOTE SET (3)
extern int en_xit;           // REMOTE EXIT (2)
extern char *x_user;         // the user a REMOTE LOGIN must name, NULL any system user
extern char *x_passwd;       // its password, NULL none
extern int atenco, atenci, atdato, atdati, atdiso, atdisi, atleno, atleni;
extern int atblko, atblki, attypo, attypi, atsido, atsidi, atsyso, atsysi;
extern int atfrmo, atfrmi;   // record-format attribute sent / accepted (1)
extern int ucsbom;           // a UCS-2 output file begins with a byte-order mark (1)
extern int atlpro, atlpri, atgpro, atgpri;
extern int unkcs;            // an unknown character set is accepted (1) or refused (0)
extern int r_cset;           // SET RECEIVE CHARACTER-SET-SELECTION: 0 automatic, 1 manual

// Script interpreter: settings and state of the variable commands, conditions and waits
// (SET ASK-TIMER, SET FLAG, SET ALARM, SET SLEEP CANCELLATION, OPEN READ read or set them).
extern int asktimer;         // ASK-family time limit in seconds, 0 none
extern int asktimedout;      // the last ASK, ASKQ, GETC or GETOK timed out (IF ASKTIMEOUT)
extern char *readbuf;        // READ's line buffer, readblock + 1 bytes (NULL until allocated)
extern int readblock;        // its size (4096)
extern int readsize;         // length of the last line READ read
extern int ooflag;           // SET FLAG, tested by IF FLAG
extern int vx_alarm;         // SET ALARM is in force
extern char alrm_date[24];   // its date "yyyymmdd", "" none
extern char alrm_time[24];   // its second of the day "%05ld", "" none
extern int sleepcan;         // SET SLEEP CANCELLATION: a keystroke ends PAUSE and WAIT (1)
extern int kbchar;           // the key that cancelled the last wait, 0 none
extern int waitinterval;     // seconds between the checks of WAIT (1)

// Script commands (commands/script.cpp).
extern char evalbuf[32];     // text of the last EVALUATE result, at most 31 characters
extern int oldeval;          // EVALUATE prints its value instead of assigning it (0)

// Transfer and server settings of SET TRANSFER, SET SERVER and SET UNKNOWN-CHAR-SET that
// the engine, the display and the server read.
extern int tslevel;          // translation level: 1 when a transfer set is in force (0)
extern int xfrbel;           // ring the bell at the end of a transfer (1)
extern int whereflg;         // say where received files went (1)
extern char *xfrmsg;         // message shown when a transfer starts, NULL none
extern int srvping;          // server keepalive (1)
extern char *x_acct;         // SET SERVER LOGIN: the account, NULL none

// Terminal session settings (SET TERMINAL, commands/set/setterm.cpp) that CONNECT reads.
extern int sosi;             // locking shifts (SO/SI) on 7-bit connections (0)
extern int tt_crd;           // show a received CR as CR LF (0)
extern int tt_print;         // the host may turn transparent printing on (0)
extern int tt_idleact;       // idle action: 0 return, 1 exit, 2 hangup, 3 output, 4 NOP, 5 AYT
extern int tt_idlelimit;     // idle limit: 0 none, seconds, or -milliseconds
extern int tt_idlesnd_tmo;   // SET TERMINAL IDLE-SEND interval (0)
extern char *tt_idlestr;     // what the OUTPUT action sends, NULL none
extern char *tt_idlesnd_str; // the same text as SET TERMINAL IDLE-SEND gave it
extern int adl_err;          // a failed autodownload stops the APC loop (1)

// The service login (app/ztvlogin.cpp) sets these; the permissions, the server, the
// file layer and exit read them.
struct passwd;
extern int x_logged;         // the user is logged in
extern struct passwd *pw;    // the account being logged in (a private copy), NULL none
