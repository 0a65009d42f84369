// SET AUTHENTICATION: the SSL and TLS settings (the two types share them) and the
// keyword tables of the command; the Kerberos types go to setkerb (commands/set/setkrb.cpp).
//
// Nothing is stored before the whole command is parsed and confirmed; once the service
// configuration file has run, the settings are locked.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include "commands/set/setauth.h"

#include "commands/docmd.h"
#include "commands/set/setcmd.h"
#include "commands/set/setkrb.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "security/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <iterator>
#include <string>

// The short and underscored spellings are invisible synonyms. AUTH_K4 and AUTH_K5 lead to setkerb,
// the other two codes to the SSL and TLS parameters below.
const keyword_entry setauthtab[] = {
    {"k4", AUTH_K4, KW_INVISIBLE},        {"k5", AUTH_K5, KW_INVISIBLE},
    {"kerberos4", AUTH_K4, 0},            {"kerberos5", AUTH_K5, 0},
    {"kerberos_iv", AUTH_K4, KW_INVISIBLE}, {"kerberos_v", AUTH_K5, KW_INVISIBLE},
    {"krb4", AUTH_K4, KW_INVISIBLE},      {"krb5", AUTH_K5, KW_INVISIBLE},
    {"ssl", AUTH_SSL, 0},                 {"tls", AUTH_TLS, 0},
};
const int nsetauthtab = static_cast<int>(std::size(setauthtab));

// Each code must be known to file_setting or flag_setting, or have its own case in setauth. A row
// that has none of these would reach set_file, where makestr would get a null address.
const keyword_entry ssltab[] = {
    {"certs-ok", XA_CERTS_OK, KW_INVISIBLE},
    {"cipher-list", XA_CIPHERS, 0},
    {"crl-dir", XA_CRL_DIR, 0},
    {"crl-file", XA_CRL_FILE, 0},
    {"debug", XA_DEBUG, 0},
    {"dh-key-file", XA_DSA_KEY, KW_INVISIBLE},
    {"dh-param-file", XA_DH_PARAM, 0},
    {"dsa-cert-chain-file", XA_DSA_CHAIN, 0},
    {"dsa-cert-file", XA_DSA_CERT, 0},
    {"dsa-key-file", XA_DSA_KEY, 0},
    {"dummy", XA_DUMMY, KW_INVISIBLE},
    {"only", XA_ONLY, KW_INVISIBLE},
    {"random-file", XA_RANDOM, 0},
    {"rsa-cert-chain-file", XA_RSA_CHAIN, 0},
    {"rsa-cert-file", XA_RSA_CERT, 0},
    {"rsa-key-file", XA_RSA_KEY, 0},
    {"verbose", XA_VERBOSE, 0},
    {"verify", XA_VERIFY, 0},
    {"verify-dir", XA_VERIFY_DIR, 0},
    {"verify-file", XA_VERIFY_FILE, 0},
};
const int nssltab = static_cast<int>(std::size(ssltab));

// The values equal OpenSSL's verify mode bits: 1 is SSL_VERIFY_PEER, and 3 adds
// SSL_VERIFY_FAIL_IF_NO_PEER_CERT (2).
const keyword_entry sslvertab[] = {
    {"fail-if-no-peer-cert", 3, 0}, {"no", 0, 0},     {"none", 0, KW_INVISIBLE},
    {"off", 0, KW_INVISIBLE},       {"on", 1, KW_INVISIBLE}, {"peer-cert", 1, 0},
};
const int nsslvertab = static_cast<int>(std::size(sslvertab));

