// Temporary definitions until the string library lands.
#include "core/tmp_startup.h"
#include <cstdlib>
#include <cstring>

// Weak, so that the real one wins the moment it is linked in.
__attribute__((weak)) void makestr(char **p, const char *s) {
    if (!p || *p == s) return;
    std::free(*p);
    *p = s ? strdup(s) : nullptr;
}
