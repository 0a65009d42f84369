// Least behaviour of protocol-engine services that other subsystems call, until the
// protocol engine is built.  Append-only: add lines, never remove others'.
#pragma once

// The byte pipes are built: their interface is in this header.
#include "protocol/bytepipe.h"

// Interrupts and exit: transfer state they restore or read.
#include "protocol/xferfile.h"   // keep
#include "protocol/sendfile.h"   // filnam
#include "protocol/proto.h"      // b_save, f_save, bye_active, proto

// Start-packet detection is built: its interface is in this header.
#include "protocol/autodl.h"

// Start-up: the engine itself (packet buffers and dofast are in protocol/pktbuf.h; proto
// in protocol/proto.h).
#include "protocol/pktbuf.h"


// Send-Init and windows: what they use of the state machine and of file sending, until
// those are built.
#include "protocol/statemachine.h"   // state, xflg
#include "commands/transfer/transfer.h"   // moving, addlist, remdest, rempipe: built

// The state machine: attribute packets, client requests and the server's actions are
// built: their interfaces are in these headers.
#include "protocol/attr.h"
#include "protocol/requests.h"
#include "protocol/server.h"
