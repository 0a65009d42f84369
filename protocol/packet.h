// The packet layer of the file-transfer protocol: framing (spack), reading and checking
// (rpack), the three block checks and the blank-free one, parity, and the packet log.
// This is the one place where the wire format is defined.
//
// On the wire: MARK LEN SEQ TYPE [LENX1 LENX2 HCHECK] DATA CHECK EOL.  LEN counts the
// characters after it up to and including the check; a blank LEN announces the extended
// header, used exactly when data + check + 2 exceeds 94.
//
// Invariants:
// - spack builds the header in the 7 characters reserved in front of the send slot's data
//   field (pktbuf.h: getsbuf sets `data` there); a field encoded in place is not copied.
// - rpack never reads or writes outside the receive slot's buffer, whatever arrives: every
//   length the peer sends is checked against what was really read.
// - The packet log and the debug dumps never show the password of a login request: those
//   characters are logged as asterisks (pktmask).
#pragma once

#include <string>

// Field encodings: a number 0..94 as a printable character and back, and the control
// transformation of pad characters and control-prefixed bytes (all in 8 bits).
constexpr int tochar(int x) { return (x + 32) & 0xFF; }
constexpr int unchar(int c) { return (c - 32) & 0xFF; }
constexpr int ctl(int c) { return (c ^ 64) & 0xFF; }
// A prefix character (control, eighth-bit, repeat) is valid from 33 to 62 and 96 to 126.
constexpr bool isprefix(int c) { return (c > 32 && c < 63) || (c > 95 && c < 127); }

// Counters and state of the packet layer ("transaction" counters are cleared by resetc).
extern int spktl, rpktl;         // length of the last packet sent (with EOL) and received
extern int spackets, rpackets;   // packets sent and received in the transaction
extern long flco, tlco;          // line characters out: this file, total
extern long flci, tlci;          // line characters in: this file, total
extern int maxsend;              // longest packet sent in the transaction
extern int retrans;              // retransmissions and duplicates in the transaction
extern int sndtyp;               // type of the last packet sent
extern char *recpkt;             // the last packet read: its buffer
extern char *rdatap;             // its data field, NUL-terminated where the check began
extern int rsn, rln;             // its sequence number and data length; -1 during a read
extern int dontsend;             // 1: spack builds and files the packet but writes nothing
extern int pktpaus;              // milliseconds to pause before each packet (SET SEND PAUSE)
extern int autopar;              // parity was changed by detection during the transaction
extern char ksbuf[96];           // a Send-Init captured by start-packet detection, "" none

// Sends one packet: type letter, sequence number, len data characters at d.  The number
// of characters written (spktl), or the negative result of the line write.
int spack(int type, int seq, int len, const char *d);
// Batching of the packets spack writes (ttobatch): 0, or the failed write's result, with
// a lost connection shown as for spack.
int spbatch(int on);

// The letters a peer may send as packet types.  Any other type read from the line is
// returned (and filed) as PKT_ALIEN, which no state of the machine takes for anything but
// an unknown packet: what the machine keeps for itself (start letters, 'q', generic
// subcommand letters) and rpack's own results ('T', 'Q', 'e', 'z') never come from a peer.
bool pkttype(int type);
constexpr int PKT_ALIEN = '?';

// Reads and checks one packet.  Its type letter (PKT_ALIEN for a type that is not a
// packet letter), or 'T' timeout, 'Q' damaged, 'e' own echo, 'z' cancel asked at the
// keyboard, -1 no free receive slot, -2 interrupted, -3 connection lost; while streaming
// data, 'Y' when the read returned nothing.
int rpack();

// The line read rpack uses, ttinl (core/ttio.h) unless a test puts its own here.
using pkt_reader_fn = int (*)(unsigned char *dest, int max, int timo, int eol, int start,
                              int turn);
extern pkt_reader_fn rpack_reader;

// Block checks over n bytes (all eight bits of each): type 1 (0..63), type 2 (0..4095),
// type 3, the CRC-16 (0..65535).  chk3 also serves the interpreter's CRC function.
int chk1(const char *s, int n);
int chk2(const char *s, int n);
int chk3(const char *s, long n);
// The two forms chk3 chooses between, the same value always: sixteen bytes a step through
// tables (any processor), and carry-less multiplication where the processor has it (else
// the table form).
int chk3p(const char *s, long n);
int chk3v(const char *s, long n);
extern const unsigned short crcta[16], crctb[16];   // the nibble tables of chk3
extern const unsigned char p_tbl[128];              // c with even parity

// One character with the parity in force (outside packets: pads, OUTPUT, CONNECT...).
int dopar(int c);
// Parity of a packet from its first four bytes: 0 none, 'e', 'o', 'm', or -1 when the
// first byte is not the start character or the packet is too short to tell.
int parchk(const unsigned char *s, int start, int n);

// One packet-log line: kind ('s' sent, 'S' resent, 'r' received, '#' ignored), sequence
// number (negative: none), text of n characters (0: up to its NUL).
void logpkt(int kind, int seq, const char *text, int n);

// A packet's text as the logs may show it: with the password field of a login request
// (generic command I) turned into asterisks.  pkt starts at MARK; n characters.
std::string pktmask(const char *pkt, int n);
// The same for a data field alone, of a packet of the given type.
std::string datamask(int type, const char *d, int n);
