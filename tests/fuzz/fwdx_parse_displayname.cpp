// Display names of any shape: a name is taken apart or refused, never read past its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connect/fwdx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    const std::string name(reinterpret_cast<const char *>(in), size);
    int family = -1, display = -1, screen = -1;
    char *host = nullptr, *rest = nullptr;
    if (fwdx_parse_displayname(name.c_str(), &family, &host, &display, &screen, &rest)) {
        if (!host || display < 0 || screen < 0) std::abort();
    }
    std::free(host);
    std::free(rest);
    return 0;
}
