// Data-field coding: a stream of bytes (file, memory string, function, array or
// calibration data) into successive printable data fields, and received fields back into
// bytes for a sink (output file, screen, server-command buffer).  Applies the prefixing
// agreed in the Send-Init exchange: control prefix, eighth-bit prefix, repeat counts and
// locking shifts, text-mode line ends and character-set translation.
//
// Invariants:
// - An encoded byte is never split between two fields: what does not fit moves whole to
//   the next one (at most ten characters).
// - decode never reads past the rln characters of the field it is given, and a prefix
//   that is the field's last character ends decoding.
// - Every sink is bounded: putsrv stops at the end of the server-command buffer.
#pragma once

using sink_fn = int (*)(char c);     // takes one byte: 0, or negative on failure
using source_fn = int (*)();         // the next byte, or negative at the end

// Encoder sources and state (one file at a time; `first` = 1 restarts it).
extern int first;                // 1 before the first byte, 0 while bytes remain, -1 at end
extern int memstr;               // the source is the string at memptr
extern char *memptr;
extern int funcstr;              // the source is the function funcptr
extern source_fn funcptr;
extern int lsstate;              // locking shifts: 1 while shifted out
extern int lsquote;              // decoder: the byte after a DLE is literal

// Statistics and the file CRC.
extern long ccp;                 // control characters sent or received prefixed
extern long ccu;                 // control characters sent or received bare
extern long rptn;                // bytes covered by repeat counts
extern long offc;                // bytes written through pnbyte
extern int docrc;                // SET TRANSFER CRC-CALCULATION (0)
extern int dcvector;             // 1: the fast paths use their SSE2 forms where built; 0
                                 // their forms for any processor (the tests run both)
extern int dcxlblock;            // 1: translated text is coded a buffer at a time where
                                 // that makes the same fields and files; 0 a byte at a time
extern long crc16;               // CRC-16 of the file data of the transaction
extern char *srvptr;             // next free character of srvcmd (putsrv)
extern const unsigned char cal_a[256];   // calibration bytes

// Encoders: fill `data` with the next field; its length, 0 at the end of the source, -1
// with no packet buffer, -3 when a pipe delivered nothing in time.
int getpkt(int bufmax, int xlate);
int bgetpkt(int bufmax);
// A whole string into `data`: its length, or -1 when it does not fit one packet.
int encstr(const char *s);

// Decoders: the rln characters of buf into the sink; 0, or -1 when the sink failed.
int decode(const char *buf, sink_fn fn, int xlate);
int bdecode(const char *buf, sink_fn fn);
// A translation pushes one byte back in front of the field being decoded.
void zdstuff(int c);

// Sinks.
int putfil(char c);              // the output file (channel 3)
int zputfil(char c);             // the same, for REMOTE output to a file
int puttrm(char c);              // the screen (and the REMOTE QUERY buffer)
int putsrv(char c);              // the server-command buffer, at srvptr

// Sources for the Japanese reader.
int kgetf();                     // the next byte of the current source
int kgetm();                     // the next byte of memptr, -1 at its NUL

int pnbyte(char c, sink_fn fn);  // the translating writer's byte writer: 1, or negative
void dofilcrc(int c);            // adds a byte to crc16
int lslook(int b);               // 1 when the bytes ahead share b's high bit
