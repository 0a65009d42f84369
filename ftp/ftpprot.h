// FTP data-channel I/O: every byte of a data connection passes here, in the clear, through
// TLS on the data connection, or framed as protected buffers (a 4-byte length in network
// order, then a sealed token; an empty sealed buffer ends the data).
//
// Invariants:
// - `ucbuf` holds `actualbuf` bytes; plain text of one protected buffer is at most
//   `maxbuf` (or `actualbuf`) less 96 bytes, and a room under 1 byte is an error.
// - A received length is checked against `maxbuf` before anything is read into `ucbuf`.
// - `nout` is 0 between transfers.
#pragma once

#include <string>

extern char *ucbuf;          // the data buffer (outgoing, and incoming plain text)
extern int actualbuf;        // its size
extern int ucbufsiz;         // the text-upload limit within it: maxbuf or actualbuf less 96
extern int nout;             // bytes waiting in ucbuf

// The sealing of protected buffers, registered by the security mechanism in force.  Each
// returns 0 with its output in out, or -1.  level: the data protection level.
struct ftp_sealer {
    int (*seal)(int level, const unsigned char *in, int n, std::string &out);
    int (*unseal)(int level, const unsigned char *in, int n, std::string &out);
};
void ftp_setsealer(const ftp_sealer *s);   // NULL: none

int secure_write(int fd, const char *buf, int n);   // n, or negative
int secure_flush(int fd);                           // 0 or more on success
int secure_putbuf(int fd, const char *buf, int n);  // 0; -1 write error; -2 sealing
int zzsend(int fd, int c);                          // the send's result, -9 cancelled
// The next byte (0..255), -1 at the end, -2 on an error, -9 cancelled or interrupted; with
// reset: forgets buffered input, 0.
int secure_getc(int fd, int reset);
int secure_getbyte(int fd, int reset);
int secure_read(int fd, char *buf, int n);          // count; 0 end or cancelled; -2 error
int looping_write(int fd, const char *buf, int n);
int looping_read(int fd, char *buf, int n);
// A binary download's reads: the clear level in whole buffers as secure_read would give
// them (the protected levels go through secure_read).
int ftp_bulkread(int fd, char *buf, int n);
// Makes sure ucbuf exists (8192 bytes, or less when memory is short); 0, -1 none.
int ftp_ucbufinit();
