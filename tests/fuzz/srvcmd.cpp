// Feeds the server a decoded generic command: its fields are walked within the data, and
// the REMOTE SET and QUERY/ASSIGN readers take whatever fields come out.  The first byte
// picks the command (SET or QUERY); the rest is the command as decoded into srvcmd.
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/globals.h"
#include "core/ttline.h"
#include "interp/cmdloop.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/srvreply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        cmdini();
        inibufs(20000, 20000);
        ttyfd = open("/dev/null", O_RDWR);   // answers go nowhere, at once
        return q;
    }();
    (void)once;
    if (size < 1 || size > static_cast<std::size_t>(srvcmdlen) - 2) return 0;
    std::memcpy(srvcmd, in + 1, size - 1);
    srvcmd[size - 1] = srvcmd[size] = '\0';
    srvcmdn = static_cast<int>(size - 1);
    std::string_view f[SRVFIELDS];
    int n = srvfields(f);
    if (n < -1 || n > SRVFIELDS) std::abort();
    for (int i = 0; i < (n < 0 ? 0 : n); i++)
        if (f[i].data() < srvcmd || f[i].data() + f[i].size() > srvcmd + srvcmdn) std::abort();
    server = 0;
    tinit(1);   // the packet buffers an answer goes out of
    if (in[0] & 1) {
        if (n >= 0) remset(f[0], f[1]);
        // Put back what a REMOTE SET may have changed that later runs depend on.
        wslotr = 1;
        urpsiz = 4095;
    } else {
        srv_query();
    }
    return 0;
}
