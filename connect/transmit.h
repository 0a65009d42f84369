// TRANSMIT: a file (or a command's output, or the SEND /ARRAY data) sent to the line as if
// typed, without any protocol: text line by line with character-set translation and an
// optional wait for the host's echo or prompt after each line, or binary as it stands.
#pragma once

// TRANSMIT's parameters (SET TRANSMIT): fill character for blank lines (0 none), send
// linefeeds, the host's prompt to wait for (0 none), echo, locking shifts, pause in
// milliseconds, seconds to wait for an echo, and what is sent at the end of the file.
extern int xmitf, xmitl, xmitp, xmitx, xmits, xmitw, xmitt;
extern char xmitbuf[51];

// prompt: the turnaround character to wait for after each line (0 none); 1 sent, 0
// failed, -2 a command source refused because shell access is disabled.
int transmit(const char *name, int prompt, int translate, int binary, int echo);
