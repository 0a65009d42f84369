// The Telnet AUTHENTICATION option for both roles: the server's list of type pairs, the
// client's choice, and the checks every later IS and REPLY passes against the agreed pair
// before the type's handler sees it.
//
// A received subnegotiation is trusted for nothing: the server accepts only a pair it
// offered, both sides only the agreed pair afterwards, and anything malformed fails the
// exchange (level 0) without touching memory outside what was received.
#include "security/telauth.h"

#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/translog.h"
#include "core/zfile.h"
#include "interp/queries.h"
#include "security/authstate.h"
#include "security/k5stream.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"
#include "security/encrypt.h"
#include "security/tls.h"

#include <krb5/krb5.h>

#include <cstring>
#include <unistd.h>
#include <string>

int forward_flag = 0;

namespace {

constexpr int AUTHTYPE_NULL = 0, AUTHTYPE_KERBEROS_V5 = 2, AUTHTYPE_SSL = 7;
constexpr int AUTH_IS = 0, AUTH_SEND = 1, AUTH_REPLY = 2, AUTH_NAME = 3;
constexpr int MODE_MUTUAL = 2, MODE_FWD = 8, ENC_MASK = 20;
constexpr int ENC_TELOPT = 4, ENC_AFTER = 16, ENC_START_TLS = 20;
constexpr int SSL_START = 1;

// The pairs of the SEND list last sent, checked against the client's IS.
std::string str_request;

const char *tname(int t) { return t >= 0 && t <= 16 ? authtype_names[t] : "UNKNOWN"; }
const char *mname(int m) { return m >= 0 && m <= 31 ? authmode_names[m] : "UNKNOWN"; }

bool enc_refused() {
    const telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
    return e.me_mode == TN_NG_RF || e.u_mode == TN_NG_RF;
}
bool enc_required() {
    const telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
    return e.me_mode == TN_NG_MU || e.u_mode == TN_NG_MU;
}
void enc_modes(int m) {
    telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
    e.me_mode = e.u_mode = m;
}
bool syslogging() { return vxxsyslog > 0 && vxxlogging; }
bool tls_on() { return tls_active_flag || ssl_active_flag; }
// A Kerberos 5 exchange can be bound to the TLS session running on the line.
bool tls_bindable() { return ssl_installed && k5_tls_bindable(); }
bool tls_follows() { return telopt_states[TELOPT_START_TLS].me_follows != 0; }

bool how_ok(int mode) {
    if (tn_auth_how == 1) return !(mode & MODE_MUTUAL);
    if (tn_auth_how == 2) return (mode & MODE_MUTUAL) != 0;
    return true;
}
bool enc_ok(int mode) {
    int e = mode & ENC_MASK;
    switch (tn_auth_enc) {
    case 0: return e != ENC_START_TLS || tls_bindable();
    case 1: return e == 0;
    case 2: return e == ENC_TELOPT;
    case 3: return e == ENC_AFTER;
    case 4: return e == ENC_START_TLS && tls_bindable();
    default: return false;
    }
}

void trace_send(const std::string &words) {
    if (!deblog && !tn_deb) return;
    std::string t = "TELNET SENT SB AUTHENTICATION " + words + "IAC SE";
    dodebug(DEB_LABEL, t.c_str());
    tn_debug(t.c_str());
}

// Sends IAC SB AUTHENTICATION IS|REPLY NULL NULL IAC SE and tells the user why (unless
// quiet: nobody asked for what failed).
void auth_abort(const std::string &why, int code, bool quiet = false) {
    if (!tls_follows()) {
        static const unsigned char nulls[2] = {0, 0};
        tn_ssbopt(TELOPT_AUTHENTICATION, sstelnet ? AUTH_REPLY : AUTH_IS, nulls, 2);
        auth_null_sent = 1;
        std::string t = "Authentication failed: " + why;
        if (code) {
            krb5_context c = nullptr;
            if (krb5_init_context(&c) == 0) {
                const char *m = krb5_get_error_message(c, code);
                t += "\r\n";
                t += m ? m : "";
                krb5_free_error_message(c, m);
                krb5_free_context(c);
            }
        }
        if (t.size() > 2047) t.resize(2047);
        if (!quiet) vxxprintf("%s\r\n", t.c_str());
        if (syslogging()) vxsyslog(3, 0, "Telnet authentication failure", szUserNameRequested, why.c_str());
    }
    authentication_version = AUTHTYPE_NULL;
}

int auth_send(const unsigned char *d, int n) {
    if (tls_follows()) return 0;
    auth_how = -1;
    auth_crypt = 0;
    auth_fwd = 0;
    bool automatic = auth_type_user[0] == 99;
    auto listed = [&](int type) {
        if (automatic) return true;
        for (int i = 0; i < 8 && auth_type_user[i]; i++)
            if (auth_type_user[i] == type) return true;
        return false;
    };
    bool k5_failed = false;
    // A user with no ticket who left the choice to us, does not require authentication
    // and is not debugging is not told why Kerberos could not be used.
    const telopt_state &au = telopt_states[TELOPT_AUTHENTICATION];
    const bool quiet = automatic && au.me_mode != TN_NG_MU && !tn_deb && !deblog;
    bool hushed = false;
    int type = -1, mode = 0;
    for (int i = 2; i + 1 < n; i += 2) {
        int t = d[i], m = d[i + 1];
        if (!listed(t)) continue;
        if (t == AUTHTYPE_KERBEROS_V5) {
            if (!std::strcmp(szUserName, "ftp") || !std::strcmp(szUserName, "anonymous")) continue;
            if (k5_failed || !vx_krb5_is_installed()) continue;
            // While encryption is required, an unencrypted pair is no choice.
            if (enc_required() && !(m & ENC_MASK)) continue;
            if ((m & MODE_MUTUAL) && !vx_crypt_is_installed()) continue;
            if (forward_flag ? !(m & MODE_MUTUAL) : (m & MODE_FWD) != 0) continue;
            // The pair's own direction and flags first: an AP-REQ is made only for a pair
            // that could be taken.
            if ((m & 1) || !how_ok(m) || !enc_ok(m)) continue;
            if ((m & ENC_MASK) == ENC_TELOPT && enc_refused()) continue;
            if ((m & ENC_MASK) == ENC_START_TLS && !tls_on()) continue;
            const bool noticket = !vx_krb5_is_tgt_valid();
            const bool k5_hush_was = quiet && noticket;
            k5_hush = k5_hush_was;
            const int sent = k5_auth_send(m & MODE_MUTUAL, m & ENC_MASK, m & MODE_FWD);
            k5_hush = 0;
            if (!sent) {
                if (noticket && !quiet) vxxprintf("Kerberos 5: Ticket Getting Ticket not valid.\r\n");
                hushed = hushed || k5_hush_was;
                k5_failed = true;
                continue;
            }
            type = t;
            mode = m;
            break;
        }
        if (t == AUTHTYPE_SSL) {
            // SSL starts TLS on a connection that has none; it encrypts nothing itself.
            if (!ssl_tn_client_need() || tls_on() || !ssl_con) continue;
            if ((m & 1) || !how_ok(m) || !enc_ok(m) || (m & ENC_MASK)) continue;
            if (!tls_load_certs(nullptr, ssl_con, 0)) continue;
            type = t;
            mode = m;
            break;
        }
    }
    if (type < 0) {
        std::string why = auth_type_user[0] == 0 ? "User refused to accept any authentication method"
                          : automatic           ? "No authentication method available"
                                                : std::string(tname(auth_type_user[0])) + " could not be negotiated";
        auth_abort(why, 0, hushed);
        auth_finished(AUTH_REJECT);
        return 255;
    }
    if (type == AUTHTYPE_SSL) {
        enc_modes(TN_NG_RF);
        auth_crypt = 0;
        authentication_version = type;
        auth_how = mode & MODE_MUTUAL;
        vxxprintf("Authenticating with %s\r\n", tname(type));
        SendSSLAuthSB(SSL_START, nullptr, 0);
        return 0;
    }
    auth_crypt = mode & ENC_MASK;
    auth_fwd = mode & MODE_FWD;
    // While encryption is required nothing lowers it but TLS, which encrypts the whole
    // connection; an encrypting pair raises it.
    if (auth_crypt == ENC_START_TLS && tls_on()) {
        enc_modes(TN_NG_RF);
    } else if (!enc_required()) {
        if (automatic ? auth_crypt == ENC_TELOPT : auth_crypt != 0) enc_modes(TN_NG_MU);
        if (!(mode & MODE_MUTUAL)) enc_modes(TN_NG_RF);
    }
    authentication_version = type;
    auth_how = mode & MODE_MUTUAL;
    vxxprintf("Authenticating with %s\r\n", tname(type));
    while (!szUserName[0]) {
        char buf[64] = "";
        if (uq_txt(nullptr, tn_pr_uid && *tn_pr_uid ? tn_pr_uid : "Host Userid: ", 1, nullptr, buf, sizeof buf,
                   nullptr) < 0 || !buf[0]) {
            if (backgrd || !isatty(0)) break;
            continue;
        }
        vxstrncpy(szUserName, buf, sizeof szUserName);
    }
    std::string name = szUserName;
    if (name.size() > 4089) name.clear();
    tn_ssbopt(TELOPT_AUTHENTICATION, AUTH_NAME, reinterpret_cast<const unsigned char *>(name.data()),
              static_cast<int>(name.size()));
    const std::string &req = k5_apreq();
    std::string is;
    is += static_cast<char>(AUTHTYPE_KERBEROS_V5);
    is += static_cast<char>(auth_crypt + auth_how + auth_fwd);
    is += static_cast<char>(K5_AUTH);
    if (req.size() + 10 <= 4095) is += req;
    tn_ssbopt(TELOPT_AUTHENTICATION, AUTH_IS, reinterpret_cast<const unsigned char *>(is.data()),
              static_cast<int>(is.size()));
    k5_apreq_clear();
    return 0;
}

// The pair checks shared by IS and REPLY: 0 it is the agreed pair, 255 after a message.
int agreed(const unsigned char *d, int n) {
    if (n < 4) {
        auth_finished(AUTH_REJECT);
        return 255;
    }
    int t = d[2], m = d[3];
    if (t != authentication_version) {
        vxxprintf("Authentication version mismatch (%s [%d] != %s [%d])\r\n", tname(t), t,
                  tname(authentication_version), authentication_version);
        auth_finished(AUTH_REJECT);
        return 255;
    }
    if (m != auth_how + auth_crypt + auth_fwd) {
        vxxprintf("Authentication mode mismatch (%s != %s)\r\n", mname(m), mname(auth_how + auth_crypt + auth_fwd));
        auth_finished(AUTH_REJECT);
        return 255;
    }
    return 0;
}

int auth_is(const unsigned char *d, int n) {
    if (n < 4 || d[2] == AUTHTYPE_NULL) {
        auth_finished(AUTH_REJECT);
        return 255;
    }
    if (authentication_version == 99) {
        bool offered = false;
        for (size_t i = 0; i + 1 < str_request.size(); i += 2)
            if (static_cast<unsigned char>(str_request[i]) == d[2] &&
                static_cast<unsigned char>(str_request[i + 1]) == d[3])
                offered = true;
        if (!offered) {
            vxxprintf("Invalid authentication type pair (%s,%s)\r\n", tname(d[2]), mname(d[3]));
            auth_finished(AUTH_REJECT);
            return 255;
        }
        authentication_version = d[2];
        auth_how = d[3] & MODE_MUTUAL;
        auth_crypt = d[3] & ENC_MASK;
        auth_fwd = d[3] & MODE_FWD;
    }
    if (agreed(d, n)) return 255;
    if (d[2] == AUTHTYPE_KERBEROS_V5) return k5_auth_is(d[3], d, n);
    if (d[2] == AUTHTYPE_SSL) {
        enc_modes(TN_NG_RF);
        // A server makes its TLS objects only once a client asks for TLS.
        ssl_tn_server_need();
        return ssl_is(d, n);
    }
    auth_finished(AUTH_REJECT);
    return 255;
}

int auth_reply(const unsigned char *d, int n) {
    if (agreed(d, n)) return 255;
    if (d[2] == AUTHTYPE_KERBEROS_V5) return k5_auth_reply(d[3], d, n);
    if (d[2] == AUTHTYPE_SSL) return ssl_reply(d[3], d, n);
    auth_finished(AUTH_REJECT);
    return 255;
}

int auth_name(const unsigned char *d, int n) {
    // The account is fixed once a principal was accepted for it: a later NAME changes nothing.
    if (accept_complete) return 0;
    std::string name = n > 2 ? std::string(reinterpret_cast<const char *>(d + 2), static_cast<size_t>(n - 2)) : "";
    if (name.size() > 63) name.resize(63);
    vxstrncpy(szUserNameRequested, name.c_str(), sizeof szUserNameRequested);
    return 0;
}

}  // namespace

