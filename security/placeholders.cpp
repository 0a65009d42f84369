// Placeholders for parts of the security subsystem nobody is building yet.
#include "security/placeholders.h"

#include "core/debuglog.h"

// Least behaviour until Kerberos is built: no automatic destruction, no cache.
int krb5_autodel = 0;
char *krb5_d_cc = nullptr;
int vx_krb5_destroy(krb_op_settings *) { return -1; }

// Least behaviour until Kerberos is built: nothing to set up.
void ini_kerb() {}



// Least behaviour until Kerberos rlogin is built: no such stream exists, every call fails.
int krb5_des_read(int, char *, int, int) { return -1; }
int krb5_des_write(int, const char *, int, int) { return -1; }
int krb5_des_avail() { return 0; }
int krb5_u2u_read(int, char *, int) { return -1; }
int krb5_u2u_write(int, const char *, int) { return -1; }
int krb5_u2u_avail() { return 0; }
// Least behaviour until Telnet encryption is built: nothing is ever encrypted.
void vx_tn_enc_stop() {}
void vx_tn_enc_start() {}

// Least behaviour until the security subsystem is built: the support it will provide.
int vx_krb4_is_installed() { return 0; }
int vx_krb5_is_installed() { return 1; }
int vx_ntlm_is_installed() { return 0; }
int vx_srp_is_installed() { return 0; }
int vx_crypt_is_installed() { return 1; }

// Least behaviour until Telnet authentication and encryption are built: not available,
// so their options are refused both ways; nothing is ever sent, and a subnegotiation
// that reaches them fails.
int vx_tn_auth_available() { return 0; }
int vx_tn_auth_request() {
    dodebug(DEB_LABEL, "vx_tn_auth_request Telnet authentication not available");
    return -1;
}
int vx_tn_sb_auth(const unsigned char *, int) {
    dodebug(DEB_LABEL, "vx_tn_sb_auth Telnet authentication not available");
    authentication_version = 0;
    return -1;
}
int vx_tn_auth_in_progress() { return 0; }
// The names the Telnet traces show, until the modules that own them are built.
const char *const authmode_names[32] = {
    "CLIENT_TO_SERVER|ONE_WAY", "SERVER_TO_CLIENT|ONE_WAY", "CLIENT_TO_SERVER|MUTUAL",
    "SERVER_TO_CLIENT|MUTUAL", "CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_USING_TELOPT",
    "SERVER_TO_CLIENT|ONE_WAY|ENCRYPT_USING_TELOPT",
    "CLIENT_TO_SERVER|MUTUAL|ENCRYPT_USING_TELOPT",
    "SERVER_TO_CLIENT|MUTUAL|ENCRYPT_USING_TELOPT", "CLIENT_TO_SERVER|ONE_WAY|CRED_FWD",
    "SERVER_TO_CLIENT|ONE_WAY|CRED_FWD", "CLIENT_TO_SERVER|MUTUAL|CRED_FWD",
    "SERVER_TO_CLIENT|MUTUAL|CRED_FWD",
    "CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_USING_TELOPT|CRED_FWD",
    "SERVER_TO_CLIENT|ONE_WAY|ENCRYPT_USING_TELOPT|CRED_FWD",
    "CLIENT_TO_SERVER|MUTUAL|ENCRYPT_USING_TELOPT|CRED_FWD",
    "SERVER_TO_CLIENT|MUTUAL|ENCRYPT_USING_TELOPT|CRED_FWD",
    "CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_AFTER_EXCHANGE",
    "SERVER_TO_CLIENT|ONE_WAY|ENCRYPT_AFTER_EXCHANGE",
    "CLIENT_TO_SERVER|MUTUAL|ENCRYPT_AFTER_EXCHANGE",
    "SERVER_TO_CLIENT|MUTUAL|ENCRYPT_AFTER_EXCHANGE",
    "CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_START_TLS", "SERVER_TO_CLIENT|ONE_WAY|ENCRYPT_START_TLS",
    "CLIENT_TO_SERVER|MUTUAL|ENCRYPT_START_TLS", "SERVER_TO_CLIENT|MUTUAL|ENCRYPT_START_TLS",
    "CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_AFTER_EXCHANGE|CRED_FWD",
    "SERVER_TO_CLIENT|ONE_WAY|ENCRYPT_AFTER_EXCHANGE|CRED_FWD",
    "CLIENT_TO_SERVER|MUTUAL|ENCRYPT_AFTER_EXCHANGE|CRED_FWD",
    "SERVER_TO_CLIENT|MUTUAL|ENCRYPT_AFTER_EXCHANGE|CRED_FWD",
    "CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_START_TLS|CRED_FWD",
    "SERVER_TO_CLIENT|ONE_WAY|ENCRYPT_START_TLS|CRED_FWD",
    "CLIENT_TO_SERVER|MUTUAL|ENCRYPT_START_TLS|CRED_FWD",
    "SERVER_TO_CLIENT|MUTUAL|ENCRYPT_START_TLS|CRED_FWD"};
