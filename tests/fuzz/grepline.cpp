// GREP's matcher over any pattern and line (the literal and stars-only fast paths must
// agree with the wildcard matcher), and the backup-name parser
// PURGE groups by.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/files/files.h"
#include "core/vxstring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 2) return 0;
    std::size_t split = in[0] % size;
    std::string pat(reinterpret_cast<const char *>(in + 1), split > 0 ? split - 1 : 0);
    std::string line(reinterpret_cast<const char *>(in) + split, size - split);
    pat = pat.c_str();
    line = line.c_str();
    const bool nocase = in[0] & 0x80;
    grepmatcher m;
    m.init(pat, nocase);
    bool fast = m.match(line.data(), line.size());
    if ((m.literal || m.starsonly) && !pat.empty()) {
        bool slow = vxmatch(pat.c_str(), line.c_str(), nocase ? 0 : 1, VXM_SEARCH | VXM_DOTOK) > 0;
        if (fast != slow) std::abort();
    }
    int base = -1;
    int n = bkupnum(line.c_str(), &base);
    if (n >= 0 && (base < 1 || static_cast<std::size_t>(base) + 4 > line.size() || line[base] != '.'))
        std::abort();
    return 0;
}
