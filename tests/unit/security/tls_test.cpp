// TLS: host names against certificates, key-file modes, the certificate login file,
// the verification callbacks run through the library's chain check, and the Telnet
// AUTHENTICATION SSL sub-commands without a handshake.
#include "capture.h"
#include "tlscerts.h"

#include "core/globals.h"
#include "core/vxstring.h"
#include "security/authstate.h"
#include "security/tls.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::Capture;

// X509 objects come from the library's own allocator and go back through X509_free, never through
// delete. unique_ptr does not call this for a null pointer, so an empty Cert is harmless.
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using Cert = std::unique_ptr<X509, X509Free>;

// Gives null both when the file cannot be opened and when it holds no readable PEM certificate, so
// a caller has to check before use. Just the first certificate of the file is read.
Cert load(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return nullptr;
    X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return Cert(x);
}

// A file that cannot be opened gives an empty string and no error. Binary mode keeps the bytes
// exactly as they are on disk.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A self-signed certificate with the common name and alternative names given (raw
// bytes, so that an embedded NUL can be tried); none: no extension at all.
Cert make(const std::string &cn, const std::vector<std::pair<int, std::string>> &sans) {
    EVP_PKEY *k = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that may carry extensions
    // such as the alternative names below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Both times are offsets in seconds from now: valid since a minute ago, for one more hour. The
    // minute keeps the start from lying in the future.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, k);
    X509_NAME *n = X509_get_subject_name(x);
    // With an empty cn the subject still gets an entry, an organization, so that a certificate can
    // be had whose subject is not empty but has no common name. The length is passed for cn, so
    // embedded NULs survive; -1 lets the library measure the literal.
    if (!cn.empty())
        X509_NAME_add_entry_by_NID(n, NID_commonName, MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(cn.data()), static_cast<int>(cn.size()), -1, 0);
    else
        X509_NAME_add_entry_by_NID(n, NID_organizationName, MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("Org"), -1, -1, 0);
    // Issuer equal to subject makes it self-issued. n points into x and is not freed here.
    X509_set_issuer_name(x, n);
    if (!sans.empty()) {
        GENERAL_NAMES *g = GENERAL_NAMES_new();
        for (const auto &[kind, v] : sans) {
            ASN1_OCTET_STRING *s = ASN1_OCTET_STRING_new();
            // The length is explicit, so bytes after a NUL go into the certificate too.
            ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char *>(v.data()), static_cast<int>(v.size()));
            GENERAL_NAME *gn = GENERAL_NAME_new();
            // Ownership moves step by step: set0 gives s to gn and the push gives gn to g, so
            // neither is freed by itself. The cast works because the library uses one string
            // structure for both ASN.1 types.
            GENERAL_NAME_set0_value(gn, kind, kind == GEN_IPADD ? s : reinterpret_cast<ASN1_IA5STRING *>(s));
            sk_GENERAL_NAME_push(g, gn);
        }
        // The extension is encoded from g and x keeps no pointer to it, so g and all it holds must
        // still be freed.
        X509_add1_ext_i2d(x, NID_subject_alt_name, g, 0, 0);
        GENERAL_NAMES_free(g);
    }
    // Signing comes last, since the signature covers the fields set above; a later change would
    // leave it not matching.
    X509_sign(x, k, EVP_sha256());
    EVP_PKEY_free(k);
    return Cert(x);
}

