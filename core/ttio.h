// Line input and output: every byte read from or written to the line.
//
// Reads go through one TTRDSIZ-byte buffer of our own, whatever the line is
// (serial device, pipe, pseudo-terminal, socket, SSL/TLS session, encrypted
// rlogin); in front of it sit one pushed-back byte (`ttpush`) and the ring
// `le_buf` of bytes held back during Telnet negotiation waits (at most
// LE_RING - 1 bytes).  Telnet commands are handed to tn_doop where Telnet
// applies; input is decrypted and output encrypted when Telnet ENCRYPT is on.
//
// Results: one-byte reads -1 timeout, -2 no line, -3 connection lost (the line
// is then closed); the packet reader ttinl the packet's length, -1 timeout or
// bad packet, -2 cancelled, -3 connection lost; writes the count, -1 failure,
// -3 no line or connection lost.  A pending interrupt (core/interrupts.h)
// ends a read with its timeout or cancel result at once and stays set for the
// guard.
#pragma once

struct ssl_st;

// The layers that protect a network line's stream, and Telnet on it, as the line asks
// them (registered by start-up).  Until then the stream is plain and carries no Telnet.
struct tt_streamops {
    ssl_st *(*tls)();                        // the active SSL or TLS session, NULL none
    int (*decrypting)();                     // Telnet encryption of what is read is on
    void (*decrypt)(char *buf, int n);
    int (*decrypt_to_iac)(unsigned char *buf, int n);   // bytes decrypted up to an IAC
    int (*encrypting)();                     // Telnet encryption of what is sent is on
    void (*encrypt)(char *buf, int n);
    // The Kerberos rlogin (17) and user-to-user (18) streams.
    int (*des_avail)();
    int (*des_read)(int fd, char *buf, int size, int idx);
    int (*des_write)(int fd, const char *buf, int n, int idx);
    int (*u2u_avail)();
    int (*u2u_read)(int fd, char *buf, int size);
    int (*u2u_write)(int fd, const char *buf, int n);
    // Telnet: pending input discarded with its commands answered; one command taken
    // (the results of tn_doop); whether the peer's start option stops a server here.
    int (*tnflush)();
    int (*tndoop)(int c, int echo, int (*readfn)(int));
    int (*tnstopped)();
};
extern tt_streamops ttstream;
void tt_streamregister(const tt_streamops &ops);

#include "core/globals.h"

constexpr int TTRDSIZ = 262144;   // the read buffer: a busy line fills it in one read
constexpr int TTBUFSIZ = 32768;   // the most bytes one push-back takes
constexpr int LE_RING = 4096;     // the hold-back ring

extern int my_count;         // bytes in the read buffer not yet taken
extern int my_item;          // index of the byte last taken, -1 before the first
extern int ttpush;           // one pushed-back byte, -1 none
extern int csave;            // a byte the packet reader read ahead, -1 none
extern int ttinctimo;        // the last timed ttinc timed out
// Deferred work of the line's urgent data (rlogin's control bytes), run before every
// read and count of the line; set by the network layer for the connections that have it.
extern int (*ttoobhook)();
void ttdropbuf();            // drops the input already read and held, leaving the line's own

// The settings the reader and writer obey (xfrcan, xfrchr, xfrnum, ignflag,
// dblflag, dblt, clsondisc, duplex) are in core/globals.h.

// ---- Counting and reading --------------------------------------------------------

int in_chk(int which, int fd);   // bytes waiting: which 0 the console (fd), 1 the line
int ttchk();                     // bytes waiting; -2 no line or connection lost, -1 SSL error
int ttinc(int timo);             // one byte (0-255); timo seconds, 0 no limit
// A time by which whoever is on the line must be done (the service login), however the
// input trickles in: no read of the line waits past it, and once it has passed the next
// read runs fn, which ends the program.  0 seconds clears it.
void ttsetlimit(int secs, void (*fn)());
// For a wait that does not read through the line (a TLS handshake): ms, or the
// milliseconds left before the limit of ttsetlimit when that comes sooner; once it has
// passed its function runs, and 0 when that returns.
int ttlimited(int ms);
int ttxin(int n, char *buf);     // up to n bytes, NUL after them (buf holds n + 1)
// One packet of the file-transfer protocol into dest (room for max bytes):
// skips to the start character, takes the length from the header (extended
// lengths too), stops at length + 2 bytes (or, with turn not 0, at the
// turnaround character after that).  The length, -1 timeout, bad sequence
// number or a full buffer without a complete packet, -2 cancelled, -3 lost.
int ttinl(unsigned char *dest, int max, int timo, int eol, int start, int turn);
int ttflui();                    // discards pending input; 0, -1 no line
int ttpeek();                    // bytes held without reading the system
int ttpushback(const char *buf, int n);   // n (1..TTBUFSIZ) bytes read next; 0, -1

// ---- Writing -----------------------------------------------------------------------

int ttol(const char *buf, int n);   // n (after doubling, the doubled length), -1, -3
// Batching for a sender that writes many packets in a row: while on, ttol gathers
// plain output and writes it in large pieces; anything else that writes or reads the
// line (ttinc only when it has to wait for input) writes the gathered bytes first.  Both return 0, or the failed write's result
// (-1, -3) when gathered bytes could not be written (they are then dropped).
int ttobatch(int on);
bool ttobatching();
int ttoflush();
int ttoc(char c);                   // one byte under a 15-second limit; 0, -1
// The pause before a line is closed after the last reply, so that the reply is not lost:
// ms milliseconds, ended early on a stream socket once the peer has closed its side with
// nothing left unread (the close then loses nothing).  0.
int ttlinger(int ms);

// ---- The hold-back ring ----------------------------------------------------------------

void le_init();
void le_clean();
int le_putchar(char c);                  // 0, -1 full
int le_puts(const char *s, int n);       // the last le_putchar result
int le_putstr(const char *s);            // stops at the first failure
int le_getchar(char *c);                 // 1 with a byte, 0 empty
int le_inbuf();                          // bytes held
