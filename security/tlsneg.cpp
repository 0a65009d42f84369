// The SSL and TLS handshakes: Telnet AUTHENTICATION type SSL (both roles), START-TLS
// (the role sstelnet gives), connections that start encrypted (outgoing and incoming)
// and HTTPS.  After a handshake the active flag tells the line layer (or the HTTP
// client) to read and write through the connection object.
//
// Every client handshake is followed by the check of the server's certificate and name
// unless VERIFY is off or CERTS-OK is on.  A handshake waits at most TLS_SILENCE_SECS
// for the peer at a time and ends at Ctrl-C; nothing is retried in clear text here.
#define OPENSSL_API_COMPAT 30000
#define OPENSSL_NO_DEPRECATED
#include "security/tls.h"

#include "connect/telnet.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/queries.h"
#include "security/authstate.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The values of byte 4 of an SSL suboption. ssl_is, the server side, acts on SSL_START and answers
// with SSL_ACCEPT or SSL_REJECT, which ssl_reply handles on the client side.
constexpr int SSL_START = 1, SSL_ACCEPT = 2, SSL_REJECT = 3;

bool shown() { return tn_deb || debses || ssl_verbose_flag; }

// A bracketed progress text: a Telnet trace under debugging, else a line in verbose mode.
void status(const char *text) {
    dodebug(DEB_LABEL, text);
    if (tn_deb || debses) tn_debug(text);
    else if (ssl_verbose_flag) vxxprintf("%s\r\n", text);
}

// The failed-connect text, with the library's errors after it when it was shown.
void failed(const char *text) {
    status(text);
    if (shown()) ssl_print_errors();
    // SSL_get_error also looks at the thread's error queue, so an entry left here could make a
    // later call on another connection look failed.
    ERR_clear_error();
}

// "[TLS - SSL_accept error: ..." and the like, with the first queued error.
void lib_error(const char *proto, const char *call) {
    char e[256];
    // Peeking takes the oldest entry, the one nearest the cause. The clearing at the end drops it
    // with the rest on every path.
    ERR_error_string_n(ERR_peek_error(), e, sizeof e);
    char line[400];
    std::snprintf(line, sizeof line, "[%s - %s error: %s", proto, call, e);
    dodebug(DEB_LABEL, line);
    if (tn_deb || debses) tn_debug(line);
    else if (ssl_debug_flag) vxxprintf("%s\r\n", line);
    else if (ssl_verbose_flag && !std::strcmp(call, "SSL_accept"))
        vxxprintf("[%s - %s error]\r\n", proto, call);
    ERR_clear_error();
}

// The dummy setting claims a handshake that is not made: never in the service daemon.
bool dummy() { return ssl_dummy_flag && !inserver; }

void dummy_connected(const char *proto) {
    std::string t = std::string("[") + proto + " - Dummy Connected]";
    status(t.c_str());
    vxxprintf("Warning: %s is not in use: the connection carries clear text\n", proto);
}

// The handshake failed because our own check refused the peer's certificate.
bool refused(SSL *con) {
    // The result stays X509_V_OK when the link broke for another reason, so a reset by the peer
    // gives false and the caller returns -1 instead of -2.
    long v = SSL_get_verify_result(con);
    return v != X509_V_OK && (ssl_verify_flag & 1) && !ssl_certsok_flag;
}