void tn_auth_reset() {
    str_request.clear();
    k5_state_reset();
    k5_stream_reset();
}

const char *vxathv = "Authentication, 8.0.214, 21 June 2002";   // SHOW VERSIONS

// Authentication types this system has no support for (IF AVAILABLE).
int vx_ntlm_is_installed() { return 0; }
int vx_srp_is_installed() { return 0; }

// A server with no pair to offer does not negotiate the option at all: a client would
// only be told that no method is available.
int vx_tn_auth_available() {
    if (sstelnet) return !tn_auth_pairs().empty();
    return 1;
}

int vx_krb5_is_installed_as_server() {
    std::string name;
    if (k5_keytab && *k5_keytab) {
        name = k5_keytab;
    } else {
        krb5_context c = nullptr;
        if (krb5_init_context(&c) != 0) return 0;
        char buf[4096];
        krb5_error_code code = krb5_kt_default_name(c, buf, sizeof buf);
        krb5_free_context(c);
        if (code) return 1;
        name = buf;
    }
    if (name.compare(0, 5, "FILE:") == 0) return zchki(name.c_str() + 5) >= 0 ? 1 : 0;
    if (name.compare(0, 5, "WRFILE:") == 0) return zchki(name.c_str() + 7) >= 0 ? 1 : 0;
    if (name.find(':') == std::string::npos) return zchki(name.c_str()) >= 0 ? 1 : 0;
    return name.empty() ? 0 : 1;
}

