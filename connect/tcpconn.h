// TCP connections: the network half of the line.  `netopen` turns a host text
// (a name or address, host:service, a URL) into a connected socket in
// `ttyfd` with the protocol decided in `ttnproto`; `netclos` undoes it all.
// After that the line layer reads and writes the socket itself.
//
// Host texts: "[address]" with an optional ":port", or a whole text that is
// an IPv6 address, names the host as it stands; every other text is split at
// its first colon.  A literal address never goes to the resolver's name
// lookup or to the network directory.
//
// Invariant: the kept line name never holds a password: netopen rewrites the
// caller's name as [user@]host:port, and a URL's password goes to pwbuf only.
#pragma once

#include <string>

// Protocol codes of `ttnproto` (core/globals.h).
enum : int {
    NP_NONE = 0,          // plain TCP; Telnet only if the peer starts negotiating
    NP_TELNET = 1,
    NP_RLOGIN = 6,
    NP_TOLVEX = 7,        // the program's own service port
    NP_RAW_SOCKET = 8,    // never Telnet
    NP_SSL = 10,          // SSL, then Telnet
    NP_TLS = 11,          // TLS, then Telnet
    NP_SSL_TELNET = 12,
    NP_TLS_TELNET = 13,
    NP_K4LOGIN = 14,
    NP_EK4LOGIN = 15,
    NP_K5LOGIN = 16,
    NP_EK5LOGIN = 17,
    NP_K5USER2USER = 18,
    NP_DEFAULT = 255,     // decide from the service or port
};
inline bool np_rlogin(int p) { return p == NP_RLOGIN || (p >= NP_K4LOGIN && p <= NP_EK5LOGIN); }

extern char http_host_port[1024];   // host:port of the current connection's target
extern char *tcp_address;           // SET TCP ADDRESS: local address to bind, NULL any
extern char *tcp_http_proxy;        // SET TCP HTTP-PROXY host[:service], NULL none
extern char *tcp_http_proxy_user, *tcp_http_proxy_pwd;
extern int tcp_rdns;                // reverse lookup of the peer: 0 off, 1 on, 2 automatic
extern int tls_norestore;           // netclos leaves the per-connection settings alone
// Seconds one connect may take (SET HOST /TIMEOUT), 0 no limit; the caller
// sets it around one attempt.
extern int net_timeout;

// The parts of a host text as netopen reads it.
struct host_parts {
    std::string host;       // without brackets
    std::string service;    // name or number; "telnet" when none was given
    bool bracketed = false; // the host was written "[address]"
    bool url = false;       // scheme://[user[:password]@]host[:port][/path]
    std::string scheme;
    bool has_user = false;
    std::string user, password, path;
};
void netsplit(const char *text, host_parts &out);
// Splits host[:rest] with the IPv6 forms: host without brackets, rest from
// the first colon after the host ("" when none).
void netsplit_host(const char *text, std::string &host, std::string &rest, bool &bracketed);
bool is_ipv6_literal(const std::string &text);   // an IPv6 address, with a %scope or not
// A host as shown in a line name: IPv6 addresses in brackets.
std::string nethostshown(const std::string &host);
struct sockaddr;
std::string netaddrtext(const sockaddr *sa);   // an IPv4 or IPv6 address as text, "" other
// The text as it may be shown or logged: a URL's password taken out.
std::string netnopass(const char *text);

// name: the caller's line-name buffer, at least 513 bytes, rewritten as
// [user@]host:port (at most 512 characters).  lcl: a negative local-mode flag
// becomes 1.  nettype must be 1.  0 with ttyfd connected, or -1 (a message
// shown, errno the system's reason or 0).
int netopen(char *name, int *lcl, int nettype);
int netclos();                  // the close's result; 0 when nothing open or closing already
int setnproto(const char *service);   // ttnproto (and ssl_only_flag) from a service
int netflui();                  // discards pending input, answering Telnet commands; 0
int net_read(int fd, char *buf, int n);          // whole buffer; count, -1
int net_write(int fd, const char *buf, int n);   // whole buffer; count, -1
int netbreak();                 // Telnet BRK: 1, -1 write failed, 0 not Telnet
// The rest of the network I/O interface: what the line layer's calls give.
int nettchk();
int nettoc(char c);
int netgetc(int timo);          // the Telnet engine's byte reader
int netinc(int timo);           // -1
int nettol(const char *buf, int n);   // -2
int netxin(int n, char *buf);

extern const char *vxnetv;   // this module's version text (SHOW VERSIONS)
