// Whether a TLS peer's certificate is acceptable: the verification callbacks of the two
// roles (the client's may ask the user), the revocation check, the host-name check, the
// certificate login through ".tlslogin", and the queries on an established connection.
//
// A certificate or name that fails passes only by the user's yes, VERIFY OFF or
// CERTS-OK; a question that cannot be asked (no terminal, end of input, the service
// daemon) is a no.  Names from a peer are shown with their control characters visible.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include "security/tls.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "interp/queries.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int last_depth = -1;   // the chain depth shown last in verbose mode
// 1048576 bytes, the most that is read from a login file. The limit also keeps the length within
// the int that BIO_new_mem_buf takes.
constexpr long TLSLOGIN_MAX = 1L << 20;

// Given a buffer, the library cuts a long name to fit and frees the caller from releasing
// anything. An empty result means no usable name, and both verification callbacks refuse on it.
std::string oneline(const X509_NAME *n) {
    if (!n) return "";
    char buf[256];
    if (!X509_NAME_oneline(n, buf, sizeof buf)) return "";
    return buf;
}

// The library prints times only to a BIO, so the text goes through one in memory. A null time
// writes nothing, the read then fails and the result is empty.
std::string asn1time(const ASN1_TIME *t) {
    BIO *b = BIO_new(BIO_s_mem());
    if (!b) return "";
    if (t) ASN1_TIME_print(b, t);
    char buf[128];
    int n = BIO_read(b, buf, sizeof buf - 1);
    BIO_free(b);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// A yes/no question in the middle of a handshake: true only for a typed yes.
bool ask(const std::string &preface, const char *prompt) {
    // The text is still shown when no one can answer, so the reason for the refusal is not lost.
    if (inserver || !isatty(0)) {
        vxxprintf("%s\n", preface.c_str());
        return false;
    }
    return uq_ok(preface.c_str(), prompt, 3) == 1;
}

// The names of one kind in the certificate's subject-alternative-name extension, in
// order, at most 62, ending at an empty one.  *has_ext: the extension was there.
std::vector<std::string> san_names(X509 *cert, int kind, bool *has_ext) {
    std::vector<std::string> out;
    int crit = 0;
    auto *gens = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_subject_alt_name, &crit, nullptr));
    if (has_ext) *has_ext = gens != nullptr;
    if (!gens) return out;
    // The limit counts names of the wanted kind, not entries of other kinds that are passed over.
    for (int i = 0; i < sk_GENERAL_NAME_num(gens) && out.size() < 62; i++) {
        const GENERAL_NAME *g = sk_GENERAL_NAME_value(gens, i);
        if (g->type != kind) continue;
        const ASN1_STRING *s = nullptr;
        switch (kind) {
        case GEN_DNS: s = g->d.dNSName; break;
        case GEN_EMAIL: s = g->d.rfc822Name; break;
        case GEN_URI: s = g->d.uniformResourceIdentifier; break;
        case GEN_IPADD: s = g->d.iPAddress; break;
        // An otherName can hold any ASN.1 type; only a UTF-8 string can be shown as text, and
        // another type ends the list like an empty name.
        case GEN_OTHERNAME: s = g->d.otherName && g->d.otherName->value &&
                                        g->d.otherName->value->type == V_ASN1_UTF8STRING
                                    ? g->d.otherName->value->value.utf8string
                                    : nullptr;
            break;
        default: break;
        }
        // This break leaves the for loop, not the switch above. With the names "a", "" and "b"
        // only "a" is returned.
        if (!s || ASN1_STRING_length(s) <= 0) break;
        const auto *d = reinterpret_cast<const char *>(ASN1_STRING_get0_data(s));
        std::string v(d, static_cast<size_t>(ASN1_STRING_length(s)));
        if (kind == GEN_IPADD) {
            char text[INET6_ADDRSTRLEN] = "";
            // An address is raw bytes, 4 for IPv4 and 16 for IPv6. Another length, such as 8, is
            // shown as "(8 bytes)".
            if (v.size() == 4) inet_ntop(AF_INET, v.data(), text, sizeof text);
            else if (v.size() == 16) inet_ntop(AF_INET6, v.data(), text, sizeof text);
            else std::snprintf(text, sizeof text, "(%zu bytes)", v.size());
            v = text;
        }
        out.push_back(kind == GEN_IPADD ? v : tls_visible(v));
    }
    // The decoded list belongs to this function; out holds copies and stays valid after the
    // release.
    GENERAL_NAMES_free(gens);
    return out;
}

