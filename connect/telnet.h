// The Telnet engine: the option table and its negotiation state machine
// (telopt.cpp), subnegotiations (telsb.cpp), the start of negotiation and the
// waits (telwait.cpp), and the program's own option 47 (telztv.cpp).
//
// There is one connection at a time, so all state is module-level.  The
// engine re-enters itself (a wait inside a handler reads and handles further
// commands), so handlers re-read an option's record after every call instead
// of keeping copies.  Every buffer a peer fills is bounded: `sb` and the trace
// lines by their fixed sizes, the hold buffer of the waits by TN_WAITBUF.
#pragma once

#include <cstddef>

// ---- Commands and options ---------------------------------------------------------------

constexpr int TN_IAC = 255, TN_DONT = 254, TN_DO = 253, TN_WONT = 252, TN_WILL = 251;
constexpr int TN_SB = 250, TN_GA = 249, TN_AYT = 246, TN_BRK = 243, TN_SE = 240;
constexpr int TN_EOF = 236;   // the lowest command code
constexpr int TN_SAK = 200;   // the one command code below it

constexpr int TELOPT_BINARY = 0, TELOPT_ECHO = 1, TELOPT_SGA = 3, TELOPT_LOGOUT = 18;
constexpr int TELOPT_SNDLOC = 23, TELOPT_TTYPE = 24, TELOPT_NAWS = 31, TELOPT_LFLOW = 33;
constexpr int TELOPT_XDISPLOC = 35, TELOPT_AUTHENTICATION = 37, TELOPT_ENCRYPTION = 38;
constexpr int TELOPT_NEWENVIRON = 39, TELOPT_COMPORT = 44, TELOPT_START_TLS = 46;
constexpr int TELOPT_TOLVEX = 47, TELOPT_FORWARD_X = 49;

constexpr int NTELOPTS = 56;          // records: 0-50, 138-140, 200, and one for the rest
constexpr int TELOPT_UNKNOWN = 55;    // the record every unknown option shares

// The record of an option number (0-255).
constexpr int telopt_index(int opt) {
    return opt >= 0 && opt <= 50       ? opt
           : opt >= 138 && opt <= 140 ? opt - 87
           : opt == 200                ? 54
                                       : TELOPT_UNKNOWN;
}
constexpr bool telopt_known(int opt) { return telopt_index(opt) != TELOPT_UNKNOWN; }
// The option number a known record stands for.
constexpr int telopt_number(int rec) { return rec <= 50 ? rec : rec <= 53 ? rec + 87 : 200; }

extern const char *const telopts[NTELOPTS + 1];   // names by record, NULL-terminated
extern const char *const telcmds[21];             // names of 236..255, NULL-terminated
const char *telopt_name(int opt);   // "UNKNOWN" outside the known set
const char *telcmd_name(int cmd);   // "SAK" for 200, "UNKNOWN" for other codes

// Negotiation modes.
enum { TN_NG_RF = 0, TN_NG_AC = 1, TN_NG_RQ = 2, TN_NG_MU = 3 };   // refused .. required
extern const char *const telopt_modes[4];

// ---- The option table -------------------------------------------------------------------

// Per option: the policy of both roles, what is in effect, and the requests
// awaiting answers.  For each side the flags spell an RFC 1143 state: NO (off,
// nothing asked), YES (on), WANTYES (off, asked on: unanswered_will or _do),
// WANTNO (on, asked off: unanswered_wont or _dont), with the opposite-queue
// bit in me_opp / u_opp.  The subnegotiation fields after them mean
// something only for the option named beside them.
struct telopt_state {
    int def_server_me_mode, def_server_u_mode;   // defaults in the server role
    int def_me_mode, def_u_mode;                 // defaults in the client role
    int me_mode, u_mode;                         // in force on this connection
    int me, u;                                   // on for our side, for the peer's
    int unanswered_will, unanswered_do, unanswered_wont, unanswered_dont;
    int unanswered_sb;                           // our subnegotiation request awaits its answer
    int me_opp, u_opp;                           // RFC 1143 opposite-queue bits
    // TERMINAL-TYPE, SEND-LOCATION, XDISPLOC, NAWS, NEW-ENVIRONMENT, ENCRYPTION,
    // COM-PORT-CONTROL, FORWARD-X: the answer waits for the end of negotiation.
    int need_to_send;
    int naws_w, naws_h;          // NAWS: the size last sent
    char *env_req;               // NEW-ENVIRONMENT: a deferred SEND list (heap), ending in IAC
    int env_reqlen;
    int stop;                    // ENCRYPTION: being switched off
    int wait_for_sb, wait_for_ms;   // COM-PORT-CONTROL: a reply, a modem state awaited
    int u_follows, me_follows;   // START-TLS: FOLLOWS received, sent
    int me_start;                // TOLVEX: our transfer server runs (as we announced)
    int me_ztv_req_start, me_ztv_req_stop;   // TOLVEX: our request awaits its answer
    int u_start;                 // TOLVEX: the peer's server runs (as it announced)
    int sop;                     // TOLVEX: the peer's start-of-packet character arrived
    int listen_socket;           // FORWARD-X: the forwarding display's socket, -1 none
};
extern telopt_state telopt_states[NTELOPTS];
inline telopt_state &telopt_rec(int opt) { return telopt_states[telopt_index(opt)]; }

