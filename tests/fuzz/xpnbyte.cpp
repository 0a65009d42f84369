// Feeds peer bytes in each transfer set to the writing byte pipe for each kind of file
// set, then ends the file.  The output stays within a few bytes per byte in, a UTF-8
// file is well-formed UTF-8 (unless UTF-8 passed through unchanged), a UCS-2 file has
// whole characters, and a JIS-7 file ends in its single-byte state.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "charsets/csets.h"
#include "core/globals.h"
#include "protocol/bytepipe.h"
#include "utf8check.h"

namespace {

std::string out;
int keep(char c) {
    out += c;
    return 0;
}

constexpr int tsets[] = {TC_UTF8, TC_UCS2, TC_EUC_JP, TC_LATIN1_ISO};
constexpr int fsets[] = {FC_UTF8, FC_UCS2, FC_EUC_JP, FC_SHIFT_JIS_KANJI, FC_JIS7_KANJI, FC_LATIN1_ISO,
                         FC_CP1252, FC_DEC_KANJI};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 2) return 0;
    int tcs = tsets[in[0] % 4];
    int fcs = fsets[(in[0] >> 2) % 8];
    if (tcs != TC_UTF8 && tcs != TC_UCS2 && tcs != TC_EUC_JP && fcs != FC_UTF8 && fcs != FC_UCS2)
        fcs = FC_UTF8;   // the only pairs the Unicode path is chosen for
    what = (in[1] & 1) ? 4 : 0;
    feol = (in[1] & 2) ? 10 : 0;
    ucsorder = (in[1] >> 2) & 3;
    ucsbom = (in[1] >> 4) & 1;
    binary = 0;
    xfrxla = 1;
    tcharset = tcs;
    fcharset = fcs;
    setxlatype(tcs, fcs);
    out.clear();
    xpnbyte(-1, 0, 0, nullptr);
    for (std::size_t i = 2; i < size; i++)
        if (xpnbyte(in[i], tcs, fcs, keep) < 0) std::abort();
    if (xpnend(keep) < 0) std::abort();
    if (out.size() > 8 * size + 8) std::abort();
    if (fcs == FC_UTF8 && tcs != TC_UTF8 && !wellformed_utf8(out)) std::abort();
    if (fcs == FC_UCS2 && out.size() % 2) std::abort();
    // A JIS-7 file ends in its single-byte state (when no control byte came as text).
    bool controls = false;
    for (std::size_t i = 2; i < size; i++) controls |= in[i] < 0x20 && in[i] != 13 && in[i] != 10;
    if (fcs == FC_JIS7_KANJI && tcs != TC_UCS2 && !controls) {
        int state = 0;
        for (std::size_t i = 0; i < out.size(); i++) {
            if (out[i] == '\x0E') state = 1;
            else if (out[i] == '\x0F') state = 0;
            else if (out.compare(i, 3, "\x1B$B") == 0) state = 2;
            else if (out.compare(i, 3, "\x1B(J") == 0) state = 0;
        }
        if (state != 0) std::abort();
    }
    return 0;
}
