// TLS set-up: the one-time library start, the line's SSL and TLS contexts and objects
// for the client or server role, the HTTP client's pair, certificate and key loading,
// the progress printer, the pass-phrase source and the connection report.
//
// Owned here: every context, connection object and the revocation store; they are
// freed only when replaced.  Protocols below TLS 1.2 only when the cipher list lowers the
// security level; no compression; Diffie-Hellman parameters automatic or from a file of
// 2048 bits up.  Key files that others may read are refused; pass phrases are wiped.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include "security/tls.h"

#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/prompted.h"
#include "security/authstate.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

char *ssl_rsa_cert_file = nullptr, *ssl_rsa_key_file = nullptr, *ssl_rsa_cert_chain_file = nullptr;
char *ssl_dsa_cert_file = nullptr, *ssl_dh_key_file = nullptr, *ssl_dsa_cert_chain_file = nullptr;
char *ssl_dh_param_file = nullptr;
char *ssl_verify_file = nullptr, *ssl_verify_dir = nullptr;
char *ssl_crl_file = nullptr, *ssl_crl_dir = nullptr;
char *ssl_cipher_list = nullptr;
char *ssl_rnd_file = nullptr;
int ssl_verify_flag = 1;
int ssl_certsok_flag = 0;
int ssl_debug_flag = 0, ssl_verbose_flag = 0, ssl_dummy_flag = 0;
int ssl_finished_messages = 1;

int ssl_installed = 1;
SSL_CTX *ssl_ctx = nullptr, *tls_ctx = nullptr, *tls_http_ctx = nullptr;
SSL *ssl_con = nullptr, *tls_con = nullptr, *tls_http_con = nullptr;
int ssl_initialized = 0, ssl_http_initialized = 0;
int tls_http_active_flag = 0;
SSL *ssl_ftp_con = nullptr, *ssl_ftp_data_con = nullptr;
int ssl_ftp_active_flag = 0, ssl_ftp_data_active_flag = 0;
X509_STORE *crl_store = nullptr;

