// The KERBEROS_V5 Telnet authentication type: the client's AP-REQ bound to the chosen
// type pair by its checksum, the server's check against its keytab and the local account,
// mutual authentication and credential forwarding.
//
// A received message is trusted for nothing: every length is checked before use, every
// failure ends the exchange at level 0.  The server keeps the library's replay cache, so
// a replayed AP-REQ is refused; it admits a principal at level 4 only when a name was
// asked for, the checksum was verified and the library agrees the principal is entitled
// to that account.  Keys and tickets never reach a log or the screen.
#include "security/k5telnet.h"

#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "security/authstate.h"
#include "security/kerberos.h"
#include "security/encrypt.h"
#include "security/telauth.h"
#include "security/tls.h"

#include <krb5/krb5.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Runs both ends of a Kerberos 5 login over Telnet suboptions. On the client, k5_auth_send builds
// the AP-REQ that k5_apreq hands out, and k5_auth_reply acts on each answer. On the server,
// k5_auth_is acts on each client message, and forwarded credentials end in a cache file tracked by
// k5_fwd_cache. The two sides share one library context, auth context and session key, which live
// from message to message until k5_state_reset. The server sends TLS_VERIFY, RESPONSE and ACCEPT
// in that order where the pair calls for them, and the client's checks depend on it.
const char *const k5_subtype_names[8] = {"AUTH",    "REJECT",         "ACCEPT",         "RESPONSE",
                                         "FORWARD", "FORWARD_ACCEPT", "FORWARD_REJECT", "TLS_VERIFY"};

// Set on the client once the server's AP-REP has been verified, on the server once its AP-REP has
// been sent. The client's ACCEPT branch reads it to tell whether the key is already dealt with.
int mutual_complete = 0;
int auth_fwd = 0;
int forwarded_tickets = 0;
// Gates the key installation in the client's RESPONSE branch. The one-way ACCEPT branch and the
// server install the key without asking it.
int encrypt_flag = 1;
int forwardable_flag = 1;
// Set only after the server's KRB-SAFE verifier matched this end's finished messages. While it is
// 0, the client refuses RESPONSE and ACCEPT on a TLS-bound pair.
int krb5_tls_verified = 0;
// Full cache name with its "FILE:" prefix, or empty when there is none. File calls skip the 5
// prefix characters: "FILE:/tmp/x" gives "/tmp/x" at offset 5.
std::string k5_fwd_cache;

