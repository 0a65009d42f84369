// Kerberos: the settings every ticket operation works from, the records AUTHENTICATE fills
// for one operation, and the credential operations on the user's caches.
//
// Every text of the settings and records is a heap string set through makestr; a stored
// password is overwritten before it is released and never logged.  Each credential
// operation makes its own library context and releases it before it returns (a query run
// lends its own to the queries made in it).
#pragma once

#include <string>

// ---- settings (SET AUTHENTICATION KERBEROS4 / KERBEROS5) --------------------------------

extern char *krb5_d_principal, *krb5_d_realm, *krb5_d_cc, *krb5_d_srv, *krb5_d_instance;
extern int krb5_d_lifetime, krb5_d_forwardable, krb5_d_proxiable, krb5_d_renewable;
extern int krb5_autoget, krb5_autodel, krb5_d_getk4, krb5_checkaddrs, krb5_d_no_addresses;
extern char *krb5_d_addrs[17];   // up to 16 dotted IPv4 texts, NULL-ended
extern char *k5_keytab, *k5prprompt, *k5pwprompt;

extern char *krb4_d_principal, *krb4_d_realm, *krb4_d_instance, *krb4_d_srv;
extern int krb4_d_lifetime, krb4_d_preauth, krb4_autoget, krb4_autodel, krb4_checkaddrs;
extern char *k4_keytab, *k4prprompt, *k4pwprompt;

// ---- the records of one operation ------------------------------------------------------

struct krb_op_settings {
    int version = 0;          // 4 or 5; 0 none
    char *cache = nullptr;    // credentials-cache name, NULL the default
};
struct krb5_init_settings {
    int forwardable, proxiable, lifetime, renew, renewable, validate;
    char *postdate, *service, *principal, *instance, *realm, *password;
    int getk4;
    char *addrs[17];
    int no_addresses;
};
struct krb4_init_settings {
    int lifetime;
    char *principal, *instance, *realm, *password;
    int preauth, verbose;
};
struct krb5_list_options {
    int etypes, flags, addrs;
};

extern krb_op_settings krb_op;
extern krb5_init_settings krb5_init;
extern krb4_init_settings krb4_init;
extern krb5_list_options krb5_lc;
extern int krb_action;   // -1 none, 0 initialize, 1 destroy, 2 list-credentials

// The result of the last Kerberos operation: 0 and "OK", or the library's code and text.
extern int krb4_errno, krb5_errno;
extern char *krb4_errmsg, *krb5_errmsg;

// AUTHENTICATE's keyword tables, each sorted: versions, the /CACHE switch, actions,
// LIST-CREDENTIALS switches, INITIALIZE switches of each version.
#include "core/keywords.h"
extern const keyword_entry kerbvertab[], k5swtab[], kerbacttab[], k5lstab[], k5inittab[], k4inittab[];
extern const int nkerbvertab, nk5swtab, nkerbacttab, nk5lstab, nk5inittab, nk4inittab;

void ini_kerb();              // refreshes the records from the settings
void krb_wipe(char **p);      // overwrites a stored secret with 0xFF and frees it
int cp_auth();                // parses AUTHENTICATE; negative parse result, else 0
int doauth(int cx);           // carries it out: 1 success, 0 failure
// 1 when the text after the word AUTHENTICATE gives a password: the command line is then
// kept out of the logs of command files.
int authnorecall(const char *rest);
const char *krb_action_word(int action);   // "initialize"..., "(none)" for -1

// ---- credentials -----------------------------------------------------------------------

int vx_krb5_is_installed();   // 1
int vx_krb4_is_installed();   // 0: Kerberos IV is not part of this system

// Cache names as the user gives them: a known type prefix is kept, anything else is a
// file.  The result is the name the library resolves.
std::string k5_cc_fullname(const char *name);

const char *vx_krb5_realmofhost(const char *host);   // NULL when none
int vx_krb5_autoget_TGT(const char *realm);          // 1 when a ticket was obtained
// Before a Kerberized connection: the host's realm into `realm` and, when autoget is on
// and no valid ticket-granting ticket is there, one asked for.  false (shown, and the
// Kerberos error set) when the host has no realm.
bool vx_krb5_connection_realm(const char *host, std::string &realm);
// Set while Kerberos is tried on a connection for a user who has no ticket and did not ask
// for it: its failures are recorded in krb5_errno and krb5_errmsg but not shown.
extern int k5_hush;
int vx_krb5_initTGT(krb_op_settings *op, krb5_init_settings *init, krb4_init_settings *k4);
int vx_krb5_destroy(krb_op_settings *op);            // 0, -1
int vx_krb5_list_creds(krb_op_settings *op, krb5_list_options *lc);   // 0, -1
int vx_krb5_get_tkts(const char *cache);             // number of tickets, -1
const char *vx_krb5_get_next_tkt();                  // NULL at the end
const char *vx_krb5_tkt_flags(const char *cache, const char *principal);   // "" none
int vx_krb5_tkt_isvalid(const char *cache, const char *principal);   // 1, 0, -1
int vx_krb5_is_tgt_valid();                          // 1 or 0
int vx_krb5_tkt_time(const char *cache, const char *principal);      // seconds, 0, -1
const char *vx_krb5_get_cc_name();                   // "" when none
const char *vx_krb5_getrealm(const char *cache);     // "" when none
const char *vx_krb5_getprincipal(const char *cache); // without the realm; "" when none

// While one lives, the three queries above share one library context, so that a run of
// them reads the configuration once.  Nothing they depend on may change meanwhile.
struct k5_query_run {
    k5_query_run();
    ~k5_query_run();
    k5_query_run(const k5_query_run &) = delete;
    k5_query_run &operator=(const k5_query_run &) = delete;

  private:
    bool owner = false;   // false inside another run, which keeps its context
};
const char *k5_flag_letters(int flags);              // "FfPp..." of a ticket's flag word
const char *k5_etype_name(int etype);                // "DES3-CBC-SHA1", or "etype N"

// Kerberos IV is absent: these answer as a cache that never holds anything.
int vx_krb4_initTGT(krb_op_settings *op, krb4_init_settings *init);   // -1
int vx_krb4_destroy(krb_op_settings *op);            // -1
int vx_krb4_list_creds(krb_op_settings *op);         // -1
int vx_krb4_get_tkts();                              // 0
const char *vx_krb4_get_next_tkt();                  // NULL
int vx_krb4_tkt_isvalid(const char *principal);      // -1
int vx_krb4_is_tgt_valid();                          // 0
int vx_krb4_tkt_time(const char *principal);         // -1
const char *vx_krb4_getrealm();                      // ""
const char *vx_krb4_getprincipal();                  // ""
