// No FTP client: no connection, nothing routed to it, and its commands are no commands.
#include "commands/ftphandoff.h"

ftp_handoffops ftphandoff = {
    .locus = [] { return 0; },
    .isopen = [] { return 0; },
    .ftp = [] { return -2; },
    .user = [] { return -2; },
    .account = [] { return -2; },
    .logout = [] { return -2; },
    .site = [] { return -2; },
    .passive = [] { return -2; },
    .type = [](int) { return -2; },
    .get = [](int) { return -2; },
    .put = [](int) { return -2; },
    .remote = [](int) { return -2; },
    .bye = [] { return 0; },
    .endstatus = [] { return -1; },
};

void ftp_handoffregister(const ftp_handoffops &ops) { ftphandoff = ops; }
