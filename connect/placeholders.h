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

// CONNECT, its escape commands, APC, LEARN recording and TRANSLATE are built, and so is
// Telnet: their interfaces are in these headers.
#include "connect/conect.h"
#include "connect/telnet.h"
#include "connect/xlate.h"

// Console, interrupts and exit: what they use of the connection layer.
int mdmhup();                // hangs up a modem by command
int rlog_naws();             // sends the window size over rlogin

// Start-up: Telnet defaults, flow control, directories, CONNECT and socket options.
void getdialenv();          // dialing defaults from the environment

// Dispatcher: HTTP.
int dohttp();

// Line layer: what it calls of the network layer, Telnet and COM-PORT control.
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
// Dialer state the connection code reads and sets.
extern int dialdpy;                 // SET DIAL DISPLAY
extern int dialfc;                  // SET DIAL FLOW-CONTROL (10 automatic)
extern int dialcapas;               // SET DIAL capabilities, 0 those of the modem type
long mdmcapas();                    // capability bits of the current modem type
extern char *dialdir[32];           // dialing directories (SET DIAL DIRECTORY)
extern int ndialdir;
// Built-in variables and functions: the state of CONNECT, dialing, COM-PORT, host
// lookups and the HTTP client, until those are built.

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
// The dialer, until it is built: the not-yet answer after its command has been parsed.
int dodial(int cx);          // DIAL, REDIAL, ANSWER, PDIAL, LOOKUP: parses and dials
extern int dialcon;          // SET DIAL CONNECT: 0 off, 1 on, 2 auto
extern int dialcq;           // SET DIAL CONNECT ... QUIET

// Telnet: what the engine calls of COM-PORT control, X11 forwarding and the
// rlogin settings, each until its module is built.
int tnc_available();         // 0: COM-PORT-CONTROL is refused both ways
int tnc_init();              // resets the COM-PORT client state; 0
int tn_sndcomport();         // the queries once the server agrees; 0
int tnc_tn_sb(const unsigned char *data, int len);   // one COM-PORT subnegotiation; 0, -1
int fwdx_available();        // 0: FORWARD-X is refused both ways
int fwdx_server_avail();     // 1 the user's X server answers, 0 not, -1 unknown host
int fwdx_tn_sb(const unsigned char *data, int len);  // one FORWARD-X subnegotiation; 0, -1
int fwdx_send_options();     // the server's OPTIONS; 0, -1
extern int vx_lcname;        // user names are sent in lower case (0)
// SHOW VERSIONS: the version text of the dialer.
extern const char *dialv;
