// Kerberized rlogin's opening: a service ticket for the host, the library's sendauth
// exchange under "KCMDV0.1" (DES session keys) or "KCMDV0.2", the users and terminal,
// forwarded tickets when asked, and the server's status byte.
//
// The client asks for mutual authentication, so the server proves it holds the service
// key before anything is sent in the clear or the stream is keyed; the library's
// receiving side answers that request by itself.  No key or ticket is shown or logged.
#include "security/k5rlogin.h"

#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "security/k5stream.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"
#include "security/encrypt.h"
#include "security/telauth.h"

#include <krb5/krb5.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// These three outlive a successful vx_krb_rlogin and go at the next k5_rlogin_reset. kac and
// kcreds were allocated under kctx, so neither may be freed after it.
krb5_context kctx = nullptr;
krb5_creds *kcreds = nullptr;          // the service ticket of the connection
krb5_auth_context kac = nullptr;

// Reads kctx, so an error's text has to be fetched before k5_rlogin_reset frees the context.
std::string ktext(krb5_error_code code) { return k5_error_text(kctx, code); }

// The server's refusal after a non-zero status byte: shown up to its line feed, each
// byte waited for at most a second.
void show_refusal(int fd) {
    std::string line;
    char c;
    // Reading byte by byte leaves whatever follows the line feed unread. A timeout, end of file,
    // read error or 1024 bytes also ends the loop, and the part collected so far is still printed.
    while (line.size() < 1024 && intr_wait(fd, POLLIN, 1000) == 1 && read(fd, &c, 1) == 1) {
        if (c == '\n') break;
        line += c;
    }
    vxxprintf("%s\r\n", line.c_str());
}

}  // namespace

// Null strings count as empty and nothing separates terminal from user: port 543, "xterm" and
// "ann" give "543:xtermann".
std::string k5_rlogin_cksum_text(int port, const char *term, const char *ruser) {
    return std::to_string(port) + ":" + (term ? term : "") + (ruser ? ruser : "");
}

// Safe to repeat, since the pointers are cleared after freeing; the context goes last because the
// other two frees need it.
void k5_rlogin_reset() {
    if (kctx) {
        if (kac) krb5_auth_con_free(kctx, kac);
        if (kcreds) krb5_free_creds(kctx, kcreds);
        krb5_free_context(kctx);
    }
    kac = nullptr;
    kcreds = nullptr;
    kctx = nullptr;
}

