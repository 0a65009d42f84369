// FTP data connections: prepared before a transfer command (passive PASV or EPSV, active
// PORT or EPRT, or the default data port), completed after the server's preliminary reply,
// and aborted with the Telnet interrupt, synch and ABOR.
//
// Invariants:
// - A data connection only ever goes to, or is only ever accepted from, the control
//   connection's peer: the address in a 227 reply is never used.
// - `ftpdata` and `globaldin` are -1 whenever no data socket is open.
#pragma once

#include <string>
#include <sys/socket.h>

#include "security/tls.h"   // the data connection's TLS object and flag

extern int ftpdata;                 // the data socket (listening in active mode), -1 none
extern int globaldin;               // the socket downloads read, -1 none
extern int dout;                    // the data connection of the upload in progress, -1 none
extern sockaddr_storage data_addr;  // passive: where to connect; active: where we listen
extern sockaddr_storage hisdataaddr;   // the peer of the data connection

// 0 prepared; -1 failed; 1 the server refused PORT.
int initconn();
// The data socket once the server has connected (active) or at once (passive); -1.
int dataconn();
// Aborts the transfer whose data socket is sock (0: none to drain) and settles the replies.
void cancel_remote(int sock);
// Waits up to secs seconds for fd (and fd2 when not negative) to be readable: a bit mask
// of the ready ones (1 fd, 2 fd2), 0 at the time-out, -1 on error, -2 interrupted.
int empty(int fd, int fd2, int secs);
// Closes the data socket (and the upload socket), forgetting TLS on it.
void ftp_dataclose();

// The port of a 227 address text "h1,h2,h3,h4,p1,p2" (six numbers 0 to 255, port not 0),
// or -1.  The address part is checked for form only.
int ftp_scan227(const char *text);
// The port of a 229 reply "(|||port|)" (any delimiter 33 to 126, port 1 to 65535), or -1.
int ftp_scan229(const char *text);
// The command texts announcing a listening address: "PORT h1,h2,h3,h4,p1,p2" for IPv4,
// "EPRT |2|address|port|" for IPv6; "" for another family.
std::string ftp_porttext(const sockaddr_storage &a);
