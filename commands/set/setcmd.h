// The SET command: the parameter table `prmtab`, the dispatcher `doprm`, the rules every
// parameter follows and the small parse helpers other SET handlers share.
//
// A handler parses its fields, confirms the command (cmcfm) and only then stores anything,
// so a failed field leaves every setting as it was.  Results: 1 made (success 1); 0 refused
// (success 0, with a message unless silent); -9 error reported; other negative values are
// parse results.  With the remote flag a handler builds a REMOTE SET request instead and
// returns its start letter (commands/set/setremote.cpp).
#pragma once

#include "core/keywords.h"
#include "interp/setfields.h"   // onoff, seton, setnum, setnumfield

// Parameter codes: the value of every prmtab row.  The code is what REMOTE SET (rmstab)
// and the HELP topics use too, so it never changes.
enum : int {
    XYBLOCK = 1, XYDEBUG = 2, XYDELAY = 3, XYDUPLEX = 4, XYESCAPE = 6, XYFILE = 7,
    XYFLOW = 9, XYHANDSHAKE = 10, XYINCOMPLETE = 11, XYINPUT = 13, XYLINE = 15,
    XYPARITY = 20, XYPROMPT = 22, XYCONTROL = 24, XYREPEAT = 25, XYRETRY = 26, XYSPEED = 27,
    XYMODEM = 30, XYSEND = 31, XYRECEIVE = 32, XYTERMINAL = 33, XYATTRIBUTES = 34,
    XYSERVER = 35, XYWINDOW = 36, XYTRANSFER = 37, XYLANGUAGE = 38, XYCOUNT = 39,
    XYTAKE = 40, XYUNKNOWNCS = 41, XYKEY = 42, XYMACRO = 43, XYHOST = 44, XYNETWORK = 45,
    XYCARRIER = 46, XYTRANSMIT = 47, XYDIAL = 48, XYSESSLOG = 49, XYBUFFERS = 50,
    XYBACKGROUND = 51, XYDEFAULT = 52, XYCOMMAND = 54, XYCASE = 55, XYWILDCARD = 59,
    XYSUSPEND = 60, XYQUIET = 63, XYLOCALECHO = 64, XYSCRIPT = 65, XYTELNET = 67,
    XYOUTPUT = 68, XYEXIT = 69, XYPRINTER = 70, XYBELL = 73, XYALARM = 75, XYPROTOCOL = 76,
    XYPREFIXING = 77, XYLOGIN = 78, XYSTARTUP = 79, XYTMPDIR = 80, XYTCP = 82, XYDEST = 84,
    XYEDITOR = 89, XYBROWSER = 91, XYEOF = 92, XYFLAG = 94, XYRELIABLE = 97,
    XYSTREAMING = 98, XYTLOG = 99, XYCLEAR = 100, XYAUTH = 101, XYFUNCTION = 102,
    XYFTPCLIENT = 103, XYSLEEP = 104, XYSSH = 105, XYTELOPT = 106, XYCD = 107,
    XYSTOPBITS = 109, XYSERIAL = 110, XYDISCONNECT = 111, XYOPTIONS = 112, XYQ8FLAG = 113,
    XYASKTIMER = 114, XYFACKBUG = 115, XYHINTS = 119, XYEVALUATE = 120, XYFACKPATH = 121,
    XYSYSLOG = 122, XYQNXLOCK = 123, XYZTV = 124, XYROOT = 125, XYFTP = 126, XYSEXP = 127,
    XYGPR = 128, XYLOCUS = 129, XYMATCH = 132,
};
constexpr int NXYCODES = 133;

extern const keyword_entry prmtab[];   // nprm rows, sorted, and an empty end row
extern const int nprm;                 // 127

// Runs parameter `cx` (a prmtab value) for SET (remote 0) or REMOTE SET (remote 1).
int doprm(int cx, int remote);

// The handler of a parameter: one per code in the dispatch table of setcmd.cpp.
using sethandler = int (*)(int cx, int remote);

// ON/OFF and AUTO/ON/OFF keywords.
extern const keyword_entry onoffaut[]; // auto 2, off 0, on 1
extern const int nonoffaut;
extern const keyword_entry ooatab[];   // automatic 2, off 0, on 1
extern const int nooatab;

// The same with AUTO as a third choice (default "auto").
int setonaut(int *v);
// A control character (number, ^X, or the character itself) into *v; 1 or negative.  With
// ctlonly the caller takes every value above 31 and gives its own refusal for it.
int setcc(const char *dflt, int *v, bool ctlonly = false);