// For messages only: the comparison with the host name is made by the library on the certificate
// itself.
std::string common_name(X509 *cert) {
    char buf[257] = "";
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf) < 0)
        return "";
    return buf;
}

bool is_address(const char *h) {
    unsigned char a[sizeof(in6_addr)];
    return inet_pton(AF_INET, h, a) == 1 || inet_pton(AF_INET6, h, a) == 1;
}

SSL *line_con() {
    if (tls_active_flag && tls_con) return tls_con;
    if (ssl_active_flag && ssl_con) return ssl_con;
    return nullptr;
}

// Maps a kind to its connection: 1 and 2 are the FTP control and data connections, 3 is HTTPS and
// another value is the line. The result is null until that connection's active flag is set, so the
// queries below give their "no connection" answer before then.
SSL *con_of(int kind) {
    switch (kind) {
    case 1: return ssl_ftp_active_flag ? ssl_ftp_con : nullptr;
    case 2: return ssl_ftp_data_active_flag ? ssl_ftp_data_con : nullptr;
    case 3: return tls_http_active_flag ? tls_http_con : nullptr;
    default: return line_con();
    }
}

std::string cipher_desc(int kind) {
    SSL *s = con_of(kind);
    if (!s) return "";
    const SSL_CIPHER *c = SSL_get_current_cipher(s);
    char buf[256];
    // The text goes into buf, so nothing has to be freed. Its "Au=" field is what tls_is_anon and
    // tls_is_krb5 search for.
    return c ? SSL_CIPHER_description(c, buf, sizeof buf) : "";
}

bool has_nocase(const std::string &hay, const char *needle) {
    std::string h = hay, n = needle;
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (auto &ch : h) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (auto &ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return h.find(n) != std::string::npos;
}

}  // namespace

// -1 equals no real depth, so the next chain is shown from its first certificate. Without the
// reset, a chain that starts at the depth shown last would lose that entry.
void tls_reset_depth() { last_depth = -1; }

std::string tls_visible(std::string_view s) {
    std::string out;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        // An escape character, 27, becomes the four characters \x1B and can no longer steer the
        // terminal. Bytes from 128 up pass unchanged, which keeps UTF-8 names readable.
        if (c < 32 || c == 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += ch;
        }
    }
    return out;
}