// The client's certificate, server side: its names are shown; the level stays 0 until a
// user name it may log in as is named.
int server_peer_check(SSL *con, const char *proto, bool always_shown) {
    // The get0 call lends the certificate without a new reference, so it must not be freed here.
    X509 *cert = SSL_get0_peer_certificate(con);
    if (cert) {
        if (always_shown || ssl_verbose_flag) {
            // An absent name leaves its buffer empty, and the line then shows nothing after the
            // equals sign.
            char cn[257] = "", uid[257] = "";
            X509_NAME *n = X509_get_subject_name(cert);
            X509_NAME_get_text_by_NID(n, NID_commonName, cn, 256);
            X509_NAME_get_text_by_NID(n, NID_x500UniqueIdentifier, uid, 256);
            vxxprintf("[TLS - commonName=%s]\r\n", tls_visible(cn).c_str());
            vxxprintf("[TLS - uniqueIdentifier=%s]\r\n", tls_visible(uid).c_str());
        }
        szUserNameRequested[0] = '\0';
        auth_finished(AUTH_REJECT);
        return 0;
    }
    auth_finished(AUTH_REJECT);
    // No certificate came. That is an error only when bit 2 of ssl_verify_flag demands one; with a
    // flag of 0 or 1 the connection goes on.
    if (ssl_verify_flag & 2) {
        std::string t = std::string("[") + proto + " - peer check failed]";
        dodebug(DEB_LABEL, t.c_str());
        if (tn_deb || debses) tn_debug(t.c_str());
        else if (ssl_debug_flag) vxxprintf("%s\r\n", t.c_str());
        return -1;
    }
    return 0;
}

void print_finished() {
    if (!ssl_debug_flag || !ssl_finished_messages) return;
    char c[64], s[64];
    // The library returns the full length of the message even when it copied less, so the length
    // is cut to the buffer before dump reads it. A 12-byte message gives cn = 12, and the server's
    // is then shown for at most 12 bytes.
    int cn = std::min(ssl_get_client_finished(c, sizeof c), static_cast<int>(sizeof c));
    int sn = std::min(ssl_get_server_finished(s, sizeof s), cn);
    sn = std::min(sn, static_cast<int>(sizeof s));
    auto dump = [](const char *label, const char *b, int n) {
        vxxprintf("%s", label);
        for (int i = 0; i < n; i++) vxxprintf("%02X ", static_cast<unsigned char>(b[i]));
        vxxprintf("\r\n");
    };
    dump("TLS client finished: ", c, cn);
    dump("TLS server finished: ", s, sn);
}

// A client handshake on the line's object con over fd (proto "SSL" or "TLS") with the
// check after it: 0, -1 failed, -2 the certificate or name was refused.
int client_line(SSL *con, int fd, int &active, const char *proto, bool direct) {
    SSL_set_fd(con, fd);
    std::string t = std::string("[") + proto + " - ";
    if (tls_handshake(con, false) != 1) {
        // Only vx_ssl_outgoing passes direct as true and gets the library's error text as well.
        if (direct) lib_error(proto, "SSL_connect");
        failed((t + "FAILED]").c_str());
        auth_finished(AUTH_REJECT);
        // The condition groups as (refused or interrupted) ? -2 : -1, so Ctrl-C is reported to the
        // caller in the same way as a refused certificate.
        return refused(con) || intr_pending() ? -2 : -1;
    }
    // The flag must be set before the check: tls_check_peer asks tls_is_krb5, which finds the
    // connection only through the active flags.
    active = 1;
    if (tls_check_peer(con, szHostName, 0) < 0) {
        status((t + "FAILED]").c_str());
        auth_finished(AUTH_REJECT);
        return -2;
    }
    return 0;
}

}  // namespace

// Runs SSL_accept or SSL_connect until it is done, has failed or is given up. Returns 1 only for a
// finished handshake. The descriptor is made non-blocking meanwhile, since a blocking read inside
// the library could be ended neither by the time limit nor by Ctrl-C.
int tls_handshake(SSL *con, bool accept) {
    int fd = SSL_get_fd(con);
    int fl = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    int r;
    for (;;) {
        r = accept ? SSL_accept(con) : SSL_connect(con);
        if (r == 1) break;
        int e = SSL_get_error(con, r);
        // The library says which direction it is waiting for; during a handshake either can occur
        // in either role. Any other error gives 0 and ends the loop, with the library's result in
        // r and its error queue untouched for the caller to report.
        int ev = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (!ev) break;
        // A handshake is no way around the line's limit (the service login's).
        int w = intr_wait(fd, ev, ttlimited(TLS_SILENCE_SECS * 1000));
        // The limit starts again with each wait, so a slow peer that keeps sending is not cut off
        // by the silence limit. A zero means silence and gets a message; a negative result ends
        // the handshake without one.
        if (w > 0) continue;
        if (w == 0) {
            dodebug(DEB_LABEL, "tls_handshake the peer said nothing in time");
            if (!inserver) vxxprintf("?TLS handshake: no answer from the peer in %d seconds\n", TLS_SILENCE_SECS);
        }
        r = -1;
        break;
    }
    // Every way out of the loop passes here, so the caller gets the descriptor back with the flags
    // it had.
    if (fl >= 0) fcntl(fd, F_SETFL, fl);
    return r;
}

