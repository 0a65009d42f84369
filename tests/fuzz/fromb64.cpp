// COPY /FROMB64 a block at a time: any split of the text into blocks decodes to the same
// bytes as the whole text at once, with and without /SWAP-BYTES.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/files/files.h"

namespace {
// Decodes text in blocks cut at the given points; "" marks a decoding error.
std::string decode(const std::string &text, const std::uint8_t *cuts, std::size_t ncuts, bool swap) {
    b64decoder d;
    d.swap = swap;
    d.reset();
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); i++) {
        std::size_t n = i < ncuts ? cuts[i] % 97 + 1 : text.size() - at;
        if (n > text.size() - at) n = text.size() - at;
        if (d.feed(text.data() + at, n, out) < 0) return "\x01error";
        at += n;
    }
    d.finish(out);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t ncuts = in[0] % 16;
    if (size < 1 + ncuts) return 0;
    const bool swap = in[0] & 0x80;
    std::string text(reinterpret_cast<const char *>(in + 1 + ncuts), size - 1 - ncuts);
    text = text.c_str();   // the decoder stops at a NUL, as a C text does
    if (decode(text, in + 1, ncuts, swap) != decode(text, nullptr, 0, swap)) std::abort();
    return 0;
}