std::string tn_auth_pairs(std::string *trace) {
    std::string p;
    std::string words;
    auto add = [&](int t, int m, const char *w) {
        if (p.size() + 2 > 64 - 6) return;
        p += static_cast<char>(t);
        p += static_cast<char>(m);
        words += w;
    };
    auto k5 = [&] {
        if (!vx_krb5_is_installed_as_server()) return;
        bool mutual = tn_auth_how == 0 || tn_auth_how == 2, oneway = tn_auth_how == 0 || tn_auth_how == 1;
        bool encany = tn_auth_enc == 0 || tn_auth_enc == 2;
        if (tls_bindable()) {
            if (forward_flag && mutual && encany)
                add(2, 30, "KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_START_TLS|INI_CRED_FWD_ON ");
            if (mutual && encany) add(2, 22, "KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_START_TLS ");
            if (oneway) add(2, 20, "KERBEROS_V5 CLIENT_TO_SERVER|ONE_WAY|ENCRYPT_START_TLS ");
        } else if (!enc_refused()) {
            if (forward_flag && mutual && encany)
                add(2, 14, "KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_USING_TELOPT|INI_CRED_FWD_ON ");
            if (mutual && encany) add(2, 6, "KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_USING_TELOPT ");
        }
        if (enc_required() || tn_auth_enc > 1 || (tls_on() && tls_is_anon(0))) return;
        if (mutual) add(2, 2, "KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL ");
        if (oneway) add(2, 0, "KERBEROS_V5 CLIENT_TO_SERVER|ONE_WAY ");
    };
    auto ssl = [&] {
        if (!ssl_installed || tls_on() || !ssl_tn_usable() || enc_required()) return;
        if (tn_auth_how == 2 || tn_auth_enc > 1) return;
        add(AUTHTYPE_SSL, 0, "SSL CLIENT_TO_SERVER|ONE_WAY ");
    };
    if (auth_type_user[0] == 99) {
        k5();
        ssl();
    } else {
        for (int i = 0; i < 8 && auth_type_user[i]; i++) {
            if (auth_type_user[i] == AUTHTYPE_KERBEROS_V5) k5();
            if (auth_type_user[i] == AUTHTYPE_SSL) ssl();
        }
    }
    if (trace) *trace = words;
    return p;
}