// The raw four-byte form an IP alternative name holds, first number first: 127, 0, 0, 1 gives the
// bytes 7F 00 00 01. The braces build the string from a list of characters, so zero bytes stay in
// it.
std::string ip4(int a, int b, int c, int d) {
    return {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

TEST(TlsHostNames, WholeLabelsAddressesAndTheNameShown) {
    // Sixteen bytes, all zero but the last, which is 1: the IPv6 address ::1.
    std::string v6(16, '\0');
    v6[15] = 1;
    Cert local = make("localhost", {{GEN_DNS, "localhost"}, {GEN_IPADD, ip4(127, 0, 0, 1)}});
    Cert wild = make("*.example.test", {{GEN_DNS, "*.example.test"}});
    Cert partial = make("x", {{GEN_DNS, "f*.example.test"}});
    Cert dnsonly = make("x", {{GEN_DNS, "host.test"}});
    Cert cnonly = make("x.y.com", {});
    Cert nocn = make("", {});
    // The count 20 is 9 letters, the NUL and the 10 characters of ".evil.test". Without it the
    // string would end at the NUL and become plain "localhost", which would match the host and
    // test nothing.
    Cert nul = make("x", {{GEN_DNS, std::string("localhost\0.evil.test", 20)}});
    Cert six = make("x", {{GEN_IPADD, v6}});
    Cert sanip = make("localhost", {{GEN_IPADD, ip4(10, 1, 2, 3)}});
    struct Case {
        X509 *cert;
        const char *host;
        int want;
        const char *shown;
    } cases[] = {
        {local.get(), "localhost", 0, ""},
        {local.get(), "LOCALHOST", 0, ""},
        {local.get(), "127.0.0.1", 0, ""},
        {local.get(), "127.0.0.2", -1, "127.0.0.1"},
        {local.get(), "other.test", -1, "localhost"},
        {wild.get(), "a.example.test", 0, ""},
        {wild.get(), "example.test", -1, "*.example.test"},
        {wild.get(), "x.a.example.test", -1, "*.example.test"},
        {partial.get(), "foo.example.test", -1, "f*.example.test"},
        {dnsonly.get(), "127.0.0.1", -1, "UNKNOWN"},
        {cnonly.get(), "x.y.org", -1, "x.y.com"},
        {cnonly.get(), "x.y.com", 0, ""},
        {cnonly.get(), "127.0.0.1", -1, "NO IP IN CERT"},
        {nocn.get(), "x.y.com", -1, ""},
        {nul.get(), "localhost", -1, "localhost\\x00.evil.test"},
        {six.get(), "::1", 0, ""},
        {six.get(), "::2", -1, "::1"},
        // An alternative-name extension without DNS names: the common name is not used.
        {sanip.get(), "localhost", -1, "UNKNOWN"},
    };
    for (const Case &c : cases) {
        // A value no case expects, so a mismatch that leaves the string untouched fails the test,
        // even where the expected name is empty.
        std::string shown = "unset";
        EXPECT_EQ(tls_cert_names_host(c.cert, c.host, &shown), c.want) << c.host;
        if (c.want < 0) {
            EXPECT_EQ(shown, c.shown) << c.host;
        }
    }
}

// The result is 0 to go on and -1 to give up. Both flags are globals shared with other tests, so
// they are saved here and put back at the end.
TEST(TlsHostNames, WarningShowsControlCharactersAndAsksOnlyWhenVerifying) {
    int keepv = ssl_verify_flag, keepb = ssl_verbose_flag;
    ssl_verify_flag = 1;
    {
        Capture out;
        // No terminal here: the question counts as no.
        EXPECT_EQ(show_hostname_warning("localhost", "evil\x1b[2J"), -1);
        // The escape byte must come out as the four characters \x1B. Printed raw, a name taken
        // from a certificate could clear the user's screen or move the cursor.
        EXPECT_NE(out.text().find("Warning: Hostname (\"localhost\") does not match server's certificate "
                                  "(\"evil\\x1B[2J\")"),
                  std::string::npos);
    }
    // With verification and verbose output both off, the mismatch is let through without a word.
    ssl_verify_flag = 0;
    ssl_verbose_flag = 0;
    {
        Capture out;
        EXPECT_EQ(show_hostname_warning("localhost", "other.test"), 0);
        EXPECT_EQ(out.text(), "");
    }
    ssl_verify_flag = keepv;
    ssl_verbose_flag = keepb;
}

TEST(TlsKeys, FilesOthersMayReadOrGroupMayWriteAreRefused) {
    e2e::TempDir d;
    // Others may neither read nor write the key; the group may read but not write it. So 0640
    // passes, while 0660 fails on the group's write bit and 0602 on the others' write bit.
    struct Case {
        mode_t mode;
        bool ok;
    } cases[] = {{0600, true}, {0400, true}, {0640, true}, {0644, false},
                 {0660, false}, {0602, false}, {0606, false}};
    for (const Case &c : cases) {
        // Each mode gets a file of its own, named by its decimal value: 0600 gives key384. Reusing
        // one name would fail for an ordinary user after the 0400 case, as the file could no
        // longer be written.
        std::string f = d.file("key" + std::to_string(c.mode));
        d.write("key" + std::to_string(c.mode), "x");
        // The mode is set explicitly after writing, so the umask of the run has no influence.
        chmod(f.c_str(), c.mode);
        Capture out;
        EXPECT_EQ(tls_key_file_ok(f.c_str()), c.ok) << std::oct << c.mode;
        std::string said = out.text();
        if (!c.ok) {
            EXPECT_NE(said.find(f), std::string::npos);
            char m[8];
            // The refusal has to name the file and its mode as four octal digits, for example
            // 0644, so the user can see what to change.
            std::snprintf(m, sizeof m, "%04o", static_cast<unsigned>(c.mode));
            EXPECT_NE(said.find(m), std::string::npos) << said;
        }
    }
    Capture out;
    // A directory is refused for its kind, with a message different from the one about modes.
    EXPECT_FALSE(tls_key_file_ok(d.path().c_str()));
    EXPECT_NE(out.text().find("not a regular file"), std::string::npos);
}

TEST(TlsKeys, CertificateLoadRefusesAnOpenKeyAndTakesTheKeyFromTheCertificateFile) {
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    // The globals are set to null before the first makestr, so that it works on the test's own
    // strings and not on the ones saved here.
    char *keepc = ssl_rsa_cert_file, *keepk = ssl_rsa_key_file;
    ssl_rsa_cert_file = ssl_rsa_key_file = nullptr;
    SSL_CTX *c = SSL_CTX_new(TLS_server_method());
    makestr(&ssl_rsa_cert_file, certs.file("localhost-both.pem").c_str());
    // Loading has a side effect: with no key file named, ssl_rsa_key_file is filled in from the
    // certificate file's path.
    EXPECT_EQ(tls_load_certs(c, nullptr, 1), 1);
    EXPECT_STREQ(ssl_rsa_key_file, ssl_rsa_cert_file);   // the key came from the same file

    // The pair itself matches; the one thing wrong is that others may read the key, and the
    // message must say so with the mode.
    chmod(certs.file("localhost-key.pem").c_str(), 0644);
    makestr(&ssl_rsa_cert_file, certs.file("localhost.pem").c_str());
    makestr(&ssl_rsa_key_file, certs.file("localhost-key.pem").c_str());
    {
        Capture out;
        EXPECT_EQ(tls_load_certs(c, nullptr, 1), 0);
        EXPECT_NE(out.text().find("0644"), std::string::npos);
    }
    chmod(certs.file("localhost-key.pem").c_str(), 0600);
    makestr(&ssl_rsa_key_file, certs.file("other-key.pem").c_str());
    {
        Capture out;
        EXPECT_EQ(tls_load_certs(c, nullptr, 1), 0);   // a key of another certificate
    }
    SSL_CTX_free(c);
    // The test's strings are cleared before the saved pointers go back. In the other order makestr
    // would act on the saved strings.
    makestr(&ssl_rsa_cert_file, nullptr);
    makestr(&ssl_rsa_key_file, nullptr);
    ssl_rsa_cert_file = keepc;
    ssl_rsa_key_file = keepk;
}

TEST(TlsLogin, WholeCertificatesOfASafeFileOnly) {
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    Cert client = load(certs.file("client.pem")), client2 = load(certs.file("client2.pem"));
    ASSERT_TRUE(client && client2);
    // client2 stands first, so client is found only if the search goes on past the first
    // certificate.
    std::string both = slurp(certs.file("client2.pem")) + slurp(certs.file("client.pem"));
    EXPECT_EQ(tls_cert_in_pem(client.get(), both.data(), both.size()), 1);
    std::string other = slurp(certs.file("client2.pem"));
    EXPECT_EQ(tls_cert_in_pem(client.get(), other.data(), other.size()), 0);
    EXPECT_EQ(tls_cert_in_pem(client.get(), "garbage", 7), 0);

    // client's signature bytes copied onto client2's body and key: still not client.
    {
        // X509_dup makes a separate copy, so client2 itself stays as it was. mine points into that
        // copy, and writing through it swaps the signature in place. A comparison by signature
        // alone would take the result for client.
        Cert x(X509_dup(client2.get()));
        const ASN1_BIT_STRING *theirs = nullptr, *mine = nullptr;
        X509_get0_signature(&theirs, nullptr, client.get());
        X509_get0_signature(&mine, nullptr, x.get());
        ASN1_BIT_STRING_set(const_cast<ASN1_BIT_STRING *>(mine),
                            const_cast<unsigned char *>(ASN1_STRING_get0_data(theirs)), ASN1_STRING_length(theirs));
        BIO *b = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(b, x.get());
        char *p = nullptr;
        // p points into the BIO's own memory and is valid only until BIO_free, so the check has to
        // come first.
        long len = BIO_get_mem_data(b, &p);
        EXPECT_EQ(tls_cert_in_pem(client.get(), p, static_cast<size_t>(len)), 0);
        BIO_free(b);
    }

    e2e::TempDir d;
    std::string f = d.file("tlslogin");
    d.write("tlslogin", both);
    chmod(f.c_str(), 0644);
    // Reading by others is allowed here, unlike for a key file, since certificates are public.
    // What counts is who can write, as anyone who can add a certificate could log in with it.
    EXPECT_EQ(tls_login_file(f.c_str(), getuid(), client.get()), 1);
    EXPECT_EQ(tls_login_file(f.c_str(), getuid(), load(certs.file("localhost.pem")).get()), 0);
    chmod(f.c_str(), 0664);
    EXPECT_EQ(tls_login_file(f.c_str(), getuid(), client.get()), 0);   // group may write it
    chmod(f.c_str(), 0646);
    EXPECT_EQ(tls_login_file(f.c_str(), getuid(), client.get()), 0);   // anyone may write it
    // Back to an accepted mode, so that the link is the only reason left for the next refusal.
    chmod(f.c_str(), 0644);
    std::string link = d.file("link");
    ASSERT_EQ(symlink(f.c_str(), link.c_str()), 0);
    EXPECT_EQ(tls_login_file(link.c_str(), getuid(), client.get()), 0);
    // Only root can give a file away, so an ordinary run skips these. Owned by 65534, the file is
    // refused for user 12345 and accepted for user 65534.
    if (getuid() == 0) {
        ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
        EXPECT_EQ(tls_login_file(f.c_str(), 12345, client.get()), 0);   // someone else's file
        EXPECT_EQ(tls_login_file(f.c_str(), 65534, client.get()), 1);
    }
    // The padding is 1048577 newlines, one byte over 1 MiB, with the right certificate after it.
    // Mode and owner are in order, so the size is what gets the file refused.
    d.write("big", std::string((1 << 20) + 1, '\n') + both);
    chmod(d.file("big").c_str(), 0600);
    EXPECT_EQ(tls_login_file(d.file("big").c_str(), getuid(), client.get()), 0);
    EXPECT_EQ(tls_is_user_valid(nullptr, "root"), 0);
}

// The chain check with a callback of ours in place of the library's handshake.
struct Chain {
    // The store starts empty: no issuer is trusted until a test loads one.
    X509_STORE *store = X509_STORE_new();
    ~Chain() { X509_STORE_free(store); }
    // Returns the library's verdict, 1 for a good chain and 0 for a failed one. The callback is
    // set after the init, which would otherwise reset it, and the error is read before the context
    // is freed.
    int verify(X509 *cert, int (*cb)(int, X509_STORE_CTX *), int *err = nullptr) {
        X509_STORE_CTX *c = X509_STORE_CTX_new();
        X509_STORE_CTX_init(c, store, cert, nullptr);
        X509_STORE_CTX_set_verify_cb(c, cb);
        int r = X509_verify_cert(c);
        if (err) *err = X509_STORE_CTX_get_error(c);
        X509_STORE_CTX_free(c);
        return r;
    }
};

// Saves the global verification settings around each test. A test may set them freely and may put
// a store of its own into crl_store, which the fixture then frees.
class TlsVerify : public ::testing::Test {
  protected:
    tlscerts::Certs certs;
    // These initializers run when the fixture object is built, before SetUp changes the globals,
    // so they hold the values from outside the test.
    int v = ssl_verify_flag, ok = ssl_certsok_flag, verbose = ssl_verbose_flag;
    X509_STORE *crl = crl_store;
    void SetUp() override {
        ASSERT_TRUE(certs.ok()) << certs.why();
        crl_store = nullptr;
        ssl_verbose_flag = 0;
    }
    void TearDown() override {
        ssl_verify_flag = v;
        ssl_certsok_flag = ok;
        ssl_verbose_flag = verbose;
        // Only a store the test installed is freed, never the one saved. If it installed none,
        // crl_store is null and the free does nothing. The comparison also covers a SetUp that
        // stopped before clearing crl_store.
        if (crl_store != crl) X509_STORE_free(crl_store);
        crl_store = crl;
    }
};

TEST_F(TlsVerify, ClientMessagesByErrorAndVerifyMode) {
    Cert self = load(certs.file("self.pem")), expired = load(certs.file("expired.pem")),
         local = load(certs.file("localhost.pem"));
    // ca says whether the test CA is trusted. The self-signed rows show the modes: 3 prints an
    // error and rejects, 1 prints a warning, 0 prints nothing, and all three fail the chain. Only
    // certsok turns the result into 1, again silently.
    struct Case {
        X509 *cert;
        bool ca;
        int verify, certsok;
        int want;
        std::vector<std::string> said;
    } cases[] = {
        {self.get(), false, 3, 0, 0, {"Error: Server has a self-signed certificate\n[0] subject=/CN=localhost", "Rejecting Connection"}},
        {self.get(), false, 1, 0, 0, {"Warning: Server has a self-signed certificate"}},
        {self.get(), false, 0, 0, 0, {}},
        {self.get(), false, 1, 1, 1, {}},
        {expired.get(), true, 1, 0, 0, {"Warning: certificate has expired\r\nsubject=/CN=localhost\r\nnotAfter=Feb  1 00:00:00 2020 GMT"}},
        {local.get(), false, 3, 0, 0, {"Error: unable to get local issuer certificate\r\nissuer=/O=Tolvex Test/CN=Tolvex Test CA", "Rejecting Connection"}},
        {local.get(), true, 3, 0, 1, {}},
    };
    for (const Case &c : cases) {
        // A new chain for each row, so a CA loaded for one row is not still trusted in the next.
        Chain ch;
        if (c.ca) X509_STORE_load_file(ch.store, certs.file("ca.pem").c_str());
        ssl_verify_flag = c.verify;
        ssl_certsok_flag = c.certsok;
        Capture out;
        EXPECT_EQ(ch.verify(c.cert, ssl_client_verify_callback), c.want) << c.verify << " " << c.said.size();
        std::string said = out.text();
        for (const std::string &s : c.said) EXPECT_NE(said.find(s), std::string::npos) << said;
        // An empty list means that nothing at all may be printed, not that the output is ignored.
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        }
    }
}

TEST_F(TlsVerify, RevokedCertificateFailsEvenWithCertsOk) {
    Cert revoked = load(certs.file("revoked.pem")), local = load(certs.file("localhost.pem"));
    makestr(&ssl_crl_file, certs.file("crl.pem").c_str());
    // This store is left for TearDown to free.
    crl_store = X509_STORE_new();
    X509_STORE_load_file(crl_store, certs.file("crl.pem").c_str());
    ssl_verify_flag = 3;
    ssl_certsok_flag = 1;
    Chain ch;
    // With the CA trusted, the issuer is known and revocation is the only fault left for the
    // callback to judge.
    X509_STORE_load_file(ch.store, certs.file("ca.pem").c_str());
    int err = 0;
    {
        Capture out;
        EXPECT_EQ(ch.verify(revoked.get(), ssl_client_verify_callback, &err), 0);
        EXPECT_NE(out.text().find("Error: certificate revoked"), std::string::npos);
    }
    // The reason must survive in the context as well, where the caller of the chain check reads
    // it.
    EXPECT_EQ(err, X509_V_ERR_CERT_REVOKED);
    Capture out;
    // The counter-check: a certificate of the same CA that is not on the list passes under the
    // same settings, so the list does not simply block everything.
    EXPECT_EQ(ch.verify(local.get(), ssl_client_verify_callback), 1);
    makestr(&ssl_crl_file, nullptr);
}

TEST_F(TlsVerify, ServerAcceptsUnknownIssuersUnlessTheCertificateIsRequired) {
    Cert client = load(certs.file("client.pem"));
    // The client's issuer is unknown in each row, as the chain's store is empty. Mode 1 reports it
    // as an error yet accepts, 3 reports the same and refuses, 0 gives just a warning and accepts.
    struct Case {
        int verify, want;
        const char *prefix;
    } cases[] = {{1, 1, "Error: "}, {3, 0, "Error: "}, {0, 1, "Warning: "}};
    for (const Case &c : cases) {
        ssl_verify_flag = c.verify;
        ssl_certsok_flag = 0;
        Chain ch;
        Capture out;
        EXPECT_EQ(ch.verify(client.get(), ssl_server_verify_callback), c.want) << c.verify;
        EXPECT_NE(out.text().find(std::string(c.prefix) +
                                  "Certificate issuer's certificate isn't available locally.\r\n"),
                  std::string::npos)
            << c.verify;
    }
}

TEST(TlsSslAuth, SubnegotiationsWithoutAHandshake) {
    int keepo = ssl_only_flag, keepb = ssl_verbose_flag, keeps = sstelnet;
    vx_auth_init("host", "", "", -1);
    // The sub-command is the fifth byte, at index 4. Four bytes end just before it, so both
    // handlers must give up with 255 and not read on.
    const unsigned char shortsb[] = {250, 2, 7, 0};
    EXPECT_EQ(ssl_reply(0, shortsb, 4), 255);
    EXPECT_EQ(ssl_is(shortsb, 4), 255);

    const unsigned char reject[] = {250, 2, 7, 0, 3};
    ssl_verbose_flag = 1;
    {
        Capture out;
        EXPECT_EQ(ssl_reply(0, reject, 5), 255);
        std::string said = out.text();
        EXPECT_NE(said.find("[SSL - failed to switch on SSL]\r\nTrying plaintext login:\r\n"), std::string::npos);
    }
    // The refusal is recorded in the authentication state as well as returned.
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);

    const unsigned char other[] = {250, 0, 7, 0, 9};
    EXPECT_EQ(ssl_reply(0, other, 5), 255);
    ssl_verbose_flag = 0;
    {
        Capture out;
        // The same unknown sub-command now goes to the server's side, which names it by its
        // number, the 9 at index 4.
        sstelnet = 1;
        EXPECT_EQ(ssl_is(other, 5), 255);
        EXPECT_EQ(out.text(), "Unknown SSL option 9\r\n");
    }
    // Already SSL: the start is granted without a second handshake, both ways.
    ssl_only_flag = 1;
    const unsigned char start[] = {250, 0, 7, 0, 1};
    EXPECT_EQ(ssl_is(start, 5), 0);
    EXPECT_EQ(accept_complete, 1);
    // Back to the client's role for the other half of the exchange, the reply to the start.
    sstelnet = 0;
    const unsigned char accept[] = {250, 2, 7, 0, 2};
    EXPECT_EQ(ssl_reply(0, accept, 5), 0);
    // The state is no longer the AUTH_REJECT left by the refused reply, but an accepted start does
    // not make anyone a valid user either.
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_UNKNOWN);
    ssl_only_flag = keepo;
    ssl_verbose_flag = keepb;
    sstelnet = keeps;
}

