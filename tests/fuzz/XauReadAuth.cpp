// An X authority file of any content: every entry is read within what the file
// holds, and a lookup walks it to the end or to a match.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "connect/telnet.h"
#include "connect/xauth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static std::string path = "/tmp/fuzz-xauth-" + std::to_string(getpid());
    FILE *f = fmemopen(const_cast<std::uint8_t *>(in), size, "rb");
    if (!f) return 0;
    while (xauth_entry *e = XauReadAuth(f)) XauDisposeAuth(e);
    std::fclose(f);
    f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(in, 1, size, f);
    std::fclose(f);
    tn_fwdx_xauthority = path.data();
    XauDisposeAuth(XauGetAuthByAddr(XAU_FAMILY_INTERNET, 4, "\x7f\x00\x00\x01", 1, "0", 0, nullptr));
    XauDisposeAuth(XauGetAuthByAddr(XAU_FAMILY_LOCAL, 0, nullptr, 1, "1", 18, "MIT-MAGIC-COOKIE-1"));
    tn_fwdx_xauthority = nullptr;
    unlink(path.c_str());
    return 0;
}
