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

// Line layer, SET and SHOW, built-in variables, the dialer and Telnet: COM-PORT control.
#include "connect/comport.h"   // built

// Command-line options: network directories, network and modem types, the HTTP client.
#include "interp/keywords.h"
#include "connect/http.h"   // the HTTP client: built


// TCP connections: the listening server, rlogin, the HTTP proxy tunnel and X11
// forwarding, each until its module is built.
struct sockaddr_storage;
#include "connect/tcpsrv.h"   // the listener: built
int tcpsrv_tls_init();       // 1 TLS is ready on the listener, 0 not
#include "connect/fwdx.h"   // X11 forwarding: built
// Built-in variables and functions: the state of CONNECT, host
// lookups and the HTTP client, until those are built.


// SHOW VERSIONS: the version text of the dialer.
extern const char *dialv;
