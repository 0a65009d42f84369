// The option parser and the service login as the commands reach them (see optops.h).
#include "commands/optops.h"

opt_ops optops = {
    .cmdlin = [] { return 0; },
    .setztv = [] { return -2; },
    .showztv = [] { return 0; },
};

void opt_register(const opt_ops &ops) { optops = ops; }