namespace {

int tls_role = -1;              // the role of the last line set-up: -1 none, 0 client, 1 server
std::string line_key, http_key;   // host:port the current objects were made for
EVP_PKEY *dh_params = nullptr;  // from DH-PARAM-FILE, read once for each file named
std::string dh_file;

void debugmsg(const char *text) {
    if (ssl_debug_flag) vxxprintf("%s", text);
}

void free_ctx(SSL_CTX *&c) {
    SSL_CTX_free(c);
    c = nullptr;
}

// The parameters DH-PARAM-FILE names, when it names usable ones; else automatic.
EVP_PKEY *dh_from_file() {
    std::string name = ssl_dh_param_file ? ssl_dh_param_file : "";
    if (name == dh_file) return dh_params;
    dh_file = name;
    EVP_PKEY_free(dh_params);
    dh_params = nullptr;
    if (name.empty()) return nullptr;
    BIO *b = BIO_new_file(ssl_dh_param_file, "r");
    if (!b) {
        vxxprintf("?Unable to read DH parameters from %s\n", ssl_dh_param_file);
        return nullptr;
    }
    EVP_PKEY *p = PEM_read_bio_Parameters(b, nullptr);
    BIO_free(b);
    if (!p || EVP_PKEY_get_base_id(p) != EVP_PKEY_DH) {
        vxxprintf("?No DH parameters in %s\n", ssl_dh_param_file);
        EVP_PKEY_free(p);
        return nullptr;
    }
    if (EVP_PKEY_get_bits(p) < 2048) {
        vxxprintf("?DH parameters in %s have %d bits, at least 2048 are needed\n",
                  ssl_dh_param_file, EVP_PKEY_get_bits(p));
        EVP_PKEY_free(p);
        return nullptr;
    }
    dh_params = p;
    return p;
}

void set_dh(SSL_CTX *c) {
    if (EVP_PKEY *p = dh_from_file()) {
        EVP_PKEY_up_ref(p);
        if (SSL_CTX_set0_tmp_dh_pkey(c, p) != 1) EVP_PKEY_free(p);
    } else {
        SSL_CTX_set_dh_auto(c, 1);
    }
}

// The settings every new context gets; sid is its session-id context.
void ctx_common(SSL_CTX *c, bool server, const char *sid, long extra) {
    if (!inserver) {
        SSL_CTX_set_default_passwd_cb(c, ssl_passwd_callback);
        SSL_CTX_set_default_passwd_cb_userdata(c, nullptr);
    }
    SSL_CTX_set_options(c, SSL_OP_NO_COMPRESSION | SSL_OP_SINGLE_DH_USE | extra);
    // A read must come back when a record carried no data (a TLS 1.3 ticket), so that
    // the line's reads keep their timeouts.
    SSL_CTX_clear_mode(c, SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_info_callback(c, ssl_client_info_callback);
    SSL_CTX_set_session_cache_mode(c, server ? SSL_SESS_CACHE_SERVER : SSL_SESS_CACHE_CLIENT);
    SSL_CTX_set_session_id_context(c, reinterpret_cast<const unsigned char *>(sid), 1);
    SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
    if (server) set_dh(c);
}

// CA certificates into the context: the library's own, then VERIFY-FILE and -DIR.
bool load_verify(SSL_CTX *c) {
    SSL_CTX_set_default_verify_paths(c);
    bool ok = true;
    if (ssl_verify_file && *ssl_verify_file && !SSL_CTX_load_verify_file(c, ssl_verify_file)) {
        dodebug(DEB_TEXT, "ssl_tn_init unable to load verify-file", ssl_verify_file);
        if (ssl_debug_flag) vxxprintf("?Unable to load verify-file: %s\r\n", ssl_verify_file);
        ok = false;
    }
    if (ssl_verify_dir && *ssl_verify_dir && !SSL_CTX_load_verify_dir(c, ssl_verify_dir)) {
        dodebug(DEB_TEXT, "ssl_tn_init unable to load verify-dir", ssl_verify_dir);
        if (ssl_debug_flag) vxxprintf("?Unable to load verify-dir: %s\r\n", ssl_verify_dir);
        ok = false;
    }
    ERR_clear_error();
    return ok;
}

void set_verify(SSL_CTX *c, bool server) {
    if (server)
        SSL_CTX_set_verify(c, ssl_verify_flag ? (ssl_verify_flag & 3) | SSL_VERIFY_CLIENT_ONCE : 0,
                           ssl_server_verify_callback);
    else
        SSL_CTX_set_verify(c, ssl_verify_flag & 3, ssl_client_verify_callback);
}

// The revocation store, made again from CRL-FILE and CRL-DIR.  A missing list is no
// failure: the store then holds what it could load.  With neither set, the lists are the
// system's default places, which the context c has loaded already: its store is taken
// rather than parsing the system's certificate bundle a second time.
void rebuild_crl_store(SSL_CTX *c) {
    X509_STORE_free(crl_store);
    crl_store = nullptr;
    if (!(ssl_crl_file && *ssl_crl_file) && !(ssl_crl_dir && *ssl_crl_dir)) {
        X509_STORE *own = SSL_CTX_get_cert_store(c);
        if (own && X509_STORE_up_ref(own)) {
            crl_store = own;
            return;
        }
    }
    crl_store = X509_STORE_new();
    if (!crl_store) return;
    bool any = false;
    if (ssl_crl_file && *ssl_crl_file) {
        any = true;
        X509_LOOKUP *l = X509_STORE_add_lookup(crl_store, X509_LOOKUP_file());
        if (!l || X509_load_cert_crl_file(l, ssl_crl_file, X509_FILETYPE_PEM) <= 0) {
            dodebug(DEB_TEXT, "ssl_tn_init unable to load crl-file", ssl_crl_file);
            if (ssl_debug_flag) vxxprintf("?Unable to load crl-file: %s\r\n", ssl_crl_file);
        }
    }
    if (ssl_crl_dir && *ssl_crl_dir) {
        any = true;
        if (!X509_STORE_load_path(crl_store, ssl_crl_dir)) {
            dodebug(DEB_TEXT, "ssl_tn_init unable to load crl-dir", ssl_crl_dir);
            if (ssl_debug_flag) vxxprintf("?Unable to load crl-dir: %s\r\n", ssl_crl_dir);
        }
    }
    if (!any) X509_STORE_set_default_paths(crl_store);
    ERR_clear_error();
}

// The cipher list in force: CIPHER-LIST, else SSL_CIPHER, else none (the library's own).
const char *cipher_list() {
    if (ssl_cipher_list && *ssl_cipher_list) return ssl_cipher_list;
    const char *e = std::getenv("SSL_CIPHER");
    return e && *e ? e : nullptr;
}

// The cipher list and protocol floor on a new object: false when the list selects
// nothing.
bool set_ciphers(SSL *con) {
    const char *list = cipher_list();
    if (list && SSL_set_cipher_list(con, list) != 1) {
        vxxprintf("?No usable cipher in the list: %s\n", list);
        ERR_clear_error();
        return false;
    }
    SSL_set_min_proto_version(con, tls_min_version(list));
    return true;
}

void warn_floor() {
    if (tls_min_version(cipher_list()) < TLS1_2_VERSION && !inserver)
        vxxprintf("Warning: the cipher list allows TLS 1.0 and 1.1\n");
}

// A new object from c, offered the old one's session when it was for the same host and
// port; the old object is freed.  NULL (old kept) on failure.
SSL *renew(SSL_CTX *c, SSL *&old, bool client, const std::string &key, const std::string &oldkey) {
    SSL *n = SSL_new(c);
    if (!n) return nullptr;
    if (old) {
        if (client && !key.empty() && key == oldkey)
            if (SSL_SESSION *s = SSL_get_session(old)) SSL_set_session(n, s);
        SSL_free(old);
    }
    old = n;
    return n;
}

bool is_address(const char *h) {
    unsigned char a[sizeof(in6_addr)];
    return inet_pton(AF_INET, h, a) == 1 || inet_pton(AF_INET6, h, a) == 1;
}

// The default certificate file name in the certificate directory, when it exists there.
void default_file(char **setting, const std::string &dir, const char *name) {
    if (*setting && **setting) return;
    std::string p = dir + "/" + name;
    struct stat st {};
    if (!dir.empty() && stat(p.c_str(), &st) == 0) makestr(setting, p.c_str());
}

// Loads a certificate and its key into con or c: 1, 0 on failure (with messages).
// With neither c nor con it only judges the files (readable, the key acceptable), with the
// same messages, loading nothing.
int load_pair(SSL_CTX *c, SSL *con, const char *cert, char **key, const char *what) {
    const bool judge = !c && !con;
    if (ssl_debug_flag && !judge) vxxprintf("Loading %s certificate into SSL\r\n", what);
    int ok = judge ? (access(cert, R_OK) == 0 ? 1 : 0)
             : con ? SSL_use_certificate_file(con, cert, SSL_FILETYPE_PEM)
                   : SSL_CTX_use_certificate_file(c, cert, SSL_FILETYPE_PEM);
    if (ok <= 0) {
        if (!quiet || ssl_debug_flag) vxxprintf("Error loading certificate from %s\r\n", cert);
        ERR_clear_error();
        return 0;
    }
    if (!*key || !**key) makestr(key, cert);
    auto usekey = [&](const char *f) {
        if (!tls_key_file_ok(f)) return false;
        if (judge) return access(f, R_OK) == 0;
        return (con ? SSL_use_PrivateKey_file(con, f, SSL_FILETYPE_PEM)
                    : SSL_CTX_use_PrivateKey_file(c, f, SSL_FILETYPE_PEM)) > 0;
    };
    if (!usekey(*key) && (!std::strcmp(*key, cert) || !usekey(cert))) {
        if ((con && !quiet) || ssl_debug_flag) vxxprintf("Error loading key from %s\r\n", *key);
        ERR_clear_error();
        return 0;
    }
    if (judge) return 1;
    if ((con ? SSL_check_private_key(con) : SSL_CTX_check_private_key(c)) != 1) {
        debugmsg("Private key does not match the certificate public key\r\n");
        if (!ssl_debug_flag) vxxprintf("?Private key does not match the certificate in %s\n", cert);
        ERR_clear_error();
        return 0;
    }
    return 1;
}

}  // namespace

int tls_min_version(const char *ciphers) {
    return ciphers && std::strstr(ciphers, "@SECLEVEL=0") ? TLS1_VERSION : TLS1_2_VERSION;
}

bool tls_key_file_ok(const char *path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0) return true;   // the library reports what is missing
    if (!S_ISREG(st.st_mode)) {
        vxxprintf("?Key file %s is not a regular file\n", path);
        return false;
    }
    if (st.st_mode & (S_IROTH | S_IWOTH | S_IWGRP)) {
        vxxprintf("?Key file %s may be read or written by others (mode %04o)\n", path,
                  static_cast<unsigned>(st.st_mode & 07777));
        return false;
    }
    return true;
}

