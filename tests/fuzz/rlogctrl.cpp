// Feeds rlogin's in-band mark reader and control-byte handler bytes from a buffer,
// with no line open: each must stay within the bytes it is given.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "connect/rlogin.h"
#include "core/globals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)once;
    if (size == 0) return 0;
    what = in[0] & 0x30;
    rlog_inband = in[0] & 1;
    std::vector<unsigned char> buf(in + 1, in + size);
    for (size_t at = 0; at < buf.size(); at++)
        rlog_ctrl(buf.data() + at, static_cast<int>(buf.size() - at));
    rlog_oob(buf.data(), static_cast<int>(buf.size()));
    return 0;
}
