// Attribute packets: describing a file before its data (sattr), reading a description and
// deciding whether to take the file (gattr), reading the receiver's verdict (rsattr), and
// the refusal reasons (getreason).
//
// Data field: tag, tochar(n), n characters, repeated; the tag '@' with length 0 ends it.
// Invariants:
// - gattr never reads past the end of the data: an attribute whose value runs past it
//   refuses the file with its tag.  Every number from the peer is parsed with an overflow
//   check; the texts it keeps are cut to their buffers (static, valid until the next call).
// - A mail address or print option that could become an option of the command, or that
//   holds control characters, refuses the file ("+").
#pragma once

#include "core/zattr.h"

extern fileattr iattr;       // attributes of the file being received

// The A packets of the current file: first 1 after the file header was acknowledged, then
// 0 after each acknowledged A packet.  The spack result when one went out, 0 when nothing
// (more) is to be sent or the file cannot be described, -1 when no packet number was free.
int sattr(int notafile, int first);
int gattr(char *s, fileattr *yy);            // 0 accept, -1 refuse (yy->reply says why)
int rsattr(const char *ackdata);             // 0 accepted, -1 refused (refused says why)
const char *getreason(const char *reply);    // the refusal reason of a reply
int initattr(fileattr *yy);                  // every field unknown; 0
int adebu(const char *name, fileattr *yy);   // the record in the debug log; 0
