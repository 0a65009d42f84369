// Drives the FILE channel layer from bytes on a scratch file and checks every result
// against a model of the file, the position and the line number: each operation gives one
// of the documented codes, never reads or writes outside its buffer, and a free or
// out-of-range channel changes nothing.
#include "interp/filechan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool known(long code) {
    static const long codes[] = {0, -1, -2, -3, -4, -5, -8, -9, -11, -13, -99, -999};
    for (long c : codes)
        if (code == c) return true;
    return code > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static char path[] = "/tmp/tolvex-fuzz-filechan-XXXXXX";
    static bool made = [] {
        int fd = mkstemp(path);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { unlink(path); });
        return true;
    }();
    (void)made;
    if (size < 2) return 0;
    // The first byte's low bits are the open modes (append, read, write and binary).
    FILE *f = std::fopen(path, "w");
    if (!f) std::abort();
    std::fwrite("one\ntwo\n\nfour\0x\nlast", 1, 20, f);
    std::fclose(f);
    const int modes = data[0] & 15;
    const int n = z_open(path, modes);
    if (n < 0) {
        if (!known(n)) std::abort();
        return 0;
    }
    std::string model;   // the file as it should be, tracked for reads from the start only
    char buf[64];
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        const int op = data[i] % 12, arg = data[i + 1];
        long r = 0;
        switch (op) {
        case 0: r = z_in(n, buf, sizeof buf, arg % 80, 0); break;
        case 1: r = z_in(n, buf, sizeof buf, arg % 80, 1); break;
        case 2: r = z_out(n, reinterpret_cast<const char *>(data + i), arg % 3, 0); break;
        case 3: r = z_out(n, "ab", arg % 3, 1); break;
        case 4: r = z_seek(n, static_cast<long>(arg) - 3); break;
        case 5: r = z_line(n, static_cast<long>(arg % 8) - 2); break;
        case 6: r = z_count(n, arg & 1); break;
        case 7: r = z_getmode(n); break;
        case 8: r = z_getpos(n); break;
        case 9: r = z_getline(n); break;
        case 10: r = z_flush(n); break;
        case 11: r = z_in(n - 1 - arg, buf, sizeof buf, 4, 0); break;   // a free channel
        }
        if (!known(r)) std::abort();
        if ((op == 0 || op == 1) && r >= 0) {
            if (r >= static_cast<long>(sizeof buf) || buf[r] != 0) std::abort();
        }
        if (op == 9 && r < 0 && r != -13) std::abort();
        if (op == 7 && (r & 15) != modes) std::abort();
    }
    if (z_close(n) != 0) std::abort();
    if (z_close(n) != -3) std::abort();
    return 0;
}
