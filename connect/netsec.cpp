// The connection's security state and the security layer's table; the defaults answer
// as if no security were installed.
#include "connect/netsec.h"

// Keeps security state in plain globals that other modules read and write directly, next to name
// tables indexed by protocol number and one table of function pointers. Callers go through that
// table without asking whether a security layer exists, because static initialisation fills every
// entry with a stub. A registration swaps the whole table at once, so it belongs before the first
// connection.
int ssl_only_flag = 0, tls_only_flag = 0;
int ssl_active_flag = 0, tls_active_flag = 0;

char szUserNameRequested[257] = "";
char szUserNameAuthenticated[257] = "";
int accept_complete = 0;
int authentication_version = 0;
// Only the first element is given, so the other seven are 0: the list reads 99, then its end mark.
int auth_type_user[8] = {99};
int auth_null_sent = 0;

// No bounds check goes with the array, so a caller keeps the type within 0..16 before indexing.
const char *authtype_names[17] = {
    "NULL",   "KERBEROS_V4", "KERBEROS_V5", "SPX",    "MINK", "SRP",          "RSA",
    "SSL",    "IANA_8",      "IANA_9",      "LOKI",   "SSA",  "KEA_SJ",       "KEA_SJ_INTEG",
    "DSS",    "NTLM",        "GSSAPI-KRB5"};
// The index is a set of bits: 1 server to client, 2 mutual, 4 encryption by Telnet option, 8
// forwarded credentials, 16 encryption after the exchange; 4 and 16 together mean START_TLS. So 22
// (16+4+2) names CLIENT_TO_SERVER|MUTUAL|ENCRYPT_START_TLS.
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
// The UNKNOWN entries hold places 5 to 7, so that CAST5_40_CFB64 stays at 8.
const char *const enctype_names[12] = {
    "ANY", "DES_CFB64", "DES_OFB64", "DES3_CFB64", "DES3_OFB64", "UNKNOWN-5", "UNKNOWN-6",
    "UNKNOWN-7", "CAST5_40_CFB64", "CAST5_40_OFB64", "CAST128_CFB64", "CAST128_OFB64"};

// Lambdas without captures convert to plain function pointers. Questions answer 0, while a
// subnegotiation or a TLS negotiation that arrives anyway fails with -1.
net_secops netsecops = {
    .auth_available = [] { return 0; },
    .auth_request = [] { return 0; },
    .auth_in_progress = [] { return 0; },
    .auth_valid = [] { return 0; },
    .auth_finished = [](int) {},
    .sb_auth = [](const unsigned char *, int) { return -1; },
    .enc_available = [] { return 0; },
    .crypt_installed = [] { return 0; },
    .enc_send_support = [] {},
    .enc_stop = [] {},
    .sb_encrypt = [](const unsigned char *, int) { return -1; },
    .tls_installed = [] { return 0; },
    .tls_client_need = [] { return 0; },
    .tls_negotiate = [] { return -1; },
    .tls_user_valid = [](const char *) { return 0; },
    .krb4_installed = [] { return 0; },
    .krb5_installed = [] { return 0; },
    .krb5_realmofhost = [](const char *) -> const char * { return nullptr; },
    .krb5_tkt_isvalid = [](const char *, const char *) { return 0; },
    .krb5_tgt_valid = [] { return 0; },
    .krb5_autoget_tgt = [](const char *) { return 0; },
};

// Copies the struct, so the caller's may go away afterwards. Nothing is merged: an entry left null
// in ops replaces its stub with null.
void net_secregister(const net_secops &ops) { netsecops = ops; }
