// The backslash evaluator (first form: built-in variables; the other escapes follow).
#include "interp/evaluate.h"

#include "interp/placeholders.h"

#include <cstring>
#include <string>

preprocessor_fn xxstring = zzstring;
int ispattern = 0;

int zzstring(const char *src, char **out, int *room) {
    if (!out || !*out) return -1;
    if (!src) {
        **out = 0;
        return -1;
    }
    ispattern = 0;
    std::string r;
    for (const char *s = src; *s; s++) {
        if (s[0] == '\\' && (s[1] | 0x20) == 'v' && s[2] == '(') {
            const char *e = std::strchr(s + 3, ')');
            if (e) {
                const char *v = nvlook(std::string(s + 3, e - s - 3).c_str());
                if (v) r += v;
                s = e;
                continue;
            }
        }
        r += *s;
    }
    int n = static_cast<int>(r.size());
    if (n > *room) return -1;
    std::memcpy(*out, r.c_str(), n + 1);
    *out += n;
    *room -= n;
    return 0;
}