// Decides after a client handshake whether to keep the connection: 0 to go on, -1 to give up. kind
// selects the connection for the Kerberos test, 0 for the line and 3 for HTTPS, and host is the
// name the certificate must carry.
int tls_check_peer(SSL *con, const char *host, int kind) {
    if (ssl_certsok_flag || !(ssl_verify_flag & 1) || tls_is_krb5(kind)) return 0;
    if (!SSL_get0_peer_certificate(con)) {
        // With ssl_verify_flag 3 a missing certificate is refused outright. With 1 the user is
        // asked, and where nobody can answer the result is the same as a no.
        if (ssl_verify_flag & 2) {
            vxxprintf("Error: Server didn't provide a certificate\nRejecting Connection\n");
            return -1;
        }
        if (inserver || !isatty(0)) {
            vxxprintf("Warning: Server didn't provide a certificate\n");
            return -1;
        }
        return uq_ok("Warning: Server didn't provide a certificate\r", "Continue? (Y/N) ", 3) == 1 ? 0 : -1;
    }
    return ssl_check_server_name(con, host);
}

int ssl_reply(int, const unsigned char *data, int cnt) {
    // The option byte is data[4], so at least five bytes are needed.
    if (!data || cnt < 5) {
        auth_finished(AUTH_REJECT);
        return 255;
    }
    switch (data[4]) {
    case SSL_ACCEPT:
        status("[SSL - handshake starting]");
        if (ssl_only_flag) {
            // Already inside SSL: nothing more to make.
        } else if (dummy()) {
            dummy_connected("SSL");
            auth_finished(AUTH_REJECT);
            accept_complete = 1;
            return 0;
        } else {
            // A handshake that stops halfway leaves the two sides out of step on the line, so the
            // line is closed and not used further in clear text. client_line has shown its own
            // FAILED text, hence the extra status only for a missing object.
            if (!ssl_con || client_line(ssl_con, ttyfd, ssl_active_flag, "SSL", false) < 0) {
                if (!ssl_con) status("[SSL - FAILED]");
                auth_finished(AUTH_REJECT);
                ttclos(0);
                return 255;
            }
            status("[SSL - OK]");
            ssl_display_connect_details(ssl_con, 0, ssl_verbose_flag);
        }
        auth_finished(AUTH_UNKNOWN);
        accept_complete = 1;
        return 0;
    // The server declined before any TLS byte was sent, so the line stays open and usable as it
    // is.
    case SSL_REJECT:
        if (tn_deb || debses) {
            tn_debug("[SSL - failed to switch on SSL - trying plaintext login]");
        } else if (ssl_verbose_flag) {
            vxxprintf("[SSL - failed to switch on SSL]\r\n");
            vxxprintf("Trying plaintext login:\r\n");
        }
        dodebug(DEB_LABEL, "[SSL - failed to switch on SSL]");
        auth_finished(AUTH_REJECT);
        return 255;
    default:
        return 255;
    }
}

