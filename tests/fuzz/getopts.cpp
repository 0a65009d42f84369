// Feeds the server's reader of GET option packets a packet's data field (encoded, as it
// comes off the line), in the state of a first or a later option packet.  The file
// layer's root is an empty directory, so that no pattern can reach any file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "core/zattr.h"
#include "interp/cmdloop.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "commands/transfer/transfer.h"
#include "protocol/requests.h"
#include "protocol/xferfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        cmdini();
        inibufs(20000, 20000);
        // The root is entered by zsetroot; the fuzzer's own files are where it started.
        char here[4096], tpl[] = "/tmp/fuzzgetXXXXXX";
        if (!getcwd(here, sizeof here) || !mkdtemp(tpl) || zsetroot(tpl) < 0) std::abort();
        if (chdir(here) != 0) std::abort();
        return q;
    }();
    (void)once;
    if (size < 1 || size > 5000) return 0;
    server = 1;
    usepipes = 0;
    tinit(1);
    state = (in[0] & 1) ? ropkt : serve;
    std::vector<char> d(in + 1, in + size);
    d.push_back('\0');
    rdatap = d.data();
    rln = static_cast<int>(size - 1);
    int x = sgetinit(0, 1);
    if (x < -1 || x > 1) std::abort();
    moving = 0;
    recursive = 0;
    sendmode = 0;
    return 0;
}
