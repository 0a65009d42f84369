// Temporary weak definitions until their owners land; deleted then.
#include "core/globals.h"

__attribute__((weak)) int ttinl(unsigned char *, int, int, int, int, int) { return -3; }
__attribute__((weak)) int ttprty = 0;
__attribute__((weak)) int needpchk = 1;
__attribute__((weak)) int maxdata() { return (spsiz < 0 ? 90 : spsiz) - 5 - bctl; }
__attribute__((weak)) int adjpkl(int len, int slots, int bufsize) {
    return (slots * (len + 6) > bufsize) ? bufsize / slots - 6 : len;
}
