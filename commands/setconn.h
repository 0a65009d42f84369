// The SET parameters that name or shape a connection: LINE and PORT, HOST, NETWORK (the
// network type and the network directories) and TCP (the socket options, the local
// address, the reverse lookup, DNS SRV records and the HTTP proxy); and the directory-list
// parser of SET NETWORK DIRECTORY, SET DIAL DIRECTORY and SET SERVER GET-PATH.
//
// Each handler parses the rest of the command and follows the SET conventions: 1 made
// (success 1), 0 refused (success 0), -9 reported, or a negative parse result.
#pragma once

#include "connect/dialdir.h"   // parsdir
#include "core/keywords.h"

extern const keyword_entry netkey[];   // SET NETWORK: directory, type
extern const int nnetkey;
extern const keyword_entry tcpopt[];   // SET TCP options
extern const int ntcpopt;

// SET dispatcher handlers (commands/set/setcmd.h): cx the parameter code, remote unused
// (none of these is a REMOTE SET parameter).
int setlinecmd(int cx, int remote);   // SET LINE, SET PORT
int sethostcmd(int cx, int remote);   // SET HOST
int setnetcmd(int cx, int remote);    // SET NETWORK
int settcpcmd(int cx, int remote);    // SET TCP
