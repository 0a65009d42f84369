// The transfer commands: SEND and its family, the send list, GET and RECEIVE, and the
// REMOTE requests.  A transfer command never runs a transfer: it parses its switches,
// fills the hand-over globals below, sets the start letter in sstate and returns 0; the
// command loop then runs the protocol engine once.
//
// Invariants:
// - Every setting a switch changes for one command is first saved in its save slot, so
//   that ftreset at the top of the next command puts it back.
// - A refusal prints its message and returns -9 with sstate still 0; nothing is handed
//   to the engine.
// - Switch texts belong to the command and are freed on every way out.
#pragma once

#include "commands/filelist.h"   // msfiles, MSMAX: MSEND's names, pointers into line
#include "core/keywords.h"
#include "protocol/xfersettings.h"   // addlist, rempipe

// One parsed switch: its text (heap, NULL none) and number (-1 when not given).
struct switch_value {
    char *text;
    int ival;
};
constexpr int NSWITCHES = 49;   // switch slots of a transfer command, 0..48

// The switch slots shared by SEND, GET, RECEIVE and the FTP client's PUT and GET.
enum : int {
    SND_BIN = 0, SND_DEL = 1, SND_EXC = 2, SND_LAR = 3, SND_MAI = 4, SND_BEF = 5,
    SND_AFT = 6, SND_PRI = 7, SND_SHH = 8, SND_REC = 9, SND_SMA = 10, SND_STA = 11,
    SND_TXT = 12, SND_CMD = 13, SND_RES = 14, SND_PRO = 15, SND_ASN = 16, SND_NAF = 19,
    SND_NBE = 20, SND_FLT = 21, SND_PTH = 22, SND_NAM = 23, SND_MOV = 24, SND_REN = 25,
    SND_CAL = 26, SND_FIL = 27, SND_NOB = 28, SND_DOT = 29, SND_NOD = 30, SND_ARR = 31,
    SND_TYP = 32, SND_XPA = 33, SND_PIP = 34, SND_LNK = 42, SND_NLK = 43,
};

// The switches of one command, all {NULL, -1} at the start; texts freed at the end.
struct switchset {
    switch_value v[NSWITCHES];
    switchset();
    ~switchset();
    switchset(const switchset &) = delete;
    switchset &operator=(const switchset &) = delete;
    switch_value &operator[](int i) { return v[i]; }
    void settext(int i, const char *text);   // replaces the slot's text with a copy
};

// Switch and value tables (sorted by word; their counts follow each).
extern const keyword_entry sndtab[], msndtab[], gettab[], rcvtab[];
extern const int nsndtab, nmsndtab, ngettab, nrcvtab;
extern const keyword_entry protos[], pathtab[], rpathtab[], fntab[], fttab[], txtbin[];
extern const int nprotokw, npathtab, nrpathtab, nfntab, nfttab, ntxtbin;
extern const keyword_entry colxtab[];   // SET FILE COLLISION: value is fncact
extern const int ncolxtab;
extern const keyword_entry remcmd[];   // REMOTE SET's rmstab is SET's (commands/set/setcmd.h)
extern const int nrmt;

// The send list of ADD SEND-LIST, read by the file sender while addlist is set.
struct sendlist_node {
    char *name;            // fully qualified file name (may hold wildcards)
    int mode;              // transfer mode, copied into binary: 0 text, 1 binary
    char *asname;          // as-name or as-name template, NULL none
    sendlist_node *next;   // NULL at the end
};
extern sendlist_node *filehead, *filetail, *filenext;   // list, its end, the send cursor
extern int filesinlist;      // nodes in the list
void clrsendlist();          // empties the send list (CLEAR SEND-LIST)

// Hand-over state of the SEND family.
constexpr int FSPECLEN = 32767;      // longest \v(filespec) text
extern char *asnbuf;                 // heap copy of the as-name cmarg2 points to
extern int moving;                   // delete each file after it was sent
extern int rmailf, rprintf;          // send with mail / print disposition
extern char optbuf[256];             // the address or the print options
extern int sndxin, sndxlo, sndxhi;   // SEND /ARRAY: array number, element range
extern int g_matchdot;               // matchdot before SEND changed it, -1 none
extern int omode;                    // GET: mode asked of the server, -1 none

// TRANSMIT's parameters (SET TRANSMIT): fill character for blank lines (0 none), send
// linefeeds, the host's prompt to wait for (0 none), echo, locking shifts, pause in
// milliseconds, seconds to wait for an echo, and what is sent at the end of the file.
extern int xmitf, xmitl, xmitp, xmitx, xmits, xmitw, xmitt;
extern char xmitbuf[51];

// Output redirection of a REMOTE reply.
extern char *remdest;        // the file or command, heap text, NULL none
extern int xzcmd;            // the REMOTE subcommand being parsed

// Handlers.  Results as docmd's (commands/docmd.h).
int doxsend(int cx);         // SEND, MSEND, MOVE, MMOVE, MAIL, RESEND, CSEND
int addsend(int cx);         // ADD SEND-LIST (124), REMOVE SEND-LIST (151)
int doxget(int cx);          // GET, REGET, RETRIEVE, MGET, CGET, RECEIVE, CRECEIVE
int dormt(int rcode);        // one REMOTE subcommand; the start letter set, or negative
int doadd(int cx, int list); // ADD / REMOVE TEXT-PATTERNS (2), BINARY-PATTERNS (1)

// Generic server requests: the letter and up to three fields (NULL counts as empty),
// each a length character and its text; an empty field ends the request.  Points cmarg
// at the request and returns 'g', or 'E' when the fields cannot be sent (cmarg then
// unchanged).
int setgen(char type, const char *arg1, const char *arg2, const char *arg3);
constexpr int GENBUFL = 9025;          // the request buffer
// The end of a REMOTE command that takes no text, and the redirection split off a text
// (braces stripped from what is left): 1, or -9 after a message.
int remcfm();
int remtxt(char **text);
// The start letter of a request about one file ('E' delete, 'T' type, 'm'/'d' make or
// remove a directory); 0 after "?File specification required" for an empty name.
int rfilop(const char *name, char letter);
