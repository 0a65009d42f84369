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
#include "protocol/proto.h"      // b_save, f_save, bye_active, proto

// Start-packet detection is built: its interface is in this header.
#include "protocol/autodl.h"

// Start-up: the engine itself (packet buffers and dofast are in protocol/pktbuf.h; proto
// in protocol/proto.h).
#include "protocol/pktbuf.h"

// Sending byte pipe: the next byte of the source in file set `source`, translated for the
// target set; -1 at the end, another negative value on an input error.  The source is
// fn when given, else the send array, else the input-file buffer.
int xgnbyte(int target, int source, int (*fn)());

// Send-Init and windows: what they use of the state machine and of file sending, until
// those are built.
#include "protocol/statemachine.h"   // state, xflg
extern long peakcps;         // highest rate of the transaction
#include "commands/transfer/transfer.h"   // moving, addlist, remdest, rempipe: built

// The state machine: attribute packets, client requests and the server's actions are
// built: their interfaces are in these headers.
#include "protocol/attr.h"
#include "protocol/requests.h"
#include "protocol/server.h"
