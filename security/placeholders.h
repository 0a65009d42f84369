// Placeholders for parts of the security subsystem nobody is building yet:
// the least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// The Telnet encryption type in use for output, respectively input; 0 none.
int vx_tn_encrypting();
int vx_tn_decrypting();
// 1 while SSL, respectively TLS, protects the line.
extern int ssl_active_flag;
extern int tls_active_flag;
