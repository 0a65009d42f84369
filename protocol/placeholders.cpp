// Least behaviour of protocol-engine services (see placeholders.h).  Append-only.
#include "protocol/placeholders.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/datacode.h"

// Least behaviour until the protocol engine is built: bytes go to the writer unchanged.
int xpnbyte(int c, int, int, int (*writer)(char)) {
    if (c < 0 || !writer) return 0;
    return writer(static_cast<char>(c)) < 0 ? -1 : 0;
}

// Least behaviour until the protocol engine is built: no array is ever being sent.
int agnbyte() { return -1; }


// Least behaviour until the translating byte pipes are built: the source's bytes
// untranslated, each counted in the file's byte count and CRC as it is read.
int xgnbyte(int, int, int (*fn)()) {
    int c = fn ? fn() : sndarray ? agnbyte() : zgetbyte();
    if (c < 0) return c;
    ffc++;
    if (docrc && (what & 2)) dofilcrc(c);
    return c;
}

// Least behaviour until the state machine and file sending are built: plain state.
long peakcps = 0;
