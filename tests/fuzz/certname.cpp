// A certificate (DER) against a host name: the alternative-name walk, the host check and
// the names the warning would show.  Byte 0 is the host's length, the host follows, the
// certificate is the rest.  A result is 0 or -1, and a name to be shown never carries a
// control character.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <openssl/x509.h>

#include "security/tls.h"

namespace {
bool visible(const std::string &s) {
    for (unsigned char c : s)
        if (c < 32 || c == 127) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 1 || size - 1 < in[0]) return 0;
    std::string host(reinterpret_cast<const char *>(in + 1), in[0]);
    const unsigned char *der = in + 1 + in[0];
    X509 *x = d2i_X509(nullptr, &der, static_cast<long>(size - 1 - in[0]));
    if (!x) return 0;
    std::string shown;
    int r = tls_cert_names_host(x, host.c_str(), &shown);
    if (r != 0 && r != -1) std::abort();
    if (r == 0 && !shown.empty()) std::abort();
    if (!visible(shown)) std::abort();
    char name[256];
    if (X509_NAME_oneline(X509_get_subject_name(x), name, sizeof name) && !visible(tls_visible(name)))
        std::abort();
    X509_free(x);
    return 0;
}
