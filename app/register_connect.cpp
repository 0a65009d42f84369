// The connection floor's tables get the security layer's steps (the Telnet option engine's
// authentication, encryption and START-TLS, the line openers' TLS and Kerberos steps) and
// the FTP client's state CONNECT asks about and its CLOSE.
#include "app/register.h"

#include <cstdio>
#include <openssl/ssl.h>

#include "connect/conect.h"
#include "connect/linesec.h"
#include "connect/netdir.h"
#include "connect/netsec.h"
#include "core/console.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "protocol/xfersettings.h"
#include "security/authstate.h"
#include "security/encrypt.h"
#include "security/k5rlogin.h"
#include "security/k5u2u.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "security/tls.h"

namespace {

void optionengine() {
    // This one is a plain function pointer, set directly and not through a register call.
    cx_ftpopen = ftpisopen;

    net_secops sec{};
    sec.auth_available = vx_tn_auth_available;
    sec.auth_request = vx_tn_auth_request;
    sec.auth_in_progress = vx_tn_auth_in_progress;
    sec.auth_valid = vx_tn_auth_valid;
    sec.auth_finished = auth_finished;
    sec.sb_auth = vx_tn_sb_auth;
    sec.enc_available = vx_tn_enc_available;
    sec.crypt_installed = vx_crypt_is_installed;
    sec.enc_send_support = vx_encrypt_send_support;
    sec.enc_stop = vx_tn_enc_stop;
    sec.sb_encrypt = vx_tn_sb_encrypt;
    sec.tls_installed = vx_ssleay_is_installed;
    sec.tls_client_need = ssl_tn_client_need;
    sec.tls_negotiate = vx_tn_tls_negotiate;
    // The active flags choose the session, SSL first. With neither flag set, or with no session
    // behind the chosen flag, the user is reported as not valid and tls_is_user_valid is not
    // called.
    sec.tls_user_valid = [](const char *user) {
        SSL *s = ssl_active_flag ? ssl_con : tls_active_flag ? tls_con : nullptr;
        return s && tls_is_user_valid(s, user) ? 1 : 0;
    };
    sec.krb4_installed = vx_krb4_is_installed;
    sec.krb5_installed = vx_krb5_is_installed;
    sec.krb5_realmofhost = vx_krb5_realmofhost;
    sec.krb5_tkt_isvalid = vx_krb5_tkt_isvalid;
    sec.krb5_tgt_valid = vx_krb5_is_tgt_valid;
    // The setting is tested first, so with krb5_autoget off no ticket is requested and the answer
    // is 0.
    sec.krb5_autoget_tgt = [](const char *realm) {
        return krb5_autoget && vx_krb5_autoget_TGT(realm) ? 1 : 0;
    };
    net_secregister(sec);
}

// A closing line's SSL and TLS sessions are shut down and no longer count as active.
void tlsclose() {
    // The sessions are shut down but not freed, and the pointers keep their values. Code that asks
    // for a live session must therefore test the flag as well as the pointer, as the tls step in
    // vxregister does. The flags are cleared even when there was no session to shut down.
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

void krbclose() {
    // Only the value 1 ties the cache's life to the line. With 2 the cache outlives the line and
    // is destroyed at exit by dropcredentials.
    if (krb5_autodel == 1) {
        krb_op_settings op;
        op.version = 5;
        op.cache = krb5_d_cc;
        vx_krb5_destroy(&op);
    }
}

void lineopeners() {
    line_secops ns{};
    ns.krb5 = vx_krb5_is_installed;
    ns.krb4 = vx_krb4_is_installed;
    ns.krb5tgt = vx_krb5_is_tgt_valid;
    ns.tls = vx_ssleay_is_installed;
    ns.tlslib = [] { return ssl_installed; };
    ns.tlsdebug = [] { return ssl_debug_flag; };
    // Either flag is enough for a yes, which is why settlsonly below needs to set only
    // ssl_only_flag.
    ns.tlsonly = [] { return (ssl_only_flag || tls_only_flag) ? 1 : 0; };
    ns.settlsonly = [] { ssl_only_flag = 1; };
    ns.authinit = vx_auth_init;
    ns.tlslater = ssl_tn_client_later;
    // Clearing ssl_initialized marks the TLS setup as not done.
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
    // Null unless the HTTP session is both flagged active and present. After httpend has cleared
    // the flag this gives null, even though tls_http_con itself is not touched there.
    ns.httptls = []() -> ssl_st * { return tls_http_active_flag && tls_http_con ? tls_http_con : nullptr; };
    ns.httpend = [] { tls_http_active_flag = 0; };
    linesec_register(ns);
}

void closeftp() {
    cls_ftpops clsf{};
    // -2 tells the caller that the close is not FTP's to handle. With ftpget at 1 the FTP session
    // is always the one closed. At 2 it is closed only if line is 0 and FTP is connected, so a
    // close that names the line gives -2 even during an FTP session.
    clsf.close = [](int line) {
        if (ftpget == 1 || (ftpget == 2 && !line && ftpisconnected())) return ftpbye();
        return -2;
    };
    // Sets the new routing and returns the previous one, so a caller can change it for one command
    // and put it back with a second call.
    clsf.route = [](int mode) {
        int was = ftpget;
        ftpget = mode;
        return was;
    };
    clsftp_register(clsf);
}

}  // namespace

void vxregister_connect() {
    optionengine();
    lineopeners();
    closeftp();
}