int vx_tn_auth_request() {
    if (tls_follows()) return 0;
    std::string words;
    str_request = tn_auth_pairs(&words);
    if (!words.empty()) trace_send("SEND " + words);
    int r = tn_ssbopt(TELOPT_AUTHENTICATION, AUTH_SEND, reinterpret_cast<const unsigned char *>(str_request.data()),
                      static_cast<int>(str_request.size()));
    return r < 0 ? -1 : 0;
}

int vx_tn_sb_auth(const unsigned char *data, int len) {
    // The body behind one SB byte, without its closing IAC SE: offset 1 the sub-command.
    int n = len - 2;
    if (!data || n < 1) {
        authentication_version = 0;
        return -1;
    }
    auth_null_sent = 0;
    std::string b(1, static_cast<char>(250));
    b.append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
    const unsigned char *d = reinterpret_cast<const unsigned char *>(b.data());
    int m = static_cast<int>(b.size());
    int r;
    switch (d[1]) {
    case AUTH_IS: r = sstelnet ? auth_is(d, m) : 255; break;
    case AUTH_SEND: r = sstelnet ? 255 : auth_send(d, m); break;
    case AUTH_REPLY: r = sstelnet ? 255 : auth_reply(d, m); break;
    case AUTH_NAME: r = sstelnet ? auth_name(d, m) : 255; break;
    default: r = 255; break;
    }
    if (r == 255) {
        authentication_version = 0;
        return -1;
    }
    return 0;
}

