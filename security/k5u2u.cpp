// User-to-user: the client sends its principal and its ticket-granting ticket; the server
// gets a ticket for the client sealed in that ticket's session key and sends an AP-REQ
// with it; each side then proves it holds the key with a private message the other knows
// (a greeting and its answer).  The same authentication context seals the data after
// that, so sequence numbers run on from the greeting.
//
// The server learns who the client is only from what the client sent, which the KDC ties
// to the ticket it issued: the name counts once the answer came back under that ticket's
// key, and the account is granted only when the library agrees the principal may use it.
#include "security/k5u2u.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "security/authstate.h"
#include "security/k5stream.h"
#include "security/kerberos.h"
#include "security/telauth.h"

#include <krb5/krb5.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

// The declaration in the header gives this text and the answer below external linkage; without
// that include, a const array at namespace scope would be private to this file.
const char k5_u2u_greeting[] = "Hello, this program speaks Kerberos 5 user-to-user.";
const char k5_u2u_answer[] = "Hello to you too.";

namespace {

// Largest unsealed message krb5_u2u_read accepts. recv_priv lets the sealed form be 1024 bytes
// longer, since sealing adds to the text.
constexpr size_t STORE_MAX = 65535;
constexpr unsigned NAME_MAX_LEN = 1024;

krb5_context uctx = nullptr;
// Created partway through each handshake and kept afterwards, because krb5_u2u_read and
// krb5_u2u_write need its key and its running sequence numbers. It belongs to uctx and must be
// freed before it.
krb5_auth_context uac = nullptr;
std::vector<char> store;
// Offset in store of the first byte not yet delivered. It never passes store.size(), so the
// subtraction in stored() cannot wrap; once the store is drained both go back to empty and 0.
size_t spos = 0;

size_t stored() { return store.size() - spos; }

std::string utext(krb5_error_code code) { return k5_error_text(uctx, code); }

// As the library's error reporter would: "who: reason what".
int uerr(const char *who, krb5_error_code code, const std::string &what) {
    vxxprintf("%s: %s%s%s\r\n", who, code ? utext(code).c_str() : "", code ? " " : "", what.c_str());
    return -1;
}

// Drops whatever an earlier connection left before making a new library context. After a success
// uctx is set while uac is still null; the handshake creates uac later.
bool fresh_context() {
    k5_u2u_reset();
    if (krb5_init_context(&uctx) != 0) {
        uctx = nullptr;
        return false;
    }
    return true;
}

// Addresses for the context: our own always (private messages carry the sender), the
// peer's unless tickets go without addresses.
krb5_error_code addresses(int fd) {
    int flags = KRB5_AUTH_CONTEXT_GENERATE_LOCAL_FULL_ADDR;
    if (!krb5_d_no_addresses) flags |= KRB5_AUTH_CONTEXT_GENERATE_REMOTE_FULL_ADDR;
    return krb5_auth_con_genaddrs(uctx, uac, fd, flags);
}

// Seals buf as one private message and sends it. The result is the count of plain bytes, not the
// sealed length, which is what krb5_u2u_write promises its caller. Each call uses up one sequence
// number, so both ends must seal and unseal in the same order.
int send_priv(int fd, const char *buf, size_t n) {
    krb5_data in {}, out {};
    in.data = const_cast<char *>(buf);
    in.length = static_cast<unsigned int>(n);
    krb5_error_code code = krb5_mk_priv(uctx, uac, &in, &out, nullptr);
    if (code) return uerr("uu-server", code, "encoding message");
    const int w = k5_msg_write(fd, out.data, out.length);
    // Released before the write's result is looked at, so that the failing path frees it too.
    krb5_free_data_contents(uctx, &out);
    if (w < 0) return uerr("uu-server", 0, "writing message");
    return static_cast<int>(n);
}

// One private message, unsealed into `text`: 0, or -1.
int recv_priv(int fd, std::string &text) {
    std::string sealed;
    if (k5_msg_read(fd, sealed, STORE_MAX + 1024) < 0) return uerr("uu-client", 0, "reading reply");
    krb5_data in {}, out {};
    in.data = sealed.data();
    in.length = static_cast<unsigned int>(sealed.size());
    krb5_error_code code = krb5_rd_priv(uctx, uac, &in, &out, nullptr);
    if (code) return uerr("uu-client", code, "decoding reply");
    // An empty message may come back with a null data pointer; the empty text stands in, because
    // assign must not be given null.
    text.assign(out.data ? out.data : "", out.length);
    krb5_free_data_contents(uctx, &out);
    return 0;
}

// The fixed text with its NUL, compared over its whole length.
bool is_text(const std::string &got, const char *want) {
    // The NUL counts: the answer has 17 characters, so got must be exactly 18 bytes, which is what
    // sizeof sends on the other side. A text with anything missing or added fails.
    return got == std::string(want, std::strlen(want) + 1);
}

// The account is that of the process's real user id, not one the peer asked for. It is empty when
// the id has no password entry, and the server then grants nothing.
std::string local_account() {
    if (const passwd *pw = getpwuid(getuid())) return pw->pw_name;
    return "";
}

}  // namespace

