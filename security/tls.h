// SSL and TLS for the line and the HTTP client: the settings SET AUTHENTICATION SSL/TLS
// and the command-line options fill, the contexts and connection objects, the handshakes
// and the checks of the peer's certificate.
//
// Invariants: one line connection and one HTTP connection exist at a time; the contexts
// live until the role changes; a peer certificate or host name that fails its check never
// passes without the user's yes (or VERIFY OFF / CERTS-OK); no pass phrase or key material
// is ever written to a log, a trace or the screen.
#pragma once

#include <openssl/ssl.h>

#include <sys/types.h>

#include <string>
#include <string_view>

#include "connect/netsec.h"   // the line's SSL/TLS flags

// ---- Settings (NULL texts are unset) ---------------------------------------------------
extern char *ssl_rsa_cert_file, *ssl_rsa_key_file, *ssl_rsa_cert_chain_file;
extern char *ssl_dsa_cert_file, *ssl_dh_key_file, *ssl_dsa_cert_chain_file;
extern char *ssl_dh_param_file;             // PEM Diffie-Hellman parameters, 2048 bits up
extern char *ssl_verify_file, *ssl_verify_dir;   // CA certificates
extern char *ssl_crl_file, *ssl_crl_dir;    // revocation lists
extern char *ssl_cipher_list;               // NULL: SSL_CIPHER, else the library's default
extern char *ssl_rnd_file;                  // random seed file, rewritten 0600
extern int ssl_verify_flag;     // bit 1 verify the peer, bit 2 fail without its certificate (1)
extern int ssl_certsok_flag;    // accept any certificate chain
extern int ssl_debug_flag, ssl_verbose_flag, ssl_dummy_flag;
extern int ssl_finished_messages;          // show the finished messages when debugging (1)

// ---- State ---------------------------------------------------------------------------
extern int ssl_installed;       // 0 once the run-time library failed the version check
extern SSL_CTX *ssl_ctx, *tls_ctx, *tls_http_ctx;
extern SSL *ssl_con, *tls_con, *tls_http_con;
extern int ssl_initialized, ssl_http_initialized;
extern int tls_http_active_flag;
// The FTP client's control and data connections, which the certificate checks and
// reports look at as well.
extern SSL *ssl_ftp_con, *ssl_ftp_data_con;
extern int ssl_ftp_active_flag, ssl_ftp_data_active_flag;
extern X509_STORE *crl_store;

// ---- Set-up (security/tlsctx.cpp) -----------------------------------------------------
void ssl_once_init();
int ssl_tn_init(int mode);            // 0 client, 1 server: 1 ready, 0 failure
// A server judges from its certificate files alone whether it can serve TLS (1) and makes
// its contexts with ssl_tn_server_need only once a client asks for it.
int ssl_tn_server_ready();
int ssl_tn_server_need();             // 1 the server's contexts are ready, 0 failure
int ssl_tn_usable();                  // 1 the line's TLS is set up, or ready to be on a server
// A Telnet client may leave its contexts to be made by ssl_tn_client_need when the peer
// first offers or asks for TLS (later 1), or makes them now or never (0).
void ssl_tn_client_later(bool later);
// 1 the client's contexts are ready; 0 failure, which is reported and refuses START-TLS
// from then on, as a failure at connection time does.
int ssl_tn_client_need();
int ssl_http_init(const char *host);  // 1 ready, 0 failure
// A client context with the common settings, the CA certificates, the verify mode and a
// fresh revocation store (sid: its session-id context); NULL on failure.  Its connection
// objects: SNI for a host name, the cipher list and protocol floor; NULL on failure.
SSL_CTX *tls_client_ctx_new(const char *sid);
SSL *tls_client_con_new(SSL_CTX *ctx, const char *host);
int tls_load_certs(SSL_CTX *ctx, SSL *con, int server);   // nonzero when loaded
void ssl_client_info_callback(const SSL *s, int where, int ret);
int ssl_passwd_callback(char *buf, int size, int rwflag, void *prompt);
int ssl_display_connect_details(SSL *con, int shared, int verbose);
void ssl_display_comp(SSL *con);
void ssl_print_errors();              // the library's error queue, through the console
int vx_ssleay_is_installed();
extern const char *vxsslv;            // this module's version text (SHOW VERSIONS)
int vx_ssh_is_installed();            // 0
// A key file (or the certificate file a key comes from) may be used: a regular file that
// others can neither read nor write and its group cannot write.  Prints why not.
bool tls_key_file_ok(const char *path);
// The protocol floor a cipher list allows: TLS 1.0 with "@SECLEVEL=0", else TLS 1.2.
int tls_min_version(const char *ciphers);

// ---- Verification and queries (security/tlsverify.cpp) ---------------------------------
int ssl_client_verify_callback(int ok, X509_STORE_CTX *ctx);
int ssl_server_verify_callback(int ok, X509_STORE_CTX *ctx);
int ssl_verify_crl(int ok, X509_STORE_CTX *ctx);
int ssl_check_server_name(SSL *con, const char *host);   // 0 match or the user went on, -1
// The host check on a certificate: 0 it names the host (DNS name, "*" only as a whole
// left-most label, or IP address), else -1 with the certificate's name for the warning.
int tls_cert_names_host(X509 *cert, const char *host, std::string *shown);
int show_hostname_warning(const char *host, const char *name);   // 0 go on, -1 stop
const char *ssl_get_commonName(SSL *con);
const char *ssl_get_subject_name(SSL *con);   // one-line subject, NULL without a certificate
const char *ssl_get_issuer_name(SSL *con);
int tls_is_user_valid(SSL *con, const char *user);   // 1 the certificate may log in as user
int X509_userok(X509 *cert, const char *user);
// 1 when one of the PEM certificates in text equals cert (the whole certificate).
int tls_cert_in_pem(X509 *cert, const char *text, size_t len);
// 1 when the login file at path holds cert: a regular file, no link, owned by owner or
// root, writable by neither group nor others, at most 1 MiB.
int tls_login_file(const char *path, uid_t owner, X509 *cert);
int X509_to_user(X509 *cert, char *buf, int size);   // -1: no mapping
const char *tls_userid_from_client_cert(SSL *con);   // NULL
int tls_is_anon(int kind);
int tls_is_krb5(int kind);
int ssl_get_client_finished(char *buf, int size);
int ssl_get_server_finished(char *buf, int size);
void tls_reset_depth();   // each chain depth is shown once per set-up
// Control characters of a peer's text made visible, for the screen.
std::string tls_visible(std::string_view s);

// ---- Handshakes (security/tlsneg.cpp) --------------------------------------------------
int ssl_reply(int how, const unsigned char *data, int cnt);   // 0, 255 failed
int ssl_is(const unsigned char *data, int cnt);                // 0, 255 failed
int vx_tn_tls_negotiate();   // 0; -1 no common protocol or broken; -2 certificate refused
int vx_ssl_outgoing(int fd);
int vx_ssl_incoming(int fd);
int vx_ssl_http_client(int fd, const char *host);
// The whole handshake on con (connect or accept), at most TLS_SILENCE_SECS of peer
// silence at a time and ended by Ctrl-C: 1 done, else the library's result.
int tls_handshake(SSL *con, bool accept);
constexpr int TLS_SILENCE_SECS = 60;
// The check of the server's certificate after a client handshake: 0 passed, -1 refused.
int tls_check_peer(SSL *con, const char *host, int kind);
