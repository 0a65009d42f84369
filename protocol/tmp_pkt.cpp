// Temporary weak definitions until their owners land; deleted then.
#include "core/globals.h"

__attribute__((weak)) int ttinl(unsigned char *, int, int, int, int, int) { return -3; }
__attribute__((weak)) int ttprty = 0;