void k5_u2u_reset() {
    if (uctx) {
        // The authentication context goes first, because freeing it needs the library context.
        if (uac) krb5_auth_con_free(uctx, uac);
        krb5_free_context(uctx);
    }
    uac = nullptr;
    uctx = nullptr;
    store.clear();
    spos = 0;
}

// Once the server's AP-REQ has been read, its ticket is opened with the session key of our own
// ticket-granting ticket, so no keytab is needed. The library context and uac outlive the call for
// the data that follows; k5_u2u_reset releases them.
int k5_user_to_user_client_auth() {
    constexpr const char *who = "uu-client";
    if (!fresh_context()) return uerr(who, 0, "initializing the library");
    const int fd = ttyfd;
    krb5_ccache cc = nullptr;
    krb5_principal me = nullptr, tgs = nullptr;
    krb5_creds in, *tgt = nullptr;
    std::memset(&in, 0, sizeof in);
    char **realms = nullptr;
    std::string apreqs;
    krb5_ticket *ticket = nullptr;
    char *name = nullptr;
    krb5_error_code code = 0;
    // Frees only what this call obtained, and needs uctx alive to do so. A failing library call
    // has its output pointer set to null before done runs, so nothing half-made is freed.
    auto done = [&](int rc) {
        if (name) krb5_free_unparsed_name(uctx, name);
        if (ticket) krb5_free_ticket(uctx, ticket);
        if (realms) krb5_free_host_realm(uctx, realms);
        if (tgt) krb5_free_creds(uctx, tgt);
        if (tgs) krb5_free_principal(uctx, tgs);
        if (me) krb5_free_principal(uctx, me);
        if (cc) krb5_cc_close(uctx, cc);
        return rc;
    };
    if ((code = krb5_cc_default(uctx, &cc))) return cc = nullptr, done(uerr(who, code, "getting credentials cache"));
    if ((code = krb5_cc_get_principal(uctx, cc, &me))) return me = nullptr, done(uerr(who, code, "getting principal name"));
    if ((code = krb5_get_host_realm(uctx, szHostName, &realms)))
        return realms = nullptr, done(uerr(who, code, std::string("getting realms for \"") + szHostName + "\""));
    const krb5_data *rlm = krb5_princ_realm(uctx, me);
    if ((code = krb5_build_principal_ext(uctx, &tgs, rlm->length, rlm->data, KRB5_TGS_NAME_SIZE, KRB5_TGS_NAME,
                                         rlm->length, rlm->data, 0)))
        return tgs = nullptr, done(uerr(who, code, "setting up tgt server name"));
    in.client = me;
    in.server = tgs;
    // KRB5_GC_CACHED looks only in the cache and does not ask the KDC, so a user without a
    // ticket-granting ticket fails here.
    code = krb5_get_credentials(uctx, KRB5_GC_CACHED, cc, &in, &tgt);
    // The record only borrowed these principals; done frees them through me and tgs.
    in.client = in.server = nullptr;
    if (code) return tgt = nullptr, done(uerr(who, code, "getting TGT"));
    if ((code = krb5_unparse_name(uctx, me, &name))) return name = nullptr, done(uerr(who, code, "printing principal name"));
    if (k5_msg_write(fd, name, std::strlen(name) + 1) < 0) return done(uerr(who, 0, "sending principal name to server"));
    // Only the ticket travels. Its session key, tgt->keyblock, stays here and is what later opens
    // the AP-REQ.
    if (k5_msg_write(fd, tgt->ticket.data, tgt->ticket.length) < 0) return done(uerr(who, 0, "sending ticket to server"));
    if (k5_msg_read(fd, apreqs) < 0) return done(uerr(who, 0, "reading reply from server"));
    krb5_data apreq {};
    // Borrows the buffer of apreqs, so done has nothing to free for it.
    apreq.data = apreqs.data();
    apreq.length = static_cast<unsigned int>(apreqs.size());
    if ((code = krb5_auth_con_init(uctx, &uac))) return uac = nullptr, done(uerr(who, code, "initializing the auth_context"));
    if ((code = addresses(fd))) return done(uerr(who, code, "generating addrs for auth_context"));
    // Replaces the context's default flags, so private messages are checked by sequence number
    // instead of by timestamp. The server sets the same flag, and the two must agree.
    if ((code = krb5_auth_con_setflags(uctx, uac, KRB5_AUTH_CONTEXT_DO_SEQUENCE)))
        return done(uerr(who, code, "initializing the auth_context flags"));
    // Must come before krb5_rd_req, which otherwise would look for a service key in a keytab.
    if ((code = krb5_auth_con_setuseruserkey(uctx, uac, &tgt->keyblock)))
        return done(uerr(who, code, "setting useruserkey for authcontext"));
    // A replayed AP-REQ (and the recorded session after it) is refused.
    krb5_rcache rc = nullptr;
    // The replay cache is named after the first component of our principal. Once set, it belongs
    // to uac and is closed with it, which is why done does not release it.
    if ((code = krb5_get_server_rcache(uctx, krb5_princ_component(uctx, me, 0), &rc)) ||
        (code = krb5_auth_con_setrcache(uctx, uac, rc)))
        return done(uerr(who, code, "setting up the replay cache"));
    if ((code = krb5_rd_req(uctx, &uac, &apreq, nullptr, nullptr, nullptr, &ticket)))
        return ticket = nullptr, done(uerr(who, code, "reading AP_REQ from server"));
    // krb5_rd_req was given no server name to insist on, so the ticket's target is compared here.
    if (!krb5_principal_compare(uctx, ticket->server, me))
        return done(uerr(who, 0, "reading AP_REQ from server: the ticket is not for us"));
    std::string greeting;
    // recv_priv has already shown its error, so only the clean-up remains; the same holds for
    // send_priv.
    if (recv_priv(fd, greeting) < 0) return done(-1);
    if (!is_text(greeting, k5_u2u_greeting)) return done(uerr(who, 0, "the server's greeting is not ours"));
    if (send_priv(fd, k5_u2u_answer, sizeof k5_u2u_answer) < 0) return done(-1);
    char *peer = nullptr;
    if ((code = krb5_unparse_name(uctx, ticket->enc_part2->client, &peer))) {
        uerr(who, code, "while unparsing client name");
        return done(0);
    }
    // On the client this name is the server's principal, taken from the decrypted ticket, not that
    // of the local user.
    vxstrncpy(szUserNameAuthenticated, peer, sizeof szUserNameAuthenticated);
    krb5_free_unparsed_name(uctx, peer);
    validUser = AUTH_VALID;
    authentication_version = 2;
    if (!quiet) vxxprintf("Peer name is \"%s\"\n", szUserNameAuthenticated);
    return done(0);
}

