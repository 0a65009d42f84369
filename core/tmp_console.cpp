// Temporary definitions until the start-up placeholders land; weak, so the
// real ones win as soon as they are linked in.
#include "core/tmp_console.h"
__attribute__((weak)) int maclvl = -1;
__attribute__((weak)) int parser(int) { return 0; }
__attribute__((weak)) int dodo(int, const char *, int) { return 0; }
__attribute__((weak)) void proto() {}
__attribute__((weak)) int tmp_binary_me() { return 0; }
