// The FTP client's settings, reports and help as the commands reach them (see ftpsetops.h).
#include "commands/ftpsetops.h"

ftpset_ops ftpsetops = {
    .set = [](int, int) { return -2; },
    .show = [](int) { return 0; },
    .help = [] { return -2; },
    .sethelp = [] { return -2; },
    .connected = [] { return 0; },
    .srvtype = [] { return ""; },
    .version = [] { return ""; },
};

void ftpset_register(const ftpset_ops &ops) { ftpsetops = ops; }