// FORWARD-X channels (one set, for the one connection).
struct fwdx_channel {
    int fd, id;                  // -1 free
    int need_to_send_xauth, suspend;
};
constexpr int NFWDXCHANS = 64;
extern fwdx_channel fwdx_chans[NFWDXCHANS];

extern unsigned char tncnts[NTELOPTS][4];   // WILL, WONT, DO, DONT sent in a row

// ---- Engine state and settings ----------------------------------------------------------

extern int tn_init;          // negotiation of this connection is complete or skipped
extern int tn_begun;         // active negotiation has started
extern int tn_first;         // before the first reset
extern int oldplex;          // the echo setting saved when negotiation forced local echo, -1

extern int tn_wait_flg;      // SET TELNET WAIT-FOR-NEGOTIATIONS (1)
extern int tn_infinite;      // SET TELNET BUG INFINITE-LOOP-CHECK (0)
extern int tn_sb_bug;        // SET TELNET BUG SB-IMPLIES-WILL-DO (1)
extern int tn_delay_sb;      // SET TELNET DELAY-SB (1)
extern int tn_duplex;        // SET TELNET ECHO: 1 local, 0 remote
extern int tn_deb;           // Telnet debugging: traces on the screen (0)
extern int tn_rem_echo;      // SET TELNET REMOTE-ECHO (1)
extern int tn_b_meu, tn_b_ume;   // BUG BINARY-ME-MEANS-U-TOO, BINARY-U-MEANS-ME-TOO (0)
// (BINARY-TRANSFER-MODE and the transfer's encryption switch belong to protocol/proto.h.)
// NEWLINE-MODE for NVT and binary mode, what follows a CR: 0 nothing, 1 NUL, 2 LF, 3 LF alone.
extern int tn_nlm, tn_b_nlm;
extern int tn_sfu;           // NEW-ENVIRONMENT compatible with SFU clients (0)
extern int tn_env_flg;       // NEW-ENVIRONMENT may be negotiated (1)
extern int fwdx_no_encrypt;  // allow FORWARD-X without encryption (0)
extern char *tn_fwdx_xauthority;   // SET TELNET FORWARD-X XAUTHORITY-FILE, NULL none
extern char *tn_pr_uid;      // SET TELNET PROMPT-FOR-USERID, NULL: the built-in prompt
extern int tn_auth_how;      // SET TELNET AUTHENTICATION HOW-FLAG: 0 any, 1 one-way, 2 mutual
extern int tn_auth_enc;      // ENCRYPT-FLAG: 0 any, 1 none, 2 telopt, 4 tls
extern int cx_type;          // SET TELNET ENCRYPTION TYPE: 0 automatic, 999 none, else a cipher

// What subnegotiations announce.
extern char *tn_term;        // terminal type, NULL or empty: TERM
extern char *tn_loc;         // location, heap string, NULL none
extern char tn_env_job[64], tn_env_acct[64], tn_env_prnt[64], tn_env_disp[64];
extern char *tn_env_sys;     // "UNIX"
struct uservar_entry {
    char *name, *value;      // heap strings; a row counts when both are set
};
constexpr int NTNUSERVARS = 8;
extern uservar_entry tn_env_uservar[NTNUSERVARS];

// Negotiation waits: the hold buffer, the timeout and the progress dots.
constexpr int TN_WAITBUF = 4096;
extern char tn_wait_buf[TN_WAITBUF];
extern int tn_wait_idx;
extern int tn_wait_tmo;      // seconds a wait may last (120)
extern int nflag;            // dots: 0 none yet, > 0 printed, -1 " (OK)" printed
// The hint after 30 seconds and the close after 120: only tests shorten these.
extern int tn_hint_secs, tn_tmo_secs;

// ---- Negotiation (telopt.cpp) ---------------------------------------------------------

int tn_set_modes();          // the default policy of both roles; 1
int tn_reset();              // this connection's state from the role's policy; 0
// IAC cmd opt: 1 sent, 0 held back (an unanswered request, START-TLS pending,
// a negotiation loop), -1 not a Telnet line, an invalid command or a short write.
// The caller sets the unanswered flag of what it sends.
int tn_sopt(int cmd, int opt);
// Asks to turn a side of a known option on or off through the RFC 1143 state
// machine (peer 0 our side, 1 the peer's): 1 sent, 0 nothing needed, -1 failure.
int tn_req(int opt, int peer, int on);
// One Telnet command: c must be IAC; echo is the caller's echo state; readfn
// reads the next byte (0 waits; -1 nothing came, below -1 failure).
// 0 handled, 1 local echo on, 2 off, 3 a data byte 255, 4 an option-47
// subnegotiation, 6 DO LOGOUT closed the connection, -1 error, -3 closed for
// a refused REQUIRED option or a security failure, other negatives from readfn.
int tn_doop(int c, int echo, int (*readfn)(int));
// Refuses encryption both ways: 0, -1 a send failed, -3 the connection was ended
// because a side of it is REQUIRED.
int tn_no_encrypt();
// The first of START-TLS, AUTHENTICATION (as server) and ENCRYPTION whose REQUIRED
// mode the connection does not meet now, -1 none.
int tn_required_unmet();
void tn_debug(const char *text);   // a trace line on the screen, when shown at all
// Appends a dump of n bytes to the line (capacity cap); the new length, 0 for nothing.
int tn_hex(char *line, int cap, const unsigned char *data, int n);
bool tn_tracing();           // a trace line would go anywhere