// A result of 0 means the peer's identity was proved, not that it may log in: the caller must
// still look at validUser.
int k5_user_to_user_server_auth() {
    constexpr const char *who = "uu-server";
    if (!fresh_context()) return uerr(who, 0, "initializing the library");
    int fd = ttyfd;
    std::string pname, tkt;
    krb5_data apreq {};
    krb5_ccache cc = nullptr;
    krb5_principal me = nullptr, peer = nullptr;
    krb5_creds in, *out = nullptr;
    std::memset(&in, 0, sizeof in);
    krb5_error_code code = 0;
    auto done = [&](int rc) {
        if (apreq.data) krb5_free_data_contents(uctx, &apreq);
        if (out) krb5_free_creds(uctx, out);
        if (peer) krb5_free_principal(uctx, peer);
        if (me) krb5_free_principal(uctx, me);
        if (cc) krb5_cc_close(uctx, cc);
        // Any failure from here on also withdraws the identity, so that no name from earlier
        // remains beside a rejected state.
        if (rc < 0) {
            validUser = AUTH_REJECT;
            authentication_version = 0;
            szUserNameAuthenticated[0] = '\0';
        }
        return rc;
    };
    // The name must be one text ending at its NUL, of a sane length.
    if (k5_msg_read(fd, pname, NAME_MAX_LEN) < 0 || pname.size() < 2 || pname.back() != '\0' ||
        std::strlen(pname.c_str()) != pname.size() - 1)
        return done(uerr(who, 0, "reading pname"));
    // By now pname holds at least one character and a single NUL, at its end. Five bytes with
    // strlen 4 pass; "a", NUL, "b", NUL has size 4 but strlen 1 and was refused.
    const std::string name(pname.c_str());
    if (!quiet) vxxprintf("Peer name is \"%s\".\n", name.c_str());
    if (k5_msg_read(fd, tkt) < 0) return done(uerr(who, 0, "reading ticket data"));
    if ((code = krb5_cc_default(uctx, &cc))) return cc = nullptr, done(uerr(who, code, "getting credentials cache"));
    if ((code = krb5_cc_get_principal(uctx, cc, &me))) return me = nullptr, done(uerr(who, code, "getting principal name"));
    if ((code = krb5_parse_name(uctx, name.c_str(), &peer))) return peer = nullptr, done(uerr(who, code, "parsing client name"));
    // The roles are turned round: for this ticket the accepting side is the Kerberos client and
    // the peer is the service. The server therefore needs a principal and tickets in its own
    // default cache.
    in.client = me;
    in.server = peer;
    // The KDC seals the new ticket in the session key of this second ticket, so only the holder of
    // that key can use it. The record borrows tkt's buffer and is cleared after the call.
    in.second_ticket.data = tkt.data();
    in.second_ticket.length = static_cast<unsigned int>(tkt.size());
    code = krb5_get_credentials(uctx, KRB5_GC_USER_USER, cc, &in, &out);
    in.client = in.server = nullptr;
    in.second_ticket = krb5_data {};
    if (code) return out = nullptr, done(uerr(who, code, "getting user-user ticket"));
    if ((code = krb5_auth_con_init(uctx, &uac))) return uac = nullptr, done(uerr(who, code, "making auth_context"));
    if ((code = krb5_auth_con_setflags(uctx, uac, KRB5_AUTH_CONTEXT_DO_SEQUENCE)))
        return done(uerr(who, code, "initializing the auth_context flags"));
    if ((code = addresses(fd))) return done(uerr(who, code, "generating addrs for auth_context"));
    if ((code = krb5_auth_con_setuseruserkey(uctx, uac, &out->keyblock)))
        return done(uerr(who, code, "setting useruserkey for authcontext"));
    // AP_OPTS_USE_SESSION_KEY marks the request as user-to-user, telling the client to open the
    // ticket with its session key. No AP-REP is read afterwards; the client's sealed answer serves
    // as its proof.
    if ((code = krb5_mk_req_extended(uctx, &uac, AP_OPTS_USE_SESSION_KEY | AP_OPTS_MUTUAL_REQUIRED, nullptr, out,
                                     &apreq)))
        return apreq = krb5_data {}, done(uerr(who, code, "making AP_REQ"));
    if (k5_msg_write(fd, apreq.data, apreq.length) < 0) return done(uerr(who, 0, "writing message to client"));
    if (send_priv(fd, k5_u2u_greeting, sizeof k5_u2u_greeting) < 0) return done(-1);
    std::string answer;
    if (recv_priv(fd, answer) < 0) return done(-1);
    if (!is_text(answer, k5_u2u_answer)) return done(uerr(who, 0, "the client's answer is not ours"));
    // The answer came under the key of the ticket issued for that name: the name holds.
    vxstrncpy(szUserNameAuthenticated, name.c_str(), sizeof szUserNameAuthenticated);
    authentication_version = 2;
    const std::string account = local_account();
    // AUTH_USER keeps the proved name without granting the account. It is also the outcome when
    // the local account cannot be found.
    validUser = !account.empty() && krb5_kuserok(uctx, peer, account.c_str()) ? AUTH_VALID : AUTH_USER;
    return done(0);
}