// Looks the certificate up in the revocation lists of crl_store. It can turn ok into 0 but never a
// 0 into a pass, and without a store ok comes back unchanged.
int ssl_verify_crl(int ok, X509_STORE_CTX *ctx) {
    if (!crl_store) return ok;
    X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
    if (!cert) return ok;
    // The handshake's context searches its own store, so a second context over crl_store is needed
    // for the lookups.
    X509_STORE_CTX *sc = X509_STORE_CTX_new();
    if (!sc || !X509_STORE_CTX_init(sc, crl_store, nullptr, nullptr)) {
        X509_STORE_CTX_free(sc);
        return ok;
    }
    auto fail = [&](int err, const char *text) {
        if (text) vxxfprintf(stderr, "%s", text);
        // The error goes into the handshake's context, not the temporary one: the callbacks read
        // it from there again to choose their message.
        X509_STORE_CTX_set_error(ctx, err);
        X509_STORE_CTX_free(sc);
        return 0;
    };
    // A list this certificate issued, as a CA: it must be genuine and current.
    if (X509_OBJECT *o = X509_STORE_CTX_get_obj_by_subject(sc, X509_LU_CRL, X509_get_subject_name(cert))) {
        X509_CRL *crl = X509_OBJECT_get0_X509_CRL(o);
        EVP_PKEY *pk = X509_get0_pubkey(cert);
        int bad = 0;
        if (!pk || X509_CRL_verify(crl, pk) <= 0) bad = 1;
        const ASN1_TIME *next = X509_CRL_get0_nextUpdate(crl);
        // X509_cmp_current_time gives a negative value for a time that has passed and 0 for one it
        // cannot read. A list without nextUpdate gets 1 and so does not count as expired.
        int cmp = next ? X509_cmp_current_time(next) : 1;
        // crl and next point into this object, so it is released only after both results have been
        // taken from them.
        X509_OBJECT_free(o);
        // A failed signature check leaves entries in the error queue, which would disturb the
        // handshake still in progress.
        ERR_clear_error();
        if (bad == 1) return fail(X509_V_ERR_CRL_SIGNATURE_FAILURE, "Invalid signature on CRL!\n");
        if (cmp == 0)
            return fail(X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD,
                        "Found CRL has invalid nextUpdate field.\n");
        if (cmp < 0)
            return fail(X509_V_ERR_CRL_HAS_EXPIRED,
                        "Found CRL is expired - revoking all certificates until you get updated CRL.\n");
    }
    // A list of the certificate's issuer that names its serial number.
    if (X509_OBJECT *o = X509_STORE_CTX_get_obj_by_subject(sc, X509_LU_CRL, X509_get_issuer_name(cert))) {
        X509_REVOKED *rev = nullptr;
        int r = X509_CRL_get0_by_cert(X509_OBJECT_get0_X509_CRL(o), &rev, cert);
        X509_OBJECT_free(o);
        // 1 means the serial number is listed as revoked. The library returns 2 for an entry that
        // takes a certificate off the list again, and that is not a revocation.
        if (r == 1) return fail(X509_V_ERR_CERT_REVOKED, nullptr);
    }
    X509_STORE_CTX_free(sc);
    return ok;
}

// The library calls this for the certificates of the server's chain and for each problem it finds;
// 0 stops the verification and nonzero continues it. A yes from the user covers only the problem
// at hand, so one chain can lead to several questions.
int ssl_client_verify_callback(int ok, X509_STORE_CTX *ctx) {
    X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
    int err = X509_STORE_CTX_get_error(ctx);
    int depth = X509_STORE_CTX_get_error_depth(ctx);
    if (ssl_debug_flag)
        vxxprintf("ssl:client_verify_callback:depth=%d ok=%d err=%d-%s\r\n", depth, ok, err,
                  X509_verify_cert_error_string(err));
    // This waives what the library found. It comes before the revocation check, which can still
    // set ok to 0.
    if (ssl_certsok_flag) ok = 1;
    std::string subject = cert ? oneline(X509_get_subject_name(cert)) : "";
    std::string issuer = cert ? oneline(X509_get_issuer_name(cert)) : "";
    if (subject.empty() || issuer.empty()) {
        vxxprintf("%s\n%s\n", subject.empty() ? "X.509 Subject Name unavailable" : "X.509 Issuer Name unavailable",
                  X509_verify_cert_error_string(err));
        return 0;
    }
    // One certificate can cause several calls at the same depth; its names are shown only the
    // first time.
    if (ssl_verbose_flag && depth != last_depth) {
        vxxprintf("Certificate[%d] subject=%s\r\n", depth, subject.c_str());
        vxxprintf("Certificate[%d] issuer =%s\r\n", depth, issuer.c_str());
        last_depth = depth;
    }
    ok = ssl_verify_crl(ok, ctx);
    if (ok) return ok;
    if (!ssl_verify_flag) return 0;
    // Read again, since ssl_verify_crl may have replaced the error fetched at the start.
    err = X509_STORE_CTX_get_error(ctx);
    const bool fatal = (ssl_verify_flag & 2) != 0;
    std::string m = fatal ? "Error: " : "Warning: ";
    const char *etext = X509_verify_cert_error_string(err);
    const char *prompt = "Continue (Y/N) ";
    // Each message carries the detail that helps to judge it: the issuer when the chain cannot be
    // completed, the date when the validity period is the problem, otherwise the subject.
    switch (err) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        m += std::string(etext) + "\r\nissuer=" + issuer;
        break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        m += std::string(etext) + "\r\nsubject=" + subject + "\r\nnotBefore=" + asn1time(X509_get0_notBefore(cert));
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        m += std::string(etext) + "\r\nsubject=" + subject + "\r\nnotAfter=" + asn1time(X509_get0_notAfter(cert));
        break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: {
        std::string d = std::to_string(depth);
        m += "Server has a self-signed certificate\n[" + d + "] subject=" + subject + "\n[" + d +
             "] issuer=" + issuer;
        prompt = "Continue? (Y/N) ";
        break;
    }
    default:
        m += std::string(etext) + "\r\nsubject=" + subject;
        break;
    }
    // Bit 2 leaves the user no choice. With a flag of 1 the same problem becomes a question.
    if (fatal) {
        vxxprintf("%s\n%s\n", m.c_str(), "Rejecting Connection");
        ok = 0;
    } else {
        ok = ask(m, prompt) ? 1 : 0;
    }
    if (ssl_debug_flag) vxxprintf("ssl:client_verify_callback => ok: %d\r\n", ok);
    return ok;
}

