// PAUSE, WAIT and MSLEEP.
#include "interp/waits.h"

#include <cctype>

int tod2sec(const char *t) {
    if (!t || !*t) return -3;
    auto digits = [&](int &v) {
        if (!std::isdigit(static_cast<unsigned char>(*t))) return false;
        v = *t++ - '0';
        if (std::isdigit(static_cast<unsigned char>(*t))) v = v * 10 + (*t++ - '0');
        return true;
    };
    int h = 0, m = 0, s = 0;
    if (!digits(h)) return -1;
    if (*t == ':') {
        t++;
        if (!digits(m) || m > 60) return -1;
        if (*t == ':') {
            t++;
            if (!digits(s) || s > 60) return -1;
            if (*t && static_cast<unsigned char>(*t) > 32) return -1;
            return h * 3600 + m * 60 + s;
        }
    }
    if (*t) return -1;
    return h * 3600 + m * 60 + s;
}
