// FTP security (RFC 2228, TLS after AUTH): the mechanism negotiation, the commands in the
// form the command protection level asks for, PBSZ and PROT, the base64 coder, TLS on the
// control and data connections (ftptls.cpp) and the GSSAPI exchange and sealing
// (ftpgss.cpp).
//
// Invariants: once an AUTH was accepted on an OPEN, no password goes in the clear; a
// command is never sent under weaker protection than its level (a failed seal sends
// nothing); a protected reply that cannot be unsealed is a failure, never clear text; a
// data protection level the user asked for and the server refused stops every transfer.
#pragma once

#include <string>

#include "security/tls.h"   // the control connection's TLS object and flag

struct ssl_ctx_st;

extern char *auth_type;          // "GSSAPI", "TLS", "SSL" or NULL
extern ssl_ctx_st *ssl_ftp_ctx;  // the context of the control and data connections
extern int maxbuf;               // protection buffer size in force, 0 none negotiated
extern int kerror;               // the last base64 result
// The data protection level the user asked for (FTP OPEN's automatic encryption or SET
// FTP DATA-PROTECTION-LEVEL); a transfer is refused while ftp_dpl is below it.
extern int ftp_dpl_want;

// 1 a mechanism is in force; 0 none (the log-in goes on in the clear); -1 the OPEN must
// fail (a certificate refused, or every mechanism failed after one was accepted).
int ftp_auth();
int ssl_auth();                  // TLS handshake on the control connection: 1 done
int ftp_tls_refused();           // 1 when the last ssl_auth failed on a refused certificate
int scommand(const char *line);  // sends a command line and CR LF: 1 sent, 0 not
int setprotbuf(int size);        // 1, 0 no memory, -1 too small
int setpbsz(int size);           // 0 negotiated, -1 failed (the connection is closed)
int fts_cpl(int level);          // command protection level: 1 set, 0 refused
int fts_dpl(int level);          // data protection level: 1 set, 0 refused
// 1 when a transfer may be made at the data protection level in force; else prints why.
int ftp_dplok();
// The plain text of a protected reply line (base64 text b64 of reply code) into out (at
// most size bytes): its length, or -1 when it cannot be read.
int sec_unseal_reply(int code, const char *b64, char *out, int size);
// TLS on the data connection: the socket, or -1 (closed).
int ssl_dataconn();
void ftp_tls_dataclose();        // ends TLS on the data connection with a TLS close

// Base64 (decode 0 encodes, 1 decodes): inlen bytes of in (decoding also stops at NUL or
// '='); *outlen holds out's capacity and becomes the length produced (encoding writes a
// NUL after it).  0, or the error code radix_error explains.
int radix_encode(const unsigned char *in, unsigned char *out, int inlen, int *outlen, int decode);
const char *radix_error(int e);
// The protection buffer size a PBSZ completion gives (value the text after "PBSZ=", NULL
// none) for a buffer of actual bytes: under TLS always actual; under GSSAPI at most actual,
// -1 when the value is not a number or below 224.
int ftp_pbszvalue(const char *value, int actual, int tls);

// ---- GSSAPI (ftpgss.cpp) ----------------------------------------------------------------
int vx_gssapi_is_installed();
int ftp_gss_auth();              // the ADAT exchange after "AUTH GSSAPI": 1 succeeded
// Seals a command line (with its NUL) at the command protection level: 0 with the token,
// -1 (reported).
int ftp_gss_seal(const std::string &plain, int level, std::string &token);
void user_gss_error(unsigned major, unsigned minor, const char *text);
