// OUTPUT and LINEOUT: text to the line (the console in remote mode) with the escapes for
// what is not a character (\N a NUL, \B a BREAK, \L a long BREAK) and the line ends of
// Telnet; and the rule TRANSMIT and SCRIPT share for what follows a carriage return.
#pragma once

extern int pacing;           // OUTPUT pause between characters, milliseconds (0)
extern int outesc;           // OUTPUT interprets its special escapes (1)

int dooutput(const char *text, int cx);   // cx XXLINEOUT adds a CR; 1 sent, 0 failure
int xxout(const char *buf, int n);        // 0, -1; with pacing one byte at a time
// The bytes that follow a CR into out (room for 2): on Telnet a NUL for newline mode 1
// and an LF for mode 2 (the BINARY mode's setting while we send binary), then an LF
// when lf asks for one and none came yet.  Their number.
int crfollow(char *out, bool lf);
