// The steps of the floors above connections that connections start: the security
// layer's through its table, and the FTP client's state CONNECT asks about.
#include "app/register.h"

#include "connect/conect.h"
#include "connect/netsec.h"
#include "ftp/ftpsession.h"
#include "security/authstate.h"
#include "security/encrypt.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "security/tls.h"

void vxregister_connect() {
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
    sec.tls_user_valid = [](const char *user) {
        SSL *s = ssl_active_flag ? ssl_con : tls_active_flag ? tls_con : nullptr;
        return s && tls_is_user_valid(s, user) ? 1 : 0;
    };
    sec.krb4_installed = vx_krb4_is_installed;
    sec.krb5_installed = vx_krb5_is_installed;
    sec.krb5_realmofhost = vx_krb5_realmofhost;
    sec.krb5_tkt_isvalid = vx_krb5_tkt_isvalid;
    sec.krb5_tgt_valid = vx_krb5_is_tgt_valid;
    sec.krb5_autoget_tgt = [](const char *realm) {
        return krb5_autoget && vx_krb5_autoget_TGT(realm) ? 1 : 0;
    };
    net_secregister(sec);
}
