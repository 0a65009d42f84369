// SHOW reports on networks and Telnet (commands/show/shownet.cpp).
#pragma once

int shonet();                // SHOW NETWORK: 0
// SHOW TCP, TELNET and TELOPT, also run inside SHOW NETWORK: n is the caller's line count;
// the count after the report, or -1 when the user stopped at a pause.
int shotcp(int n);
int shotel(int n);
int shotopt(int n);
// The name of a Telnet authentication type, "UNKNOWN" outside the table (negative too).
const char *shoauthname(int type);
// The rows of the SHOW table for them.
int shotcprow();
int shotelrow();
int shoencrow();   // SHOW ENCRYPTION: the ENCRYPTION lines of SHOW TELNET
int shotoptrow();