// Counts unsealed bytes only; a sealed message still waiting on the line is not included.
int krb5_u2u_avail() { return static_cast<int>(stored()); }

int krb5_u2u_write(int fd, const char *buf, int n) {
    // Refuses to write before a handshake has made both contexts. A null buf is accepted only with
    // n of 0, which still sends an empty private message.
    if (!uctx || !uac || n < 0 || (n > 0 && !buf)) return -1;
    return send_priv(fd, buf, static_cast<size_t>(n));
}

// Takes at most one message from the line per call and keeps what does not fit. For a 100-byte
// message and a size of 60, the first call returns 60 and leaves 40 stored; the next returns 40
// without touching the line.
int krb5_u2u_read(int fd, char *buf, int size) {
    if (!buf || size <= 0) return 0;
    if (!uctx || !uac) return -1;
    // What is stored goes out first, without waiting for another message.
    if (stored() == 0) {
        std::string text;
        if (recv_priv(fd, text) < 0) return -1;
        // Possible because the bound on the sealed form is 1024 bytes higher than the one on the
        // text.
        if (text.size() > STORE_MAX) {
            store.clear();
            spos = 0;
            return -1;
        }
        store.assign(text.begin(), text.end());
        spos = 0;
    }
    const size_t k = std::min(stored(), static_cast<size_t>(size));
    std::memcpy(buf, store.data() + spos, k);
    spos += k;
    if (!stored()) {
        store.clear();
        spos = 0;
    }
    return static_cast<int>(k);
}
