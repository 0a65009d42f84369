// The SET parameters of the communication line, the modem and the connection's end: speed,
// parity, stop bits, serial format, flow control, handshake, duplex and echo, the CONNECT
// escape character, carrier watch, close-on-disconnect, EXIT, MODEM, DIAL, the session-log
// format and SCRIPT ECHO.
#pragma once

#include "connect/comport.h"   // tnspdtab
#include "connect/modem.h"     // setdcd
#include "connect/netdir.h"    // hupok
#include "core/keywords.h"
#include "interp/setfields.h"  // setkwd

extern const keyword_entry flotab[], partbl[], sertbl[];
extern const int nflotab, npartbl, nsertbl;
extern int qnxportlock;

// The SET dispatcher's handler of every parameter of this file (commands/set/setcmd.h).
int setlinep(int cx, int remote);
