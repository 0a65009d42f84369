// Transaction set-up and the Send-Init exchange: the per-transaction resets (tinit,
// resetc, pktinit), this side's parameter string (rpar), the reading of the peer's (spar),
// the start of a receive (rinit) and of a send (sinit, sipkt, xsinit), the data-field size
// rule (maxdata), the window fitting rule (adjpkl) and the same-kind peer test (whoarewe).
//
// The parameter string, position by position (k is the last CAPAS byte, 9 for one byte):
//   0 MAXL  1 TIME  2 NPAD  3 PADC  4 EOL  5 QCTL  6 QBIN  7 CHKT  8 REPT  9..k CAPAS
//   k+1 WINDO  k+2,k+3 MAXLX1,MAXLX2  k+4 CHKPNT  k+5..k+7 CHKINT  k+8 WHATAMI
//   k+9 SYSID length  then the id  then WHATAMI2.
//
// Invariants:
// - spar reads only the rln characters of the peer's string (capped by rprmlen): a field
//   the string is too short to hold takes its default, and every value the peer sends is
//   brought into range before it is used (NPAD to 0..94, the window to 1..32, the long
//   length to 10..9024, the system id to 1..15 characters that are really present).
// - rpar writes at most 22 characters into dada; myinit keeps the last complete string.
// - Whatever a side's string leaves out (cut short by the peer's packet length) that side
//   does not use either: both ends agree on the check type, repeat counts, windows,
//   streaming and whether the peer is of the same kind.
#pragma once

// Capability bits of the first CAPAS byte (1 means another CAPAS byte follows).
constexpr int lpcapb = 2;    // long packets
constexpr int swcapb = 4;    // sliding windows
constexpr int atcapb = 8;    // attribute packets
constexpr int rscapb = 16;   // RESEND
constexpr int lscapb = 32;   // locking shifts

// WHATAMI bits (valid only with WMI_FLAG) and WHATAMI2 bits.
constexpr int WMI_SERVER = 1, WMI_FMODE = 2, WMI_FNAME = 4, WMI_STREAM = 8, WMI_CLEAR = 16;
constexpr int WMI_FLAG = 32;
constexpr int WMI2_XMODE = 1, WMI2_RECU = 2;

constexpr int MAXSP = 9024;  // longest send packet a peer can make us use

// State of one transaction, set by the exchange.
extern int lastspmax;        // the send length to return to when streaming starts
extern char rq;              // the peer's QBIN character
extern int rqf;              // what it said: -1 not heard, 0 refused or absent, 1 "Y", 2 a prefix
extern char sq;              // the QBIN this side sends ('Y')
extern char ebqsent;         // the QBIN last sent (0 none)
extern int atcapu, lpcapu, swcapu, rscapu;   // capabilities in use
extern int wslotn;           // negotiated window slots
extern int streamok;         // streaming was agreed
extern int streamed;         // streaming was agreed in this transaction (kept for SHOW)
extern int urclear;          // the peer offered a clear channel that this side accepts
extern int cleared;          // control prefixing was lowered for the clear channel
extern int whatru, whatru2;  // the peer's WHATAMI and WHATAMI2 fields (0 absent)
extern char whoareu[16];     // the peer's system id, "" unknown
extern int sysindex;         // its row in sysidlist, -1 unknown
extern int wearealike;       // the peer is a system of the same kind
extern int autopath;         // receive paths were switched to relative by the peer
extern char dada[32];        // the string rpar built
extern char myinit[100];     // the last complete string, for a repeated Send-Init's answer
extern const char *const fncnam[];   // names of the collision actions, by fncact

// Resets the engine for a transaction (full: also the negotiated values); 0, or the
// negative result of a packet-buffer call.
int tinit(int full);
void pktinit();              // packet number 0, window start 0
void resetc();               // clears the statistics of a transaction
// The peer's S packet: logs the start, reads its parameters, acknowledges with ours.
void rinit(const char *d);
int sinit();                 // 1 when the S packet went out, 0 when there is nothing to send
// Sends an S or I packet carrying rpar(): the spack result, 0 when the I packet is
// skipped (SET SEND I-PACKETS OFF: sstate becomes 'Y' as if acknowledged).
int sipkt(char type);
int xsinit();                // sends the Send-Init again (resend of packet 0)
char *rpar();                // this side's parameter string, in dada
int spar(const char *d);     // reads the peer's string of rln characters; 0
int maxdata();               // data characters a packet of the send length can carry
int adjpkl(int len, int slots, int bufsize);   // len cut so that the slots fit the buffer
void whoarewe();             // sets wearealike from whoareu

// Debug dumps of the negotiated transfer parameters: sdebu after the peer's
// Send-Init string is read (the packet data rdatap, n bytes), rdebu after this
// side's string of n bytes is built.  Each stops once the debug log is off.
void sdebu(int n);
void rdebu(const char *data, int n);
