// Temporary definitions until the modules that own them land; weak, so that the real ones
// win the moment they are linked in.
#include "core/tmp_startup.h"

__attribute__((weak)) int nopush = 0;
