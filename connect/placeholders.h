// Placeholders for the connections subsystem, each the least behaviour its
// callers need until that subsystem is built.  Append-only.
#pragma once

// Dispatcher: HTTP.
int dohttp();

// Command-line options: the HTTP client.
int http_open(const char *host, const char *svc, int ssl, char *rdns, int rdnslen);
int http_get(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
             const char *local, const char *remote, int stdio);
int http_head(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
              const char *local, const char *remote, int stdio);
int http_put(const char *agent, char **hdrlist, const char *mime, const char *user,
             const char *pwd, char array, const char *local, const char *remote,
             const char *dest, int stdio);
int http_close();                   // 0 on success


// TCP connections: the HTTP proxy tunnel, until its module is built.
// Turns a connected socket into a tunnel through the HTTP proxy: 0, -1.
int http_connect(int fd, const char *agent, char **headers, const char *user, const char *pwd,
                 char array, const char *target);
extern int tcp_http_proxy_errno;    // the proxy's last status number, 0 none
// Built-in variables and functions: the state of the HTTP client, until it is built.

int http_isconnected();
const char *http_host();                 // "" when not connected
const char *http_security();             // "NULL" unless TLS is active
extern int http_code;                    // the last HTTP reply code
extern char http_reply_str[1024];        // its reason text