int ssl_is(const unsigned char *data, int cnt) {
    if (!data || cnt <= 4) return 255;
    switch (data[4]) {
    case SSL_START:
        if (ssl_only_flag) {
            // The connection is SSL already; the client is told so it need not wait.
            SendSSLAuthSB(SSL_ACCEPT, nullptr, 0);
            accept_complete = 1;
            return 0;
        }
        // The certificates are loaded before SSL_ACCEPT is sent, because the client starts its
        // handshake as soon as it reads that answer.
        if (!ssl_con || !tls_load_certs(ssl_ctx, ssl_con, 1)) {
            auth_finished(AUTH_REJECT);
            return 255;
        }
        status("[SSL - handshake starting]");
        SendSSLAuthSB(SSL_ACCEPT, nullptr, 0);
        if (dummy()) {
            dummy_connected("SSL");
            accept_complete = 1;
            auth_finished(AUTH_REJECT);
            return 0;
        }
        // The library writes straight to ttyfd, past the line's output buffer. SSL_ACCEPT must
        // therefore have left in clear text before the handshake begins, or the client would go on
        // waiting for it.
        if (ttoflush() < 0) {
            auth_finished(AUTH_REJECT);
            return 255;
        }
        SSL_set_fd(ssl_con, ttyfd);
        if (tls_handshake(ssl_con, true) != 1) {
            lib_error("SSL", "SSL_accept");
            auth_finished(AUTH_REJECT);
            ttclos(0);
            return 255;
        }
        status("[SSL - OK]");
        ssl_active_flag = 1;
        ssl_display_connect_details(ssl_con, 1, ssl_verbose_flag);
        if ((ssl_verify_flag & 2) && !SSL_get0_peer_certificate(ssl_con)) {
            dodebug(DEB_LABEL, "[SSL - peer check failed]");
            if (tn_deb || debses) tn_debug("[SSL - peer check failed]");
            else if (ssl_debug_flag) vxxprintf("[SSL - peer check failed]\r\n");
            auth_finished(AUTH_REJECT);
            return 255;
        }
        auth_finished(AUTH_UNKNOWN);
        accept_complete = 1;
        return 0;
    default:
        SendSSLAuthSB(SSL_REJECT, "Unknown option received", -1);
        if (tn_deb || debses) tn_debug("[SSL - Unknown option received]");
        else vxxprintf("Unknown SSL option %d\r\n", data[4]);
        auth_finished(AUTH_REJECT);
        return 255;
    }
}

// START-TLS for both roles. Returns 0 when done or nothing is needed, -1 when it failed and -2
// when a certificate was refused; the client side also gives -2 for Ctrl-C.
int vx_tn_tls_negotiate() {
    if (sstelnet) ssl_tn_server_need();
    else ssl_tn_client_need();
    if (!ssl_installed || !tls_con) return -1;
    if (!sstelnet) {
        status("[TLS - handshake starting]");
        // A connection that is TLS from the start needs no second handshake; the negotiation is
        // just marked complete.
        if (tls_only_flag || dummy()) {
            if (!tls_only_flag) dummy_connected("TLS");
            auth_finished(AUTH_REJECT);
            accept_complete = 1;
            return 0;
        }
        if (!tls_load_certs(nullptr, tls_con, 0)) return -1;
        int r = client_line(tls_con, ttyfd, tls_active_flag, "TLS", false);
        if (r < 0) return r;
        print_finished();
        status("[TLS - OK]");
        ssl_display_connect_details(tls_con, 0, ssl_verbose_flag);
        // Success still ends with AUTH_REJECT: the handshake encrypts the line but logs nobody in.
        auth_finished(AUTH_REJECT);
        accept_complete = 1;
        return 0;
    }
    if (tls_only_flag) return 0;
    if (!tls_load_certs(tls_ctx, tls_con, 1)) {
        auth_finished(AUTH_REJECT);
        return -1;
    }
    status("[TLS - handshake starting]");
    if (dummy()) {
        dummy_connected("TLS");
        auth_finished(AUTH_REJECT);
        accept_complete = 1;
        return 0;
    }
    SSL_set_fd(tls_con, ttyfd);
    if (tls_handshake(tls_con, true) != 1) {
        lib_error("TLS", "SSL_accept");
        auth_finished(AUTH_REJECT);
        return refused(tls_con) ? -2 : -1;
    }
    status("[TLS - OK]");
    tls_active_flag = 1;
    ssl_display_connect_details(tls_con, 1, ssl_verbose_flag);
    // The handshake itself worked, so the -1 for a missing client certificate is turned into -2, a
    // refusal.
    if (server_peer_check(tls_con, "TLS", false) < 0) return -2;
    accept_complete = 1;
    return 0;
}