namespace {

constexpr int AUTH_HOW_MUTUAL = 2;
constexpr int ENC_MASK = 20, ENC_TELOPT = 4, ENC_START_TLS = 20;

// Made on first use by ctx(). The objects below are freed through it, so it has to be the last one
// released.
krb5_context k5_context = nullptr;
krb5_auth_context auth_context = nullptr;
std::string k5_auth;                        // client: built; server: received AP-REQ
// Server side: the ticket from the last AP-REQ, kept after the login because a later K5_FORWARD
// compares its client with the owner of the forwarded credentials.
krb5_ticket *k5_ticket = nullptr;
// Owned here and replaced through set_key, which frees the previous key.
krb5_keyblock *k5_session_key = nullptr;
// Client side: a copy of the service principal the AP-REQ was made for, so that kerberos5_forward
// asks for credentials for the same service.
krb5_principal fwd_server = nullptr;
bool checksum_verified = false;

// A failed init leaves the pointer null, so the next call tries again.
bool ctx() {
    if (!k5_context && krb5_init_context(&k5_context) != 0) k5_context = nullptr;
    return k5_context != nullptr;
}

// The library owns the message, so it is copied before being released. Without a context there is
// nothing to ask and a fixed text is returned.
std::string k5text(krb5_error_code code) {
    if (!k5_context) return "Kerberos error";
    const char *m = krb5_get_error_message(k5_context, code);
    std::string s = m ? m : "";
    krb5_free_error_message(k5_context, m);
    return s;
}

// Records the outcome for the rest of the program. With code 0 the text is ignored and "OK"
// stored, so a failure must come with a nonzero code to keep its reason.
void k5set(krb5_error_code code, const std::string &text) {
    krb5_errno = code;
    makestr(&krb5_errmsg, code ? text.c_str() : "OK");
}

void drop_auth_context() {
    if (auth_context && k5_context) krb5_auth_con_free(k5_context, auth_context);
    auth_context = nullptr;
}

// Takes ownership of k and frees the key held before. A null k is allowed and leaves no key, in
// which case install_key does nothing.
void set_key(krb5_keyblock *k) {
    if (k5_session_key && k5_context) krb5_free_keyblock(k5_context, k5_session_key);
    k5_session_key = k;
}

// Both ends hand on the same key: type 1 only for an 8-byte DES key, else 0 with its
// real length, so that whichever cipher the ENCRYPT engine agrees is keyed alike.
void install_key(int role) {
    // An 8-byte key goes out as type 1 with length 8; a 32-byte key goes out as type 0 with length
    // 32. Role is 0 from the client and 1 from the server.
    if (!k5_session_key) return;
    int len = static_cast<int>(k5_session_key->length);
    vx_encrypt_session_key(len == 8 ? 1 : 0, len, k5_session_key->contents, role);
}

// The subtype is at d[4] and its data start at d[5], so a message of exactly 5 bytes has empty
// data.
std::string data_text(const unsigned char *d, int n) {
    return n > 5 ? std::string(reinterpret_cast<const char *>(d + 5), static_cast<size_t>(n - 5)) : "";
}

// The first 12 bytes of each TLS finished message of the line's session; false when
// there is no session or a message is shorter.
bool tls_finished(std::string &client, std::string &server) {
    // Both lengths are checked before anything is assigned, so on false the caller's strings are
    // unchanged. Longer messages are cut to 12 bytes, which gives both ends the same fixed size.
    if (!ssl_installed || !(tls_active_flag || ssl_active_flag)) return false;
    char c[64], s[64];
    int cn = ssl_get_client_finished(c, sizeof c), sn = ssl_get_server_finished(s, sizeof s);
    if (cn < 12 || sn < 12) return false;
    client.assign(c, 12);
    server.assign(s, 12);
    return true;
}

// The checksum data that bind the AP-REQ to the pair: type and modifier, and for a pair
// bound to TLS the two finished messages, so that the ticket is good for this session
// only.  Empty when that session is not there: no checksum can then match.
std::string pair_checksum(int mode) {
    // For mode 6 (4 + 2) the result is the two bytes 2 and 6. For mode 22, 22 & 20 is 20, so the
    // client's and then the server's 12 bytes follow and the result is 26 bytes long.
    std::string s;
    s += static_cast<char>(2);
    s += static_cast<char>(mode);
    if ((mode & ENC_MASK) == ENC_START_TLS) {
        std::string c, v;
        if (!tls_finished(c, v)) return "";
        s += c + v;
    }
    return s;
}

// The server's proof that it sees the same TLS session: KRB-SAFE over the finished
// messages, server's first.  0, else the library's code.
krb5_error_code send_tls_verifier() {
    // The result is not tested here: the caller has to have passed k5_tls_bindable first, or both
    // strings would be empty.
    std::string c, v;
    tls_finished(c, v);
    // KRB-SAFE carries the sender's address whatever NO-ADDRESSES says.
    krb5_error_code code =
        krb5_auth_con_genaddrs(k5_context, auth_context, ttyfd, KRB5_AUTH_CONTEXT_GENERATE_LOCAL_FULL_ADDR);
    if (code) return code;
    // Server's message first, the reverse of the order in pair_checksum. The client compares
    // against the same order, so the two places must change together.
    std::string both = v + c;
    krb5_data in {}, out {};
    in.data = both.data();
    in.length = static_cast<unsigned int>(both.size());
    krb5_replay_data rd {};
    if ((code = krb5_mk_safe(k5_context, auth_context, &in, &out, &rd))) return code;
    SendK5AuthSB(K5_TLS_VERIFY, out.data, static_cast<int>(out.length));
    krb5_free_data_contents(k5_context, &out);
    return 0;
}

// Ends the connection itself, not just the authentication, and returns 255 so that callers can
// return its result directly.
int man_in_the_middle(const char *why) {
    vxxprintf("Man in the middle attack detected.  Session terminated.\r\n");
    netclos();
    k5set(-1, why);
    auth_finished(AUTH_REJECT);
    return 255;
}

// Refuses the client: the reason is cut to 128 bytes, sent, recorded and shown. A zero code
// becomes -1, since k5set would otherwise store "OK". Dropping the auth context makes a later
// K5_AUTH start with a fresh one.
int server_reject(krb5_error_code code, const std::string &why) {
    std::string reason = why.substr(0, 128);
    SendK5AuthSB(K5_REJECT, reason.data(), static_cast<int>(reason.size()));
    k5set(code ? code : -1, reason);
    vxxprintf("%s\r\n", reason.c_str());
    drop_auth_context();
    auth_finished(AUTH_REJECT);
    return 255;
}

// The client's counterpart of server_reject. It sends nothing to the server and leaves the auth
// context in place for k5_state_reset.
int client_fail(const std::string &text) {
    k5set(-1, text);
    vxxprintf("Kerberos authentication failed!\r\n%s\r\n", text.c_str());
    auth_finished(AUTH_REJECT);
    return 255;
}

// Principal of the host's service: host name and service name.
krb5_error_code service_principal(krb5_principal *p) {
    // A null or empty krb5_d_srv means "host". k5_auth_is applies the same default when it checks
    // the ticket's service name.
    const char *srv = krb5_d_srv && *krb5_d_srv ? krb5_d_srv : "host";
    return krb5_sname_to_principal(k5_context, szHostName, srv, KRB5_NT_SRV_HST, p);
}

// The forwarded credentials into a cache of their own, made here with mode 0600 and a
// unique name; never the cache of the process that received them.
krb5_error_code store_forwarded(krb5_creds **creds) {
    // mkstemp replaces the six X characters in place and creates the file, so path holds the real
    // name from then on. The descriptor is closed at once because the library reopens the file by
    // name.
    char path[] = "/tmp/krb5cc_tvd_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return errno;
    fchmod(fd, 0600);
    close(fd);
    std::string name = std::string("FILE:") + path;
    krb5_ccache cc = nullptr;
    krb5_error_code code = krb5_cc_resolve(k5_context, name.c_str(), &cc);
    // Each step runs only if the one before succeeded. The cache is initialised for the
    // credentials' own client, and only the first credential is stored.
    if (!code) code = krb5_cc_initialize(k5_context, cc, creds[0]->client);
    if (!code) code = krb5_cc_store_cred(k5_context, cc, creds[0]);
    if (cc) krb5_cc_close(k5_context, cc);
    // On failure the new file is removed and an earlier cache stays in use. The earlier one is
    // unlinked only when its replacement is complete.
    if (code) {
        unlink(path);
        return code;
    }
    if (!k5_fwd_cache.empty()) unlink(k5_fwd_cache.c_str() + 5);
    k5_fwd_cache = name;
    return 0;
}

}  // namespace

