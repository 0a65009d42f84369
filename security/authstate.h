// The per-connection authentication state that TLS reads and sets: who the peer is
// said and shown to be, and how far that has been established.  vx_auth_init resets it
// for every new connection; nothing survives from one connection to the next.  It also
// owns the connection's encryption-stream record, which lives until the next reset.
#pragma once

#include "connect/netsec.h"   // the state the Telnet option engine reads and sets

extern char szUserName[257];                // local user name for this connection
extern char szHostName[257];                // the host the user asked for (forward name)
extern char szIP[16];                       // the peer's address text
extern int validUser;                       // the level reached (below), as vx_tn_auth_valid gives it
extern int auth_how, auth_crypt;            // the agreed modifier's bits
// The peer's host and port as "host:port", the key a TLS session may be resumed under.
extern char auth_peer_key[300];

// Levels: 0 rejected, 1 unknown, 2 other, 3 user, 4 valid.
constexpr int AUTH_REJECT = 0, AUTH_UNKNOWN = 1, AUTH_OTHER = 2, AUTH_USER = 3, AUTH_VALID = 4;

// The caller's bytes, which a kstream hook replaces in place by as many others.
struct ks_block {
    unsigned char *ptr;
    int length;
};
// The connection's encryption-stream record: the line encrypts what it writes and
// decrypts what it reads through its hooks.  Created empty by vx_auth_init; only the
// ENCRYPT engine fills and clears a direction's hook and type, as it starts and ends.
struct kstream {
    int fd;
    int (*encrypt)(ks_block *);
    int encrypt_type;
    int (*decrypt)(ks_block *);
    int decrypt_type;
};
extern kstream *g_kstream;   // the current connection's record, or none

// 1 when the connection's kstream was created, 0 when it could not be (the line then
// stays clear).
int vx_auth_init(const char *host, const char *ipaddr, const char *user, int fd);
void auth_finished(int level);   // records the level; the server's user id follows it
int vx_tn_auth_valid();          // the level
// Sends IAC SB AUTHENTICATION IS|REPLY SSL modifier sub-type data IAC SE (sub-type 1..3;
// len -1: data is a text).  The count written, 0 for another sub-type or nothing sent.
int SendSSLAuthSB(int sub, const void *data, int len);
