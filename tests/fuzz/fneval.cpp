// Feeds arbitrary arguments to the built-in functions that scripts give peer data to
// (decoders, address readers, word splitting, replacing, stripping, keyword values).  The
// arguments are data, as a variable's value would be: backslashes are taken out so that
// nothing is evaluated, and shell access is off.
#include "core/globals.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool ready = [] {
        std::freopen("/dev/null", "w", stdout);
        cmdini();
        initmac();
        nopush = 1;
        return true;
    }();
    (void)ready;
    static const char *const names[] = {"b64decode", "unhexify", "ipaddress", "hex2ip",
                                        "word",      "split",    "replace",   "substitute",
                                        "stripb",    "keywordvalue"};
    static int runs = 0;
    if (++runs % 2000 == 0) initmac();
    if (!size) return 0;
    const char *name = names[data[0] % std::size(names)];
    // Arguments are separated by byte 1, at most six of them.
    std::vector<std::string> args(1);
    for (std::size_t i = 1; i < size && args.back().size() < 9000; i++) {
        char c = static_cast<char>(data[i]);
        if (c == 1 && args.size() < 6) args.emplace_back();
        else if (c && c != '\\' && c != 1) args.back() += c;
    }
    std::string raw;
    std::vector<char *> argv;
    for (auto &a : args) {
        if (!raw.empty()) raw += ',';
        raw += a;
    }
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fneval(name, argv.data(), static_cast<int>(args.size()), raw.c_str());
    return 0;
}