// Encrypts an outgoing connection before any Telnet data flows. Returns 0 at once when neither
// ssl_only_flag nor tls_only_flag is set, and TLS wins when both are.
int vx_ssl_outgoing(int fd) {
    if (!tls_only_flag && !ssl_only_flag) return 0;
    if (!ssl_installed || !tls_con || !ssl_con) return -1;
    SSL_set_fd(ssl_con, fd);
    SSL_set_fd(tls_con, fd);
    SSL *con = tls_only_flag ? tls_con : ssl_con;
    int &active = tls_only_flag ? tls_active_flag : ssl_active_flag;
    const char *proto = tls_only_flag ? "TLS" : "SSL";
    if (!tls_load_certs(nullptr, con, 0)) {
        dodebug(DEB_LABEL, "tls_load_certs() failed");
        return -1;
    }
    std::string t = std::string("[") + proto + " - ";
    status((t + "handshake starting]").c_str());
    // Failure and refusal both become -1 here, and the connection is closed before the caller sees
    // it.
    if (client_line(con, fd, active, proto, true) < 0) {
        netclos();
        return -1;
    }
    vxxprintf("%sOK]\r\n", t.c_str());
    if (tn_deb || debses) tn_debug((t + "OK]").c_str());
    ssl_display_connect_details(con, 0, ssl_verbose_flag);
    return 0;
}

int vx_ssl_incoming(int fd) {
    // Missing TLS objects are an error only when encryption was asked for; a clear-text connection
    // is let through with 0.
    if (!ssl_installed || !tls_con || !ssl_con) return tls_only_flag || ssl_only_flag ? -1 : 0;
    SSL_set_fd(ssl_con, fd);
    SSL_set_fd(tls_con, fd);
    if (tls_only_flag || ssl_only_flag) {
        SSL *con = tls_only_flag ? tls_con : ssl_con;
        const char *proto = tls_only_flag ? "TLS" : "SSL";
        std::string t = std::string("[") + proto + " - ";
        status((t + "handshake starting]").c_str());
        if (tls_handshake(con, true) != 1) {
            lib_error(proto, "SSL_accept");
            return -1;
        }
        status((t + "OK]").c_str());
        (tls_only_flag ? tls_active_flag : ssl_active_flag) = 1;
    }
    // An active flag may have been set before this call. The client's certificate is then still
    // looked at, though no handshake was made here.
    if (!tls_active_flag && !ssl_active_flag) return 0;
    return server_peer_check(tls_active_flag ? tls_con : ssl_con, "SSL/TLS", true);
}

// HTTPS has its own object and active flag, so it can run beside an encrypted line. The server's
// name is checked against host, not against szHostName.
int vx_ssl_http_client(int fd, const char *host) {
    if (!ssl_installed || !tls_http_con) return -1;
    SSL_set_fd(tls_http_con, fd);
    if (!tls_load_certs(nullptr, tls_http_con, 0)) return -1;
    status("[TLS - handshake starting]");
    if (tls_handshake(tls_http_con, false) != 1) {
        lib_error("TLS", "SSL_connect");
        failed("[TLS - FAILED]");
        return -1;
    }
    // Set before the check, because tls_check_peer with kind 3 finds this connection only through
    // the flag.
    tls_http_active_flag = 1;
    if (tls_check_peer(tls_http_con, host, 3) < 0) {
        status("[TLS - FAILED]");
        return -1;
    }
    vxxprintf("[TLS - OK]\r\n");
    ssl_display_connect_details(tls_http_con, 0, ssl_verbose_flag);
    return 0;
}
