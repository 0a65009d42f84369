// The Telnet AUTHENTICATION option: the server's SEND list, the client's choice of a pair
// and the dispatch of every received subnegotiation to the agreed type.
#pragma once

#include <string>

#include "connect/netsec.h"   // the authentication state and the type and mode names

extern int forward_flag;          // client: forward credentials; server: accept them

extern const char *vxathv;        // this module's version text (SHOW VERSIONS)

int vx_ntlm_is_installed();       // 0
int vx_srp_is_installed();        // 0
int vx_tn_auth_available();       // 1
int vx_krb5_is_installed_as_server();   // 1 when a keytab can be read
int vx_tn_auth_request();         // the server's SEND list: 0, -1
// One received subnegotiation from its sub-command byte; len counts the closing IAC SE.
// 0 handled, -1 failed (authentication_version then 0).
int vx_tn_sb_auth(const unsigned char *data, int len);
int vx_tn_auth_in_progress();     // 1 while authentication has started and not ended
int vx_tn_authenticated();        // the agreed type, 0 none
// The pairs the server offers now (bytes of type, modifier); their trace words into *trace.
std::string tn_auth_pairs(std::string *trace = nullptr);
void tn_auth_reset();             // forgets the list offered on the last connection
