// Placeholders for parts of the security subsystem nobody is building yet:
// the least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// SSL/TLS, the connection's authentication state and Telnet encryption are built: their
// interfaces are in these headers.
#include "security/authstate.h"
#include "security/encrypt.h"
#include "security/tls.h"
// Kerberos settings, AUTHENTICATE, the credential operations, the AUTHENTICATION option,
// its Kerberos 5 type and the rlogin record stream are built: their interfaces are in
// these headers.
#include "security/k5stream.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"
#include "security/telauth.h"

// Console and exit: the SSL objects, Kerberos at exit.
#include <openssl/ssl.h>

// Line layer: SSL tracing and the Kerberos user-to-user streams.
int krb5_u2u_read(int fd, char *buf, int size);
int krb5_u2u_write(int fd, const char *buf, int n);
int krb5_u2u_avail();

// Conditions (IF AVAILABLE): which kinds of security support are present.
int vx_ntlm_is_installed();       // 0
int vx_srp_is_installed();        // 0
int vx_crypt_is_installed();      // 1: Telnet encryption
// Connections: the Telnet authentication and encryption policy, TLS-only
// connections and the Kerberos 5 ticket checks before a Kerberized login.
#include "interp/keywords.h"
int k5_user_to_user_client_auth();   // 0, -1
// Kerberized rlogin's handshake: 0, else the failure.  Least behaviour: not available.
struct sockaddr_storage;
int vx_krb_rlogin(const char *peer, int port, const char *luser, const char *ruser,
                  const char *term, sockaddr_storage *local, sockaddr_storage *remote,
                  int version, int encrypt);
// Telnet personality options, the service login and the built-in variables: Kerberos
// and TLS settings, the outcome of Telnet authentication, certificates and tickets.
// SHOW VERSIONS: the version texts of authentication, encryption and SSL/TLS.
extern const char *vxathv;
extern const char *vxcrpv;
extern const char *vxsslv;