// DUMMY claims the handshake: nothing is protected, it says so, and nobody is valid.
TEST(TlsSslAuth, DummyClaimsTheHandshakeButNothingIsActive) {
    int keepd = ssl_dummy_flag, keepb = ssl_verbose_flag, keeps = sstelnet, keepi = inserver;
    vx_auth_init("localhost", "127.0.0.1", "", -1);
    // The client's contexts and connection object must exist before negotiating.
    ASSERT_EQ(ssl_tn_init(0), 1);
    ssl_dummy_flag = 1;
    ssl_verbose_flag = 1;
    sstelnet = 0;
    {
        Capture out;
        // The result 0 looks like success, so it does not prove that the line is encrypted;
        // tls_active_flag, checked below, tells that.
        EXPECT_EQ(vx_tn_tls_negotiate(), 0);
        std::string said = out.text();
        EXPECT_NE(said.find("[TLS - Dummy Connected]"), std::string::npos) << said;
        EXPECT_NE(said.find("Warning: TLS is not in use: the connection carries clear text"), std::string::npos);
    }
    EXPECT_EQ(tls_active_flag, 0);
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);
    // In the service the setting is never honoured: a real handshake is tried (and fails
    // here, with no line).
    inserver = 1;
    sstelnet = 1;
    {
        Capture out;
        EXPECT_LT(vx_tn_tls_negotiate(), 0);
        EXPECT_EQ(out.text().find("Dummy"), std::string::npos);
    }
    ssl_dummy_flag = keepd;
    ssl_verbose_flag = keepb;
    sstelnet = keeps;
    inserver = keepi;
}

