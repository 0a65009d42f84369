// What a connection knows of its security: the SSL/TLS line flags, the Telnet
// authentication state the option engine reads and sets, the names its traces print, and
// the table through which connections start the security layer's work.
//
// The security layer fills netsecops at start-up; until then (or in a build without it)
// every entry answers as if nothing were installed, so a connection stays in the clear.
#pragma once

// ---- SSL/TLS on the line --------------------------------------------------------------
extern int ssl_only_flag, tls_only_flag;   // the connection starts with SSL, TLS
extern int ssl_active_flag, tls_active_flag;   // SSL, TLS runs on the line

// ---- Telnet authentication state (reset for each connection) --------------------------
extern char szUserNameRequested[257];       // the account the peer asked for
extern char szUserNameAuthenticated[257];   // the name authentication established
extern int accept_complete;                 // the server has accepted the client
extern int authentication_version;          // agreed type: 0 none, 2 Kerberos 5, 7 SSL, 99 pending
extern int auth_type_user[8];     // acceptable types in order; 99 first: automatic, 0 ends
// The last subnegotiation ended the exchange with IS/REPLY NULL NULL: the peer knows.
extern int auth_null_sent;

// Names in messages and traces.
extern const char *authtype_names[17];        // by type 0..16
extern const char *const authmode_names[32];  // by modifier 0..31
extern const char *const enctype_names[12];   // encryption types by number

// ---- The security layer's steps ------------------------------------------------------
struct net_secops {
    // Telnet AUTHENTICATION.
    int (*auth_available)();          // 1: the Telnet reset may offer AUTHENTICATION
    int (*auth_request)();            // the server's SEND list: 0, -1
    int (*auth_in_progress)();        // 1 while authentication has started and not ended
    int (*auth_valid)();              // the level reached: 0 rejected .. 4 valid
    void (*auth_finished)(int level);
    // A received subnegotiation from its sub-command byte, len counting IAC SE: 0, -1.
    int (*sb_auth)(const unsigned char *data, int len);
    // Telnet ENCRYPTION.
    int (*enc_available)();           // 1: the Telnet reset may offer ENCRYPTION
    int (*crypt_installed)();         // 1: Telnet encryption is part of this system
    void (*enc_send_support)();       // the ENCRYPT SUPPORT list
    void (*enc_stop)();               // both directions go clear
    int (*sb_encrypt)(const unsigned char *data, int len);   // as sb_auth
    // SSL/TLS.
    int (*tls_installed)();
    int (*tls_client_need)();         // 1 the client's contexts are ready, 0 failure
    int (*tls_negotiate)();           // 0; -1 no common protocol or broken; -2 refused
    // 1 when the line's SSL/TLS peer certificate may log in as user; 0, also without one.
    int (*tls_user_valid)(const char *user);
    // Kerberos.
    int (*krb4_installed)();
    int (*krb5_installed)();
    const char *(*krb5_realmofhost)(const char *host);   // NULL when none
    int (*krb5_tkt_isvalid)(const char *cache, const char *principal);   // 1, 0, -1
    int (*krb5_tgt_valid)();          // 1 or 0
    // 1 when a ticket-granting ticket was obtained as SET AUTHENTICATION allows.
    int (*krb5_autoget_tgt)(const char *realm);
};
extern net_secops netsecops;
void net_secregister(const net_secops &ops);
