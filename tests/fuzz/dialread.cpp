// Feeds the modem result readers bytes from a buffer: the acknowledgement reader, the
// numeric and verbal readers, V.25bis lines and the words of the older dialers, for the
// modem type the first byte chooses.  Each must stay within its buffers and leave a
// dial status the engine knows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "connect/dial.h"
#include "core/globals.h"

namespace {
std::string feed;
size_t fed = 0;
int bufgetc(int) {
    if (fed >= feed.size()) return DG_TIMEOUT;
    return static_cast<unsigned char>(feed[fed++]);
}
int nospeed(long) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        dial_getc = bufgetc;
        dial_setspeed = nospeed;
        return q;
    }();
    (void)once;
    if (size < 2) return 0;
    int type = in[0] % (MAXMDMTYPE + 1);
    int mode = in[1];
    feed.assign(reinterpret_cast<const char *>(in + 2), size - 2);
    fed = 0;
    mdmtyp = rdtype = type;
    is_rockwell = mode & 1;
    is_motorola = (mode >> 1) & 1;
    is_supra = (mode >> 2) & 1;
    is_hayeshispd = (mode >> 3) & 1;
    rdpartial = (mode >> 4) & 1;
    rdanswer = (mode >> 5) & 1;
    mdmspd = (mode >> 6) & 1;
    mdmecho = (mode >> 7) & 1;
    rdspeed = 2400;
    mdmstat = 0;
    dialsta = -1;
    getok(1, mode & 1);
    fed = 0;
    mdmstat = 0;
    gethrn();
    fed = 0;
    for (int lines = 0; lines < 64 && dialline() == 1; lines++) {
        mdmstat = 0;
        gethrw();
        mdmstat = 0;
        gethrv25(type);
        mdmstat = 0;
        gethrother(type);
    }
    if (!(dialsta == -1 || (dialsta >= 0 && dialsta <= 34))) std::abort();
    return 0;
}
