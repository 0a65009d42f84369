// Feeds the Send-Init parameter reader a peer's string.  The first byte picks what this
// side was doing (reading an S or an ACK), its parity, forced length, window and locking
// shift settings and a read cap; the rest, in a buffer of exactly its size, is the string.
// After spar every negotiated value must be in its range, and rpar must build a string
// from that state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/ttline.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/window.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "spar left %s out of range\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        inibufs(20000, 20000);
        return q;
    }();
    (void)once;
    if (size < 1) return 0;
    int mode = in[0];
    parity = ttprty = (mode & 1) ? 'e' : 0;
    spsizf = (mode >> 1) & 1;
    spsizr = 500;
    swcapr = !((mode >> 2) & 1);
    lscapu = ((mode >> 3) & 1) ? 2 : 0;
    rprmlen = ((mode >> 4) & 1) ? 12 : -1;
    slostart = (mode >> 5) & 1;
    streamrq = clearrq = 2;
    reliable = (mode >> 6) & 1;
    server = (mode >> 7) & 1;
    maxtry = 10;
    wslotr = 30;
    urpsiz = rpsiz = 4095;
    tinit(1);
    rcvtyp = (mode & 1) ? 'Y' : 'S';

    std::vector<char> peer(in + 1, in + size);
    rln = static_cast<int>(peer.size());
    spar(peer.empty() ? nullptr : peer.data());

    check(npad >= 0 && npad <= 94, "npad");
    check(padbuf[npad] == '\0', "padbuf");
    check(spsiz >= 10 && spsiz <= MAXSP, "spsiz");
    check(spmax >= 10 && spmax <= MAXSP, "spmax");
    check(wslotn >= 1 && wslotn <= MAXWS, "wslotn");
    check(bctr >= 1 && bctr <= 4, "bctr");
    check(seol > 0 && seol < 32, "seol");
    check(isprefix(static_cast<unsigned char>(ctlq)), "ctlq");
    check(!rptflg || isprefix(static_cast<unsigned char>(rptq)), "rptq");
    check(!ebqflg || lscapu != 2, "ebqflg");
    check(timint >= 0 && timint <= 94, "timint");
    check(strnlen(whoareu, sizeof whoareu) < sizeof whoareu, "whoareu");
    check(sysindex >= -1, "sysindex");

    const char *mine = rpar();
    check(strnlen(mine, sizeof dada) < sizeof dada, "dada");
    check(strnlen(myinit, sizeof myinit) < sizeof myinit, "myinit");
    return 0;
}
