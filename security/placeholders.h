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
// Kerberized rlogin and user-to-user are built.
#include "security/k5rlogin.h"
#include "security/k5u2u.h"

// Console and exit: the SSL objects, Kerberos at exit.
#include <openssl/ssl.h>


// Conditions (IF AVAILABLE): which kinds of security support are present.
int vx_ntlm_is_installed();       // 0
int vx_srp_is_installed();        // 0
int vx_crypt_is_installed();      // 1: Telnet encryption
// Connections: the Telnet authentication and encryption policy, TLS-only
// connections and the Kerberos 5 ticket checks before a Kerberized login.
#include "interp/keywords.h"
// Telnet personality options, the service login and the built-in variables: Kerberos
// and TLS settings, the outcome of Telnet authentication, certificates and tickets.
// SHOW VERSIONS: the version texts of authentication, encryption and SSL/TLS.
extern const char *vxathv;
extern const char *vxcrpv;
extern const char *vxsslv;
