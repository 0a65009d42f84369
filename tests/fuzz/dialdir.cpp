// Feeds the dialing-directory lookup a directory file's bytes, then converts every number
// it found, and the phone-number converter the same bytes as one number.  Nothing may be
// read or written outside the slots and buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "connect/dial.h"
#include "core/globals.h"
#include "core/vxstring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static std::string path = [] {
        std::freopen("/dev/null", "w", stdout);
        char tmpl[] = "/tmp/fuzz-dialdir-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        makestr(&dialdir[0], tmpl);
        std::atexit([] { unlink(dialdir[0]); });
        ndialdir = 1;
        dialcvt = 0;
        makestr(&diallcc, "1");
        makestr(&diallac, "212");
        makestr(&dialixp, "011");
        makestr(&dialldp, "1");
        char *x[] = {const_cast<char *>("555")};
        setlist(dialpxx, &ndialpxx, MAXPBXEXCH, x, 1);
        return std::string(tmpl);
    }();
    if (size < 1) return 0;
    std::string data(reinterpret_cast<const char *>(in + 1), size - 1);
    if (std::FILE *f = std::fopen(path.c_str(), "w")) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    std::string name(1, static_cast<char>('a' + in[0] % 26));
    int n = ludial(name.c_str(), (in[0] & 0x80) ? "o" : "");
    for (int i = 0; i < n && i < MAXDNUMS; i++) dncvt(i, "o", in[0] & 1, in[0] & 2);
    std::string number = data.substr(0, data.find('\n'));
    const char *r = pncvt(number.c_str());
    if (!r) std::abort();
    if (std::string(r).size() > 126) std::abort();
    return 0;
}