// True when finished messages are enabled and both can be read now. The server asks this before
// send_tls_verifier, which relies on the answer.
int k5_tls_bindable() {
    std::string c, v;
    return ssl_finished_messages && tls_finished(c, v) ? 1 : 0;
}

// Gives the cache file to the session's account and points the environment at it. If the login did
// not reach AUTH_VALID, or the change of owner fails, the file is deleted and KRB5CCNAME is left
// as it was.
void k5_fwd_handover(unsigned uid, unsigned gid) {
    if (k5_fwd_cache.empty()) return;
    // Credentials are handed only to the account their principal is entitled to.
    if (vx_tn_auth_valid() != AUTH_VALID || chown(k5_fwd_cache.c_str() + 5, uid, gid) != 0) {
        k5_fwd_discard();
        return;
    }
    // The session's own cache, for the programs it runs and for its Kerberos commands;
    // it stays recorded here so that the session's end removes it, however it ends.
    setenv("KRB5CCNAME", k5_fwd_cache.c_str(), 1);
    makestr(&krb5_d_cc, k5_fwd_cache.c_str());
}

// Clearing the name makes a second call do nothing, so it may be called from more than one exit
// path.
void k5_fwd_discard() {
    if (k5_fwd_cache.empty()) return;
    unlink(k5_fwd_cache.c_str() + 5);
    k5_fwd_cache.clear();
}

// The auth context, ticket, key and principal are released while the library context still exists,
// and the context last. Pointers are then nulled so that a second call is harmless. The forwarded
// cache file is not touched; k5_fwd_discard removes that.
void k5_state_reset() {
    drop_auth_context();
    if (k5_context) {
        if (k5_ticket) krb5_free_ticket(k5_context, k5_ticket);
        if (k5_session_key) krb5_free_keyblock(k5_context, k5_session_key);
        if (fwd_server) krb5_free_principal(k5_context, fwd_server);
        krb5_free_context(k5_context);
    }
    k5_context = nullptr;
    k5_ticket = nullptr;
    k5_session_key = nullptr;
    fwd_server = nullptr;
    k5_auth.clear();
    checksum_verified = false;
    krb5_tls_verified = 0;
    mutual_complete = 0;
    auth_fwd = 0;
    forwarded_tickets = 0;
}

// Returns a reference to the stored bytes, not a copy: the content changes with k5_apreq_clear, a
// reset or the next exchange.
const std::string &k5_apreq() { return k5_auth; }
void k5_apreq_clear() { k5_auth.clear(); }