// The exits of a parameter (the conventions above): made, refused with a message already
// printed, refused silently.
int setmade();
int setrefused();
int setsilent();
// The service-mode refusal "?Sorry, command disabled." with its line end ("\r\n", or "\n"
// for the variant some parameters print); exit 2.
int setdisabled(bool crlf);
// 1 when the command came from a host's application program command that is checked:
// guarded parameters then end silently (exit 3) after confirmation.
int sethostguard();
// 1 once the service daemon's configuration file has run: locked parameters then end
// silently (exit 3) after confirmation.
int setlocked();

// 1 when a SET command line (the text after the word SET) carries a secret and must stay
// out of recall, history, LEARN and the logs (SET SERVER LOGIN, SET LOGIN PASSWORD).
int prmnorecall(const char *rest);

// Per-family handlers of the dispatch table, by the file that holds them.
// commands/set/setproto.cpp: packet and protocol settings.
int setblock(int cx, int remote);      // BLOCK-CHECK
int setretry(int cx, int remote);      // RETRY-LIMIT
int setrepeat(int cx, int remote);     // REPEAT
int setwindow(int cx, int remote);     // WINDOW-SIZE
int setbuffers(int cx, int remote);    // BUFFERS
int setprefixing(int cx, int remote);  // PREFIXING
int setcontrol(int cx, int remote);    // CONTROL-CHARACTER
int setooa(int cx, int remote);        // CLEAR-CHANNEL, RELIABLE, STREAMING
int setquirk(int cx, int remote);      // Q8FLAG, F-ACK-BUG, F-ACK-PATH
int setprotocmd(int cx, int remote);   // PROTOCOL
int setproto();                        // SET PROTOCOL, also for SET TRANSFER PROTOCOL
// One template field: the current template (braced) is its default; 71 characters at most.
int protofield(const char *current, const char *help, char *buf);
// commands/set/setxfer.cpp: transfer, server and file-selection settings.
int settransfer(int cx, int remote);   // TRANSFER, XFER
int setincomplete(int cx, int remote); // INCOMPLETE
int setserver(int cx, int remote);     // SERVER
int setlanguage(int cx, int remote);   // LANGUAGE
int setunkcs(int cx, int remote);      // UNKNOWN-CHAR-SET
int setmatch(int cx, int remote);      // MATCH
int setwild(int cx, int remote);       // WILDCARD-EXPANSION
int setdestcmd(int cx, int remote);    // DESTINATION
int setgpr(int cx, int remote);        // GET-PUT-REMOTE
int setlocuscmd(int cx, int remote);   // LOCUS
int settlog(int cx, int remote);       // TRANSACTION-LOG
int seteof(int cx, int remote);        // EOF
int setcd(int cx, int remote);         // CD
extern const keyword_entry srvtab[];   // SET SERVER sub-parameters
extern const int nsrvtab;
// commands/set/setsr.cpp: SET SEND and SET RECEIVE.
int setsr(int cx, int remote);
// commands/transfer/: SET FILE, SET ATTRIBUTES, SET TRANSMIT and the display style.
int setfil(int cx, int remote);        // FILE
int setat(int cx, int remote);         // ATTRIBUTES
int setxmit(int cx, int remote);       // TRANSMIT, XMIT
// The transfer display style: which 1 sets fdispla (SET TRANSFER DISPLAY, SET FILE
// DISPLAY), any other value ftp_dis (SET FTP DISPLAY).  1, or the parse result.
int doxdis(int which);
extern int ftp_dis;          // display style for FTP, -1 SET TRANSFER DISPLAY

// commands/set/setscript.cpp: command-language and scripting settings.
int setscript(int cx, int remote);
// commands/set/setenv.cpp: program environment settings.
int setprogenv(int cx, int remote);

// commands/set/settelnet.cpp: Telnet and login settings.
int settel(int cx, int remote);        // TELNET
int settelopt(int cx, int remote);     // TELOPT
int setlogin(int cx, int remote);      // LOGIN
extern const keyword_entry logintab[]; // SET LOGIN sub-parameters (PASSWORD is KW_NORECALL)
extern const int nlogintab;

// commands/set/setremote.cpp: REMOTE SET.
extern const keyword_entry rmstab[];   // the parameters REMOTE SET offers
extern const int nrms;                 // 11
// REMOTE SET: parses the parameter and runs doprm with the remote flag.
int dormtset();
// Builds the generic server request 'S' <number> <value>; its start letter goes into
// sstate and is returned.
int setrmreq(int number, const char *value);
