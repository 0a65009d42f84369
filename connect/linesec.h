// What the network line openers (TCP client and listener, rlogin, HTTP, SET HOST) ask of
// the security layer: which mechanisms are there, whether a connection must be SSL/TLS
// from its first byte, and the TLS and Kerberos steps of opening and closing one.
// Start-up registers the security layer's functions (linesec_register); until then every
// member answers as if it were absent: nothing installed, nothing required, every step
// fails and every session is none.
#pragma once

#include <sys/socket.h>

#include "core/keywords.h"

struct ssl_st;

struct line_secops {
    int (*krb5)();                // Kerberos 5 is usable
    int (*krb4)();                // Kerberos IV is usable
    int (*krb5tgt)();             // a valid Kerberos 5 ticket-granting ticket is at hand
    int (*tls)();                 // the TLS library is usable
    int (*tlslib)();              // the run-time library passed its version check
    int (*tlsdebug)();            // SSL/TLS debugging messages are on
    int (*tlsonly)();             // the connection must be SSL or TLS from its start
    void (*settlsonly)();         // the service named implies SSL from the start
    // 0, -1: authentication learns the host, its address, the user and the socket.
    int (*authinit)(const char *host, const char *ipaddr, const char *user, int fd);
    void (*tlslater)(bool later);   // a Telnet client makes its TLS context only if asked
    void (*tlsnoctx)();           // this connection makes no TLS context
    int (*tlsinit)(int mode);     // 0 client, 1 server: 1 ready, 0 failure
    int (*tlsout)(int fd);        // the TLS handshake as client; <0 failed
    int (*tlsin)(int fd);         // the TLS handshake as server; <0 failed
    int (*u2uclient)();           // Kerberos user-to-user, each end: 0, -1
    int (*u2userver)();
    // Kerberos rlogin's handshake: 0, or -1 or the library's code (reason shown).
    int (*krlogin)(const char *host, int port, const char *luser, const char *ruser,
                   const char *term, sockaddr_storage *local, sockaddr_storage *remote,
                   int version, int encrypt);
    void (*tlsclose)();           // the line's SSL and TLS sessions shut down and cleared
    void (*krbclose)();           // credentials destroyed when so set for a closing line
    const keyword_entry *(*crypttable)(int *n);   // Telnet encryption types, NULL none
    // The HTTP connection's TLS session.
    int (*httpinit)(const char *host);               // 1 ready, 0 failure
    int (*httpclient)(int fd, const char *host);     // the handshake; <0 failed
    ssl_st *(*httptls)();         // the active session, NULL none
    void (*httpend)();            // the session is over
};
extern line_secops linesec;
void linesec_register(const line_secops &ops);
