// TLS on the FTP control connection (after AUTH TLS or SSL, or from the start for "ftps")
// and on each data connection, through the TLS module's contexts and checks.
//
// The server's certificate is checked against the host the user gave FTP OPEN, on the
// control connection and again on every data connection.  Data connections resume the
// control connection's session (servers may insist on it) and end with a TLS close.
#include "ftp/ftpsec.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpsession.h"
#include "interp/queries.h"
#include "security/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <deque>
#include <poll.h>

namespace {

bool refused_cert = false;

// TLS 1.3 tickets the server gave, newest last: servers that keep their sessions take each
// ticket once, so every data connection resumes with one not used before.
std::deque<SSL_SESSION *> tickets;
constexpr size_t MAXTICKETS = 8;

int newticket(SSL *con, SSL_SESSION *s) {
    if (SSL_version(con) < TLS1_3_VERSION) return 0;
    tickets.push_back(s);
    if (tickets.size() > MAXTICKETS) {
        SSL_SESSION_free(tickets.front());
        tickets.pop_front();
    }
    return 1;
}

void droptickets() {
    for (SSL_SESSION *s : tickets) SSL_SESSION_free(s);
    tickets.clear();
}

void freecon(ssl_st *&c) {
    if (!c) return;
    SSL_free(c);
    c = nullptr;
}

// The library's first queued error, as text.
std::string liberror() {
    char e[256] = "";
    unsigned long code = ERR_peek_error();
    if (code) ERR_error_string_n(code, e, sizeof e);
    else std::snprintf(e, sizeof e, "handshake not completed");
    ERR_clear_error();
    return e;
}

// The handshake failed because our own check refused the server's certificate.
bool verify_refused(SSL *con) {
    return SSL_get_verify_result(con) != X509_V_OK && (ssl_verify_flag & 1) && !ssl_certsok_flag;
}

}  // namespace

int ftp_tls_refused() { return refused_cert; }

int ssl_auth() {
    refused_cert = false;
    if (ssl_debug_flag) vxxfprintf(stderr, "SSL DEBUG ACTIVE\n");
    freecon(ssl_ftp_data_con);
    ssl_ftp_data_active_flag = 0;
    freecon(ssl_ftp_con);
    ssl_ftp_active_flag = 0;
    droptickets();
    SSL_CTX_free(ssl_ftp_ctx);
    ssl_ftp_ctx = tls_client_ctx_new("4");
    if (ssl_ftp_ctx) {
        SSL_CTX_sess_set_new_cb(ssl_ftp_ctx, newticket);
        ssl_ftp_con = tls_client_con_new(ssl_ftp_ctx, ftp_user_host);
    }
    if (!ssl_ftp_con || !tls_load_certs(nullptr, ssl_ftp_con, 0)) {
        vxxfprintf(stderr, "ftp: SSL/TLS connect COMMAND error: %s\n", liberror().c_str());
        freecon(ssl_ftp_con);
        return 0;
    }
    tls_reset_depth();
    SSL_set_fd(ssl_ftp_con, csocket);
    if (ssl_debug_flag) vxxfprintf(stderr, "=>START SSL/TLS connect on COMMAND\n");
    if (tls_handshake(ssl_ftp_con, false) != 1) {
        refused_cert = verify_refused(ssl_ftp_con);
        vxxfprintf(stderr, "ftp: SSL/TLS connect COMMAND error: %s\n", liberror().c_str());
        freecon(ssl_ftp_con);
        return 0;
    }
    if (ssl_debug_flag) vxxfprintf(stderr, "=>DONE SSL/TLS connect on COMMAND\n");
    ssl_ftp_active_flag = 1;
    if (tls_check_peer(ssl_ftp_con, ftp_user_host, 1) < 0) {
        dodebug(DEB_LABEL, "[SSL - FAILED]");
        if (ssl_debug_flag) vxxfprintf(stderr, "[SSL - FAILED]\n");
        refused_cert = true;
        ssl_ftp_active_flag = 0;
        freecon(ssl_ftp_con);
        return 0;
    }
    ssl_display_connect_details(ssl_ftp_con, 0, ssl_verbose_flag);
    return 1;
}

void ftp_tls_dataclose() {
    if (!ssl_ftp_data_con) return;
    SSL *con = ssl_ftp_data_con;
    // Under TLS 1.3 the server's ticket for the next data connection comes before its
    // close: after ours, its records are read until it closes or falls silent.
    if (SSL_shutdown(con) == 0 && SSL_version(con) >= TLS1_3_VERSION) {
        const int fd = SSL_get_fd(con);
        char junk[4096];
        for (int i = 0; i < 64; i++) {
            pollfd p{fd, POLLIN, 0};
            if (fd < 0 || poll(&p, 1, 2000) <= 0) break;
            int n = SSL_read(con, junk, sizeof junk);
            if (n <= 0 && SSL_get_error(con, n) != SSL_ERROR_WANT_READ) break;
        }
    }
    ERR_clear_error();
    freecon(ssl_ftp_data_con);
    ssl_ftp_data_active_flag = 0;
}

int ssl_dataconn() {
    ftp_tls_dataclose();
    ssl_ftp_data_con = ssl_ftp_ctx ? tls_client_con_new(ssl_ftp_ctx, ftp_user_host) : nullptr;
    if (!ssl_ftp_data_con || !tls_load_certs(nullptr, ssl_ftp_data_con, 0)) {
        vxxfprintf(stderr, "ftp: SSL_connect DATA error: %s\n", liberror().c_str());
        ftp_dataclose();
        return -1;
    }
    SSL_SESSION *s = nullptr;
    if (!tickets.empty()) {
        s = tickets.back();
        tickets.pop_back();
    } else if (ssl_ftp_con) {
        s = SSL_get1_session(ssl_ftp_con);
    }
    if (s) {
        SSL_set_session(ssl_ftp_data_con, s);
        SSL_SESSION_free(s);
    }
    SSL_set_fd(ssl_ftp_data_con, ftpdata);
    if (ssl_debug_flag) vxxfprintf(stderr, "=>START SSL connect on DATA\n");
    if (tls_handshake(ssl_ftp_data_con, false) != 1) {
        vxxfprintf(stderr, "ftp: SSL_connect DATA error: %s\n", liberror().c_str());
        ftp_dataclose();
        return -1;
    }
    ssl_ftp_data_active_flag = 1;
    if (!ssl_certsok_flag && (ssl_verify_flag & 1) && !tls_is_krb5(2)) {
        // A question cannot be answered under the full-screen display.
        if (dpyactive && fdispla == XYFD_C) ftscreen(SCR_ST, SCRST_MESSAGE, 0, "Display canceled");
        bool ok;
        if (SSL_get0_peer_certificate(ssl_ftp_data_con)) {
            ok = ssl_check_server_name(ssl_ftp_data_con, ftp_user_host) == 0;
        } else if (ssl_verify_flag & 2) {
            ok = false;
        } else {
            ok = uq_ok("Warning: Server didn't provide a certificate on data connection\r",
                       "Continue with file transfer? (Y/N) ", 3) == 1;
        }
        if (!ok) {
            ssl_ftp_data_active_flag = 0;
            ftp_dataclose();
            return -1;
        }
    }
    if (ssl_debug_flag) vxxfprintf(stderr, "=>DONE SSL connect on DATA\n");
    return ftpdata;
}
