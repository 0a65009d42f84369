// TYPE's line path over any bytes: the file is the input after a first byte that picks
// the switches (numbering, prefix, width, head or tail, a match, a character set).  No
// access outside a buffer; every piece of output stays within the line buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/files/files.h"
#include "core/globals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static std::string dir = [] {
        (void)!std::freopen("/dev/null", "w", stdout);
        char t[] = "/tmp/fuzz_typeXXXXXX";
        return std::string(mkdtemp(t) ? t : "/tmp");
    }();
    if (size < 2) return 0;
    const unsigned a = in[0], b = in[1];
    std::string path = dir + "/in", out = dir + "/out";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(in + 2, 1, size - 2, f);
    std::fclose(f);
    static const int sets[] = {0, 2, 45, 46, 14};
    int incs = sets[b % 5], outcs = (b & 8) ? sets[(b >> 4) % 5] : -1;
    int count = (a & 3) == 1 ? static_cast<int>(b % 7) + 1 : (a & 3) == 2 ? -static_cast<int>(b % 7) - 1 : 0;
    dotype(path.c_str(), (a & 64) ? -1 : 0, 0, count, (a & 4) ? "*a*" : nullptr,
           (a & 8) ? static_cast<int>(b) + 1 : 0, (a & 16) ? "\\v(time) " : nullptr, incs, outcs,
           out.c_str(), a & 32);
    std::string line(size, 'x');
    typxform(line, b, a & 1, "pre", static_cast<int>(a));
    return 0;
}
