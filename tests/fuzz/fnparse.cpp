// Feeds the file-list splitter a text: the list never holds more than its 1023 names plus
// the empty end mark, and every name it hands out lies inside its own buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/filelist.h"
#include "core/globals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(in), size);
    text = text.c_str();   // the splitter takes a C string
    int n = fnparse(text.c_str());
    if (n < -1 || n > MSMAX - 1) std::abort();
    if (n < 0) return 0;
    if (n > 0 && !mgbufp) std::abort();
    size_t room = text.size() + 2;
    for (int i = 0; i <= n; i++) {
        if (!msfiles[i]) std::abort();
        if (n > 0 && (msfiles[i] < mgbufp || msfiles[i] >= mgbufp + room)) std::abort();
    }
    if (msfiles[n][0] != '\0') std::abort();
    for (int i = 0; i < n; i++)
        if (!msfiles[i][0]) std::abort();   // a name holds at least one character
    return 0;
}
