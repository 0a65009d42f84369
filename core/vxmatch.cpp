// Wildcard matcher (being written).
#include "core/vxstring.h"

int vxmatch(const char *pattern, const char *subject, int cs, int opts) {
    (void)subject; (void)cs; (void)opts;
    return (!pattern || !*pattern) ? 1 : 0;
}
