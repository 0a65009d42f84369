// Client requests and option packets: the packets a client sends after the I-packet
// exchange (a command packet, a GET packet, or GET option packets), the server's reading
// of a GET with its options (sgetinit), and the client's handling of a short answer.
//
// Option item: a letter, a length (tochar(n) below 95; else the character 22, tochar(n /
// 95), tochar(n % 95)) and the value.  "O" flags (1 delete, 2 recursive, 4 recover), "M"
// the transfer mode, "F" the file specification, "@" with length 0 ends the options.
// Invariant: sgetinit walks the items within the decoded data; an item that runs past it
// is an unknown parameter.
#pragma once

extern int omode;            // GET option "M": -1 none, 1 binary, 3 labeled, 0 ignored
extern int opktcnt;          // option packets sent for the request

// A command packet of the type with the text encoded: the spack result, -1 with srimsg
// "String too long" when it does not fit.
int scmd(char type, const char *text);
// The GET request for cmarg: 0 sent (or the last option packet went out), 1 more option
// packets follow, -1 failed (srimsg says why).
int srinit(int reget, int retrieve, int options);
int sopkt();                 // the next option packet: 1 more follow, 0 the last, -1 failed
// The server's side of a GET: 0 the send has started, 1 more option packets are expected,
// -1 refused or failed (an Error packet went out).
int sgetinit(int recover, int options);
// A Y packet answering a REMOTE command: -1 go on, 0 back to the command loop, -9 the
// engine could not be reset.
int rcv_shortreply();
