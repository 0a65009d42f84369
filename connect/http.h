// The HTTP/1.1 client: one connection of its own (`httpfd`, plain or TLS), apart from the
// communication line, the requests made on it, and the CONNECT tunnel through the HTTP
// proxy of SET TCP HTTP-PROXY that the line and the FTP client use as well.
//
// Invariants: credentials (Authorization, Proxy-authorization, their Base64 and the
// password) never reach a log, a trace or a message, and every buffer that held one is
// wiped before it is freed.  Nothing a caller passes may carry CR, LF or NUL into a request.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "connect/netlookup.h"

extern int httpfd;                     // socket of the HTTP connection; -1 none
extern char http_ip[IPADDRLEN];        // address connected to (the proxy when one is used)
extern unsigned short http_port;       // port of the target of the last http_open
extern int http_ssl;                   // TLS asked for by the last http_open
extern int http_code;                  // status code of the last reply (\v(http_code))
extern char http_reply_str[1024];      // its reason text (\v(http_message))
extern int tcp_http_proxy_errno;       // the proxy's last CONNECT status, 0 before one

// The connection.  http_open: 0 connected, -1 not; rdns, when given with a positive size,
// receives the server's name, a colon and the service.
int http_open(const char *host, const char *svc, int ssl, char *rdns, int rdnslen);
int http_reopen();                     // the last target again, by its name
int http_close();                      // the close's result; 0 when nothing was open
int http_isconnected();                // 1 while httpfd is open
const char *http_host();               // host:port of the target, "" without a connection
const char *http_security();           // "NULL" without TLS, else the cipher in use

// Bytes.  http_tol: n, -1 (a timeout or error; still open), -2 (lost and closed).
// http_inc: the next byte, -1 timeout or passing error, -2 closed or lost (then closed);
// timeout 0 waits while the connection lives, t > 0 seconds, t < 0 milliseconds.
// Ctrl-C during either closes the connection: -2.
int http_tol(const char *buf, int n);
int http_inc(int timo);

// Turns a connected socket into a tunnel through the proxy to target (host:port): 0 when
// the proxy answered 1xx or 2xx, -1 otherwise (the socket is then closed when it is the
// line's or the HTTP connection's; any other socket is the caller's).  errno is 0 after
// a refusal by the proxy and the system's reason after a failed write or read.
int http_connect(int fd, const char *agent, char **headers, const char *user, const char *pwd,
                 char array, const char *target);

void http_set_code_reply(const char *text);   // "404 Not Found" -> http_code, http_reply_str
time_t http_date(const char *text);           // an HTTP date in text; 0 when unreadable
const char *http_now();                       // now as an HTTP date (a static buffer)
// Shared by the HTTP modules: wiping what held a secret, and user:password in Base64 for a
// Basic credentials line (asking for the password when none is given; "?WHO and password
// too long" past 127 characters).  0, or -1 with nothing kept.
void http_wipe(std::string &s);
void http_wipe(char *p, size_t n);
int http_basic(const char *user, const char *pwd, const char *who, char *b64, size_t n);
// The lines as elements 1..n of array letter (the array takes over the heap strings):
// n, 0 for no letter or no lines, -9 after "?Array declaration failure".
int http_mkarray(char **lines, int n, char array);
// The size of the next chunk of a chunked body; 0 or less ends the body.
long http_get_chunk_len();

// The requests: 0 done, -1 failed (a message shown) or no connection.  hdrlist is a
// NULL-terminated list of extra header lines; NULL agent, user, list or file mean none.
int http_get(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
             const char *local, const char *remote, int stdio);
int http_head(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
              const char *local, const char *remote, int stdio);
int http_index(const char *agent, char **hdrlist, const char *user, const char *pwd,
               char array, const char *local, const char *remote, int stdio);
int http_put(const char *agent, char **hdrlist, const char *mime, const char *user,
             const char *pwd, char array, const char *local, const char *remote,
             const char *dest, int stdio);
int http_post(const char *agent, char **hdrlist, const char *mime, const char *user,
              const char *pwd, char array, const char *local, const char *remote,
              const char *dest, int stdio);
int http_delete(const char *agent, char **hdrlist, const char *user, const char *pwd,
                char array, const char *remote);
