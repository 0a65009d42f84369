// Feeds a byte stream to the packet reader through its reader hook.  The first byte picks
// the block check, the window and how the stream is cut: framed the way the line reader
// frames packets (from the start character to the announced length), or in raw chunks
// whose lengths the stream gives, so that rpack also sees lengths that lie.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"

namespace {

const std::uint8_t *cur = nullptr, *lim = nullptr;
bool raw = false;

int streamread(unsigned char *dest, int max, int, int, int start, int) {
    if (cur >= lim) return -1;
    int n = 0;
    if (raw) {
        int want = *cur++;
        if (want == 255 && lim - cur >= 2) {
            want = cur[0] * 256 + cur[1];
            cur += 2;
        }
        while (n < want && n < max && cur < lim) dest[n++] = *cur++;
        return n;
    }
    while (cur < lim && (*cur & 0x7F) != start) cur++;
    long need = -1;
    while (cur < lim && n < max - 1) {
        dest[n++] = *cur++;
        if (n == 2 && (dest[1] & 0x7F) - 32 > 1) need = (dest[1] & 0x7F) - 32;
        if (n == 6 && (dest[1] & 0x7F) == 32)
            need = ((dest[4] & 0x7F) - 32) * 95L + ((dest[5] & 0x7F) - 32) + 5;
        if (n == 3 && (dest[2] & 0x7F) - 32 > 63) return -1;
        if (need >= 0 && n >= need + 2) return n;
    }
    return cur >= lim ? -1 : n;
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
    raw = mode & 1;
    bctu = 1 + ((mode >> 1) & 3);
    bctl = bctu == 4 ? 2 : bctu;
    nakstate = (mode >> 3) & 1;
    sndtyp = (mode & 16) ? 'D' : 'Y';
    streaming = (mode >> 5) & 1;
    if (window(1 + (mode >> 6) * 10) < 0) return 0;
    cur = in + 1;
    lim = in + size;
    rpack_reader = streamread;
    for (int i = 0; i < 1000 && cur < lim; i++) {
        int r = rpack();
        if (r == -1) {
            for (int s = 0; s < NSEQ; s++) freerpkt(s);
            continue;
        }
        // Every packet filed must lie inside its slot, terminated where its data ends.
        for (int s = 0; s < NSEQ; s++) {
            if (rseqtbl[s] < 0) continue;
            const pktslot &p = r_pkt[rseqtbl[s]];
            if (p.seq != s || p.pkt < p.buf || p.pktlen < 0 ||
                p.pkt + p.pktlen >= p.buf + p.bufsize || p.pkt[p.pktlen] != '\0')
                __builtin_trap();
        }
    }
    for (int s = 0; s < NSEQ; s++) freerpkt(s);
    return 0;
}
