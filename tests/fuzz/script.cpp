// The SCRIPT piece parser over arbitrary script text, walked as a script run walks it:
// every piece stays within its bound, the read position only moves forward and stops at
// a piece's end, and every text is used up.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "connect/loginscript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(in), size);
    size_t pos = 0;
    seqpiece p;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == ' ' || c == '\t' || c == '-') {
            pos++;
            continue;
        }
        size_t before = pos;
        seqparse(text, pos, p);
        if (pos <= before || pos > text.size()) std::abort();
        if (p.text.size() > static_cast<size_t>(SEQMAX)) std::abort();
        if (p.toolong && p.text.size() != static_cast<size_t>(SEQMAX)) std::abort();
        if (p.more && !p.no_cr) std::abort();
        if (p.wait > 99) std::abort();
        if (!p.more && pos < text.size() && text[pos] != ' ' && text[pos] != '\t' &&
            text[pos] != '-')
            std::abort();
    }
    return 0;
}