void ssl_print_errors() {
    BIO *b = BIO_new(BIO_s_mem());
    if (!b) return;
    ERR_print_errors(b);
    char ssl_err[4097];
    int n = BIO_read(b, ssl_err, 4096);
    BIO_free(b);
    if (n <= 0) return;
    ssl_err[n] = '\0';
    vxxprintf("%s", ssl_err);
}

int vx_ssleay_is_installed() { return ssl_installed; }
const char *vxsslv = "SSL/TLS support, 8.0.203,  9 Jul 2002";   // SHOW VERSIONS
int vx_ssh_is_installed() { return 0; }

namespace {

bool lib_ready = false;   // the library and its random generator are set up

// The library's set-up and the first draw of its random generator cost more than a whole
// plain service session: they wait for the first line or connection that uses TLS.
void ssl_lib_init() {
    if (lib_ready) return;
    lib_ready = true;
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    // The library seeds itself from the system; a seed file adds to that and gets new
    // random data back, kept from other users.
    if (ssl_rnd_file && *ssl_rnd_file) RAND_load_file(ssl_rnd_file, -1);
    if (RAND_status() != 1) {
        vxxprintf(" Unable to load 'random state'\n");
        vxxprintf(" SSL and TLS are unavailble.\n");
        vxxprintf(" Use SET AUTH SSL RANDOM-FILE <file> command to provide random data.\n");
        vxxprintf(" Specified file will be overwritten with new random data after use.\n");
        return;
    }
    if (ssl_rnd_file && *ssl_rnd_file) {
        mode_t old = umask(077);
        if (RAND_write_file(ssl_rnd_file) > 0) chmod(ssl_rnd_file, 0600);
        umask(old);
    }
    dodebug(DEB_LABEL, "ssl_once_init() complete");
}

// The server's certificate files, defaulted from the certificate directory: false when
// there is none, and a server without a certificate and key offers no TLS at all.
bool server_files() {
    const char *d = std::getenv("SSL_CERT_DIR");
    std::string dir = d ? d : X509_get_default_cert_dir();
    default_file(&ssl_rsa_cert_file, dir, "telnetd-rsa.pem");
    if (ssl_rsa_cert_file && *ssl_rsa_cert_file) default_file(&ssl_rsa_key_file, dir, "telnetd-rsa-key.pem");
    default_file(&ssl_dsa_cert_file, dir, "telnetd-dsa.pem");
    if (ssl_dsa_cert_file && *ssl_dsa_cert_file) default_file(&ssl_dh_key_file, dir, "telnetd-dsa-key.pem");
    if ((!ssl_crl_dir || !*ssl_crl_dir) && !dir.empty()) {
        struct stat st {};
        std::string crl = dir + "/crl";
        if (stat(crl.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) makestr(&ssl_crl_dir, crl.c_str());
    }
    if ((!ssl_rsa_cert_file || !*ssl_rsa_cert_file) && (!ssl_dsa_cert_file || !*ssl_dsa_cert_file)) {
        dodebug(DEB_LABEL, "ssl_tn_init no server certificate");
        return false;
    }
    return true;
}

bool server_pending = false;   // judged able to serve TLS; the contexts wait for a client
bool client_pending = false;   // a Telnet client's contexts wait for the peer to want TLS

}  // namespace

void ssl_once_init() {
    dodebug(DEB_TEXT, "ssl_once_init built for", OPENSSL_VERSION_TEXT);
    dodebug(DEB_TEXT, "ssl_once_init run-time library", OpenSSL_version(OPENSSL_VERSION));
    // Releases of one major version keep their interface; another major version does not.
    if ((OpenSSL_version_num() >> 28) != (OPENSSL_VERSION_NUMBER >> 28)) {
        ssl_installed = 0;
        vxxprintf("?OpenSSL libraries do not match required version.\n");
        vxxprintf("  SSL\\TLS support disabled\r\n\r\n");
        if (tt_bell) vxxprintf("%c", 7);
        return;
    }
    // A seed file named at start-up is read and renewed at start-up, as it always was.
    if (ssl_rnd_file && *ssl_rnd_file) ssl_lib_init();
}

int ssl_tn_init(int mode) {
    ssl_initialized = 0;
    client_pending = false;
    if (!ssl_installed) return 0;
    ssl_lib_init();
    if (ssl_debug_flag) vxxprintf("SSL_DEBUG_FLAG on\r\n");
    if (mode != 0 && mode != 1) {
        tls_role = -1;
        return 0;
    }
    const bool server = mode == 1;
    bool fresh = mode != tls_role || !ssl_ctx || !tls_ctx;
    if (fresh) {
        free_ctx(ssl_ctx);
        free_ctx(tls_ctx);
        const SSL_METHOD *m = server ? TLS_server_method() : TLS_client_method();
        ssl_ctx = SSL_CTX_new(m);
        tls_ctx = SSL_CTX_new(m);
        if (!ssl_ctx || !tls_ctx) {
            dodebug(DEB_LABEL, server ? "TLS_server_method failed" : "TLS_client_method failed");
            free_ctx(ssl_ctx);
            free_ctx(tls_ctx);
            tls_role = -1;
            return 0;
        }
        ctx_common(ssl_ctx, server, "1", SSL_OP_ALL);
        ctx_common(tls_ctx, server, "2", 0);
    }
    if (server) {
        if (!server_files()) return 0;
        if (!tls_load_certs(ssl_ctx, nullptr, 1)) {
            dodebug(DEB_LABEL, "Unable to load SSL certs");
            return 0;
        }
        if (!tls_load_certs(tls_ctx, nullptr, 1)) {
            dodebug(DEB_LABEL, "Unable to load TLS certs");
            return 0;
        }
    }
    // Both contexts trust the same certificates: one store, so that the system's bundle
    // is parsed once for a connection rather than twice.
    load_verify(tls_ctx);
    if (X509_STORE *st = SSL_CTX_get_cert_store(tls_ctx); !st) {
        load_verify(ssl_ctx);
    } else if (SSL_CTX_get_cert_store(ssl_ctx) != st) {
        SSL_CTX_set1_cert_store(ssl_ctx, st);
    }
    set_verify(ssl_ctx, server);
    set_verify(tls_ctx, server);
    rebuild_crl_store(ssl_ctx);

    std::string key = server ? "" : auth_peer_key;
    SSL *s = renew(ssl_ctx, ssl_con, !server, key, line_key);
    if (!s) {
        dodebug(DEB_LABEL, "SSL_new(ssl_con) failed");
        tls_role = -1;
        return 0;
    }
    SSL *t = renew(tls_ctx, tls_con, !server, key, line_key);
    if (!t) {
        dodebug(DEB_LABEL, "SSL_new(tls_con) failed");
        tls_role = -1;
        return 0;
    }
    line_key = key;
    warn_floor();
    if (!set_ciphers(s) || !set_ciphers(t)) {
        tls_role = -1;
        return 0;
    }
    // The name the server is asked for is the one the user gave, never an address.
    if (!server && szHostName[0] && !is_address(szHostName)) {
        SSL_set_tlsext_host_name(s, szHostName);
        SSL_set_tlsext_host_name(t, szHostName);
    }
    tls_reset_depth();
    if (ssl_debug_flag) vxxprintf("SSL/TLS init done!\r\n");
    tls_role = mode;
    ssl_initialized = 1;
    return 1;
}

int ssl_tn_server_ready() {
    server_pending = false;
    if (!ssl_installed || !server_files()) return 0;
    int r = 1;
    if (ssl_rsa_cert_file && *ssl_rsa_cert_file)
        r = load_pair(nullptr, nullptr, ssl_rsa_cert_file, &ssl_rsa_key_file, "RSA");
    if (r && ssl_dsa_cert_file && *ssl_dsa_cert_file)
        r = load_pair(nullptr, nullptr, ssl_dsa_cert_file, &ssl_dh_key_file, "DSA");
    for (const char *file : {ssl_rsa_cert_chain_file, ssl_dsa_cert_chain_file})
        if (r && file && *file && access(file, R_OK) != 0) r = 0;
    server_pending = r != 0;
    return r;
}

int ssl_tn_usable() { return ssl_initialized || server_pending; }

int ssl_tn_server_need() {
    if (!server_pending) return tls_con != nullptr;
    server_pending = false;
    return ssl_tn_init(1);
}

void ssl_tn_client_later(bool later) { client_pending = later && ssl_installed; }

int ssl_tn_client_need() {
    if (!client_pending) return ssl_initialized;
    if (ssl_tn_init(0)) return 1;
    vxxfprintf(stderr, "ssl_tn_init() failed\n");
    ERR_print_errors_fp(stderr);
    telopt_state &t = telopt_states[TELOPT_START_TLS];
    for (int *m : {&t.def_server_me_mode, &t.def_server_u_mode, &t.def_me_mode, &t.def_u_mode,
                   &t.me_mode, &t.u_mode})
        if (*m != TN_NG_MU) *m = TN_NG_RF;
    return 0;
}

int ssl_http_init(const char *host) {
    ssl_http_initialized = 0;
    if (!ssl_installed) return 0;
    ssl_lib_init();
    dodebug(DEB_TEXT, "ssl_http_init", host ? host : "");
    if (!tls_http_ctx) {
        tls_http_ctx = SSL_CTX_new(TLS_client_method());
        if (!tls_http_ctx) {
            dodebug(DEB_LABEL, "TLS_client_method failed");
            return 0;
        }
        ctx_common(tls_http_ctx, false, "3", 0);
    }
    load_verify(tls_http_ctx);
    set_verify(tls_http_ctx, false);
    rebuild_crl_store(tls_http_ctx);
    std::string key = host ? host : "";
    if (!renew(tls_http_ctx, tls_http_con, true, key, http_key)) {
        dodebug(DEB_LABEL, "SSL_new(tls_http_con) failed");
        return 0;
    }
    http_key = key;
    warn_floor();
    if (!set_ciphers(tls_http_con)) return 0;
    if (host && *host && !is_address(host)) SSL_set_tlsext_host_name(tls_http_con, host);
    ssl_http_initialized = 1;
    return 1;
}

SSL_CTX *tls_client_ctx_new(const char *sid) {
    if (!ssl_installed) return nullptr;
    ssl_lib_init();
    SSL_CTX *c = SSL_CTX_new(TLS_client_method());
    if (!c) return nullptr;
    ctx_common(c, false, sid, 0);
    load_verify(c);
    set_verify(c, false);
    rebuild_crl_store(c);
    warn_floor();
    return c;
}

SSL *tls_client_con_new(SSL_CTX *ctx, const char *host) {
    SSL *con = ctx ? SSL_new(ctx) : nullptr;
    if (!con) return nullptr;
    if (!set_ciphers(con)) {
        SSL_free(con);
        return nullptr;
    }
    if (host && *host && !is_address(host)) SSL_set_tlsext_host_name(con, host);
    return con;
}

int tls_load_certs(SSL_CTX *ctx, SSL *con, int server) {
    if (!ctx && !con) return 0;
    int r = 1;
    if (ssl_rsa_cert_file && *ssl_rsa_cert_file)
        r = load_pair(ctx, con, ssl_rsa_cert_file, &ssl_rsa_key_file, "RSA");
    if (r && ssl_dsa_cert_file && *ssl_dsa_cert_file)
        r = load_pair(ctx, con, ssl_dsa_cert_file, &ssl_dh_key_file, "DSA");
    if (r && server && ctx) {
        for (auto [file, what] : {std::pair{ssl_rsa_cert_chain_file, "RSA"},
                                  std::pair{ssl_dsa_cert_chain_file, "DSA"}}) {
            if (!file || !*file) continue;
            if (ssl_debug_flag) vxxprintf("Loading %s Certificate Chain into SSL\r\n", what);
            r = SSL_CTX_use_certificate_chain_file(ctx, file) > 0;
            if (!r) {
                if (ssl_debug_flag) vxxprintf("Error loading %s Certificate Chain into SSL\r\n", what);
                ERR_clear_error();
                break;
            }
        }
    }
    return r;
}

void ssl_client_info_callback(const SSL *s, int where, int ret) {
    if (!ssl_debug_flag || inserver) return;
    const char *st = SSL_state_string(s), *sl = SSL_state_string_long(s);
    if (where & (SSL_CB_HANDSHAKE_START | SSL_CB_HANDSHAKE_DONE)) {
        vxxprintf("SSL_handshake:%s %s\r\n", st, sl);
    } else if (where & (SSL_CB_LOOP | SSL_CB_EXIT)) {
        const char *who = (where & SSL_ST_CONNECT) ? "SSL_connect" : "SSL_accept";
        if (where & SSL_CB_LOOP) vxxprintf("%s:%s %s\r\n", who, st, sl);
        else if (ret == 0) vxxprintf("%s:failed in %s %s\r\n", who, st, sl);
        else if (ret < 0) vxxprintf("%s:error in %s %s\r\n", who, st, sl);
    } else if (where & SSL_CB_ALERT) {
        vxxprintf((where & SSL_CB_READ) ? "SSL_read_alert\r\n" : "SSL_write_alert\r\n");
    }
}

int ssl_passwd_callback(char *buf, int size, int, void *prompt) {
    if (!buf || size <= 0) return 0;
    if (pwflg && pwbuf[0]) {
        int n = static_cast<int>(std::strlen(pwbuf));
        if (n >= size) n = size - 1;
        std::memcpy(buf, pwbuf, static_cast<size_t>(n));
        buf[n] = '\0';
        return n;
    }
    char answer[1024];
    readpass(prompt ? static_cast<const char *>(prompt) : "Enter pass phrase: ", answer, sizeof answer);
    int n = static_cast<int>(std::strlen(answer));
    if (n >= size) n = size - 1;
    std::memcpy(buf, answer, static_cast<size_t>(n));
    buf[n] = '\0';
    OPENSSL_cleanse(answer, sizeof answer);
    return n;
}

void ssl_display_comp(SSL *con) {
    const COMP_METHOD *m = con ? SSL_get_current_compression(con) : nullptr;
    if (m) vxxprintf("Compression: %s\r\n", SSL_COMP_get_name(m));
    else vxxprintf("Compression: None\r\n");
}

int ssl_display_connect_details(SSL *con, int shared, int) {
    if (!ssl_installed || !con || (inserver && !tn_deb)) return 0;
    char desc[256];
    const SSL_CIPHER *c = SSL_get_current_cipher(con);
    vxxprintf("[TLS - %s", c ? SSL_CIPHER_description(c, desc, sizeof desc) : "<NONE>\n");
    ssl_display_comp(con);
    bool certs = shared || tn_deb;
    if (shared) {
        char buf[4096];
        const char *s = SSL_get_shared_ciphers(con, buf, sizeof buf);
        vxxprintf("[TLS - shared ciphers=%s]\r\n", s ? s : "<NULL>");
    }
    if (!certs) return 0;
    const char *subj = ssl_get_subject_name(con);
    if (subj) {
        vxxprintf("[TLS - subject=%s]\r\n", subj);
        vxxprintf("[TLS - issuer=%s]\r\n", ssl_get_issuer_name(con));
    } else if (!SSL_is_server(con) && !tls_is_krb5(0)) {
        vxxprintf("[TLS - No certificate provided.]\r\n");
        vxxprintf("[TLS - The identity of the host could not be verified.]\r\n");
    }
    return 0;
}
