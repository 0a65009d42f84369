// The Telnet AUTHENTICATION type SSL sub-commands, as the client (ssl_reply) and the
// server (ssl_is) receive them, with no line and no TLS objects, so that no handshake
// can start.  Byte 0 chooses the role and the settings; the rest is the subnegotiation.
// Every answer is 0 or 255.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/globals.h"
#include "security/authstate.h"
#include "security/tls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)once;
    if (size < 1) return 0;
    std::vector<unsigned char> sb(in + 1, in + size);
    sstelnet = in[0] & 1;
    ssl_only_flag = (in[0] >> 1) & 1;
    ssl_dummy_flag = (in[0] >> 2) & 1;
    ssl_verbose_flag = (in[0] >> 3) & 1;
    vx_auth_init("host", "", "", -1);
    int n = static_cast<int>(sb.size());
    int r = sstelnet ? ssl_is(sb.data(), n) : ssl_reply(0, sb.data(), n);
    if (r != 0 && r != 255) std::abort();
    int v = vx_tn_auth_valid();
    if (v < 0 || v > 4) std::abort();
    return 0;
}
