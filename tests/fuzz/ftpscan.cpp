// The readers of the server's words on the data path: the 227 address, the 229 port, the
// SIZE reply, the server's time and its offset.  No read outside the text; a port is 1 to
// 65535 or -1; a size is never negative; a moved time is 14 digits.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ftp/ftpdata.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpxfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char *>(in), size);
    text = text.substr(0, text.find('\0'));
    for (int p : {ftp_scan227(text.c_str()), ftp_scan229(text.c_str())})
        if (p != -1 && (p < 1 || p > 65535)) std::abort();
    if (ftp_sizereply(text.c_str()) < 0) std::abort();
    struct tm t;
    if (ftp_scanmdtm(text.c_str(), &t) && (t.tm_mon < -1 || t.tm_mon > 98)) std::abort();
    const size_t bar = text.find('|');
    if (bar != std::string::npos) {
        char out[15];
        std::memset(out, 'x', sizeof out);
        if (ftp_timeoffset(text.substr(0, bar).c_str(), text.c_str() + bar + 1, out)) {
            if (std::strlen(out) != 14) std::abort();
            for (int i = 0; i < 14; i++)
                if (!std::isdigit(static_cast<unsigned char>(out[i]))) std::abort();
        }
    }
    return 0;
}
