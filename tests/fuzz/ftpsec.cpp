// FTP security's readers on a server's bytes: base64 decoding into a buffer of exactly the
// capacity it is given (a clean decode encodes back to the same bytes), the PBSZ answer
// (never larger than the buffer, never below the least size), and a PBSZ or ADAT reply read
// from a socket pair with its value decoded as the negotiation does.  The first byte picks
// the capacity, the second which reply value is looked for.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connect/locus.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpsec.h"
#include "ftp/ftpsession.h"

namespace {

void decodecheck(const unsigned char *in, int n, int cap) {
    std::vector<unsigned char> out(static_cast<size_t>(cap));
    int len = cap;
    int r = radix_encode(in, out.data(), n, &len, 1);
    if (r < 0 || r > 4 || len < 0 || len > cap) std::abort();
    if (r != 0) return;
    std::vector<unsigned char> again(static_cast<size_t>(len) * 2 + 8);
    int elen = static_cast<int>(again.size());
    if (radix_encode(out.data(), again.data(), len, &elen, 0) != 0) std::abort();
    std::vector<unsigned char> back(static_cast<size_t>(len) + 1);
    int blen = static_cast<int>(back.size());
    if (radix_encode(again.data(), back.data(), elen, &blen, 1) != 0) std::abort();
    if (blen != len || std::memcmp(back.data(), out.data(), static_cast<size_t>(len))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        autolocus = 0;
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size < 2 || size > 30000) return 0;
    const int cap = 1 + in[0] * 16;
    const unsigned char *body = in + 2;
    const int n = static_cast<int>(size - 2);
    decodecheck(body, n, cap);

    std::string text(reinterpret_cast<const char *>(body), static_cast<size_t>(n));
    for (int tls : {0, 1}) {
        int v = ftp_pbszvalue(text.c_str(), 8192, tls);
        if (v != -1 && (v < 224 || v > 8192) && !(tls && v == 8192)) std::abort();
    }
    char plain[10240];
    if (sec_unseal_reply(632, text.c_str(), plain, static_cast<int>(sizeof plain) - 2) != -1)
        std::abort();   // no security context: nothing can unseal

    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    if (write(sv[1], body, static_cast<size_t>(n)) != n) std::abort();
    shutdown(sv[1], SHUT_WR);
    csocket = sv[0];
    connected = 1;
    ftp_rdreset();
    static char pbsz[] = "PBSZ=", adat[] = "ADAT=";
    for (int turns = 0; turns < 1000 && connected; turns++) {
        reply_parse = (in[1] & 1) ? adat : pbsz;
        int r = getreply(0, -1, -1, 0, 0);
        if (reply_parse) {
            if (reply_parse < reply_buf || reply_parse >= reply_buf + sizeof reply_buf) std::abort();
            int k = static_cast<int>(std::strlen(reply_parse));
            decodecheck(reinterpret_cast<const unsigned char *>(reply_parse), k, 10240);
            int v = ftp_pbszvalue(reply_parse, 8192, 0);
            if (v != -1 && (v < 224 || v > 8192)) std::abort();
        }
        if (r == 4 || r == 0) break;
    }
    lostpeer();
    close(sv[1]);
    reply_parse = nullptr;
    return 0;
}
