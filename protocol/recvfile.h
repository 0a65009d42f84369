// Receiving files: the per-file steps of the receiving side.  rcvfil takes the name of an
// incoming file header, decides the local name (conversion, as-name, collision action,
// directories), whether the file is refused or thrown away, and whether it goes to a
// command; reof ends the file on its Z packet; reot ends the transaction on B.  The file
// is opened and closed by protocol/xferfile.h.
//
// Invariants:
// - A peer's name never leaves the receive directory: it goes through nzrtol, which drops
//   "..", leading "/" and "." components.  An as-name typed by the user is taken as given.
// - A peer's "!name" is a command only with pipes allowed, the host-command permission
//   and shell access; otherwise it is an ordinary (literal) name.
// - ofn1 and ofilnam are always terminated and at most 4096 characters.
#pragma once

#include "core/zattr.h"   // fileattr

extern char ofilnam[4097];     // the announced name after as-name processing
extern char ofn1[4097];        // the local name to write
extern char *ofn2;             // a new name from znewn (rename / backup), NULL none
extern long ofn1len;           // zchki of ofn1: its size, or -1 when absent
extern int ofn1x;              // ofn1 exists
extern char *fspec;            // full path of the file being written
extern char ofperms[24];       // permissions of the file being replaced, "" none
extern int opnerr;             // the refusal is an open error
extern int g_fnrpath;          // receive path setting to restore, -1 none

// Settings of RECEIVE and SET RECEIVE / SET FILE that these steps read.
extern char *rcvfilter;        // SET RECEIVE FILTER: a command the data is piped into
extern char *rcv_move;         // SET RECEIVE MOVE-TO directory, NULL none
extern char *rcv_rename;       // SET RECEIVE RENAME-TO template, NULL none
extern int adl_ask;            // autodownload asks for the name

// Decides how the file announced in the F packet just read is stored; buf (4097 bytes)
// gets the name shown and returned to the peer.  1 receive it (discard may be set: the
// data is acknowledged and thrown away), 0 refuse it (rf_err says why).
int rcvfil(char *buf);
// Ends the file on its Z packet: 0 or the close result; -4 moving failed, -5 renaming.
int reof(const char *name, fileattr *zz);
// Ends the transaction on B: clears discard and the cancels, writes the statistics.
void reot();