// Builds the AP-REQ for the pair described by how, crypt and fwd, and keeps it in k5_auth with the
// session key in k5_session_key. Returns 1 on success and 0 on failure. The key is not handed to
// the encryption engine yet; that waits for the server's RESPONSE or ACCEPT.
int k5_auth_send(int how, int crypt, int fwd) {
    std::string r;
    if (!vx_krb5_connection_realm(szHostName, r)) return 0;
    if (!ctx()) return 0;
    krb5_ccache cc = nullptr;
    krb5_principal server = nullptr;
    krb5_creds in, *out = nullptr;
    // Zeroed before the first exit through done, which tests in.client to decide what to free.
    std::memset(&in, 0, sizeof in);
    krb5_error_code code = 0;
    const char *what = "";
    // The common exit: it frees whatever has been obtained so far and records the result. Here a
    // nonzero rc means success, the opposite of the helper of the same name in kerberos5_forward.
    auto done = [&](int rc) {
        if (out) krb5_free_creds(k5_context, out);
        if (in.client) krb5_free_principal(k5_context, in.client);
        if (server) krb5_free_principal(k5_context, server);
        if (cc) krb5_cc_close(k5_context, cc);
        if (rc) {
            k5set(0, "");
        } else {
            if (!k5_hush) vxxprintf("telnet: Kerberos V5: %s %s\r\n", k5text(code).c_str(), what);
            k5set(code, k5text(code));
        }
        return rc;
    };
    // The comma expression sets what before done runs, and done captured it by reference, so the
    // message names the step that failed.
    if ((code = krb5_cc_default(k5_context, &cc))) return what = "while authorizing (0).", done(0);
    if ((code = service_principal(&server))) return what = "while authorizing (1).", done(0);
    if (forward_flag) {
        if (fwd_server) krb5_free_principal(k5_context, fwd_server);
        fwd_server = nullptr;
        krb5_copy_principal(k5_context, server, &fwd_server);
    }
    if ((code = krb5_cc_get_principal(k5_context, cc, &in.client))) return what = "while authorizing (2).", done(0);
    // With no user name given, the first component of the cache's principal is used:
    // alice/admin@REALM gives "alice". The data is not a C string, so it is copied by length, and
    // components of 257 bytes or more are ignored.
    if (!szUserName[0] && in.client->length > 0 && in.client->data[0].length < 257) {
        std::string first(in.client->data[0].data, in.client->data[0].length);
        vxstrncpy(szUserName, first.c_str(), sizeof szUserName);
    }
    // Lent to the request for the lookup only. Server remains the owner, and done frees the
    // principal through it.
    in.server = server;
    // The session key takes the library's own types: the realm's keys decide.
    code = krb5_get_credentials(k5_context, 0, cc, &in, &out);
    in.server = nullptr;
    if (code) return what = "while authorizing (3).", done(0);
    // An auth context left by an earlier attempt is freed first, since krb5_auth_con_init
    // overwrites the pointer.
    drop_auth_context();
    if ((code = krb5_auth_con_init(k5_context, &auth_context))) return what = "while initializing auth context", done(0);
    // Replaces the library's default flags: timestamps come back in a krb5_replay_data, which is
    // why the later krb5_rd_safe call passes one.
    krb5_auth_con_setflags(k5_context, auth_context, KRB5_AUTH_CONTEXT_RET_TIME);
    // The sum has to equal the mode byte the server works from, because the server recomputes this
    // checksum from its own mode. How 2, crypt 4 and fwd 0 give 6.
    std::string ck = pair_checksum(crypt + how + fwd);
    // Empty means a TLS-bound pair without finished messages. Stopping here keeps an unbound
    // AP-REQ from being sent for such a pair.
    if (ck.empty()) return what = "while authorizing (4).", code = KRB5_NO_TKT_SUPPLIED, done(0);
    krb5_data ckd {};
    ckd.data = ck.data();
    ckd.length = static_cast<unsigned int>(ck.size());
    krb5_data req {};
    krb5_flags opts = AP_OPTS_USE_SUBKEY | (how & AUTH_HOW_MUTUAL ? AP_OPTS_MUTUAL_REQUIRED : 0);
    if ((code = krb5_mk_req_extended(k5_context, &auth_context, opts, &ckd, out, &req)))
        return what = "while authorizing (4).", done(0);
    k5_auth.assign(req.data, req.length);
    krb5_free_data_contents(k5_context, &req);
    // The subkey is the key of this session on both ends.
    krb5_keyblock *key = nullptr;
    // Falls back to the ticket's session key when there is no subkey. The server makes the same
    // fallback after krb5_auth_con_getrecvsubkey, so both ends arrive at the same key.
    if (krb5_auth_con_getsendsubkey(k5_context, auth_context, &key) != 0 || !key)
        krb5_copy_keyblock(k5_context, &out->keyblock, &key);
    set_key(key);
    return done(1);
}