// Gives 0 once the server admits the user, otherwise -1 or the Kerberos error code. The checks
// before k5_rlogin_reset return directly and leave an earlier connection's context in place; later
// exits that hold resources go through done.
int vx_krb_rlogin(const char *host, int port, const char *luser, const char *ruser, const char *term,
                  sockaddr_storage *, sockaddr_storage *, int version, int encrypt) {
    if (version == 4) {
        vxxprintf("?Kerberos 4 is not installed\r\n");
        return -1;
    }
    if (!vx_krb5_is_installed()) {
        vxxprintf("?Kerberos 5 is not installed\r\n");
        return -1;
    }
    if (encrypt && !vx_crypt_is_installed()) {
        vxxprintf("?Encryption is not installed\r\n");
        return -1;
    }
    std::string realm;
    if (!vx_krb5_connection_realm(host, realm)) return -1;
    // The port arrives in network byte order: on a little-endian machine 543 comes in as 7938, and
    // ntohs restores it for the text.
    const std::string cksum = k5_rlogin_cksum_text(ntohs(static_cast<uint16_t>(port)), term, ruser);

    k5_rlogin_reset();
    if (krb5_init_context(&kctx) != 0) {
        kctx = nullptr;
        vxxprintf("Kerberos authentication error: cannot make a Kerberos context\r\n");
        return -1;
    }
    int fd = ttyfd;
    krb5_ccache cc = nullptr;
    krb5_principal server = nullptr, client = nullptr;
    krb5_error *err = nullptr;
    krb5_ap_rep_enc_part *rep = nullptr;
    krb5_data fwd {};
    krb5_error_code code = 0;
    // Code 0 stands for a failure without a Kerberos code, such as a short write, and becomes -1.
    // krb5_errno and krb5_errmsg are set even when quiet suppresses the message.
    auto fail = [&](krb5_error_code c) {
        if (!quiet) vxxprintf("Kerberos authentication error: %s\r\n", c ? ktext(c).c_str() : "protocol failure");
        krb5_errno = c ? c : -1;
        makestr(&krb5_errmsg, c ? ktext(c).c_str() : "protocol failure");
        return c ? static_cast<int>(c) : -1;
    };
    // Everything here is freed through kctx, so the reset comes last. In done(fail(code)) the
    // argument runs first, while ktext still has its context. With rc 0 the context, ticket and
    // kac are kept.
    auto done = [&](int rc) {
        if (err) krb5_free_error(kctx, err);
        if (rep) krb5_free_ap_rep_enc_part(kctx, rep);
        if (fwd.data) krb5_free_data_contents(kctx, &fwd);
        if (client) krb5_free_principal(kctx, client);
        if (server) krb5_free_principal(kctx, server);
        if (cc) krb5_cc_close(kctx, cc);
        if (rc != 0) k5_rlogin_reset();
        return rc;
    };
    if ((code = krb5_cc_default(kctx, &cc))) {
        vxxprintf("vx_krb_rlogin: %s while getting ccache.\r\n", ktext(code).c_str());
        cc = nullptr;
        return done(-1);
    }
    const char *srv = krb5_d_srv && *krb5_d_srv ? krb5_d_srv : "host";
    if ((code = krb5_sname_to_principal(kctx, host, srv, KRB5_NT_SRV_HST, &server))) {
        vxxprintf("vx_krb_rlogin: krb5_sname_to_principal failed: %s\r\n", ktext(code).c_str());
        server = nullptr;
        return done(fail(code));
    }
    // No separate error channel: the server is told so by one NUL.
    if (net_write(fd, "", 1) != 1) return done(fail(0));
    // The comma clears client before done runs, so a pointer the failed call may have left is not
    // freed; the kcreds and kac exits below do the same.
    if ((code = krb5_cc_get_principal(kctx, cc, &client))) return client = nullptr, done(fail(code));
    krb5_creds in;
    std::memset(&in, 0, sizeof in);
    // Borrowed pointers: done frees both principals, so freeing the contents of in as well would
    // free them twice.
    in.client = client;
    in.server = server;
    code = krb5_get_credentials(kctx, 0, cc, &in, &kcreds);
    if (code) return kcreds = nullptr, done(fail(code));
    if ((code = krb5_auth_con_init(kctx, &kac))) return kac = nullptr, done(fail(code));
    // This replaces the whole flag word, so the library's default KRB5_AUTH_CONTEXT_DO_TIME is
    // switched off too.
    krb5_auth_con_setflags(kctx, kac, KRB5_AUTH_CONTEXT_RET_TIME);
    if (!krb5_d_no_addresses &&
        (code = krb5_auth_con_genaddrs(kctx, kac, fd, KRB5_AUTH_CONTEXT_GENERATE_LOCAL_FULL_ADDR)))
        return done(fail(code));
    krb5_boolean des = 0;
    // The comparison treats the single-DES types as similar, so a des-cbc-md5 ticket also selects
    // V0.1, while an AES ticket selects V0.2. A failed comparison counts as not DES.
    if (krb5_c_enctype_compare(kctx, ENCTYPE_DES_CBC_CRC, kcreds->keyblock.enctype, &des) != 0) des = 0;
    const bool v01 = des != 0;
    krb5_data ck {};
    // Points into cksum without copying, so cksum must live through krb5_sendauth and ck must not
    // be freed.
    ck.data = const_cast<char *>(cksum.data());
    ck.length = static_cast<unsigned int>(cksum.size());
    // Only V0.2 asks for a subkey, which is fetched from kac further down; V0.1 works with the
    // ticket's own session key.
    krb5_flags opts = AP_OPTS_MUTUAL_REQUIRED | (v01 ? 0 : AP_OPTS_USE_SUBKEY);
    dodebug(DEB_STR, "vx_krb_rlogin version", v01 ? "KCMDV0.1" : "KCMDV0.2", 0);
    code = krb5_sendauth(kctx, &kac, &fd, const_cast<char *>(v01 ? "KCMDV0.1" : "KCMDV0.2"), client, server,
                         opts, &ck, kcreds, cc, &err, &rep, nullptr);
    if (code) {
        if (!quiet) {
            vxxprintf("Couldn't authenticate to server: %s\r\n", ktext(code).c_str());
            if (err) {
                // The server sends the protocol's small error number; adding the table base turns
                // it into a library code, so 37 yields the clock skew text.
                vxxprintf("Server returned error code %d (%s)\r\n", static_cast<int>(err->error),
                          ktext(static_cast<krb5_error_code>(ERROR_TABLE_BASE_krb5 + err->error)).c_str());
                // The text is counted and need not end in NUL, hence the precision in the format.
                if (err->text.length > 0)
                    vxxprintf("Error text sent from server: %.*s\r\n", static_cast<int>(err->text.length),
                              err->text.data);
            }
        }
        return done(fail(code));
    }
    std::string names;
    // A null string still contributes its NUL, so the server can count on three fields in this
    // order: "ann", "xterm", "bob" make 14 bytes.
    for (const char *s : {ruser, term, luser}) {
        names += s ? s : "";
        names += '\0';
    }
    if (net_write(fd, names.data(), static_cast<int>(names.size())) != static_cast<int>(names.size()))
        return done(fail(0));
    if (forward_flag) {
        code = krb5_fwd_tgt_creds(kctx, kac, const_cast<char *>(host), client, server, cc, forwardable_flag, &fwd);
        // Failing to forward is not fatal: fwd is emptied and the login goes on without the
        // ticket.
        if (code) {
            vxxprintf("Error forwarding credentials: %s\r\n", ktext(code).c_str());
            fwd = krb5_data {};
        }
    }
    // Sent with length 0 when nothing is forwarded, so this step of the exchange takes place
    // either way.
    if (k5_msg_write(fd, fwd.data, fwd.length) < 0) return done(fail(0));

    // The server's verdict: 0 admitted, anything else is followed by its reason.
    unsigned char status = 0;
    for (;;) {
        int w = intr_wait(fd, POLLIN, -1);
        // Only -2 gives up here; any other result goes on to read, which then tells data, end of
        // file and errors apart.
        if (w == -2) return done(fail(0));
        ssize_t n = read(fd, &status, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) vxxprintf("%s: %s\r\n", host, std::strerror(errno));
        else vxxprintf("vx_krb_rlogin: bad connection with remote host\r\n");
        return done(fail(0));
    }
    if (status != 0) {
        show_refusal(fd);
        // A refusal bypasses fail, so the server's own reason is the only message and krb5_errno
        // keeps its value.
        return done(-1);
    }
    // V0.2 servers mark their control bytes inside the stream.
    krb5_keyblock *key = nullptr;
    if (!v01) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
        rlog_inband = 1;
        // The call can succeed and still yield no subkey, so the next test looks at key itself and
        // falls back to the ticket's session key.
        if (krb5_auth_con_getsendsubkey(kctx, kac, &key) != 0) key = nullptr;
    }
    // Copying the session key, rather than pointing at it, lets the single free below serve both
    // cases without touching kcreds.
    if (!key && (code = krb5_copy_keyblock(kctx, &kcreds->keyblock, &key))) return done(fail(code));
    int rc = 0;
    // The keyblock is freed right afterwards, so the stream setup must not hold on to
    // key->contents. If setup fails the connection is closed, and rc -1 makes done drop the
    // Kerberos state.
    if (encrypt && k5_stream_setup(key->enctype, key->contents, static_cast<int>(key->length), !v01) < 0) {
        ttclos(0);
        rc = -1;
    }
    krb5_free_keyblock(kctx, key);
    return done(rc);
}