// The server's counterpart for a client's certificate. It never asks: problems are reported and
// ssl_verify_flag alone decides whether the handshake goes on.
int ssl_server_verify_callback(int ok, X509_STORE_CTX *ctx) {
    if (ssl_certsok_flag) return 1;
    X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
    int err = X509_STORE_CTX_get_error(ctx);
    int depth = X509_STORE_CTX_get_error_depth(ctx);
    if (ssl_debug_flag && !inserver)
        vxxprintf("ssl:server_verify_callback:depth=%d ok=%d err=%d-%s\r\n", depth, ok, err,
                  X509_verify_cert_error_string(err));
    std::string subject = cert ? oneline(X509_get_subject_name(cert)) : "";
    std::string issuer = cert ? oneline(X509_get_issuer_name(cert)) : "";
    if (subject.empty() || issuer.empty()) return 0;
    if (ssl_verbose_flag && !inserver && depth != last_depth) {
        vxxprintf("Certificate[%d] subject=%s\r\n", depth, subject.c_str());
        vxxprintf("Certificate[%d] issuer =%s\r\n", depth, issuer.c_str());
        last_depth = depth;
    }
    ok = ssl_verify_crl(ok, ctx);
    err = X509_STORE_CTX_get_error(ctx);
    if (err == X509_V_OK) return ok;
    // The service daemon reports to the system log, as its terminal is the client's line.
    if (inserver) {
        if (vxxsyslog > 0 && vxxlogging)
            vxsyslog(3, 0, "X.509 Certificate verify failure", subject.c_str(),
                     X509_verify_cert_error_string(err));
    } else {
        vxxprintf("%s", ssl_verify_flag ? "Error: " : "Warning: ");
        switch (err) {
        case X509_V_ERR_CERT_HAS_EXPIRED: vxxprintf("Certificate has expired.\r\n"); break;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: vxxprintf("Certificate is self signed.\r\n"); break;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            vxxprintf("Certificate issuer's certificate isn't available locally.\r\n");
            break;
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: vxxprintf("Unable to verify leaf signature.\r\n"); break;
        case X509_V_ERR_CERT_REVOKED: vxxprintf("Certificate revoked.\r\n"); break;
        default: vxxprintf("Error %d while verifying certificate.\r\n", err); break;
        }
    }
    // With bit 2 set a problem ends the handshake; otherwise it is only reported.
    return (ssl_verify_flag & 2) ? 0 : 1;
}

