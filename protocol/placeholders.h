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

// Least behaviour until start-packet detection is built: never a start packet.
int kstart(int c);
extern int kstartactive;   // a start packet is being collected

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

// The state machine: attribute packets, client requests and the server's actions.
#include "core/zattr.h"
extern fileattr iattr;       // attributes of the file being received
int initattr(fileattr *yy);                  // every field unknown; 0
int sattr(int notafile, int first);          // spack result, 0 nothing (more), -1 no number
int gattr(char *s, fileattr *yy);            // 0 accept, -1 refuse (yy->reply says why)
int rsattr(const char *ackdata);             // 0 accepted, -1 refused (refused says why)
const char *getreason(const char *reply);    // the refusal reason of a reply
extern int havefs;           // a GET request named a file (server side)
int scmd(char type, const char *text);       // a command packet: spack result, -1 too long
int srinit(int reget, int retrieve, int options);   // a GET request: 0, 1 more, -1
int sopkt();                                 // the next GET option packet: 1, 0, -1
int rcv_shortreply();                        // a REMOTE command's short answer
int sgetinit(int recover, int options);      // server side of a GET: 0, 1, -1
// The server's actions 10 and 17..49 of the state machine; Q_MORE or quarl's result.
int srvaction(int action);