// Handles one server message and returns 0 to go on or 255 once the exchange has failed. On a
// TLS-bound mutual pair the expected order is TLS_VERIFY, RESPONSE, ACCEPT; an earlier message
// sets the flag that a later one tests.
int k5_auth_reply(int mode, const unsigned char *d, int n) {
    if (n < 5) return client_fail("Kerberos V5: short reply");
    std::string data = data_text(d, n);
    switch (d[4]) {
    case K5_REJECT:
        return client_fail(data.empty() ? "Kerberos V5 refuses authentication"
                                        : "Kerberos V5 refuses authentication because\r\n" + data);
    case K5_ACCEPT: {
        // A pair bound to TLS is accepted only once the server has shown it sees this
        // session.
        if ((mode & ENC_MASK) == ENC_START_TLS && !krb5_tls_verified) return man_in_the_middle("TLS not verified");
        // On a mutual pair the RESPONSE must already have arrived, and it dealt with the key. On a
        // one-way pair no RESPONSE comes, so the key is installed here.
        if (!mutual_complete) {
            if (mode & AUTH_HOW_MUTUAL)
                return client_fail("Kerberos V5 accepted you, but didn't provide mutual authentication");
            install_key(0);
        }
        std::string t = data.empty() ? "Kerberos V5 accepts you" : "Kerberos V5 accepts you as " + data;
        accept_complete = 1;
        vxxprintf("%s\r\n", t.c_str());
        // Credentials go only over a mutual pair: the server has shown who it is.
        if (forward_flag && (mode & AUTH_HOW_MUTUAL)) kerberos5_forward();
        // Runs after the forwarding attempt and overwrites any error it recorded: failing to
        // forward credentials does not undo the login.
        k5set(0, "");
        auth_finished(AUTH_USER);
        return 0;
    }
    case K5_RESPONSE: {
        if ((mode & ENC_MASK) == ENC_START_TLS) {
            if (!krb5_tls_verified) return man_in_the_middle("TLS not verified");
            if (tls_active_flag || ssl_active_flag) vxxprintf("TLS session parameters verified by Kerberos 5\r\n");
        }
        if (mode & AUTH_HOW_MUTUAL) {
            if (!auth_context || !k5_context) return client_fail("Kerberos V5: no exchange under way");
            krb5_data rep {};
            rep.data = const_cast<char *>(reinterpret_cast<const char *>(d + 5));
            rep.length = static_cast<unsigned int>(n - 5);
            krb5_ap_rep_enc_part *part = nullptr;
            // Succeeds only if the server could decrypt the ticket and so knows the session key,
            // which is the proof of its identity. The decoded part itself is not needed and is
            // freed.
            krb5_error_code code = krb5_rd_rep(k5_context, auth_context, &rep, &part);
            if (code) {
                vxxprintf("telnet: Kerberos V5: %s while authorizing. (5)\r\n", k5text(code).c_str());
                k5set(code, k5text(code));
                auth_finished(AUTH_REJECT);
                return 255;
            }
            krb5_free_ap_rep_enc_part(k5_context, part);
            if (encrypt_flag) install_key(0);
            mutual_complete = 1;
        }
        vxxprintf("%s\r\n", "Remote machine has been mutually authenticated");
        k5set(0, "");
        auth_finished(AUTH_USER);
        return 0;
    }
    case K5_FORWARD_ACCEPT:
        forwarded_tickets = 1;
        vxxprintf("Remote machine has accepted forwarded credentials\r\n");
        return 0;
    case K5_FORWARD_REJECT:
        forwarded_tickets = 0;
        vxxprintf("%s\r\n", data.empty() ? "Kerberos V5 refuses forwarded credentials"
                                         : ("Kerberos V5 refuses forwarded credentials because " + data).c_str());
        // The error is recorded but 0 is returned, so a refusal of the credentials leaves the
        // login standing.
        k5set(-1, "forwarded credentials refused");
        return 0;
    case K5_TLS_VERIFY: {
        std::string c, v;
        if ((mode & ENC_MASK) != ENC_START_TLS || !auth_context || !k5_context || !tls_finished(c, v))
            return man_in_the_middle("TLS verify failure");
        // Gives the library the peer address to compare with the sender address inside the
        // KRB-SAFE. With addresses turned off it is not set.
        if (!krb5_d_no_addresses)
            krb5_auth_con_genaddrs(k5_context, auth_context, ttyfd, KRB5_AUTH_CONTEXT_GENERATE_REMOTE_FULL_ADDR);
        krb5_data in {}, out {};
        in.data = const_cast<char *>(reinterpret_cast<const char *>(d + 5));
        in.length = static_cast<unsigned int>(n - 5);
        krb5_replay_data rd {};
        krb5_error_code code = krb5_rd_safe(k5_context, auth_context, &in, &out, &rd);
        if (code) {
            vxxprintf("telnet: %s decoding tls verifier\r\n", k5text(code).c_str());
            k5set(code, "TLS verify failure");
            auth_finished(AUTH_REJECT);
            return 255;
        }
        // The length is tested before memcmp so that a short message is not read past its end. 24
        // is the server's 12 bytes followed by the client's 12.
        bool same = out.length == 24 && std::memcmp(out.data, (v + c).data(), 24) == 0;
        krb5_free_data_contents(k5_context, &out);
        if (!same) return man_in_the_middle("TLS verify failure");
        krb5_tls_verified = 1;
        return 0;
    }
    default: return client_fail("Unknown reply type");
    }
}

