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
#include "connect/rlogin.h"   // rlogin: built

// Start-up: Telnet defaults, flow control, directories, CONNECT and socket options.
#include "connect/dial.h"   // mdmhup, getdialenv, the modem table and the dialer: built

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
#include "connect/tcpsrv.h"   // the listener: built
int tcpsrv_tls_init();       // 1 TLS is ready on the listener, 0 not
// Turns a connected socket into a tunnel through the HTTP proxy: 0, -1.
int http_connect(int fd, const char *agent, char **headers, const char *user, const char *pwd,
                 char array, const char *target);
extern int tcp_http_proxy_errno;    // the proxy's last status number, 0 none
#include "connect/fwdx.h"   // X11 forwarding: built
// Built-in variables and functions: the state of CONNECT, COM-PORT, host
// lookups and the HTTP client, until those are built.

const char *tnc_get_signature();         // the COM-PORT server's signature, NULL none
// COM-PORT waits and queries of the dialer and SHOW COMMUNICATIONS: the value, -1 none.
int tnc_wait(const char *msg, int ms);
int tnc_get_datasize();
int tnc_get_oflow();
int tnc_get_iflow();
int tnc_get_parity();
int tnc_get_stopsize();
int tnc_get_dtr_state();
int tnc_get_rts_state();
int tnc_get_ms();
int http_isconnected();
const char *http_host();                 // "" when not connected
const char *http_security();             // "NULL" unless TLS is active
extern int http_code;                    // the last HTTP reply code
extern char http_reply_str[1024];        // its reason text

// Telnet: what the engine calls of COM-PORT control, X11 forwarding and the
// rlogin settings, each until its module is built.
int tnc_available();         // 0: COM-PORT-CONTROL is refused both ways
int tnc_init();              // resets the COM-PORT client state; 0
int tn_sndcomport();         // the queries once the server agrees; 0
int tnc_tn_sb(const unsigned char *data, int len);   // one COM-PORT subnegotiation; 0, -1
// SHOW VERSIONS: the version text of the dialer.
extern const char *dialv;
