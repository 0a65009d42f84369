/*
 * Turns the code of a built-in variable into its text. secvar is the only way in: it reads the
 * state kept by the Telnet authentication, TLS and Kerberos code and assigns none of it. Unknown
 * codes give an empty string.
 */
#include "security/secvars.h"

#include "connect/telnet.h"
#include "core/globals.h"
#include "interp/bicodes.h"
#include "interp/builtins.h"
#include "security/authstate.h"
#include "security/encrypt.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "security/tls.h"

namespace {

const char *nz(const char *s) { return s ? s : ""; }

const char *authtype() {
    bool tls = ssl_active_flag || tls_active_flag;
    const telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
    // Level 4 on a TLS line without the AUTHENTICATION option in force is credited to the
    // certificate. A server looks at the peer's side of the option, a client at its own.
    if (tls && vx_tn_auth_valid() == 4 && !(sstelnet ? a.u : a.me)) return "X_509_CERTIFICATE";
    int t = vx_tn_authenticated();
    if (t == 99) return "X_509_CERTIFICATE";
    if (t >= 0 && t <= 16) return nz(authtype_names[t]);
    return "UNKNOWN";
}

}  // namespace

const char *secvar(int code) {
    switch (code) {
    case VN_AUTHNAME: return szUserNameAuthenticated;
    case VN_AUTHSTATE:
        switch (vx_tn_auth_valid()) {
        case 1: return "unknown";
        case 2: return "other";
        case 3: return "user";
        case 4: return "valid";
        default: return "rejected";
        }
    case VN_AUTHTYPE: return authtype();
    case VN_X509_SUBJECT:
    case VN_X509_ISSUER: {
        // The SSL session is preferred if both flags are set.
        SSL *s = ssl_active_flag ? ssl_con : tls_active_flag ? tls_con : nullptr;
        if (!s) return "";
        return nz(code == VN_X509_SUBJECT ? ssl_get_subject_name(s) : ssl_get_issuer_name(s));
    }
    case VN_SECURE:
        // Telnet encryption counts only when both directions have it.
        return ((vx_tn_encrypting() && vx_tn_decrypting()) || ssl_active_flag || tls_active_flag)
                   ? "1"
                   : "0";
    // An unset default is looked up afresh but not stored; the principals below have no such
    // fallback.
    case VN_KRB4REALM: return krb4_d_realm ? krb4_d_realm : nz(vx_krb4_getrealm());
    case VN_KRB5REALM: return krb5_d_realm ? krb5_d_realm : nz(vx_krb5_getrealm(nullptr));
    case VN_KRB4PRINCIPAL: return nz(krb4_d_principal);
    case VN_KRB5PRINCIPAL: return nz(krb5_d_principal);
    case VN_KRB5CC: return krb5_d_cc ? krb5_d_cc : nz(vx_krb5_get_cc_name());
    case VN_KRB4SERVICE: return krb4_d_srv ? krb4_d_srv : "rcmd";
    case VN_KRB5SERVICE: return krb5_d_srv ? krb5_d_srv : "host";
    case VN_KRB4ERRNO: return nvnum(krb4_errno);
    case VN_KRB4ERRMSG: return nz(krb4_errmsg);
    case VN_KRB5ERRNO: return nvnum(krb5_errno);
    case VN_KRB5ERRMSG: return nz(krb5_errmsg);
    default: return "";
    }
}
