// Feeds one command-line argument to the extended-option reader, in the pre-scan and in the
// main pass.  Every setting it may touch stays in range; help and version do not exit
// (stayflg).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/globals.h"
#include "core/translog.h"
#include "app/xopts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        stayflg = 1;
        inixopthlp();
        return q;
    }();
    (void)once;
    std::string arg(reinterpret_cast<const char *>(data), size);
    arg = arg.substr(0, arg.find('\0'));
    for (int pass : {1, 0}) {
        int rc = doxarg(arg.c_str(), pass);
        if (rc != 0 && rc != -1) std::abort();
    }
    if (logintimo < 0 || logintimo > 7200 || vxxsyslog < 0 || vxxsyslog > 6) std::abort();
    return 0;
}