namespace {

// Maps a parameter code to the global string that holds its path, for set_file and set_dir alike.
// The address is returned, not the string, so that makestr can replace or clear it. Null means
// that the code is not a path.
char **file_setting(int code) {
    switch (code) {
    case XA_RSA_CERT: return &ssl_rsa_cert_file;
    case XA_RSA_KEY: return &ssl_rsa_key_file;
    case XA_RSA_CHAIN: return &ssl_rsa_cert_chain_file;
    case XA_DSA_CERT: return &ssl_dsa_cert_file;
    case XA_DSA_KEY: return &ssl_dh_key_file;
    case XA_DSA_CHAIN: return &ssl_dsa_cert_chain_file;
    case XA_DH_PARAM: return &ssl_dh_param_file;
    case XA_CRL_FILE: return &ssl_crl_file;
    case XA_VERIFY_FILE: return &ssl_verify_file;
    case XA_RANDOM: return &ssl_rnd_file;
    case XA_CRL_DIR: return &ssl_crl_dir;
    case XA_VERIFY_DIR: return &ssl_verify_dir;
    default: return nullptr;
    }
}

// The counterpart for on/off parameters. setauth also uses it as a test: a null result means that
// the code takes a file name. The type matters for XA_ONLY alone, which has separate SSL and TLS
// flags; the rest are shared.
int *flag_setting(int code, int type) {
    switch (code) {
    case XA_CERTS_OK: return &ssl_certsok_flag;
    case XA_DEBUG: return &ssl_debug_flag;
    case XA_VERBOSE: return &ssl_verbose_flag;
    case XA_DUMMY: return &ssl_dummy_flag;
    case XA_ONLY: return type == AUTH_SSL ? &ssl_only_flag : &tls_only_flag;
    default: return nullptr;
    }
}

// Takes one file name, confirms, asks the guards and then stores. An empty name clears the
// setting. Wildcards are refused, since the setting holds a single path.
int set_file(int code) {
    char *s = nullptr;
    int wild = 0;
    int x = cmifi("Filename", "", &s, &wild, xxstring);
    if (x < 0 && x != -3) return x;
    std::string name = x == -3 || !s ? "" : s;
    if (wild) {
        vxxprintf("?Wildcards not allowed\n");
        return -9;
    }
    if (!name.empty()) name = brstrip(name.data());
    if ((x = cmcfm()) < 0) return x;
    int r;
    // When setauthguards returns false, r already holds the result the command must end with.
    if (!setauthguards(&r)) return r;
    char **v = file_setting(code);
    if (name.empty()) {
        makestr(v, nullptr);
        return setmade();
    }
    makestr(v, name.c_str());
    // A certificate file may hold its private key too, so it also becomes the key file while none
    // is set. With no key file, RSA-CERT-FILE a.pem sets both to a.pem; with b.pem already there,
    // the key stays b.pem. Clearing the certificate leaves the key file alone, as the empty name
    // has returned earlier.
    if (code == XA_RSA_CERT && (!ssl_rsa_key_file || !*ssl_rsa_key_file)) makestr(&ssl_rsa_key_file, name.c_str());
    if (code == XA_DSA_CERT && (!ssl_dh_key_file || !*ssl_dh_key_file)) makestr(&ssl_dh_key_file, name.c_str());
    return setmade();
}

// Works like set_file, but for a directory. VERIFY-DIR offers the value of SSL_CERT_DIR as its
// default; CRL-DIR has no default, so leaving it empty clears it.
int set_dir(int code) {
    const char *e = code == XA_VERIFY_DIR ? std::getenv("SSL_CERT_DIR") : nullptr;
    char *s = nullptr;
    int x = cmdir("Directory", e ? e : "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    std::string name = x == -3 || !s ? "" : s;
    if (!name.empty()) name = brstrip(name.data());
    if ((x = cmcfm()) < 0) return x;
    int r;
    if (!setauthguards(&r)) return r;
    makestr(file_setting(code), name.empty() ? nullptr : name.c_str());
    return setmade();
}

// A list that selects no cipher would only fail later, at the handshake: refused now.
bool ciphers_usable(const char *list) {
    SSL_CTX *c = SSL_CTX_new(TLS_method());
    // Without a context the list can't be tested, and it is accepted rather than refused for an
    // unrelated reason.
    if (!c) return true;
    bool ok = SSL_CTX_set_cipher_list(c, list) == 1;
    SSL_CTX_free(c);
    // A rejected list leaves an entry in OpenSSL's error queue, which a later TLS call could take
    // for its own failure.
    ERR_clear_error();
    return ok;
}

// The default is SSL_CIPHER from the environment if it is set and not empty, otherwise ALL. There
// is no cmcfm here because cmtxt takes the rest of the command. The list is tried before it is
// stored, so a refused one leaves the old list in force.
int set_ciphers() {
    const char *e = std::getenv("SSL_CIPHER");
    char *s = nullptr;
    int x = cmtxt("Colon-delimited list of ciphers or ALL (case-sensitive)", e && *e ? e : "ALL", &s, xxstring);
    if (x < 0) return x;
    std::string list = s ? s : "";
    int r;
    if (!setauthguards(&r)) return r;
    if (list.empty()) {
        makestr(&ssl_cipher_list, nullptr);
        return setmade();
    }
    if (!ciphers_usable(list.c_str())) {
        vxxprintf("?No usable cipher in the list: %s\n", list.c_str());
        return -9;
    }
    makestr(&ssl_cipher_list, list.c_str());
    return setmade();
}

// Reached just for codes that flag_setting knows, so the pointer it returns can be stored through
// without a test.
int set_flag(int code, int type) {
    int v = 0;
    int x = seton(&v);
    if (x < 0) return x;
    int r;
    if (!setauthguards(&r)) return r;
    // A handshake that is only claimed has no place in a service.
    if (code == XA_DUMMY && v && inserver) return setdisabled(false);
    *flag_setting(code, type) = v;
    return setmade();
}

// Without a keyword the mode is peer-cert, that is 1. The value is held in y until the command is
// confirmed and the guards have agreed.
int set_verify() {
    int y = cmkey(sslvertab, nsslvertab, "SSL/TLS verify mode", "peer-cert", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    int r;
    if (!setauthguards(&r)) return r;
    ssl_verify_flag = y;
    return setmade();
}

}  // namespace

// Parses the type and then the parameter, and picks the helper by the kind of value: text, mode,
// directory, flag or file. SSL and TLS differ here just in the help text and in the flag behind
// ONLY.
int setauth(int, int) {
    int type = cmkey(setauthtab, nsetauthtab, "authentication type", "", xxstring);
    if (type < 0) return type;
    if (type == AUTH_K4 || type == AUTH_K5) return setkerb(type);
    int code = cmkey(ssltab, nssltab, type == AUTH_SSL ? "SSL parameter" : "TLS parameter", "", xxstring);
    if (code < 0) return code;
    switch (code) {
    case XA_CIPHERS: return set_ciphers();
    case XA_VERIFY: return set_verify();
    case XA_CRL_DIR:
    case XA_VERIFY_DIR: return set_dir(code);
    default: break;
    }
    // Flags are tried before files; whatever is left in ssltab is a file name.
    if (flag_setting(code, type)) return set_flag(code, type);
    return set_file(code);
}