// Returns 0 when the certificate is valid for host, else -1. On a mismatch *shown gets a name from
// the certificate for the warning; it stays empty when the certificate or host is missing.
int tls_cert_names_host(X509 *cert, const char *host, std::string *shown) {
    if (shown) shown->clear();
    if (!cert || !host || !*host) return -1;
    bool has_ext = false;
    // An address is compared only with the certificate's address entries, never with its DNS names
    // or common name.
    if (is_address(host)) {
        std::vector<std::string> ips = san_names(cert, GEN_IPADD, &has_ext);
        if (X509_check_ip_asc(cert, host, 0) == 1) return 0;
        // With several addresses the last one stands for all in the warning. "UNKNOWN" means the
        // extension is there but lists no address.
        if (shown) *shown = !has_ext ? "NO IP IN CERT" : ips.empty() ? "UNKNOWN" : ips.back();
        return -1;
    }
    std::vector<std::string> dns = san_names(cert, GEN_DNS, &has_ext);
    // Whole labels only: "*" may stand for the left-most label and nothing else.
    unsigned flags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;
    // Once the extension exists the common name no longer counts. A certificate with only an
    // e-mail entry there and the right host as common name does not match.
    if (has_ext) flags |= X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;
    if (X509_check_host(cert, host, std::strlen(host), flags, nullptr) == 1) return 0;
    if (shown) *shown = has_ext ? (dns.empty() ? "UNKNOWN" : dns.back()) : tls_visible(common_name(cert));
    return -1;
}

// Returns 0 to go on and -1 to stop. The name may have been through tls_visible already; a second
// pass changes nothing, as its output holds no control characters.
int show_hostname_warning(const char *host, const char *name) {
    std::string m = "Warning: Hostname (\"" + tls_visible(host ? host : "") +
                    "\") does not match server's certificate (\"" + tls_visible(name ? name : "") + "\")\r";
    // Any nonzero ssl_verify_flag leads to the question. With 0 the mismatch passes and is only
    // mentioned in verbose mode.
    if (ssl_verify_flag) return ask(m, "Continue? (Y/N) ") ? 0 : -1;
    if (ssl_verbose_flag) vxxprintf("%s\n", m.c_str());
    return 0;
}

int ssl_check_server_name(SSL *con, const char *host) {
    X509 *cert = con ? SSL_get0_peer_certificate(con) : nullptr;
    if (!cert) return -1;
    if (ssl_verbose_flag && !inserver) {
        const std::pair<int, const char *> kinds[] = {
            {GEN_DNS, "DNS"}, {GEN_IPADD, "IPAddr"}, {GEN_EMAIL, "Email"}, {GEN_URI, "URI"}, {GEN_OTHERNAME, "Other"}};
        for (auto [k, label] : kinds)
            for (const std::string &n : san_names(cert, k, nullptr))
                vxxprintf("Certificate[0] altSubjectName %s=%s\r\n", label, n.c_str());
    }
    std::string shown;
    if (tls_cert_names_host(cert, host, &shown) == 0) return 0;
    // Without a name to show there is nothing the user could judge, so the answer is no without a
    // question. This covers a missing host as well as a certificate that has neither the extension
    // nor a common name.
    if (shown.empty()) return -1;
    return show_hostname_warning(host ? host : "", shown.c_str());
}

// The result lies in a static buffer that the next call overwrites; copy it to keep it. Null means
// no connection, no certificate or no common name.
const char *ssl_get_commonName(SSL *con) {
    static char name[257];
    X509 *cert = con ? SSL_get0_peer_certificate(con) : nullptr;
    if (!cert) return nullptr;
    name[0] = '\0';
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, 256) < 0) return nullptr;
    return name;
}

const char *ssl_get_subject_name(SSL *con) {
    static char name[256];
    X509 *cert = con ? SSL_get0_peer_certificate(con) : nullptr;
    if (!cert || !X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name)) return nullptr;
    return name;
}

// Has a static buffer apart from that of ssl_get_subject_name, so both results can be used in one
// statement.
const char *ssl_get_issuer_name(SSL *con) {
    static char name[256];
    X509 *cert = con ? SSL_get0_peer_certificate(con) : nullptr;
    if (!cert || !X509_NAME_oneline(X509_get_issuer_name(cert), name, sizeof name)) return nullptr;
    return name;
}

