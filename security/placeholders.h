// Placeholders for parts of the security subsystem nobody is building yet:
// the least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// SSL/TLS and the connection's authentication state are built: their interfaces are in
// these headers.
#include "security/authstate.h"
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

// The Telnet encryption type in use for output, respectively input; 0 none.
int vx_tn_encrypting();
int vx_tn_decrypting();

// Console and exit: output encryption, the SSL objects, Kerberos at exit.
#include <openssl/ssl.h>
void vx_tn_encrypt(char *buf, int n);   // encrypts in place with the output cipher

// Line layer: input decryption, SSL tracing and the Kerberos rlogin streams.
void vx_tn_decrypt(char *buf, int n);   // decrypts in place with the input cipher
// Protocol driver: Telnet encryption suspended during a transfer.
void vx_tn_enc_stop();
void vx_tn_enc_start();

// Conditions (IF AVAILABLE): which kinds of security support are present.
int vx_ntlm_is_installed();       // 0
int vx_srp_is_installed();        // 0
int vx_crypt_is_installed();      // 1: Telnet encryption

// Telnet engine: the ENCRYPTION option.  Until it is built it is not available: the
// Telnet reset refuses it both ways.
int vx_tn_enc_available();        // 0
int vx_tn_sb_encrypt(const unsigned char *data, int len);  // 0 accepted, -1
void vx_encrypt_send_support();   // the ENCRYPT SUPPORT list
// Names of the encryption types (12).
extern const char *const enctype_names[12];
// Connections: the Telnet authentication and encryption policy, TLS-only
// connections and the Kerberos 5 ticket checks before a Kerberized login.
#include "interp/keywords.h"
// The encryption types the /ENCRYPT switch offers ("automatic" 0, "none" 999, the
// ciphers), with their count in n.
const keyword_entry *vx_get_crypt_table(int *n);
// Telnet personality options, the service login and the built-in variables: Kerberos
// and TLS settings, the outcome of Telnet authentication, certificates and tickets.
// SHOW VERSIONS: the version texts of authentication, encryption and SSL/TLS.
extern const char *vxathv;
extern const char *vxcrpv;
extern const char *vxsslv;
// The ENCRYPT engine's side of Telnet authentication: the session key handed over.
void vx_encrypt_session_key(int type, int length, const unsigned char *key, int role);
