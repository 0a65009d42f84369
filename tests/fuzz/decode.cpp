// Feeds arbitrary data fields to the decoders under every combination of the prefixing
// settings, into a collecting sink, the server-command buffer and the output file (the
// binary decoder in both its forms).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"

namespace {

std::string got;
int keep(char c) {
    if (got.size() < (1u << 20)) got += c;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static std::vector<char> out(1 << 16);
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        inibufs(4000, 4000);
        return q;
    }();
    (void)once;
    if (size < 2) return 0;
    int mode = in[0] | (in[1] << 8);
    rptflg = mode & 1;
    ebqflg = (mode >> 1) & 1;
    lscapu = (mode >> 2) & 1;
    binary = (mode >> 3) & 1;
    parity = (mode & 16) ? 'e' : 0;
    ctlq = (mode & 32) ? '#' : '!';
    rptq = (mode & 64) ? '~' : '#';   // a clash of prefixes must still stay bounded
    ebq = (mode & 128) ? '&' : '~';
    lsstate = (mode >> 8) & 1;
    dcvector = (mode >> 9) & 1;   // the fast decoder's vector form, or its form for any processor
    lsquote = 0;
    cxseen = czseen = discard = 0;
    // The field is the rest of the input, copied into a buffer of exactly rln bytes so
    // that a read past its end is caught.
    std::vector<char> field(in + 2, in + size);
    rln = static_cast<int>(size - 2);
    got.clear();
    decode(field.data(), keep, 1);
    srvptr = srvcmd;
    decode(field.data(), putsrv, 0);
    if (srvptr < srvcmd || srvptr > srvcmd + srvcmdlen) __builtin_trap();
    zoutbuffer = out.data();
    zobufsize = static_cast<int>(out.size());
    zoutptr = zoutbuffer;
    zoutcnt = 0;
    bdecode(field.data(), putfil);
    return 0;
}