int vx_tn_auth_in_progress() {
    switch (authentication_version) {
    case AUTHTYPE_KERBEROS_V5: return !accept_complete || (auth_how == MODE_MUTUAL && !mutual_complete);
    case AUTHTYPE_SSL: return !accept_complete;
    case 99: return 1;
    default: return 0;
    }
}

int vx_tn_authenticated() { return authentication_version; }

int SendK5AuthSB(int subtype, const void *data, int len) {
    const char *d = static_cast<const char *>(data);
    if (len < 0) len = d ? static_cast<int>(std::strlen(d)) : 0;
    std::string p;
    p += static_cast<char>(AUTHTYPE_KERBEROS_V5);
    p += static_cast<char>(auth_crypt + auth_how + (auth_fwd ? MODE_FWD : 0));
    p += static_cast<char>(subtype);
    if (len > 0 && d) p.append(d, static_cast<size_t>(len));
    if (p.size() * 2 + 6 > 4096) return 0;
    int r = tn_ssbopt(TELOPT_AUTHENTICATION, sstelnet ? AUTH_REPLY : AUTH_IS,
                      reinterpret_cast<const unsigned char *>(p.data()), static_cast<int>(p.size()));
    if (r > 0 && (deblog || tn_deb)) {
        // Kerberos data are shown as a count: a trace never holds a ticket or a key.
        std::string t = std::string("TELNET SENT SB AUTHENTICATION ") + (sstelnet ? "REPLY " : "IS ") +
                        "KERBEROS_V5 " + mname(auth_crypt + auth_how + auth_fwd) + " " +
                        (subtype >= 0 && subtype < 8 ? k5_subtype_names[subtype] : "UNKNOWN") + " <" +
                        std::to_string(len) + " bytes> IAC SE";
        dodebug(DEB_LABEL, t.c_str());
    }
    return r > 0 ? static_cast<int>(p.size()) + 6 : 0;
}