// The seed file gets new random data back, readable by its owner alone.
TEST(TlsSetup, TheRandomFileIsRewrittenForItsOwnerOnly) {
    e2e::TempDir d;
    // Known contents and a mode that is too open, so that both the rewrite and the tightening to
    // 0600 can be seen.
    d.write("rnd", std::string(64, 'x'));
    chmod(d.file("rnd").c_str(), 0644);
    char *keep = ssl_rnd_file;
    ssl_rnd_file = nullptr;
    makestr(&ssl_rnd_file, d.file("rnd").c_str());
    ssl_once_init();
    struct stat st {};
    ASSERT_EQ(stat(d.file("rnd").c_str(), &st), 0);
    // The mask leaves out the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(d.read("rnd"), std::string(64, 'x'));
    EXPECT_EQ(vx_ssleay_is_installed(), 1);
    makestr(&ssl_rnd_file, nullptr);
    ssl_rnd_file = keep;
}

TEST(TlsSetup, CipherListsAndTheProtocolFloor) {
    // The floor is TLS 1.2, also when no list is given; a list that asks for security level 0
    // lowers it to TLS 1.0.
    EXPECT_EQ(tls_min_version(nullptr), TLS1_2_VERSION);
    EXPECT_EQ(tls_min_version("HIGH"), TLS1_2_VERSION);
    EXPECT_EQ(tls_min_version("ALL:@SECLEVEL=0"), TLS1_VERSION);

    char *keep = ssl_cipher_list;
    ssl_cipher_list = nullptr;
    vx_auth_init("localhost", "127.0.0.1", "", -1);
    // A list that selects nothing makes the setup fail with 0 and a message quoting the list,
    // rather than fall back to the defaults.
    makestr(&ssl_cipher_list, "NOSUCHCIPHER");
    {
        Capture out;
        EXPECT_EQ(ssl_tn_init(0), 0);
        EXPECT_NE(out.text().find("?No usable cipher in the list: NOSUCHCIPHER"), std::string::npos);
    }
    makestr(&ssl_cipher_list, nullptr);
    ASSERT_EQ(ssl_tn_init(0), 1);
    SSL_CTX *before = tls_ctx;
    ASSERT_EQ(ssl_tn_init(0), 1);
    EXPECT_EQ(tls_ctx, before);    // the same role keeps its contexts
    EXPECT_NE(tls_con, nullptr);
    // The connection object takes these settings from its context when it is created, so reading
    // them here checks the context's setup too.
    EXPECT_EQ(SSL_get_min_proto_version(tls_con), TLS1_2_VERSION);
    EXPECT_EQ(SSL_get_options(tls_con) & SSL_OP_NO_COMPRESSION, SSL_OP_NO_COMPRESSION);
    EXPECT_EQ(SSL_get_verify_mode(tls_con), SSL_VERIFY_PEER);   // VERIFY PEER-CERT by default
    ssl_cipher_list = keep;
}

