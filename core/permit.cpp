// Server permissions (see permit.h).
#include "core/permit.h"

#include "core/globals.h"

int en_ok(int p) { return ((local && !tcp_incoming) ? (p & 1) : (p & 2)) ? 1 : 0; }

// Either login flag is enough, and without tcp_incoming neither flag is looked at.
int en_oklogin(int p) {
    if (!en_ok(p)) return 0;
    return (!tcp_incoming || x_logged || logged_in) ? 1 : 0;
}
