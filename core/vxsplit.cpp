// Word splitter (being written).
#include "core/vxstring.h"

split_result vx_sval = {nullptr, 0};

split_result *vxsplit(int, int, const char *, const char *, const char *, int, int, int) {
    vx_sval.count = 0;
    return &vx_sval;
}
int setword(int, const char *, int) { return 0; }
