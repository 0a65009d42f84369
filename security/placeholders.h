// Placeholders for parts of the security subsystem nobody is building yet:
// the least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// SSL/TLS and the connection's authentication state are built: their interfaces are in
// these headers.
#include "security/authstate.h"
#include "security/tls.h"

// The Telnet encryption type in use for output, respectively input; 0 none.
int vx_tn_encrypting();
int vx_tn_decrypting();

// Console and exit: output encryption, the SSL objects, Kerberos at exit.
#include <openssl/ssl.h>
void vx_tn_encrypt(char *buf, int n);   // encrypts in place with the output cipher
extern int krb5_autodel;     // 2: destroy the Kerberos 5 tickets at exit
extern char *krb5_d_cc;      // the default credentials cache, NULL unset
struct krb_op_settings {
    char *cache;             // the credentials cache to work on
};
int vx_krb5_destroy(krb_op_settings *op);   // 0 destroyed, else failure

// Start-up: one-time set-up and the service connection.
void ini_kerb();                  // one-time Kerberos set-up


// Line layer: input decryption, SSL tracing and the Kerberos rlogin streams.
void vx_tn_decrypt(char *buf, int n);   // decrypts in place with the input cipher
int krb5_des_read(int fd, char *buf, int size, int idx);        // count, negative failure
int krb5_des_write(int fd, const char *buf, int n, int idx);    // count, -1
int krb5_des_avail();        // decrypted bytes waiting
int krb5_u2u_read(int fd, char *buf, int size);
int krb5_u2u_write(int fd, const char *buf, int n);
int krb5_u2u_avail();
// Protocol driver: Telnet encryption suspended during a transfer.
void vx_tn_enc_stop();
void vx_tn_enc_start();

// Conditions (IF AVAILABLE): which kinds of security support are present.
int vx_krb4_is_installed();       // 0
int vx_krb5_is_installed();       // 1
int vx_ntlm_is_installed();       // 0
int vx_srp_is_installed();        // 0
int vx_crypt_is_installed();      // 1: Telnet encryption

// Telnet engine: the AUTHENTICATION and ENCRYPTION options and START-TLS.  Until
// they are built they are not available: the Telnet reset refuses both options
// both ways, and a handshake after START-TLS fails.
int vx_tn_auth_available();       // 0
int vx_tn_enc_available();        // 0
int vx_tn_auth_request();         // the server's SEND list: 0, -1
int vx_tn_sb_auth(const unsigned char *data, int len);     // 0 handled, -1 failed
int vx_tn_sb_encrypt(const unsigned char *data, int len);  // 0 accepted, -1
void vx_encrypt_send_support();   // the ENCRYPT SUPPORT list
int vx_tn_auth_in_progress();     // 1 while authentication has started and not ended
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
extern int krb5_autoget;          // get a ticket-granting ticket when one is needed (1)
const char *vx_krb5_realmofhost(const char *host);   // NULL when none
int vx_krb5_is_tgt_valid();       // 1 or 0
int vx_krb5_autoget_TGT(const char *realm);   // 1 when a ticket was obtained
int k5_user_to_user_client_auth();   // 0, -1
// Kerberized rlogin's handshake: 0, else the failure.  Least behaviour: not available.
struct sockaddr_storage;
int vx_krb_rlogin(const char *peer, int port, const char *luser, const char *ruser,
                  const char *term, sockaddr_storage *local, sockaddr_storage *remote,
                  int version, int encrypt);
// Telnet personality options, the service login and the built-in variables: Kerberos
// and TLS settings, the outcome of Telnet authentication, certificates and tickets.
extern int forward_flag;          // forward Kerberos credentials
int vx_tn_authenticated();   // the Telnet authentication type, 0 none
extern const char *authtype_names[17];   // by type 0..16
extern char *krb5_d_realm, *krb5_d_principal, *krb5_d_srv;   // Kerberos settings, NULL unset
extern char *krb4_d_realm, *krb4_d_principal, *krb4_d_srv;
extern int krb4_errno, krb5_errno;
extern char *krb4_errmsg, *krb5_errmsg;
const char *vx_krb5_get_cc_name();              // the default credentials cache, "" none
const char *vx_krb5_getrealm(const char *cache);   // "" when not found
const char *vx_krb4_getrealm();                 // ""
int vx_krb5_get_tkts(const char *cache);        // tickets loaded, negative on failure
const char *vx_krb5_get_next_tkt();             // the next ticket's principal, NULL at the end
int vx_krb5_tkt_isvalid(const char *cache, const char *principal);   // above 0 valid
int vx_krb5_tkt_time(const char *cache, const char *principal);      // seconds left, negative none
const char *vx_krb5_tkt_flags(const char *cache, const char *principal);
int vx_krb4_get_tkts();
const char *vx_krb4_get_next_tkt();
int vx_krb4_tkt_isvalid(const char *principal);
int vx_krb4_tkt_time(const char *principal);
// AUTHENTICATE and TELOPT FORWARD: until the Kerberos commands are built, the command is
// parsed whole and the answer is that it is not implemented yet.
int cp_auth();               // parses AUTHENTICATE: negative parse result, else 0
int doauth(int cx);          // carries it out: > 0 done
int kerberos5_forward();     // 0 when the credentials were forwarded
// SHOW TELNET: whether credentials were forwarded, until Kerberos forwarding is built.
extern int forwarded_tickets;     // 1 when the credentials were forwarded
// SHOW VERSIONS: the version texts of authentication, encryption and SSL/TLS.
extern const char *vxathv;
extern const char *vxcrpv;
extern const char *vxsslv;