// Handles one client message on the server. K5_AUTH runs the whole check and replies; K5_FORWARD
// is useful only after that has succeeded, because it needs the ticket and auth context K5_AUTH
// leaves behind.
int k5_auth_is(int mode, const unsigned char *d, int n) {
    if (n < 5) {
        auth_finished(AUTH_REJECT);
        return 255;
    }
    if (!ctx()) return server_reject(-1, "krb5_rd_req failed: no Kerberos context");
    switch (d[4]) {
    case K5_AUTH: {
        k5_auth.assign(reinterpret_cast<const char *>(d + 5), static_cast<size_t>(n - 5));
        krb5_error_code code = 0;
        if (!auth_context && (code = krb5_auth_con_init(k5_context, &auth_context)))
            return server_reject(code, "krb5_rd_req failed: " + k5text(code));
        krb5_rcache rc = nullptr;
        krb5_auth_con_getrcache(k5_context, auth_context, &rc);
        // A replay cache named after the service is attached before krb5_rd_req runs, since that
        // call is what looks up and records the authenticator. The auth context owns the cache
        // from then on.
        if (!rc) {
            const char *srv = krb5_d_srv && *krb5_d_srv ? krb5_d_srv : "host";
            krb5_data piece {};
            piece.data = const_cast<char *>(srv);
            piece.length = static_cast<unsigned int>(std::strlen(srv));
            if ((code = krb5_get_server_rcache(k5_context, &piece, &rc)))
                return server_reject(code, "krb5_rd_req failed: " + k5text(code));
            krb5_auth_con_setrcache(k5_context, auth_context, rc);
        }
        krb5_keytab kt = nullptr;
        // With no k5_keytab set, kt stays null and the library uses its default keytab.
        if (k5_keytab && *k5_keytab && (code = krb5_kt_resolve(k5_context, k5_keytab, &kt)))
            return server_reject(code, "krb5_rd_req failed: " + k5text(code));
        krb5_data req {};
        req.data = k5_auth.data();
        req.length = static_cast<unsigned int>(k5_auth.size());
        // A repeated K5_AUTH would otherwise leak the ticket of the one before.
        if (k5_ticket) krb5_free_ticket(k5_context, k5_ticket);
        k5_ticket = nullptr;
        // The server argument is null, so a ticket for any service in the keytab can pass. The
        // name check that follows narrows this to the configured service.
        code = krb5_rd_req(k5_context, &auth_context, &req, nullptr, kt, nullptr, &k5_ticket);
        if (kt) krb5_kt_close(k5_context, kt);
        if (code) return server_reject(code, "krb5_rd_req failed: " + k5text(code));
        std::string want = krb5_d_srv && *krb5_d_srv ? krb5_d_srv : "host";
        std::string got;
        if (k5_ticket->server && k5_ticket->server->length > 0)
            got.assign(k5_ticket->server->data[0].data, k5_ticket->server->data[0].length);
        // Only the first component is compared: a ticket for host/box matches "host", one for
        // ftp/box is refused.
        if (got != want) return server_reject(-1, "incorrect service name: " + want + " != " + got);
        krb5_authenticator *au = nullptr;
        // Hands over a copy that must be freed on each path below, including the rejections.
        if ((code = krb5_auth_con_getauthenticator(k5_context, auth_context, &au)))
            return server_reject(code, "krb5_auth_con_getauthenticator failed: " + k5text(code));
        checksum_verified = false;
        // Without a checksum, a pair with no encryption bits may continue, but checksum_verified
        // stays false and the login cannot rise above AUTH_USER.
        if (!au->checksum) {
            krb5_free_authenticator(k5_context, au);
            // An encrypting pair is bound to its modifier by the checksum alone.
            if (mode & ENC_MASK) return server_reject(-1, "authenticator is missing required checksum");
        } else {
            krb5_keyblock *key = nullptr;
            if ((code = krb5_auth_con_getkey(k5_context, auth_context, &key)) || !key) {
                krb5_free_authenticator(k5_context, au);
                return server_reject(code, "krb5_auth_con_getkey failed: " + k5text(code));
            }
            // Computed from the server's own mode and its own TLS session, not from anything in
            // the message. A client that signed modifier 2 does not match a server working with
            // mode 6.
            std::string ck = pair_checksum(mode);
            krb5_data ckd {};
            ckd.data = ck.data();
            ckd.length = static_cast<unsigned int>(ck.size());
            krb5_boolean ok = 0;
            code = krb5_c_verify_checksum(k5_context, key, KRB5_KEYUSAGE_AP_REQ_AUTH_CKSUM, &ckd, au->checksum, &ok);
            krb5_free_keyblock(k5_context, key);
            krb5_free_authenticator(k5_context, au);
            // Code reports that the check could not be made, ok that it was made and matched.
            // Either one failing refuses the client, and a plain mismatch is given an error code
            // of its own.
            if (code || !ok)
                return server_reject(code ? code : KRB5KRB_AP_ERR_BAD_INTEGRITY,
                                     "checksum verification failed: " +
                                         k5text(code ? code : KRB5KRB_AP_ERR_BAD_INTEGRITY));
            checksum_verified = true;
        }
        if ((mode & ENC_MASK) == ENC_START_TLS) {
            // Has to go out before RESPONSE and ACCEPT, because the client treats either of them
            // as an attack until the verifier has matched.
            if (!k5_tls_bindable()) return server_reject(-1, "TLS session not available for Kerberos 5 verification");
            if ((code = send_tls_verifier())) return server_reject(code, k5text(code));
        }
        if (mode & AUTH_HOW_MUTUAL) {
            krb5_data rep {};
            if ((code = krb5_mk_rep(k5_context, auth_context, &rep)))
                return server_reject(code, "Make reply failed: " + k5text(code));
            SendK5AuthSB(K5_RESPONSE, rep.data, static_cast<int>(rep.length));
            krb5_free_data_contents(k5_context, &rep);
            mutual_complete = 1;
        }
        krb5_principal client = k5_ticket->enc_part2 ? k5_ticket->enc_part2->client : nullptr;
        char local[257] = "";
        // One byte less than the buffer is offered, so the zero-filled last byte still ends the
        // string. A principal with no local name gives an empty name, which lowers nothing by
        // itself: the ACCEPT is still sent.
        if (!client || krb5_aname_to_localname(k5_context, client, sizeof local - 1, local) != 0) local[0] = '\0';
        vxstrncpy(szUserNameAuthenticated, local, sizeof szUserNameAuthenticated);
        SendK5AuthSB(K5_ACCEPT, local, static_cast<int>(std::strlen(local)));
        accept_complete = 1;
        vxxprintf("Kerberos5 identifies him as ``%s''\r\n", local);
        int level = AUTH_USER;
        // The decision uses the account that was requested, not the local name just sent. If any
        // of the conditions fails the client is still identified, but only at AUTH_USER.
        if (szUserNameRequested[0] && checksum_verified && client &&
            krb5_kuserok(k5_context, client, szUserNameRequested))
            level = AUTH_VALID;
        krb5_keyblock *key = nullptr;
        // The client's sending subkey is the server's receiving one. Without it the session key in
        // the ticket is copied, so that set_key owns what it gets in both cases.
        if (krb5_auth_con_getrecvsubkey(k5_context, auth_context, &key) != 0 || !key) {
            key = nullptr;
            if (k5_ticket->enc_part2) krb5_copy_keyblock(k5_context, k5_ticket->enc_part2->session, &key);
        }
        set_key(key);
        // The key is handed over before auth_finished reports the level.
        install_key(1);
        k5set(0, "");
        auth_finished(level);
        return 0;
    }
    case K5_FORWARD: {
        static const char refused[] = "forwarded credentials are being refused.";
        // Credentials are taken only from the client just accepted, for itself.
        if (!forward_flag || !accept_complete || !k5_ticket || !k5_ticket->enc_part2 || !auth_context) {
            // A refusal is answered with its reason and 0, so the login already made goes on
            // without forwarded credentials.
            SendK5AuthSB(K5_FORWARD_REJECT, refused, static_cast<int>(sizeof refused - 1));
            return 0;
        }
        if (!krb5_d_no_addresses)
            krb5_auth_con_genaddrs(k5_context, auth_context, ttyfd, KRB5_AUTH_CONTEXT_GENERATE_REMOTE_FULL_ADDR);
        krb5_data cred {};
        cred.data = const_cast<char *>(reinterpret_cast<const char *>(d + 5));
        cred.length = static_cast<unsigned int>(n - 5);
        krb5_creds **creds = nullptr;
        krb5_error_code code = krb5_rd_cred(k5_context, auth_context, &cred, &creds, nullptr);
        // A successful decode with an empty list is turned into an error, so the lines below can
        // use creds[0].
        if (!code && (!creds || !creds[0])) code = KRB5_CC_NOTFOUND;
        // The credentials must belong to the principal that logged in; otherwise one user could
        // plant another's in the session.
        if (!code && !krb5_principal_compare(k5_context, creds[0]->client, k5_ticket->enc_part2->client))
            code = KRB5KRB_AP_ERR_BADMATCH;
        if (!code) code = store_forwarded(creds);
        // Freed whether or not they were stored, since store_forwarded writes them to the file and
        // keeps no pointer.
        if (creds) krb5_free_tgt_creds(k5_context, creds);
        if (code) {
            std::string t = "Read forwarded creds failed: " + k5text(code);
            SendK5AuthSB(K5_FORWARD_REJECT, t.data(), static_cast<int>(t.size()));
            vxxprintf("Could not read forwarded credentials\r\n");
        } else {
            SendK5AuthSB(K5_FORWARD_ACCEPT, nullptr, 0);
            forwarded_tickets = 1;
            vxxprintf("Forwarded credentials obtained\r\n");
        }
        return 0;
    }
    default:
        vxxprintf("Unknown Kerberos option %d\r\n", d[4]);
        SendK5AuthSB(K5_REJECT, nullptr, 0);
        drop_auth_context();
        auth_finished(AUTH_REJECT);
        return 255;
    }
}

