// Placeholders for the connections subsystem, each the least behaviour its
// callers need until that subsystem is built.  Append-only.
#pragma once

// The network layer is built: lookups, socket options, TCP connections,
// network directories and the connection commands are in these headers.
#include "connect/cxopen.h"
#include "connect/netdir.h"
#include "connect/netlookup.h"
#include "connect/setlin.h"
#include "connect/tcpconn.h"

// CONNECT, its escape commands, APC, LEARN recording and TRANSLATE are built: their
// interfaces are in these headers.
#include "connect/conect.h"
#include "connect/xlate.h"

// Console, interrupts and exit: what they use of the connection layer.
int mdmhup();                // hangs up a modem by command
int tn_snaws();              // sends the window size over Telnet (NAWS)
int rlog_naws();             // sends the window size over rlogin
extern char tn_env_job[64], tn_env_acct[64], tn_env_prnt[64], tn_env_disp[64];
extern char *tn_env_sys;     // "UNIX"
extern char *tn_loc;         // the LOCATION environment value, heap string

// Least behaviour until Telnet is built: an IAC sequence is taken as a doubled IAC (3).
int tn_doop(int c, int echo, int (*readfn)(int));
extern int tn_rem_echo;      // SET TELNET REMOTE-ECHO: echo for a peer that asked us to
constexpr int TELOPT_ECHO = 1;

// Start-up: Telnet defaults, flow control, directories, CONNECT and socket options.
// Telnet option negotiation state (only what start-up touches).
struct telopt_state {
    int def_server_me_mode, def_server_u_mode;   // defaults in the server role
    int def_me_mode, def_u_mode;                 // defaults in the client role
    int me, u;                                   // in effect for this side, for the peer
    int unanswered_will, unanswered_do, unanswered_wont, unanswered_dont;   // sent, not answered
    int me_start, u_start;   // Tolvex option: our / the peer's file-transfer server runs
    int me_mode, u_mode;                         // negotiation mode for each side
};
enum { TN_NG_RF = 0, TN_NG_AC = 1, TN_NG_RQ = 2, TN_NG_MU = 3 };   // refused .. required
constexpr int TELOPT_START_TLS = 46;
constexpr int TELOPT_BINARY = 0;
extern telopt_state telopt_states[256];

void tn_set_modes();        // the default negotiation policy of every option
int tn_ini();               // starts Telnet handling on a new connection
void getdialenv();          // dialing defaults from the environment

// Protocol engine: the Telnet newline modes that decide what follows a CR at the end of
// a packet (0 raw, 1 CR NUL, 2 CR LF, 3 LF), for text and for binary mode.
extern int tn_nlm, tn_b_nlm;
// Dispatcher: HTTP.
int dohttp();

// Line layer: what it calls of the network layer, Telnet and COM-PORT control.
constexpr int TELOPT_LOGOUT = 18;
constexpr int TELOPT_TOLVEX = 47;
int istncomport();           // 1 when COM-PORT control is in effect on the line
int tnc_set_baud(long bps);  // COM-PORT requests: the value reported, negative on failure
int tnc_get_baud();
int tnc_set_datasize(int bits);
int tnc_set_stopsize(int bits);
int tnc_set_parity(int code);   // 1 none, 2 odd, 3 even, 4 mark, 5 space
int tnc_set_dtr_state(int on);
int tngmdm();                // COM-PORT modem bits; -1 not Telnet, -2 COM-PORT off
int tnsetflow(int flow);     // 0, -1
int tnsndb(int msec);        // BREAK over COM-PORT: 0, -1
int tn_push();               // held Telnet data into the line's hold-back ring; 1
int tn_sopt(int cmd, int opt);   // IAC cmd opt: 1 sent, 0 not sent, -1 not Telnet or failure
int tn_reset();              // per-connection option state from the defaults; 0
// Protocol driver: Telnet requests around a transfer (Telnet commands and the Tolvex
// option's subnegotiation).
constexpr int TN_WILL = 251, TN_WONT = 252, TN_DO = 253, TN_DONT = 254;
constexpr int ZTV_START = 0, ZTV_STOP = 1;
int tn_wait(const char *label);     // 0 when every request was answered
int tn_sztv(int code);              // the Tolvex option's subnegotiation; 0 when not Telnet
int ztv_wait(int type, int flag);   // 1 when the peer's server is as asked

// Command-line options: network directories, network and modem types, the HTTP client.
#include "interp/keywords.h"
extern const keyword_entry mdmtab[];   // modem types: the value is the modem index
extern const int nmdm;
extern int dialudt;                 // index of the user-defined modem type
extern int usermdm;                 // base type of the user-defined type, 0 none
void initmdm(int x);                // makes modem type x current
int http_open(const char *host, const char *svc, int ssl, char *rdns, int rdnslen);
int http_get(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
             const char *local, const char *remote, int stdio);
int http_head(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
              const char *local, const char *remote, int stdio);
int http_put(const char *agent, char **hdrlist, const char *mime, const char *user,
             const char *pwd, char array, const char *local, const char *remote,
             const char *dest, int stdio);
int http_close();                   // 0 on success

