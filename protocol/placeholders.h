// Least behaviour of protocol-engine services that other subsystems call, until the
// protocol engine is built.  Append-only: add lines, never remove others'.
#pragma once

// Receiving byte pipe: one byte of a character in the source set, written to the target
// file set through the writer; -1 as the byte resets its pending multibyte state.
int xpnbyte(int c, int source, int target, int (*writer)(char));

// SEND /ARRAY source: the next byte of the array being sent, -1 at the end.
int agnbyte();

// Interrupts and exit: transfer state they restore or read.
#include "protocol/xferfile.h"   // keep
#include "protocol/sendfile.h"   // filnam
extern int b_save, f_save;   // binary and fncnv saved for the transaction
extern int bye_active;       // a BYE exchange is in progress

// Least behaviour until start-packet detection is built: never a start packet.
int kstart(int c);
extern int kstartactive;   // a start packet is being collected

// Start-up: the engine itself (packet buffers and dofast are in protocol/pktbuf.h).
#include "protocol/pktbuf.h"
void proto();                              // one transaction for the start letter in sstate

// Sending byte pipe: the next byte of the source in file set `source`, translated for the
// target set; -1 at the end, another negative value on an input error.  The source is
// fn when given, else the send array, else the input-file buffer.
int xgnbyte(int target, int source, int (*fn)());

// Send-Init and windows: what they use of the state machine and of file sending, until
// those are built.
extern int state;            // the state machine's current state (0 none)
extern int xflg;             // the transfer is a text (X) header, not a file
extern int moving;           // delete each file after sending it
extern long peakcps;         // highest rate of the transaction
extern int addlist;          // the send takes its files from the send list
