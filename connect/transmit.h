// TRANSMIT: a file (or a command's output, or the SEND /ARRAY data) sent to the line as if
// typed, without any protocol: text line by line with character-set translation and an
// optional wait for the host's echo or prompt after each line, or binary as it stands.
#pragma once

// prompt: the turnaround character to wait for after each line (0 none); 1 sent, 0
// failed, -2 a command source refused because shell access is disabled.
int transmit(const char *name, int prompt, int translate, int binary, int echo);
