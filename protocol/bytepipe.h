// Translating byte pipes: the reading end xgnbyte (the next byte of a source in one file
// character set, in a target set), the writing end xpnbyte (bytes of a text in a transfer
// or intermediate set, written in a file set), and the array source agnbyte.
//
// Invariants:
// - Both ends keep the state of a half-read or half-written character between calls; that
//   state belongs to one file: the reader starts afresh when ffc is 0, the writer at
//   xpnbyte(-1, ...).  No half character ever crosses into the next file.
// - Unicode inside is UCS-2.  What a target cannot hold becomes "?" (byte targets) or
//   U+FFFD (Unicode targets); malformed input gives one replacement per bad character, and
//   Unicode output is always well-formed.
// - Every byte read counts once in ffc (and, while sending with docrc, in the file CRC);
//   every byte written goes through pnbyte, which counts ffc and offc.
#pragma once

// The next byte of the source, translated for `target` (a file-set number: 45 UCS-2,
// big-endian; 46 UTF-8; 30 EUC-JP; any other a single-byte set).  The source is in file
// set `source` and comes from fn when given, else from the send array, else from the
// input-file buffer.  -1 at the end (or at a Ctrl-Z in text mode with eofmethod 1), -3
// when a pipe has nothing yet, another negative value on a read or translation error.
int xgnbyte(int target, int source, int (*fn)());

// Writes one byte of text in transfer set `tcs` to file set `fcs` through fn (NULL: the
// console).  The bytes written for it (0 while a character is incomplete), or a negative
// value from fn or for a combination it cannot do (-1).  xpnbyte(-1, ...) starts a new
// file: it drops any half character and resets offc.
int xpnbyte(int c, int tcs, int fcs, int (*fn)(char));

// The reader's translated bytes not yet handed out: their count, *p at the first.
// xgnskip(n) takes n of them, as n calls of xgnbyte would.  The packet encoder takes a
// buffer at a time this way.
int xgnpeek(const unsigned char **p);
void xgnskip(int n);

// n bytes of text, as n calls of xpnbyte would write them (the result: 0, or the first
// negative one).  UTF-8 into a byte set through the output-file sink goes a buffer at a
// time; anything else a byte at a time.
int xpnblock(const unsigned char *p, int n, int tcs, int fcs, int (*fn)(char));

// End of a received text file, before it is closed: a character left incomplete becomes
// one replacement, and a JIS-7 file returns to its single-byte state.  0, or negative when
// fn failed.
int xpnend(int (*fn)(char));

// SEND /ARRAY: the next byte of the array being sent (the elements sndxlo..sndxhi of
// sndarray, each followed by the local line end in text mode), -1 at the end.
int agnbyte();
void agninit();              // the next agnbyte starts the array again (each SEND opens it)
