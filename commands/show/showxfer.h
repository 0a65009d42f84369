// SHOW reports on file transfer (commands/show/showxfer.cpp): the protocol, file, transfer
// and attribute settings, the name patterns, streaming, the server and the send list.
#pragma once

void shoparp();              // SHOW PROTOCOL
void shofil();               // SHOW FILE
void shoxfer();              // SHOW TRANSFER
int shoatt();                // SHOW ATTRIBUTES: 0
void shopat();               // SHOW PATTERNS
int shostream();             // SHOW STREAMING
int shoserver();             // SHOW SERVER
int shosendlist();           // SHOW SEND-LIST
int shoprotorow();           // SHOW PROTOCOL and the line end the dispatcher adds; 1
