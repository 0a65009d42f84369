// Placeholders for parts of the FTP client nobody is building yet.
#include "ftp/placeholders.h"

#include "ftp/ftpdata.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/placeholders.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>


// Least behaviour until the security negotiation is built: no mechanism, clear text.
char *auth_type = nullptr;
int ssl_ftp_active_flag = 0;
ssl_st *ssl_ftp_con = nullptr;
int maxbuf = 0;
int scommand(const char *line) {
    std::string out = std::string(line ? line : "") + "\r\n";
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = send(csocket, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR && !chkintr()) continue;
        if (n <= 0) {
            vxxperror("ftp: send");
            lostpeer();
            ftpcode = -1;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    return 1;
}
int ftp_auth() { return 0; }
int ssl_auth() {
    vxxfprintf(stderr, "ftp: SSL/TLS connect COMMAND error: %s\n", "TLS is not available");
    return 0;
}
int setpbsz(int) { return -1; }
static int nomechanism(int level) {
    if (level == 2) {
        vxxprintf("?Cannot set protection level to SAFE\n");
        return 0;
    }
    if (level == 3) {
        vxxprintf("?Cannot set protection level to PRIVATE\n");
        return 0;
    }
    return 1;
}
int fts_cpl(int level) {
    if (!nomechanism(level)) return 0;
    ftp_cpl = level;
    return 1;
}
int fts_dpl(int level) {
    if (!nomechanism(level)) return 0;
    ftp_dpl = level;
    return 1;
}
// No GSSAPI context can exist yet, so a protected reply can never be read.
int sec_unseal_reply(int, const char *, char *, int) { return -1; }

// Least behaviour until TLS on the data connection is built: no TLS connection can be
// made on it, so the transfer fails rather than go in the clear.
int ssl_dataconn() {
    vxxfprintf(stderr, "ftp: SSL_connect DATA error: %s\n", "TLS is not available");
    ftp_dataclose();
    return -1;
}

// Least behaviour until the command-line transfers are built: they fail.
int cmdlinget(int) { return -1; }
int cmdlinput(int) { return -1; }
