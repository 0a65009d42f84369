// The readers of a server's listing lines: the MLSD facts and the check of a name before
// it may name a local file.  The name returned lies inside the line; a size is -1 or
// non-negative; a name the check passes has no ".." segment, no leading "/" and no
// control character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/ftplist.h"

namespace {

bool unsafe(const std::string &n) {
    if (n.empty() || n == "." || n[0] == '/') return true;
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7f) return true;
    std::string s = "/" + n + "/";
    return s.find("/../") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char *>(in), size);
    text = text.substr(0, text.find('\0'));
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        std::string keep = line;
        if (ftp_namesafe(line.c_str()) != (unsafe(line) ? 0 : 1)) std::abort();
        const char *name = parsefacts(line.data());
        if (name) {
            if (name < line.data() || name >= line.data() + line.size() || !*name) std::abort();
            if (ftp_namesafe(name) && unsafe(name)) std::abort();
        }
        if (havesize < -1 || havetype < 0 || havetype > 4) std::abort();
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return 0;
}
