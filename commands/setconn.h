// The SET parameters that name or shape a connection: LINE and PORT, HOST, NETWORK (the
// network type and the network directories) and TCP (the socket options, the local
// address, the reverse lookup, DNS SRV records and the HTTP proxy); and the directory-list
// parser of SET NETWORK DIRECTORY, SET DIAL DIRECTORY and SET SERVER GET-PATH.
//
// Each handler parses the rest of the command and follows the SET conventions: 1 made
// (success 1), 0 refused (success 0), -9 reported, or a negative parse result.
#pragma once

#include "interp/keywords.h"

extern const keyword_entry netkey[];   // SET NETWORK: directory, type
extern const int nnetkey;
extern const keyword_entry tcpopt[];   // SET TCP options
extern const int ntcpopt;

int setlinecmd();    // SET LINE, SET PORT
int sethostcmd();    // SET HOST
int setnetcmd();     // SET NETWORK
int settcpcmd();     // SET TCP
// kind 0 dialing directories, 1 network directories, 2 the server's GET path.
int parsdir(int kind);
