// The LOG command, which opens the debug, packet, session, transaction and connection
// logs through the openers of core/debuglog.h and core/translog.h.
#pragma once

#include "core/keywords.h"

// The LOG command after its keyword: which 0 debug, 1 packets, 2 session,
// 3 transactions, 8 connections.  Parses the file name and the disposition
// and opens the log: the opener's result, -9 for a guest, -2 for an unknown
// which, or the parse error.
int dolog(int which);
// The LOG command (XXLOG): the kind of log from logtab, then dolog; success
// is set from an opener's result, which is returned.
int dologcmd(int cx);
extern const keyword_entry logtab[];   // nlog rows and an empty end row
extern const int nlog;