// ---- Subnegotiations (telsb.cpp) ---------------------------------------------------------

constexpr int TN_SBSIZ = 2056;
// Reads IAC SB opt ... IAC SE after the option byte into `sb`: 1 with *len
// (counting the closing two bytes), 0 broken, negative from readfn.
int tn_sb(int opt, int *len, int (*readfn)(int));
extern unsigned char sb[TN_SBSIZ];
// Handles what tn_sb read (echo as tn_doop's): tn_doop's result for it.
int tn_sbhandle(int opt, int len);
// IAC SB opt qual data IAC SE: 1 written, -1 unknown option, too long or short
// write, 0 not a Telnet line.
int tn_ssbopt(int opt, int qual, const unsigned char *data, int len);
int tn_sttyp();              // TERMINAL-TYPE IS: 1 sent, 0 not, -1 write failed
int tn_sxdisploc();          // XDISPLOC IS: the same
int tn_sndloc();             // SEND-LOCATION: 0 sent or not needed, -1 write failed
int tn_snaws();              // NAWS: the same
int tn_sndfwdx();            // FORWARD-X SCREEN: the same
int tn_snenv(const unsigned char *list, int len);   // answers a NEW-ENVIRONMENT SEND: 1, 0, -1
int tn_rnenv(const unsigned char *list, int len);   // reads NEW-ENVIRONMENT IS or INFO
int tn_sdsb();               // the answers DELAY-SB deferred; 0, -1
const char *tn_get_display();   // the X display to announce, NULL none

// ---- Start and waits (telwait.cpp) --------------------------------------------------------

int tn_ini();                // starts Telnet on a new connection; 0 or tn_start's result
int tn_start();              // the opening requests and their waits; 0, -1
// Waits until nothing requested is outstanding: 1 nothing to wait for, 0
// ended, -1 timeout, peer gone or negotiation error, -2 closed by the peer,
// other negatives from the engine.
int tn_wait(const char *what);
int tn_outst(int verbose);   // 1 while something is outstanding
int tn_push();               // gives the held bytes back to the line; 1
int tn_flui();               // reads what is waiting, holding the data; 1

// ---- Option 47 (telztv.cpp) ---------------------------------------------------------------

constexpr int ZTV_START = 0, ZTV_STOP = 1, ZTV_REQ_START = 2, ZTV_REQ_STOP = 3, ZTV_SOP = 4;
constexpr int ZTV_RESP_START = 8, ZTV_RESP_STOP = 9;
int tn_sztv(int code);       // sends one option-47 subnegotiation: 1, 0 not Telnet, -1
int ztv_tn_sb(const unsigned char *data, int len);   // 4 known code, 0 other
// Asks the peer to start (2) or stop (3) its server and waits: the peer's
// server runs (after 2) or is stopped (after 3); 1 when the peer has no option 47.
int ztv_wait(int request, int discard);

// ---- Around a transfer (telxfer.cpp) -----------------------------------------------------

// Before a transaction: binary mode when SET TELNET BINARY-TRANSFER-MODE asks, and the
// option-47 announcements of our server; a client whose peer announced none is told so
// and the transaction is cancelled (success and sstate 0).  tn_xferend undoes it.
void tn_xferstart();
void tn_xferend();

// ---- Between the engine's own files ---------------------------------------------------------

bool tn_isline();            // the line is TCP/IP speaking Telnet
int tn_nextbyte(int (*readfn)(int));   // one byte of a command, asking a few times
void tn_trace(const char *line, long n);   // to the debug log, and the screen if asked
int tn_close();              // closes the connection for a negotiation failure: -3
// Run by tn_close once the connection is closed: the service daemon ends the session
// there (a line it was started on stays open when closed).  NULL: nothing.
extern void (*tn_endhook)();
bool tn_defer_sb();          // DELAY-SB holds answers back now
void tn_setwinsize(int cols, int rows);   // a server's idea of the client's window
int tn_ttype_ask();          // a server asks for the (next) terminal type: 0, -1
void tn_sbreset();           // the subnegotiation state of a new connection
long long tn_clock();        // milliseconds of a monotonic clock
// tn_wait with its timeout counted from `since` (a tn_clock value), so that
// repeated waits share one deadline.
int tn_waitfrom(const char *what, long long since);
// tn_wait for at most ms milliseconds, the connection left open when the time
// runs out (-1): for waits whose answer may rightly never come.
int tn_waitbrief(const char *what, int ms);
int tn_termknown(const char *name);   // the terminal database: 1 knows it, 0 not, -1 none

extern const char *vxtelv;   // this module's version text (SHOW VERSIONS)