// The server role: the certificate directory's default files, the key from the
// certificate file when there is no key file, Diffie-Hellman parameters of 2048 bits up.
TEST(TlsSetup, ServerDefaultsFromTheCertificateDirectoryAndDhParameters) {
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    e2e::TempDir dir;
    dir.write("telnetd-rsa.pem", tlscerts::slurp(certs.file("localhost-both.pem")));
    // This file holds the private key as well, so it has to pass the same mode check as a key
    // file.
    chmod(dir.file("telnetd-rsa.pem").c_str(), 0600);
    char *keepc = ssl_rsa_cert_file, *keepk = ssl_rsa_key_file, *keepd = ssl_dh_param_file;
    ssl_rsa_cert_file = ssl_rsa_key_file = ssl_dh_param_file = nullptr;
    const char *e = std::getenv("SSL_CERT_DIR");
    // Copied into a string because setenv may make the pointer from getenv invalid.
    std::string keepenv = e ? e : "";
    setenv("SSL_CERT_DIR", dir.path().c_str(), 1);
    ASSERT_EQ(ssl_tn_init(1), 1);
    EXPECT_STREQ(ssl_rsa_cert_file, dir.file("telnetd-rsa.pem").c_str());
    EXPECT_STREQ(ssl_rsa_key_file, ssl_rsa_cert_file);
    ASSERT_EQ(ssl_tn_init(0), 1);   // another role: new contexts, of the client
    EXPECT_EQ(SSL_CTX_get_verify_mode(tls_ctx), SSL_VERIFY_PEER);
    EXPECT_EQ(SSL_is_server(tls_con), 0);

    // The parameters are made by the openssl program while the test runs: one set of 1024 bits,
    // below the limit, and one of 2048, exactly at it.
    e2e::RunResult r = e2e::run({"/usr/bin/openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "dh_rfc5114:1",
                                 "-out", dir.file("dh1024.pem")});
    ASSERT_EQ(r.status, 0) << r.output;
    r = e2e::run({"/usr/bin/openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048", "-out",
                  dir.file("dh2048.pem")});
    ASSERT_EQ(r.status, 0) << r.output;
    makestr(&ssl_dh_param_file, dir.file("dh1024.pem").c_str());
    {
        Capture out;
        EXPECT_EQ(ssl_tn_init(1), 1);   // the library's own parameters instead
        EXPECT_NE(out.text().find("have 1024 bits, at least 2048 are needed"), std::string::npos);
    }
    makestr(&ssl_dh_param_file, dir.file("dh2048.pem").c_str());
    // The switch to the client's role is needed: a repeated call for the same role keeps its
    // contexts, so the new parameter file would not be read.
    ASSERT_EQ(ssl_tn_init(0), 1);
    {
        Capture out;
        EXPECT_EQ(ssl_tn_init(1), 1);
        EXPECT_EQ(out.text(), "");
    }
    // An empty value is treated like an unset one, and the variable is removed in both cases.
    if (keepenv.empty()) unsetenv("SSL_CERT_DIR");
    else setenv("SSL_CERT_DIR", keepenv.c_str(), 1);
    makestr(&ssl_rsa_cert_file, nullptr);
    makestr(&ssl_rsa_key_file, nullptr);
    makestr(&ssl_dh_param_file, nullptr);
    ssl_rsa_cert_file = keepc;
    ssl_rsa_key_file = keepk;
    ssl_dh_param_file = keepd;
}


