// The data channel's readers fed a peer's bytes: the protected-buffer reader (with a seal
// that is the identity) on a socket pair, at a buffer size from the first bytes, and the
// text-mode line-end conversion in pieces of the sizes the input picks.  Nothing is read
// outside a buffer, a buffer longer than the agreed size is refused, and the conversion
// gives the same text however the input is cut.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/ftpprot.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"
#include "ftp/ftpsec.h"

namespace {
int ident(int, const unsigned char *p, int n, std::string &out) {
    out.assign(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
    return 0;
}
const ftp_sealer identity = {ident, ident};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    // The readers' messages go nowhere; the fuzzer's own reports keep the descriptor.
    static FILE *quiet = [] {
        FILE *f = std::fopen("/dev/null", "w");
        if (f) stderr = f;
        return f;
    }();
    (void)quiet;
    if (size < 2 || size > 60000) return 0;
    // Line ends: the whole input at once and in pieces must agree.
    {
        ftp_txtin whole, cut;
        std::string a, b;
        whole.feed(reinterpret_cast<const char *>(in), static_cast<int>(size), a);
        size_t at = 0, k = 0;
        while (at < size) {
            size_t n = 1 + in[k++ % size] % 37;
            if (n > size - at) n = size - at;
            cut.feed(reinterpret_cast<const char *>(in) + at, static_cast<int>(n), b);
            at += n;
        }
        if (a != b || whole.bare != cut.bare || a.size() > size) std::abort();
    }
    // Protected buffers.
    if (ftp_ucbufinit() < 0) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    if (write(sv[1], in + 2, size - 2) != static_cast<ssize_t>(size - 2)) std::abort();
    shutdown(sv[1], SHUT_WR);
    maxbuf = (in[0] | (in[1] << 8)) % (actualbuf + 1);
    ftp_dpl = 2;
    ftp_setsealer(&identity);
    secure_getc(sv[0], 1);
    size_t got = 0;
    char buf[997];
    for (int turns = 0; turns < 100000; turns++) {
        int n = secure_read(sv[0], buf, sizeof buf);
        if (n < -2 || n > static_cast<int>(sizeof buf)) std::abort();
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > size) std::abort();
    secure_getc(sv[0], 1);
    ftp_setsealer(nullptr);
    ftp_dpl = 1;
    maxbuf = 0;
    close(sv[0]);
    close(sv[1]);
    return 0;
}
