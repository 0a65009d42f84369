// Feeds arbitrary text to the free-form date converter in each mode and to the offset
// reader (the FTP and HTTP clients pass server dates to them): the first byte picks one.
#include "interp/dates.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool fixed_zone = [] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        return true;
    }();
    (void)fixed_zone;
    if (!size) return 0;
    int which = data[0] % 5;
    std::string text;
    for (std::size_t i = 1; i < size && text.size() < 300; i++)
        if (data[i]) text += static_cast<char>(data[i]);
    if (which < 3) {
        cmcvtdate(text.c_str(), which);
    } else if (which == 3) {
        int secs = 0;
        delta2sec(text.c_str(), &secs);
    } else {
        // A converted date moved by an offset, and the difference of two dates.
        const char *d = cmcvtdate(text.c_str(), 1);
        if (d) cmdiffdate(d, text.c_str());
        jzdate(text.c_str());
        zjdate(text.c_str());
        shuffledate(text.c_str(), 1);
    }
    return 0;
}
