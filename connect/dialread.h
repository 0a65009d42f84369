// Reading what a modem answers: the acknowledgement reader getok, the numeric and verbal
// result readers, V.25bis result lines and the words of the older dialers.
//
// Every byte comes through `dial_getc`, so the readers can be fed from a buffer; every
// buffer here has a fixed size that is part of the behaviour (rbuf 256, lbuf 200) and every
// write into one is bounded.  Readers report through mdmstat and dialsta only.
#pragma once

// One byte for the dialer within ms milliseconds (ms < 0: until the dial's own deadline):
// 0..255, DG_TIMEOUT, DG_INTR (an interrupt, or an enclosing timeout, is pending) or
// DG_LINE (line error).  Pending flags are left for their owners.
enum : int { DG_TIMEOUT = -1, DG_INTR = -2, DG_LINE = -3 };
using dial_getc_fn = int (*)(int ms);
extern dial_getc_fn dial_getc;
int dial_linegetc(int ms);   // the default: the line, bounded by the dial deadline

// Reader state shared with the engine.
constexpr int RBUFL = 256, LBUFL = 200, MSGL = 199;
extern char rbuf[RBUFL + 1];   // the acknowledgement window
extern char lbuf[LBUFL + 1];   // the current response line, and the failure text
extern int mdmstat;            // 0 waiting, 1 connected, 2 failed, 3 partial dial done
extern int mdmecho;            // the modem echoes commands
extern int nonverbal;          // the modem answers with numbers
extern int is_rockwell, is_motorola, is_supra, is_hayeshispd;
extern int rdtype;             // modem type the readers act for (mymdmtyp)
extern int rdpartial;          // a partial dial is in progress
extern int rdanswer;           // ANSWER, not DIAL
extern long rdspeed;           // line speed the readers compare connect speeds with
extern char callid_date[LBUFL + 1], callid_time[LBUFL + 1], callid_name[LBUFL + 1];
extern char callid_nmbr[LBUFL + 1], callid_mesg[LBUFL + 1];
// Changes the interface speed to bps (speed matching): 1 changed, 0 nothing to do, -1 failed.
extern int (*dial_setspeed)(long bps);

// The modem signals (ttgmdm by default; stubbed in tests): bits, or negative when unreadable.
extern int (*dial_getmdm)();
// Waits for carrier after a V.25bis dialer's VAL or a connect: true when CD is on (checked
// up to five times on a COM-PORT connection, once after a second on a serial line).
bool dialcdwait(const char *why);

int getok(int secs, int strict);        // 1 OK, -1 ERROR or line error, 0 nothing in time
int didweget(const char *line, const char *word);
void gethrn();                          // numeric results until mdmstat is set
void gethrw();                          // one verbal result line in lbuf
int numresult(int code, const char *suffix);   // one numeric code: sets mdmstat, dialsta
void gethrv25(int type);                // one V.25bis result line in lbuf
void gethrother(int type);              // one line in lbuf of a dialer with its own words
// Reads one response line into lbuf (CR and LF in either order end it, empty lines are
// skipped; a longer line is cut and read to its end); 1, or a DG_ code.
int dialline();
// Waits until the characters of text have been seen in order, within secs seconds
// (0: the dial's deadline only); 1, or a DG_ code.
int waitfor(const char *text, int secs);
void dialoc(int c);                     // echoes a character with the display on
