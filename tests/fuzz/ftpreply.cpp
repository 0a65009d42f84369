// Feeds the FTP reply reader a server's bytes on a socket pair, reply after reply until the
// connection ends: every result is one the reader may give, and every buffer it fills stays
// within its size.  The first byte picks the reply kind (normal, AUTH, FEAT), the verbosity,
// debugging, translation and GSSAPI protection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "charsets/csets.h"
#include "connect/locus.h"
#include "core/globals.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpsec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        autolocus = 0;
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size < 1 || size > 60000) return 0;
    const int mode = in[0];
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    if (write(sv[1], in + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
    shutdown(sv[1], SHUT_WR);
    csocket = sv[0];
    connected = 1;
    ftp_rdreset();
    static char gss[] = "GSSAPI";
    auth_type = (mode & 0x40) ? gss : nullptr;
    ftp_cpl = (mode & 0x40) ? 3 : 1;
    ftp_deb = (mode >> 3) & 1;
    static char want[] = "ADAT=";
    const int fc = mode % 3;
    const int vbm = ((mode >> 2) & 1) ? 1 : 0;
    const bool xlate = mode & 0x20;
    for (int turns = 0; turns < 10000; turns++) {
        reply_parse = (mode & 0x80) ? want : nullptr;
        int r = getreply(0, xlate ? FC_LATIN1_ISO : -1, xlate ? FC_UTF8 : -1, vbm, fc);
        if (r < -1 || r > 5) std::abort();
        if (std::strlen(ftp_reply_str) >= sizeof ftp_reply_str) std::abort();
        if (std::strlen(pasv) >= sizeof pasv) std::abort();
        if (std::strlen(reply_buf) >= sizeof reply_buf) std::abort();
        if (reply_parse && (reply_parse < reply_buf || reply_parse >= reply_buf + sizeof reply_buf))
            std::abort();
        for (int k = 0; k < 16; k++)
            if (sfttab[k] < 0) std::abort();
        if (!connected || r == 4 || r == 0) break;
    }
    lostpeer();
    close(sv[1]);
    auth_type = nullptr;
    ftp_cpl = 1;
    ftp_deb = 0;
    reply_parse = nullptr;
    return 0;
}
