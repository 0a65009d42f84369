// Linked into every fuzz target: the lower floors get the higher floors' functions
// registered once, as the program's start-up registers them, before the first input.
#include "app/register.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    vxregister();
    return 0;
}