// Sends the client's ticket-granting credentials to the server over the existing auth context.
// Returns 0 when they were sent and 255 otherwise; whether the server took them arrives later as
// FORWARD_ACCEPT or FORWARD_REJECT.
int kerberos5_forward() {
    if (!ctx()) return 255;
    krb5_ccache cc = nullptr;
    krb5_principal client = nullptr, server = nullptr;
    krb5_data out {};
    krb5_error_code code = 0;
    const char *what = "";
    // The common exit, where a nonzero rc means failure. A failure whose code is 0 is recorded as
    // -1, so that it is not stored as "OK".
    auto done = [&](int rc) {
        if (rc) vxxprintf("%s: %s\r\n", what, k5text(code).c_str());
        if (out.data) krb5_free_data_contents(k5_context, &out);
        if (client) krb5_free_principal(k5_context, client);
        if (server) krb5_free_principal(k5_context, server);
        if (cc) krb5_cc_close(k5_context, cc);
        k5set(rc ? (code ? code : -1) : 0, k5text(code));
        return rc;
    };
    if (!auth_context) {
        vxxprintf("?No Kerberos 5 Telnet authentication to forward credentials over\r\n");
        k5set(-1, "no authentication context");
        return 255;
    }
    if ((code = krb5_cc_default(k5_context, &cc))) return what = "Kerberos V5: could not get default ccache", done(255);
    if ((code = krb5_cc_get_principal(k5_context, cc, &client)))
        return what = "Kerberos V5: could not get default principal", done(255);
    // Uses the principal saved by k5_auth_send when there is one, else builds it anew. Both
    // branches give this function a copy of its own, which done frees.
    if (fwd_server) code = krb5_copy_principal(k5_context, fwd_server, &server);
    else code = service_principal(&server);
    if (code) return what = "Kerberos V5: could not make server principal", done(255);
    if (!krb5_d_no_addresses &&
        (code = krb5_auth_con_genaddrs(k5_context, auth_context, ttyfd, KRB5_AUTH_CONTEXT_GENERATE_LOCAL_FULL_ADDR)))
        return what = "Kerberos V5: could not gen local full address", done(255);
    // A nonzero forwardable_flag asks for credentials that the remote host can forward again.
    if ((code = krb5_fwd_tgt_creds(k5_context, auth_context, szHostName, client, server, cc, forwardable_flag, &out)))
        return what = "Kerberos V5: error getting forwardable credentials", done(255);
    // A result of 0 or less counts as not sent. Code is set to -1 because no library call failed
    // and it would still be 0.
    if (SendK5AuthSB(K5_FORWARD, out.data, static_cast<int>(out.length)) <= 0) {
        vxxprintf("Kerberos V5 forwarding error!\r\n%s\r\n", "Not enough room for authentication data");
        code = -1;
        return done(255);
    }
    return done(0);
}
