// The rlogin client: the opening handshake, the window-size message and the
// server's control bytes (urgent data on plain rlogin, in-band marks in the
// encrypted stream of Kerberized rlogin).
#pragma once

#include <string>

struct sockaddr_storage;

extern int rlog_mode;     // terminal mode the server asked for: 1 cooked, 0 raw
extern int rlog_inband;   // control bytes arrive in-band (Kerberized stream)
extern int vx_lcname;     // user names are sent in lower case

// The handshake for the connection's protocol: 0, negative on failure.
int rlog_ini(const char *peer, int port, sockaddr_storage *local, sockaddr_storage *remote);
int rlog_naws();                 // the window size, once the server asked: 0, -1
// SIGURG: reads the urgent byte and records it, nothing else, since it runs
// between any two statements.  rlog_urgent() obeys what was recorded; the line
// layer runs it before each read and CONNECT at each step.
void rlogoobh(int sig);
int rlog_urgent();               // 1 input before the mark was flushed, else 0
int rlog_oob(const unsigned char *bytes, int n);   // in-band control bytes: 1 caller flushes
int rlog_ctrl(unsigned char *data, int len);       // an in-band mark: 0, 2, 5, -5
// The handshake's first message: NUL, local user, NUL, remote user, NUL, terminal, NUL.
std::string rlog_hello();
