// A ".tlslogin" stream of PEM certificates against a peer's certificate: the first
// certificate of the input is the peer's, the whole input the file.  The answer is 0 or
// 1: 1 for the whole input, 0 for the input cut inside that first certificate.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include <cstdint>
#include <cstdlib>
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
    // Cut short inside its first certificate, the stream no longer holds it (a later
    // whole copy aside, which the cut leaves out too).
    std::string st(text, size);
    size_t begin = st.find("-----BEGIN CERTIFICATE-----");
    if (begin != std::string::npos && tls_cert_in_pem(peer, text, begin + 40) != 0) std::abort();
    X509_free(peer);
    return 0;
}
