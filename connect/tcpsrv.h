// The listening TCP server: SET HOST * waits for a caller and makes the accepted
// connection the line, this program being its Telnet server.  The listening
// socket outlives the connection, so the next SET HOST * on the same port
// accepts the next caller without binding again.
#pragma once

#include <cstdint>

extern uint16_t tcpsrv_port;   // the port tcpsrfd is bound to, 0 when none

// name: the caller's line-name buffer (at least 81 bytes), rewritten with the
// peer's name.  lcl: a negative local-mode flag becomes 1.  nettype must be 1;
// timo 0 waits as long as it takes.  0 with ttyfd the accepted socket, or -1.
int tcpsrv_open(char *name, int *lcl, int nettype, int timo);
void tcpsrv_close();           // closes the listening socket, if any
