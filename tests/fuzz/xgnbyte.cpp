// Reads arbitrary file bytes in each source set through the reading byte pipe, for a
// Unicode, an EUC-JP and a byte target, from the input-file buffer and through an input
// function.  Every byte is counted once, the output stays within a few bytes per byte in,
// and UTF-8 and UCS-2 output is well-formed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/bytepipe.h"
#include "utf8check.h"

namespace {

const std::uint8_t *data;
std::size_t len, pos;
int next() { return pos < len ? data[pos++] : -1; }

constexpr int ssets[] = {FC_UTF8, FC_UCS2, FC_EUC_JP, FC_SHIFT_JIS_KANJI, FC_JIS7_KANJI, FC_LATIN1_ISO,
                         FC_CP1252, FC_GERMAN};
constexpr int targets[] = {FC_UTF8, FC_UCS2, FC_EUC_JP, FC_LATIN1_ISO};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 2) return 0;
    int source = ssets[in[0] % 8];
    int target = targets[(in[0] >> 3) % 4];
    bool viafn = in[0] & 0x20;
    what = (in[1] & 1) ? 2 : 0;
    feol = (in[1] & 2) ? 10 : 0;
    eofmethod = (in[1] >> 2) & 1;
    ucsorder = (in[1] >> 3) & 1;
    fileorder = -1;
    binary = 0;
    fmask = 255;
    // The local conversion the pair stands for, through UCS-2 (whose writer would map to a
    // byte set; here the reader does, for the byte target).
    // A sender takes the pair of a transfer.
    xfrxla = 1;
    if (what & 2) {
        int tcs = target == FC_UTF8 ? TC_UTF8 : target == FC_UCS2 ? TC_UCS2
                : target == FC_EUC_JP ? TC_EUC_JP : TC_LATIN1_ISO;
        setxlatype(tcs, source);
    } else {
        initxlate(source, target == FC_LATIN1_ISO ? FC_LATIN1_ISO : FC_UCS2);
    }
    if (xlatype != XLATYPE_UNICODE) return 0;
    data = in + 2;
    len = size - 2;
    pos = 0;
    std::vector<char> buf(data, data + len);
    zinptr = buf.data();
    zincnt = viafn ? 0 : static_cast<int>(len);
    ffc = 0;
    std::string out;
    int c;
    while ((c = xgnbyte(target, source, viafn ? next : nullptr)) >= 0) {
        out += static_cast<char>(c);
        if (out.size() > 8 * size + 8) std::abort();
    }
    zincnt = 0;
    if (c != -1) std::abort();
    if (ffc > static_cast<long>(len)) std::abort();
    if (!eofmethod && ffc != static_cast<long>(len)) std::abort();
    if (target == FC_UTF8 && !wellformed_utf8(out)) std::abort();
    if (target == FC_UCS2 && out.size() % 2) std::abort();
    return 0;
}
