// A user-to-user peer for the tests, written with the Kerberos library alone: it plays
// the listening side for one connection on a free port of 127.0.0.1, then ends.
//
//   k5u2u MODE PRINCIPAL PASSWORD PORTFILE LOGFILE
//
// It gets its own ticket-granting ticket with the password (into a memory cache), takes
// the client's principal and ticket, asks the KDC for a user-to-user ticket, sends the
// AP-REQ and the greeting as a private message and checks the answer.  MODE:
//   echo      then every private message comes back as "echo:" and its text; a "q" ends
//   greeting  another greeting than ours (the client must refuse it)
//   big       then one private message of 40000 "x" and "end\r\n", more than one read takes
//   replay    two connections: the second gets the first one's AP-REQ and greeting again
//             (the client must refuse it as a replay)
// The port goes into PORTFILE (written whole, then renamed); LOGFILE gets
// "peer=NAME answer=ok|bad" and "data TEXT".  Exit 0 when the exchange went as the mode
// expects.
#include "loopback.h"
#include "security/k5u2u.h"

#include <krb5/krb5.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace loopback;

krb5_context ctx;
krb5_auth_context ac = nullptr;
int fd = -1;
std::ofstream logf;
std::string recorded;   // what went to the client before its answer

bool put(const char *d, size_t n) {
    const std::string m = be32(static_cast<uint32_t>(n)) + std::string(d, n);
    recorded += m;
    return write_all(fd, m);
}

bool get(std::string &out) {
    char l[4];
    if (!read_exact(fd, l, 4)) return false;
    const size_t n = get_be32(l);
    if (n > 1 << 20) return false;
    out.assign(n, '\0');
    return n == 0 || read_exact(fd, out.data(), n);
}

bool put_priv(const std::string &text) {
    krb5_data in {KV5M_DATA, static_cast<unsigned>(text.size()), const_cast<char *>(text.data())}, out {};
    if (krb5_mk_priv(ctx, ac, &in, &out, nullptr)) return false;
    bool ok = put(out.data, out.length);
    krb5_free_data_contents(ctx, &out);
    return ok;
}

bool get_priv(std::string &text) {
    std::string sealed;
    if (!get(sealed)) return false;
    krb5_data in {KV5M_DATA, static_cast<unsigned>(sealed.size()), sealed.data()}, out {};
    if (krb5_rd_priv(ctx, ac, &in, &out, nullptr)) return false;
    text.assign(out.data, out.length);
    krb5_free_data_contents(ctx, &out);
    return true;
}

int serve(const std::string &mode, krb5_ccache cc, krb5_principal me) {
    std::string pname, tkt;
    if (!get(pname) || !get(tkt) || pname.empty() || pname.back() != '\0') return 1;
    krb5_principal peer = nullptr;
    if (krb5_parse_name(ctx, pname.c_str(), &peer)) return 1;
    krb5_creds in {}, *out = nullptr;
    in.client = me;
    in.server = peer;
    in.second_ticket.data = tkt.data();
    in.second_ticket.length = static_cast<unsigned>(tkt.size());
    if (krb5_error_code c = krb5_get_credentials(ctx, KRB5_GC_USER_USER, cc, &in, &out)) {
        logf << "user-user ticket: " << krb5_get_error_message(ctx, c) << std::endl;
        return 1;
    }
    krb5_data req {};
    if (krb5_auth_con_init(ctx, &ac) || krb5_auth_con_setflags(ctx, ac, KRB5_AUTH_CONTEXT_DO_SEQUENCE) ||
        krb5_auth_con_genaddrs(ctx, ac, fd,
                               KRB5_AUTH_CONTEXT_GENERATE_LOCAL_FULL_ADDR |
                                   KRB5_AUTH_CONTEXT_GENERATE_REMOTE_FULL_ADDR) ||
        krb5_auth_con_setuseruserkey(ctx, ac, &out->keyblock) ||
        krb5_mk_req_extended(ctx, &ac, AP_OPTS_USE_SESSION_KEY | AP_OPTS_MUTUAL_REQUIRED, nullptr, out, &req) ||
        !put(req.data, req.length))
        return 1;
    const std::string greeting = mode == "greeting" ? std::string("Hello, somebody else speaking.", 31)
                                                    : std::string(k5_u2u_greeting, std::strlen(k5_u2u_greeting) + 1);
    if (!put_priv(greeting)) return 1;
    std::string answer;
    const bool answered = get_priv(answer);
    const bool ok = answered && answer == std::string(k5_u2u_answer, std::strlen(k5_u2u_answer) + 1);
    logf << "peer=" << pname.c_str() << " answer=" << (ok ? "ok" : "bad") << std::endl;
    if (mode == "greeting") return answered ? 1 : 0;   // the client must have given up
    if (!ok) return 1;
    if (mode == "replay") return 0;
    if (mode == "big") {
        if (!put_priv(std::string(40000, 'x') + "end\r\n")) return 1;
        std::string d;
        get_priv(d);   // until the client goes
        return 0;
    }
    std::string d;
    while (get_priv(d)) {
        logf << "data " << d << std::endl;
        if (!put_priv("echo:" + d + "\r\n")) return 1;
        if (d.find('q') != std::string::npos) break;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: k5u2u MODE PRINCIPAL PASSWORD PORTFILE LOGFILE\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    logf.open(argv[5]);
    krb5_principal me = nullptr;
    krb5_ccache cc = nullptr;
    krb5_creds tgt {};
    if (krb5_init_context(&ctx) || krb5_parse_name(ctx, argv[2], &me) ||
        krb5_cc_new_unique(ctx, "MEMORY", nullptr, &cc) || krb5_cc_initialize(ctx, cc, me))
        return 2;
    if (krb5_error_code c = krb5_get_init_creds_password(ctx, &tgt, me, argv[3], nullptr, nullptr, 0, nullptr, nullptr)) {
        logf << "initial ticket: " << krb5_get_error_message(ctx, c) << std::endl;
        return 2;
    }
    if (krb5_cc_store_cred(ctx, cc, &tgt)) return 2;
    const int l = listen_on_free_port(argv[4]);
    if (l < 0 || (fd = accept_one(l)) < 0) return 2;
    int rc = serve(argv[1], cc, me);
    close(fd);
    if (std::string(argv[1]) == "replay" && rc == 0) {
        if ((fd = accept_one(l)) < 0) return 2;
        std::string pname, tkt, answer;
        rc = get(pname) && get(tkt) && write(fd, recorded.data(), recorded.size()) > 0 && !get(answer) ? 0 : 1;
        logf << "replayed, answer " << (rc ? "came" : "none") << std::endl;
        close(fd);
    }
    return rc;
}
