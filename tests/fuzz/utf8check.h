// Shared by the byte-pipe fuzz targets: is a text well-formed UTF-8 of UCS-2 characters
// (no overlong form, no surrogate, nothing beyond U+FFFF)?
#pragma once

#include <string>

inline bool wellformed_utf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        unsigned c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            i++;
            continue;
        }
        size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 0;
        if (n == 0 || i + n >= s.size()) return false;
        unsigned v = c & (n == 1 ? 0x1F : 0x0F);
        for (size_t k = 1; k <= n; k++) {
            unsigned d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            v = (v << 6) | (d & 0x3F);
        }
        if ((n == 1 && v < 0x80) || (n == 2 && v < 0x800) || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}
