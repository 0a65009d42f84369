// The authentication state of the connection: reset by vx_auth_init, levels recorded by
// auth_finished.  On the server the login user id follows the level, so a level that
// falls takes the user id with it.
#include "security/authstate.h"

#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "security/encrypt.h"
#include "security/k5rlogin.h"
#include <openssl/ssl.h>
#include "security/telauth.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

char szUserName[257] = "";
char szHostName[257] = "";
char szIP[16] = "";
int auth_how = 0, auth_crypt = 0;
char auth_peer_key[300] = "";
// Nothing has been negotiated before the first connection: unknown, not rejected.
int validUser = AUTH_UNKNOWN;
kstream *g_kstream = nullptr;

namespace {

std::unique_ptr<kstream> ks_owned;   // what g_kstream points to

// The new record is handed to the engine before the old one goes, so that the engine
// never holds a record that is gone.
int ks_create(int fd) {
    std::unique_ptr<kstream> ks;
    try {
        ks = std::make_unique<kstream>();   // value-initialised: every hook empty
        ks->fd = fd;
    } catch (const std::bad_alloc &) {
        // No record: the engine is still reset, and the line stays clear.
    }
    g_kstream = ks.get();
    encrypt_init(g_kstream, cx_type);   // also wipes the last connection's keys
    ks_owned = std::move(ks);
    return g_kstream ? 1 : 0;
}

int peer_port(int fd) {
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0) return -1;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in &>(ss).sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6 &>(ss).sin6_port);
    return -1;
}
}  // namespace

int vx_auth_init(const char *host, const char *ipaddr, const char *user, int fd) {
    vxstrncpy(szUserName, user ? user : "", sizeof szUserName);
    vxstrncpy(szHostName, host ? host : "", sizeof szHostName);
    vxstrncpy(szIP, ipaddr ? ipaddr : "", sizeof szIP);
    validUser = AUTH_REJECT;
    accept_complete = 0;
    authentication_version = 0;
    auth_how = auth_crypt = 0;
    szUserNameRequested[0] = szUserNameAuthenticated[0] = '\0';
    tn_auth_reset();
    int made = ks_create(fd);
    int port = peer_port(fd);
    if (port > 0) std::snprintf(auth_peer_key, sizeof auth_peer_key, "%s:%d", szHostName, port);
    else auth_peer_key[0] = '\0';
    return made;
}

void auth_finished(int level) {
    validUser = level;
    if (level > AUTH_VALID) return;
    if (sstelnet) {
        switch (level) {
        case AUTH_REJECT: uidbuf[0] = '\0'; break;
        case AUTH_UNKNOWN: vxstrncpy(uidbuf, "(unknown)", sizeof uidbuf); break;
        case AUTH_OTHER: vxstrncpy(uidbuf, "(other)", sizeof uidbuf); break;
        default: vxstrncpy(uidbuf, szUserNameRequested, sizeof uidbuf); break;
        }
    }
    if (level == AUTH_REJECT) authentication_version = 0;
}

int vx_tn_auth_valid() { return validUser; }

int SendSSLAuthSB(int sub, const void *data, int len) {
    if (sub < 1 || sub > 3) return 0;
    const char *d = static_cast<const char *>(data);
    if (len < 0) len = d ? static_cast<int>(std::strlen(d)) : 0;
    std::string p;
    p += static_cast<char>(7);   // SSL
    p += static_cast<char>(auth_crypt + auth_how);
    p += static_cast<char>(sub);
    if (len > 0 && d) p.append(d, static_cast<size_t>(len));
    // IS from the client, REPLY from the server; the frame doubles IAC bytes.
    int r = tn_ssbopt(TELOPT_AUTHENTICATION, sstelnet ? 2 : 0,
                      reinterpret_cast<const unsigned char *>(p.data()), static_cast<int>(p.size()));
    if (r > 0 && tn_tracing()) {
        static const char *const subs[4] = {"", "START", "ACCEPT", "REJECT"};
        int mode = auth_crypt + auth_how;
        char line[512];
        std::snprintf(line, sizeof line, "TELNET SENT SB AUTHENTICATION %s SSL %s %s ", sstelnet ? "REPLY" : "IS",
                      mode >= 0 && mode < 32 ? authmode_names[mode] : "UNKNOWN", subs[sub]);
        if (len > 0 && d) tn_hex(line, sizeof line, reinterpret_cast<const unsigned char *>(d), len);
        vxstrncat(line, " IAC SE", sizeof line);
        dodebug(DEB_LABEL, line);
        tn_debug(line);
    }
    return r > 0 ? static_cast<int>(p.size()) + 6 : 0;
}