// Returns 1 when text holds exactly this certificate. The whole DER encodings are compared, so a
// renewed certificate with the same name and key does not match until it is added too.
int tls_cert_in_pem(X509 *cert, const char *text, size_t len) {
    if (!cert || !text || len == 0 || len > static_cast<size_t>(TLSLOGIN_MAX)) return 0;
    unsigned char *mine = nullptr;
    // With a null pointer the library allocates the encoding itself, so it must be released with
    // OPENSSL_free.
    int mlen = i2d_X509(cert, &mine);
    if (mlen <= 0) return 0;
    BIO *b = BIO_new_mem_buf(text, static_cast<int>(len));
    int found = 0;
    while (b && !found) {
        X509 *x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
        // Reached at the end of the text, but also at a damaged certificate; those after it are
        // then not looked at.
        if (!x) break;
        unsigned char *theirs = nullptr;
        int tlen = i2d_X509(x, &theirs);
        found = tlen == mlen && std::memcmp(mine, theirs, static_cast<size_t>(mlen)) == 0;
        OPENSSL_free(theirs);
        X509_free(x);
    }
    BIO_free(b);
    OPENSSL_free(mine);
    // Running out of certificates is recorded as an error by the PEM reader, even in an ordinary
    // search, and must not reach a later TLS call.
    ERR_clear_error();
    return found;
}

int tls_login_file(const char *path, uid_t owner, X509 *cert) {
    // The file speaks for the account: only its owner (or root) may have written it.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    // The open descriptor is examined, not the path, so the file that is checked is the file that
    // is read. Mode 0644 passes; 0664 fails because the group could write.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == owner || st.st_uid == 0) &&
              !(st.st_mode & (S_IWGRP | S_IWOTH)) && st.st_size > 0 && st.st_size <= TLSLOGIN_MAX;
    if (!ok) {
        close(fd);
        dodebug(DEB_TEXT, "tls_login_file refused", path);
        return 0;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        // A file that shrank after fstat ends the loop early; only the got bytes really read are
        // searched.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return tls_cert_in_pem(cert, text.data(), got);
}

int X509_userok(X509 *cert, const char *user) {
    if (!cert || !user || !*user) return 0;
    struct passwd *pw = getpwnam(user);
    if (!pw || !pw->pw_dir || std::strlen(pw->pw_dir) > 500) return 0;
    std::string path = std::string(pw->pw_dir) + "/.tlslogin";
    // The owner is the account's own uid, so a .tlslogin put there by another user does not count,
    // root excepted.
    return tls_login_file(path.c_str(), pw->pw_uid, cert);
}

int tls_is_user_valid(SSL *con, const char *user) {
    if (!con || !user || !*user) return 0;
    X509 *cert = SSL_get0_peer_certificate(con);
    if (!cert) return 0;
    return X509_userok(cert, user) ? 1 : 0;
}

int X509_to_user(X509 *, char *, int) { return -1; }
const char *tls_userid_from_client_cert(SSL *) { return nullptr; }

int tls_is_anon(int kind) {
    if (!con_of(kind)) return 0;
    std::string d = cipher_desc(kind);
    // An unknown cipher counts as anonymous, so the doubtful case gets the less trusting answer.
    // Without a connection the answer is 0.
    return d.empty() || has_nocase(d, "Au=None") ? 1 : 0;
}

// tls_check_peer leaves out the certificate and name checks when this returns 1.
int tls_is_krb5(int kind) {
    if (!con_of(kind)) return 0;
    return has_nocase(cipher_desc(kind), "Au=KRB5") ? 1 : 0;
}

// The library tells own and peer messages apart, not client and server, so the choice depends on
// the role: on a server the client's message is the peer's. The result is the full length and can
// exceed size.
int ssl_get_client_finished(char *buf, int size) {
    SSL *s = ssl_active_flag ? ssl_con : tls_con;
    if (!s || !buf || size <= 0) return 0;
    return static_cast<int>(SSL_is_server(s) ? SSL_get_peer_finished(s, buf, static_cast<size_t>(size))
                                             : SSL_get_finished(s, buf, static_cast<size_t>(size)));
}

// The mirror image of ssl_get_client_finished: on a server this is its own message, on a client
// the peer's.
int ssl_get_server_finished(char *buf, int size) {
    SSL *s = ssl_active_flag ? ssl_con : tls_con;
    if (!s || !buf || size <= 0) return 0;
    return static_cast<int>(SSL_is_server(s) ? SSL_get_finished(s, buf, static_cast<size_t>(size))
                                             : SSL_get_peer_finished(s, buf, static_cast<size_t>(size)));
}