const char *const enctype_names[12] = {
    "ANY", "DES_CFB64", "DES_OFB64", "DES3_CFB64", "DES3_OFB64", "UNKNOWN-5", "UNKNOWN-6",
    "UNKNOWN-7", "CAST5_40_CFB64", "CAST5_40_OFB64", "CAST128_CFB64", "CAST128_OFB64"};
// Least behaviour until Telnet authentication is built: automatic.
int auth_type_user[8] = {99};
// Least behaviour until Kerberos is built: no realm, no ticket, none to be had.
int krb5_autoget = 1;
const char *vx_krb5_realmofhost(const char *) { return nullptr; }
int vx_krb5_is_tgt_valid() { return 0; }
int vx_krb5_autoget_TGT(const char *) { return 0; }
// Least behaviour until Kerberos user-to-user is built: refused.
int k5_user_to_user_client_auth() { return -1; }
// Least behaviour until Kerberos is built: the setting is only stored.
int forward_flag = 0;
// Least behaviour until authentication and Kerberos are built: no tickets are held.
int vx_tn_authenticated() { return 0; }
const char *authtype_names[17] = {
    "NULL",   "KERBEROS_V4", "KERBEROS_V5", "SPX",    "MINK", "SRP",          "RSA",
    "SSL",    "IANA_8",      "IANA_9",      "LOKI",   "SSA",  "KEA_SJ",       "KEA_SJ_INTEG",
    "DSS",    "NTLM",        "GSSAPI-KRB5"};
char *krb5_d_realm = nullptr, *krb5_d_principal = nullptr, *krb5_d_srv = nullptr;
char *krb4_d_realm = nullptr, *krb4_d_principal = nullptr, *krb4_d_srv = nullptr;
int krb4_errno = 0, krb5_errno = 0;
char *krb4_errmsg = nullptr, *krb5_errmsg = nullptr;
#include <cstdlib>
const char *vx_krb5_get_cc_name() {
    const char *c = std::getenv("KRB5CCNAME");
    return c ? c : "";
}
const char *vx_krb5_getrealm(const char *) { return ""; }
const char *vx_krb4_getrealm() { return ""; }
int vx_krb5_get_tkts(const char *) { return 0; }
const char *vx_krb5_get_next_tkt() { return nullptr; }
int vx_krb5_tkt_isvalid(const char *, const char *) { return 0; }
int vx_krb5_tkt_time(const char *, const char *) { return -1; }
const char *vx_krb5_tkt_flags(const char *, const char *) { return ""; }
int vx_krb4_get_tkts() { return 0; }
const char *vx_krb4_get_next_tkt() { return nullptr; }
int vx_krb4_tkt_isvalid(const char *) { return -1; }
int vx_krb4_tkt_time(const char *) { return -1; }

#include "commands/docmd.h"
// Least behaviour until AUTHENTICATE is built: parsed whole, then refused as not yet.
int cp_auth() { return notyet(XXAUTHENTICATE); }
int doauth(int) { return 0; }
// Least behaviour until Kerberos forwarding is built: nothing forwarded.
int kerberos5_forward() {
    notyetmsg();
    return -1;
}
// Least behaviour until Kerberos forwarding is built: no credentials were forwarded.
int forwarded_tickets = 0;
// Least behaviour until authentication, encryption and SSL/TLS are built: their version texts.
const char *vxathv = "Authentication, 8.0.214, 21 June 2002";
const char *vxcrpv = "Encryption Engine, 8.0.111, 22 Jun 2002";
const char *vxsslv = "SSL/TLS support, 8.0.203,  9 Jul 2002";
