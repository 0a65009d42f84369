// Dialing: the DIAL engine (vxdial, the dial sequence, hangups, the connection-log record of
// a call), the command front end DIAL, PDIAL, REDIAL, ANSWER and LOOKUP, and SET DIAL.
//
// One call at a time.  No signal handler jumps: a Ctrl-C or the dial's deadline makes every
// read return, the sequence unwinds to vxdial and dialfail reports once.  The directory and
// number conversion are in connect/dialdir.h, the result readers in connect/dialread.h.
#pragma once

#include "connect/dialdir.h"
#include "connect/dialread.h"
#include "connect/modem.h"

extern int dialsta;          // status of the last dial, -1 none (messages in dialmsg)
extern const char *const dialmsg[35];
extern char *modemmsg;       // the last response line (\v(dialresult)), NULL none
extern char *dialnum;        // the last number or name dialed
extern int dialdpy, dialtmo, dialatmo, mdmwaitd, dialpace, dialidt;
extern int dialrtr, dialint, dialsrt, dialrstr, dialcnf, dialtest, dialcount;
extern int dialcon, dialcq;
extern char *dialmac;        // the dial macro, NULL none
extern int inited;           // the previous call left the modem initialised

// Places one call (code 0 DIAL, 1 ANSWER, 3 partial dial); 1 when dialsta ends 0 or 11.
int vxdial(const char *number, int attempt, int position, int code, int redial);
int dialhup();               // pre-dial hangup: > 0 done, 0 skipped, < 0 error
int mdmhup();                // hangup by modem command: 1 or the acknowledgement, 0 n/a, -1
void dologdial(const char *number);   // the connection-log record of a dialed call
// After a connect with carrier watch on: the warning when the signals show no carrier.
void dialcdcheck();
// The "unknown" modem's wait: connected (mdmstat 1) once the signals show carrier, failed
// (2) when they cannot be read or secs + 1 seconds pass.
void dialunknown(int secs);

// DIAL (40), PDIAL (114), REDIAL (83), ANSWER (113), LOOKUP (111): 1, 0, -9 or a parse code.
int dodial(int cx);
int setdial(int y);          // SET DIAL; y < 0 parses the parameter first
extern const keyword_entry dialtab[];
extern const int ndial;

// Dial-modifier kinds of getdm (the built-in variables dm_lp ... dm_wb).
enum : int {
    DM_LPAUSE = 1, DM_SPAUSE, DM_PULSE, DM_TONE, DM_WANSWER, DM_WBONG, DM_WDIALTONE,
    DM_RETCMD, DM_FLASH
};
const char *getdm(int code);   // the modifier for an AT modem, else ""

extern const char *dialv;   // this module's version text (SHOW VERSIONS)

// The byte writer of the dialer (the line by default; a buffer in tests): 0, -1.
extern int (*dial_putc)(int c);
// The dial's deadline in milliseconds of now_ms(), 0 none; reads end at it.
extern long long dial_deadline;
extern int dial_expired;     // the deadline passed during a read
