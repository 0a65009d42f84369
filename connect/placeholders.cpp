// Placeholders for the connections subsystem.
#include "connect/placeholders.h"

#include <netdb.h>
#include <sys/socket.h>
#include <cerrno>

#include "core/vxstring.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include <unistd.h>



#include "commands/docmd.h"
// Least behaviour until HTTP is built: refused.
int dohttp() { return notyet(XXHTTP); }

// Least behaviour until the HTTP client is built: no connection can be made.
int http_open(const char *, const char *, int, char *rdns, int rdnslen) {
    if (rdns && rdnslen > 0) *rdns = '\0';
    return -1;
}
int http_get(const char *, char **, const char *, const char *, char, const char *, const char *,
             int) {
    return -1;
}
int http_head(const char *, char **, const char *, const char *, char, const char *,
              const char *, int) {
    return -1;
}
int http_put(const char *, char **, const char *, const char *, const char *, char, const char *,
             const char *, const char *, int) {
    return -1;
}
int http_close() { return 0; }


// Least behaviour until the HTTP client is built: no tunnel can be made.
int http_connect(int, const char *, char **, const char *, const char *, char, const char *) {
    vxxprintf("?Sorry, connections through an HTTP proxy are not available yet\n");
    return -1;
}
int tcp_http_proxy_errno = 0;
int http_isconnected() { return 0; }
const char *http_host() { return ""; }
const char *http_security() { return "NULL"; }
int http_code = 0;
char http_reply_str[1024] = "";
