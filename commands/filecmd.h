// FILE and OPEN: the script commands on local files (FILE channels; OPEN's read and write
// channels, pipes, and OPEN LINE/PORT/HOST as SET LINE and SET HOST).
#pragma once

#include "core/keywords.h"

extern const keyword_entry fctab[];     // FILE operations
extern const int nfctab;
extern const keyword_entry fcswtab[], fclkwtab[], frdtab[], fwrtab[], fskswtab[], fcoswtab[],
    fsekwtab[], opntab[];
extern const int nfcswtab, nfclkwtab, nfrdtab, nfwrtab, nfskswtab, nfcoswtab, nfsekwtab,
    nopntab;

// OPEN modes (values of opntab).
enum : int {
    OPN_FI_R = 1, OPN_FI_W = 2, OPN_FI_A = 3, OPN_PI_R = 4, OPN_PI_W = 5, OPN_SER = 8,
    OPN_NET = 9,
};

// FILE (cx XXFILE) and its one-word forms: 1 done; 0 a quiet failure (success 0); -9 after a
// message; or a parse result.
int dofile(int cx);
// OPEN: 1 or 0 (also in success), -9 after a message (also "already open", which the
// dispatcher must not follow with its own "?Invalid"), or a parse or connection result.
int doopen();
