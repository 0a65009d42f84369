// The KERBEROS_V5 type of Telnet authentication and the Kerberos state of the connection:
// the client's AP-REQ, the server's verification and the exchanges after it.
//
// The handlers get the subnegotiation framed as the option engine gives it: [1] the
// sub-command, [2] the type, [3] the modifier, [4] the Kerberos sub-type, [5...] data.
#pragma once

#include <string>

// Kerberos 5 sub-types.
enum : int {
    K5_AUTH = 0, K5_REJECT = 1, K5_ACCEPT = 2, K5_RESPONSE = 3, K5_FORWARD = 4,
    K5_FORWARD_ACCEPT = 5, K5_FORWARD_REJECT = 6, K5_TLS_VERIFY = 7,
};
extern const char *const k5_subtype_names[8];

extern int mutual_complete;       // 1 once mutual authentication completed
extern int auth_fwd;              // 0 or 8: the CRED_FWD bit of the agreed modifier
extern int forwarded_tickets;     // 1 after FORWARD_ACCEPT (client: received; server: sent)
extern int encrypt_flag;          // client: hand the key on after mutual authentication (1)
extern int forwardable_flag;      // forwarded tickets forwardable again (1)
extern int krb5_tls_verified;     // client: the server's TLS verifier matched this session
extern std::string k5_fwd_cache;  // server: the cache forwarded credentials went into, "" none

// The AP-REQ for a pair (how 0/2, encryption bits, forward bit 0/8); 1 built, else 0.
int k5_auth_send(int how, int crypt, int fwd);
const std::string &k5_apreq();    // the AP-REQ last built
void k5_apreq_clear();
int k5_auth_reply(int mode, const unsigned char *d, int n);   // client: 0 or 255
int k5_auth_is(int mode, const unsigned char *d, int n);      // server: 0 or 255
int kerberos5_forward();                                      // client: 0 or 255
// 1 when the line's TLS session can bind a Kerberos 5 exchange (its finished messages).
int k5_tls_bindable();
void k5_state_reset();            // releases the connection's Kerberos state
// At log-in: forwarded credentials become the session's cache (KRB5CCNAME and the default
// cache setting) when the principal was entitled to the account, else they are removed.
// Either way they last only as long as the session: the exit removes the cache.
void k5_fwd_handover(unsigned uid, unsigned gid);
void k5_fwd_discard();

// Sends one KERBEROS_V5 subnegotiation (IS on the client, REPLY on the server) with the
// agreed modifier: the bytes written, 0 when nothing was sent.
int SendK5AuthSB(int subtype, const void *data, int len);
// The ENCRYPT engine's hand-over of the session key (type 1 DES, else 0), role 0 client.
void vx_encrypt_session_key(int type, int length, const unsigned char *key, int role);
