// The security layer's steps for the network line openers (connect/linesec.h).
#include "app/register.h"

#include <cstdio>

#include <openssl/ssl.h>

#include "connect/linesec.h"
#include "core/console.h"
#include "security/authstate.h"
#include "security/encrypt.h"
#include "security/k5rlogin.h"
#include "security/k5u2u.h"
#include "security/kerberos.h"
#include "security/tls.h"

namespace {

// A closing line's SSL and TLS sessions are shut down and no longer count as active.
void tlsclose() {
    // The shutdown needs both the flag and the session, but the flag is cleared in either case, so
    // afterwards neither session counts as active. The objects are not freed here and the pointers
    // stay set.
    if (ssl_active_flag && ssl_con) {
        if (ssl_debug_flag) vxxfprintf(stderr, "calling SSL_shutdown\n");
        SSL_shutdown(ssl_con);
    }
    ssl_active_flag = 0;
    if (tls_active_flag && tls_con) {
        if (ssl_debug_flag) vxxfprintf(stderr, "calling SSL_shutdown\n");
        SSL_shutdown(tls_con);
    }
    tls_active_flag = 0;
}

// The cache is removed at line close only for a krb5_autodel of 1; with 0 or 2 this does nothing.
void krbclose() {
    if (krb5_autodel == 1) {
        krb_op_settings op;
        op.version = 5;
        op.cache = krb5_d_cc;
        vx_krb5_destroy(&op);
    }
}

}  // namespace

void vxregister_linesec() {
    line_secops ns{};
    ns.krb5 = vx_krb5_is_installed;
    ns.krb4 = vx_krb4_is_installed;
    ns.krb5tgt = vx_krb5_is_tgt_valid;
    ns.tls = vx_ssleay_is_installed;
    // The library and debug settings are read when an opener asks, so a change made between two
    // connections applies to the second.
    ns.tlslib = [] { return ssl_installed; };
    ns.tlsdebug = [] { return ssl_debug_flag; };
    ns.tlsonly = [] { return (ssl_only_flag || tls_only_flag) ? 1 : 0; };
    // Setting the SSL flag alone makes tlsonly answer 1, as that step accepts either flag.
    ns.settlsonly = [] { ssl_only_flag = 1; };
    ns.authinit = vx_auth_init;
    ns.tlslater = ssl_tn_client_later;
    ns.tlsnoctx = [] { ssl_initialized = 0; };
    ns.tlsinit = ssl_tn_init;
    ns.tlsout = vx_ssl_outgoing;
    ns.tlsin = vx_ssl_incoming;
    ns.u2uclient = k5_user_to_user_client_auth;
    ns.u2userver = k5_user_to_user_server_auth;
    ns.krlogin = vx_krb_rlogin;
    ns.tlsclose = tlsclose;
    ns.krbclose = krbclose;
    ns.crypttable = vx_get_crypt_table;
    ns.httpinit = ssl_http_init;
    ns.httpclient = vx_ssl_http_client;
    // The flag is tested before the pointer is handed out, so a finished HTTP session is not
    // offered again once httpend has run.
    ns.httptls = []() -> ssl_st * { return tls_http_active_flag && tls_http_con ? tls_http_con : nullptr; };
    // Only the flag changes; shutting down or freeing the session is not part of this step.
    ns.httpend = [] { tls_http_active_flag = 0; };
    linesec_register(ns);
}
