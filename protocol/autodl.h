// Start-packet detection and autodownload: noticing, in the characters that arrive while
// the protocol is not running (CONNECT, INPUT, the prompt in remote mode), that the other
// side has started a transfer, so that the matching one starts here by itself.
//
// kstart collects a candidate Send-Init or Init-Info packet in ksbuf, where the packet
// reader takes it as the first packet of the transaction; zstart watches for the start of
// a ZMODEM header.  Both keep their state here between calls, one character at a time.
#pragma once

extern int kstartactive;     // a candidate packet is being collected
extern int inautodl;         // autodownload during INPUT (0)

// 1 a valid Send-Init is complete in ksbuf; -1 a valid Init-Info; 0 nothing yet.
int kstart(int c);
// 6 when the ZMODEM start sequence (Ctrl-X "B" "0" "0") has just completed, else 0.
int zstart(int c);
// Whether the watchers are partway: a candidate packet is being collected, or part of the
// ZMODEM start has been seen.  Every character must then be fed to them.
int adlbusy();
// Whether feeding c (to kstart while it collects, to zstart when zmodem) could complete a
// start: a bulk reader that feeds the watchers itself leaves such a character to its
// character-at-a-time path, which acts on the start.
int adlcould(int c, int zmodem);
// 0 invalid, 1 Send-Init, 2 Init-Info.
int chkspkt(const char *text);
// INPUT's hook: fed every character INPUT reads; queues the command that starts the
// transfer in apcbuf (apcactive 2).
void autodown(int c);

// An Init-Info packet asks this side to serve.  In local mode the user is asked first
// (default no; no terminal means no); a refusal answers the peer with an Error packet and
// forgets the captured packet.  1 when the server may start.
int adlserverok();
