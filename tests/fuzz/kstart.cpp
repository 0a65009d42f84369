// Feeds the start-packet detectors a stream of bytes.  A reported start packet must be a
// valid one held whole in ksbuf; the candidate never outgrows ksbuf.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "protocol/autodl.h"
#include "protocol/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 1) return 0;
    what = (in[0] & 1) ? 32 : 16;
    eol = (in[0] & 2) ? '\n' : '\r';
    for (std::size_t i = 1; i < size; i++) {
        int k = kstart(in[i]);
        if (strnlen(ksbuf, sizeof ksbuf) >= sizeof ksbuf) std::abort();
        if (k == 1 && chkspkt(ksbuf) != 1) std::abort();
        if (k == -1 && chkspkt(ksbuf) != 2) std::abort();
        if (k < -1 || k > 1) std::abort();
        int z = zstart(in[i]);
        if (z != 0 && z != 6) std::abort();
    }
    ksbuf[0] = '\0';
    kstart(eol);
    eol = '\r';
    return 0;
}
