// Placeholders for the connections subsystem.
#include "connect/placeholders.h"

#include <netdb.h>
#include <sys/socket.h>
#include <cerrno>

#include "core/vxstring.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "security/tls.h"
#include <unistd.h>

// Least behaviour until TLS is offered on the listener: never, so START_TLS is refused
// on accepted connections unless it is required, and SSL-only or TLS-only cannot listen.
int tcpsrv_tls_init() {
    if (ssl_only_flag || tls_only_flag) {
        vxxprintf("?SSL/TLS is not available on incoming connections\n");
        return 0;
    }
    telopt_state &t = telopt_states[TELOPT_START_TLS];
    for (int *m : {&t.def_server_me_mode, &t.def_server_u_mode, &t.def_me_mode, &t.def_u_mode})
        if (*m != TN_NG_MU) *m = TN_NG_RF;
    return 0;
}

// Least behaviour until the dialer is built: its version text.
const char *dialv = "Dial Command, 8.0.160, 29 Apr 2002";