// Script commands: APC in local mode.  Least behaviour until OUTPUT is built: the text is
// written to the open line as it stands (CR added for LINEOUT, 204); 1 sent, 0 not.
int dooutput(const char *text, int cx);

extern char *tn_term;               // the terminal type Telnet announces, NULL none

// TCP connections: the listening server, rlogin, the HTTP proxy tunnel and X11
// forwarding, each until its module is built.
struct sockaddr_storage;
int tcpsrv_open(char *name, int *lcl, int nettype, int timo);   // 0, -1
int rlog_ini(const char *peer, int port, sockaddr_storage *local, sockaddr_storage *remote);
void rlogoobh(int sig);             // SIGURG on rlogin: the server's control bytes
// Turns a connected socket into a tunnel through the HTTP proxy: 0, -1.
int http_connect(int fd, const char *agent, char **headers, const char *user, const char *pwd,
                 char array, const char *target);
extern int tcp_http_proxy_errno;    // the proxy's last status number, 0 none
void fwdx_close_all();              // closes every X11 channel
// Telnet state the connection code reads and sets.
extern int tn_wait_flg;             // SET TELNET WAIT-FOR-NEGOTIATIONS (1)
extern int tn_init;                 // negotiation of this connection is complete or skipped
extern int oldplex;                 // echo setting saved by the negotiation, -1 none
extern int tn_deb;                  // SET TELNET DEBUG
void tn_debug(const char *text);    // a Telnet trace line on the screen
// Dialer state the connection code reads and sets.
extern int dialdpy;                 // SET DIAL DISPLAY
extern int dialfc;                  // SET DIAL FLOW-CONTROL (10 automatic)
extern int dialcapas;               // SET DIAL capabilities, 0 those of the modem type
long mdmcapas();                    // capability bits of the current modem type
extern char *dialdir[32];           // dialing directories (SET DIAL DIRECTORY)
extern int ndialdir;
// Built-in variables and functions: the state of INPUT, CONNECT, dialing, COM-PORT, host
// lookups and the HTTP client, until those are built.
extern char inchar[2];       // the last character INPUT read
extern int incount;          // characters INPUT read
extern char *inpmatch;       // the text that matched, heap text or NULL
extern int instatus;         // how the last INPUT ended, -1 before the first
extern int inetime;          // milliseconds the last INPUT took, -1 unknown
extern int inwait;           // its timeout
extern int m_found;          // the MINPUT target that matched, 0 none
constexpr int TELOPT_AUTHENTICATION = 37;

// One modem type's description: its name and command strings.
struct MDMINF {
    const char *name;
    const char *wake_str, *dial_str, *dc_on_str, *dc_off_str, *ec_on_str, *ec_off_str;
    const char *aa_on_str, *aa_off_str, *hup_str, *hwfc_str, *swfc_str, *nofc_str;
    const char *pulse, *tone;
};
extern MDMINF *modemp[];     // by modem type, nmdm entries; NULL none
// SET DIAL values overriding the modem's strings, NULL unset.
extern char *dialini, *dialcmd, *dialdcon, *dialdcoff, *dialecon, *dialecoff, *dialaaon;
extern char *dialaaoff, *dialhcmd, *dialhwfc, *dialswfc, *dialnofc, *dialpulse, *dialtone;
extern char *dialname;
// Dialing codes and results, NULL unset.
extern char *diallcc, *diallac, *dialixp, *dialldp, *diallcp, *matchpxx, *pdsfx;
extern char *dialnum, *modemmsg;
extern int dialsta;          // status of the last DIAL, -1 none
extern int dialcount, dialtype;
// Dial-modifier kinds of getdm.
enum : int {
    DM_LPAUSE = 1, DM_SPAUSE, DM_PULSE, DM_TONE, DM_WANSWER, DM_WBONG, DM_WDIALTONE,
    DM_RETCMD, DM_FLASH
};
const char *getdm(int code);             // the modifier for an AT modem, else ""
const char *pncvt(const char *number);   // the number in dialable form, NULL when it can't be
const char *tnc_get_signature();         // the COM-PORT server's signature, NULL none
int http_isconnected();
const char *http_host();                 // "" when not connected
const char *http_security();             // "NULL" unless TLS is active
extern int http_code;                    // the last HTTP reply code
extern char http_reply_str[1024];        // its reason text
// The connection commands: INPUT, SCRIPT, TRANSMIT and the dialer, until they are built:
// each gives the not-yet answer after its command has been parsed.
int doinput(int timeout, char **targets, int *patterns);   // INPUT, MINPUT: > 0 matched
int doreinp(int timeout, const char *target, int pattern); // REINPUT
int dologin(const char *script);   // SCRIPT's expect-send text
int transmit(const char *name, int prompt, int translate, int binary, int echo);
int dodial(int cx);          // DIAL, REDIAL, ANSWER, PDIAL, LOOKUP: parses and dials
extern int dialcon;          // SET DIAL CONNECT: 0 off, 1 on, 2 auto
extern int dialcq;           // SET DIAL CONNECT ... QUIET
extern int i_active;         // an INPUT or MINPUT is waiting
