// Parses arbitrary text as a URL.  Whatever the text, the host never holds "/", holds ":"
// only when it was an address in brackets, and the path begins with "/".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static url_info u = {};
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    if (!urlparse(text.c_str(), &u)) return 0;
    if (!u.service || !*u.service || !u.saved || text != u.saved) std::abort();
    // Only an address in brackets keeps its colons.
    if (u.hos && (std::strchr(u.hos, '/') ||
                  (std::strchr(u.hos, ':') && text.find("[" + std::string(u.hos) + "]") == std::string::npos)))
        std::abort();
    if (u.path && u.path[0] != '/') std::abort();
    return 0;
}
