// Feeds arbitrary text to the HTTP date reader and to the status-line converter: no read
// past the text, a reason always within its buffer and a code never negative.
#include "connect/http.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool fixed_zone = [] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        return true;
    }();
    (void)fixed_zone;
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < 4000; i++)
        if (data[i]) text += static_cast<char>(data[i]);
    http_date(text.c_str());
    http_set_code_reply(text.c_str());
    if (http_code < 0 || std::strlen(http_reply_str) >= sizeof http_reply_str) std::abort();
    return 0;
}
