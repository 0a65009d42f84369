// Kerberized rlogin: the sendauth handshake that opens a K5 login or encrypted K5 login
// connection and keys its record stream (security/k5stream.h).
#pragma once

struct sockaddr_storage;

// The handshake on the line: host, the remote port (network byte order), the users, the
// terminal text ("vt100/19200"), the socket addresses (unused), the Kerberos version (4
// or 5) and whether the stream is to be encrypted.  0 success; else -1 or the library's
// code, the reason shown.
int vx_krb_rlogin(const char *host, int port, const char *luser, const char *ruser,
                  const char *term, sockaddr_storage *local, sockaddr_storage *remote,
                  int version, int encrypt);
// The text the handshake's checksum covers: port (host order), ":", terminal, remote user.
#include <string>
std::string k5_rlogin_cksum_text(int port, const char *term, const char *ruser);
void k5_rlogin_reset();   // releases the connection's context and ticket