// A server judges from its files alone whether it offers TLS, with the messages a real load
// of them gives, and makes its contexts only when a client asks for TLS.
TEST(TlsSetup, TheServerJudgesItsFilesAndMakesItsContextsOnDemand) {
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    e2e::TempDir dir;
    const std::string cert = certs.file("localhost.pem"), key = certs.file("localhost-key.pem");
    char *keepc = ssl_rsa_cert_file, *keepk = ssl_rsa_key_file;
    const char *e = std::getenv("SSL_CERT_DIR");
    std::string keepenv = e ? e : "";
    setenv("SSL_CERT_DIR", dir.path().c_str(), 1);   // no default files there
    ASSERT_EQ(ssl_tn_init(0), 1);   // the contexts there are belong to a client
    // An empty shown is found in any output, so those rows check only the result. An empty cert or
    // key leaves its global null.
    struct Case {
        const char *name, *cert, *key;
        mode_t keymode;
        int ready;
        const char *shown;
    } cases[] = {
        {"no certificate", "", "", 0600, 0, ""},
        {"usable pair", cert.c_str(), key.c_str(), 0600, 1, ""},
        {"open key", cert.c_str(), key.c_str(), 0644, 0, "0644"},
        {"no such certificate", "/nonexistent/cert.pem", key.c_str(), 0600, 0, "Error loading certificate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ssl_rsa_cert_file = ssl_rsa_key_file = nullptr;
        if (*c.cert) makestr(&ssl_rsa_cert_file, c.cert);
        if (*c.key) makestr(&ssl_rsa_key_file, c.key);
        // The rows share one key file, so each sets the mode it needs and does not inherit the
        // previous one's.
        chmod(key.c_str(), c.keymode);
        Capture out;
        EXPECT_EQ(ssl_tn_server_ready(), c.ready);
        EXPECT_NE(out.text().find(c.shown), std::string::npos) << out.text();
        if (!c.ready) {   // a refusal never makes the server's contexts later
            // Asked for in spite of the refusal, it must leave the client's connection object in
            // place.
            ssl_tn_server_need();
            EXPECT_EQ(SSL_is_server(tls_con), 0);
        }
        makestr(&ssl_rsa_cert_file, nullptr);
        makestr(&ssl_rsa_key_file, nullptr);
    }
    chmod(key.c_str(), 0600);
    makestr(&ssl_rsa_cert_file, cert.c_str());
    makestr(&ssl_rsa_key_file, key.c_str());
    ASSERT_EQ(ssl_tn_server_ready(), 1);
    // Still the client's object from the start of the test.
    EXPECT_EQ(SSL_is_server(tls_con), 0);   // judging made nothing
    ASSERT_EQ(ssl_tn_server_need(), 1);
    EXPECT_EQ(SSL_is_server(tls_con), 1);
    EXPECT_EQ(ssl_tn_server_need(), 1);   // once made, kept
    if (keepenv.empty()) unsetenv("SSL_CERT_DIR");
    else setenv("SSL_CERT_DIR", keepenv.c_str(), 1);
    makestr(&ssl_rsa_cert_file, nullptr);
    makestr(&ssl_rsa_key_file, nullptr);
    ssl_rsa_cert_file = keepc;
    ssl_rsa_key_file = keepk;
}

}  // namespace
