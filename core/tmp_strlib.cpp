// Temporary definitions until the real ones land in globals.cpp.
#include "core/tmp_strlib.h"
__attribute__((weak)) int escape = 28;
__attribute__((weak)) int xaskmore = 1;
__attribute__((weak)) int ztvdcf = 0;
__attribute__((weak)) int nopush = 0;
__attribute__((weak)) int apcactive = 0;
__attribute__((weak)) int apcstatus = 0;
