// Placeholders for parts of the security subsystem nobody is building yet:
// the least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// Kerberos settings, AUTHENTICATE and the credential operations are built: their
// interface is in this header.
#include "security/kerberos.h"
// The connection's authentication state is built: its interface is in this header.
#include "security/authstate.h"
// The AUTHENTICATION option and its Kerberos 5 type are built.
#include "security/k5telnet.h"
#include "security/telauth.h"

// The Telnet encryption type in use for output, respectively input; 0 none.
int vx_tn_encrypting();
int vx_tn_decrypting();
// 1 while SSL, respectively TLS, protects the line.
extern int ssl_active_flag;
extern int tls_active_flag;

// Console and exit: output encryption, the SSL objects, Kerberos at exit.
#include <openssl/ssl.h>
void vx_tn_encrypt(char *buf, int n);   // encrypts in place with the output cipher
extern SSL *ssl_con;         // the connection's SSL object, NULL none
extern SSL *tls_con;         // the connection's TLS object, NULL none

// Start-up: one-time set-up and the service connection.
void ssl_once_init();             // one-time TLS set-up
int vx_ssleay_is_installed();     // 1 when TLS is usable
int ssl_tn_init(int mode);        // TLS contexts for the connection: 0 on failure
int vx_ssl_incoming(int fd);      // server side of a handshake; negative on failure

// Interpreter: the service configuration file alone may turn peer-certificate checks on.
extern int ssl_verify_flag;  // verify the peer's certificate

// Line layer: input decryption, SSL tracing and the Kerberos rlogin streams.
void vx_tn_decrypt(char *buf, int n);   // decrypts in place with the input cipher
extern int ssl_debug_flag;   // trace SSL shutdowns
#include "security/k5stream.h"   // krb5_des_*: built
int krb5_u2u_read(int fd, char *buf, int size);
int krb5_u2u_write(int fd, const char *buf, int n);
int krb5_u2u_avail();
// Protocol driver: Telnet encryption suspended during a transfer.
void vx_tn_enc_stop();
void vx_tn_enc_start();

// Command-line options: the certificate and key settings they set.
extern char *ssl_rsa_cert_file;   // client certificate file, NULL none
extern char *ssl_rsa_key_file;    // client private key file, NULL none
extern int ssl_certsok_flag;      // accept every certificate
// Conditions (IF AVAILABLE): which kinds of security support are present.
int vx_ntlm_is_installed();       // 0
int vx_srp_is_installed();        // 0
int vx_crypt_is_installed();      // 1: Telnet encryption
int vx_ssh_is_installed();        // 0

// Telnet engine: the AUTHENTICATION and ENCRYPTION options and START-TLS.  Until
// they are built they are not available: the Telnet reset refuses both options
// both ways, and a handshake after START-TLS fails.
int vx_tn_enc_available();        // 0
int vx_tn_sb_encrypt(const unsigned char *data, int len);  // 0 accepted, -1
void vx_encrypt_send_support();   // the ENCRYPT SUPPORT list
// The START-TLS handshake in the role sstelnet gives: 0, -1 the two sides found no
// common protocol or the handshake broke, -2 the peer's certificate or name was refused.
int vx_tn_tls_negotiate();
int tls_is_user_valid(SSL *s, const char *user);   // 1 the certificate is the user's
// Names of modifiers (32) and encryption types (12).
extern const char *const authmode_names[32];
extern const char *const enctype_names[12];
// Connections: the Telnet authentication and encryption policy, TLS-only
// connections and the Kerberos 5 ticket checks before a Kerberized login.
#include "interp/keywords.h"
extern int auth_type_user[8];     // acceptable authentication types; 99 first: automatic
// The encryption types the /ENCRYPT switch offers ("automatic" 0, "none" 999, the
// ciphers), with their count in n.
const keyword_entry *vx_get_crypt_table(int *n);
extern int ssl_only_flag;         // the connection must be SSL
extern int tls_only_flag;         // the connection must be TLS
int vx_ssl_outgoing(int fd);      // the client side of a handshake; negative on failure
int k5_user_to_user_client_auth();   // 0, -1
// Telnet personality options, the service login and the built-in variables: Kerberos
// and TLS settings, the outcome of Telnet authentication, certificates and tickets.
extern int forward_flag;          // forward Kerberos credentials
extern char *ssl_crl_file;        // revocation list file and directory, NULL none
extern char *ssl_crl_dir;
extern char *ssl_cipher_list;     // TLS cipher list, NULL default
extern const char *authtype_names[17];   // by type 0..16
const char *ssl_get_subject_name(SSL *s);   // the peer certificate's subject, NULL none
const char *ssl_get_issuer_name(SSL *s);
// TELOPT FORWARD: until Kerberos forwarding is built, the answer is that it is not
// implemented yet.
// SHOW TELNET: whether credentials were forwarded, until Kerberos forwarding is built.
// SHOW VERSIONS: the version texts of authentication, encryption and SSL/TLS.
extern const char *vxathv;
extern const char *vxcrpv;
extern const char *vxsslv;
// The ENCRYPT engine's side of Telnet authentication: the session key handed over.
void vx_encrypt_session_key(int type, int length, const unsigned char *key, int role);
