// The reliability layer between the packets and the state machine: input() delivers the
// next meaningful input (a packet type accepted in window order, a start letter, 'E' after
// an Error packet, 'q' when the line is lost or the read was interrupted); the
// acknowledgement senders, nack, resend, errpkt, the window test chkwin, the sequence
// allocator nxtpkt and the adaptive timeout (rttinit, getrtt, chktimo).
//
// Sequence numbers run modulo 64; the window is the wslots numbers from winlo (globals.h).
// Invariants:
// - winlo advances only in input (sending), ackns and fastack (receiving).
// - Packets and ACKs that arrive ahead of winlo stay in their slots (rseqtbl, sacktbl)
//   and are delivered later without a second read.
// - At most maxtry + 1 NAKs or resends go out for one sequence number (maxtry > 0).
// - While streaming any damage, timeout, NAK or sequence error ends the transfer.
#pragma once

// Statistics and state of the transaction (the settings are in core/globals.h).
extern int numerrs;          // errors counted: damaged packets, timeouts, NAKs, repeated ACKs
extern int timeouts;         // read timeouts
extern int crunched;         // damaged packets
extern int bestlen;          // longest packet length acknowledged so far
extern int rcvtyp;           // the type input() returned last
extern int idletmo;          // the server's idle timeout expired
extern int rttdelay, pktintvl, rttstddev, rttvariance, rttsamples;   // estimator, ms
extern int prevz;            // previous smoothed arrival interval, ms
extern int prevr;            // previous timeout, seconds

int input();                 // the next input of the state machine (see above)
// The next sequence number: 0, -2 outside the window, -1 when no send slot was free.
int nxtpkt();
int ackns(int n, const char *text);   // ACK n with text as its data; 0 or the spack failure
int ack();                   // ACK winlo, no data
int ackn(int n);             // ACK n, no data
int ack1(const char *text);  // ACK winlo with text (NULL: none)
int fastack();               // the streaming ACK of winlo: filed, not written
// NAK n: the spack result, 0 when n is not 0..63 or no slot could be had, -1 when the
// retry limit is exceeded.
int nack(int n);
// Sends n again: its retry count, 0 when nothing was resent, -1 when the retry limit is
// exceeded, or a negative spack/write result.
int resend(int n);
void errpkt(const char *msg);   // Error packet, then the transaction winds down
// 0 when n is in [lo, lo + slots), 1 in [lo - slots, lo), -1 otherwise (modulo 64);
// -2 when n or lo is not 0..63.
int chkwin(int n, int lo, int slots);
void rttinit();              // starts the round-trip estimator
int getrtt(int receiving, int n);   // adapts rcvtimo to packet n: 0, or -1
int chktimo(int timo, int forced);  // the timeout raised to what the line speed needs
