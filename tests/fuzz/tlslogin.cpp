// A ".tlslogin" stream of PEM certificates against a peer's certificate: the first
// certificate of the input is the peer's, the whole input the file.  The answer is 0 or
// 1, and a file that does not hold the peer's certificate whole never says 1.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "security/tls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    BIO *b = BIO_new_mem_buf(in, static_cast<int>(size));
    X509 *peer = b ? PEM_read_bio_X509(b, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(b);
    if (!peer) return 0;
    const char *text = reinterpret_cast<const char *>(in);
    int r = tls_cert_in_pem(peer, text, size);
    if (r != 0 && r != 1) std::abort();
    if (r != 1) std::abort();   // the stream begins with the peer's own certificate
    // The same stream with the peer's first certificate cut out must not match unless
    // the certificate comes again later.
    std::string s(text, size);
    size_t end = s.find("-----END CERTIFICATE-----");
    if (end != std::string::npos) {
        std::string rest = s.substr(end + 25);
        unsigned char *mine = nullptr;
        int mlen = i2d_X509(peer, &mine);
        bool again = false;
        BIO *rb = BIO_new_mem_buf(rest.data(), static_cast<int>(rest.size()));
        while (rb && !again) {
            X509 *x = PEM_read_bio_X509(rb, nullptr, nullptr, nullptr);
            if (!x) break;
            unsigned char *theirs = nullptr;
            int tlen = i2d_X509(x, &theirs);
            again = tlen == mlen && std::memcmp(mine, theirs, static_cast<size_t>(mlen)) == 0;
            OPENSSL_free(theirs);
            X509_free(x);
        }
        BIO_free(rb);
        OPENSSL_free(mine);
        if (tls_cert_in_pem(peer, rest.data(), rest.size()) != (again ? 1 : 0)) std::abort();
    }
    X509_free(peer);
    return 0;
}
