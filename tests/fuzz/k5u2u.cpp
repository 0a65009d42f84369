// Feeds the user-to-user client what a server would send: the framed AP-REQ, then the
// framed private messages.  The client's cache is a memory cache holding a ticket-granting
// ticket whose session key is a fixed test key (the ticket itself is never opened on
// this side), so no KDC is needed.  Whatever the bytes, the exchange fails with -1 or goes
// on to the data reads, never ending the program, and nothing is read outside a buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <krb5/krb5.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connect/tcpconn.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "security/authstate.h"
#include "security/k5u2u.h"

namespace {

krb5_context ctx = nullptr;
krb5_ccache cache = nullptr;   // stays open for the run: a memory cache lives while held

bool make_cache() {
    setenv("KRB5CCNAME", "MEMORY:fuzz-u2u", 1);
    setenv("KRB5RCACHETYPE", "none", 1);
    if (krb5_init_context(&ctx) != 0) return false;
    krb5_principal me = nullptr, tgs = nullptr;
    if (krb5_parse_name(ctx, "alice@TEST.LOCAL", &me) || krb5_parse_name(ctx, "krbtgt/TEST.LOCAL@TEST.LOCAL", &tgs) ||
        krb5_cc_resolve(ctx, "MEMORY:fuzz-u2u", &cache) || krb5_cc_initialize(ctx, cache, me))
        return false;
    krb5_creds c;
    std::memset(&c, 0, sizeof c);
    c.client = me;
    c.server = tgs;
    char pw[] = "fuzz-u2u-password", sl[] = "TEST.LOCALalice";
    krb5_data pwd {KV5M_DATA, sizeof pw - 1, pw}, salt {KV5M_DATA, sizeof sl - 1, sl};
    if (krb5_c_string_to_key(ctx, ENCTYPE_AES128_CTS_HMAC_SHA1_96, &pwd, &salt, &c.keyblock)) return false;
    char tkt[] = "not a real ticket";
    c.ticket.data = tkt;
    c.ticket.length = sizeof tkt - 1;
    c.times.authtime = c.times.starttime = 1;
    c.times.endtime = 0x7fffffff;
    const bool ok = krb5_cc_store_cred(ctx, cache, &c) == 0;
    krb5_free_keyblock_contents(ctx, &c.keyblock);
    krb5_free_principal(ctx, me);
    krb5_free_principal(ctx, tgs);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        quiet = 1;
        return make_cache() && std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    if (!once || size > 16384) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    if (write(sv[1], in, size) == static_cast<ssize_t>(size)) {
        shutdown(sv[1], SHUT_WR);
        vx_auth_init("localhost", "127.0.0.1", "alice", sv[0]);
        const int saved = ttyfd;
        ttyfd = sv[0];
        if (k5_user_to_user_client_auth() == 0) {
            char buf[61];
            for (int i = 0; i < 1024 && krb5_u2u_read(sv[0], buf, sizeof buf) > 0; i++) {
            }
        }
        ttyfd = saved;
        vx_auth_init("", "", "", -1);
    }
    close(sv[0]);
    close(sv[1]);
    return 0;
}
