// Placeholders for the connections subsystem.
#include "connect/placeholders.h"

#include <netdb.h>
#include <sys/socket.h>

#include "core/vxstring.h"

// Least behaviour until the connections subsystem is built: the canonical
// name the resolver gives, or NULL.
const char *vxgetfqhostname(const char *name) {
    static char fq[1024];
    if (!name || !*name) return nullptr;
    struct addrinfo hints = {}, *res = nullptr;
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return nullptr;
    const char *r = nullptr;
    if (res->ai_canonname && *res->ai_canonname) {
        vxstrncpy(fq, res->ai_canonname, sizeof fq);
        r = fq;
    }
    freeaddrinfo(res);
    return r;
}

// Least behaviour until APC handling is built: never active.
int apcactive = 0;
// Least behaviour until the dialer is built: no modem to hang up.
int mdmhup() { return 0; }
// Least behaviour until Telnet and rlogin are built: no window-size messages.
int tn_snaws() { return 0; }
int rlog_naws() { return 0; }
// Least behaviour until Telnet's environment option is built: only the values kept.
char tn_env_job[64] = "", tn_env_acct[64] = "", tn_env_prnt[64] = "", tn_env_disp[64] = "";
char *tn_env_sys = nullptr;
char *tn_loc = nullptr;

// Least behaviour until Telnet is built.
int tn_doop(int, int, int (*)(int)) { return 3; }
