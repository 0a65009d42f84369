// The encrypted record stream of Kerberized rlogin (the line layer reads and writes
// through it on an encrypted K5 login connection).
#pragma once

// Starts encryption with the session key (library key type, bytes); v02 the V0.2 form
// (inner length, chained vectors).  0, or -1 when the library cannot work with the key.
int k5_stream_setup(int enctype, const unsigned char *key, int length, int v02);
void k5_stream_reset();   // encryption off, the store emptied
// Bytes delivered; 0 at a framing problem or without a buffer; -1 with errno on errors.
int krb5_des_read(int fd, char *buf, int size, int idx);
int krb5_des_write(int fd, const char *buf, int n, int idx);   // n, or -1 (nothing partial)
int krb5_des_avail();     // decrypted bytes waiting

// The Kerberos exchanges' message framing: a 4-byte big-endian length, then the bytes.
#include <string>
int k5_msg_write(int fd, const char *data, size_t n);   // 0, or -1
// One message of at most `limit` bytes into `out`: 0, -1 (read error, end, too long).
int k5_msg_read(int fd, std::string &out, size_t limit = 1 << 20);

// The library's text for a code, its copy released ("Kerberos error" without a context).
struct _krb5_context;
std::string k5_error_text(_krb5_context *ctx, long code);
