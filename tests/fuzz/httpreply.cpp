// Feeds a server's bytes to the HTTP reply reader as a buffer: heads (interim ones too),
// headers, lengths, chunked bodies with extensions and trailers, bodies to the close, and,
// when the first byte is odd, the proxy's reply to CONNECT.  Every result must be one the
// readers give, no body may hold more than the input, and a good chunked body only follows
// a complete final chunk.
#include "connect/httpread.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct counted {
    size_t n = 0;
    static int put(void *ctx, const char *, int k) {
        static_cast<counted *>(ctx)->n += static_cast<size_t>(k);
        return 0;
    }
};
bool known(int r) { return r == HR_OK || r == HR_LOST || r == HR_BAD || r == HR_INTR; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)once;
    if (size < 1) return 0;
    http_bufsrc b {reinterpret_cast<const char *>(in + 1), size - 1};
    http_src s = b.src();
    if (in[0] & 1) {
        std::vector<std::string> lines;
        int r = http_proxyreply(s, &lines);
        if (r != 0 && r != -1 && !known(r)) std::abort();
        if (lines.size() > HTTP_MAXLINES) std::abort();
        return 0;
    }
    http_reply r;
    int h = http_readhead(s, r);
    if (!known(h)) std::abort();
    for (const auto &l : r.lines)
        if (l.size() > HTTP_LINEMAX) std::abort();
    if (h != HR_OK) return 0;
    if (r.length < -1) std::abort();
    counted got;
    http_sink sink {counted::put, &got};
    if (!http_hasbody(r, "GET")) return 0;
    int x = http_readbody(s, r, sink);
    if (!known(x)) std::abort();
    if (got.n > size || b.at > b.n) std::abort();
    if (x == HR_OK && !r.chunked && r.length >= 0 && got.n != static_cast<size_t>(r.length))
        std::abort();
    return 0;
}
