// Console utilities: the "more?" pager and small shared console services.
#include "core/conutil.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "core/ttline.h"

// Pauses long output at a "more?" prompt and supplies small helpers that format characters, host
// name, time, escape key and modem signals, and match incoming bytes against trigger strings. The
// pager gets its key through askmore_getc and its service-mode limits through the registered ops.
// Replies go out through vxxprintf, so they follow the service-mode conversion. Some helpers
// return static buffers that their next call overwrites.
int (*askmore_getc)(int timeout) = nullptr;

namespace {
// Hooks are tested for null before each call, so an unset one counts as 0, or as no full name in
// vxhost.
conutil_ops ops;
}

void conutil_register(const conutil_ops &o) { ops = o; }

// Returns 1 to go on with the output and 0 to stop; where no prompt is wanted it returns 1 without
// reading.
int askmore() {
    if (!xaskmore) return 1;
    if (inserver && !ztvdcf) return 1;
    const int apc = ops.apcbusy ? ops.apcbusy() : 0;
    if (apc == 2 || (apc == 1 && (apcstatus & 4))) return 1;
    if (backgrd) return 1;
    // Character mode lets a single key answer without Enter.
    concb(static_cast<char>(escape));
    for (;;) {
        vxxprintf("more? ");
        std::fflush(stdout);
        const int limit = inserver && ops.idlelimit ? ops.idlelimit() : 0;
        // With no reader set, c is -1: service mode then exits, otherwise it counts as "n".
        int c = askmore_getc ? askmore_getc(limit) : -1;
        if (inserver) {
            if (c < -1 && limit) {
                vxxprintf("\n?ZTV idle timeout - Goodbye.\n");
                doexit(0, -1);
            }
            if (c == -1) doexit(1, -1);
            if (c < 0) return 0;   // interrupted: the guard takes over
        } else if (c < 0) {
            c = 'n';               // end of input, or an interrupt pending
        }
        switch (c) {
            case 3: case 4: case 26:
                // Adding 64 gives the letter of the control key: 3 prints as ^C, 26 as ^Z.
                vxxprintf("^%c...\r\n", c + 64);
                return 0;
            case 'G': case 'P': case 'g': case 'p':
                // Later calls then return 1 at the first test.
                xaskmore = 0;
                [[fallthrough]];
            case '\n': case '\r': case ' ': case 'Y': case 'y':
                // Six blanks cover the six characters of the prompt.
                vxxprintf("\r      \r");
                return 1;
            case 'N': case 'Q': case 'n': case 'q':
                vxxprintf("\r\n");
                return 0;
            default:
                vxxprintf("Y or space-bar for yes, N for no, G to show the rest\n");
        }
    }
}

// Byte 0x83 becomes "~^C" and 0xFF "~^?"; three characters and the NUL fill buf exactly.
const char *dbchr(int c) {
    static char buf[4];
    char *p = buf;
    c &= 0xff;
    if (c & 0x80) {
        *p++ = '~';
        c &= 0x7f;
    }
    if (c < 32) {
        *p++ = '^';
        *p++ = static_cast<char>(c + 64);
    } else if (c == 127) {
        *p++ = '^';
        *p++ = '?';
    } else {
        *p++ = static_cast<char>(c);
    }
    *p = '\0';
    return buf;
}

void vxhost(char *buf, size_t size) {
    if (!buf || !size) return;
    // Presence alone counts, even with an empty value.
    if (std::getenv("VX_NOPUSH")) {
        nopush = 1;
        en_hos = 0;
    }
    buf[0] = '\0';
    struct utsname u;
    if (uname(&u) == 0) {
        const char *name = u.nodename;
        // A bare node name gives way to its full name, when there is one.
        if (!std::strchr(name, '.')) {
            const char *fq = ops.fqhostname ? ops.fqhostname(name) : nullptr;
            if (fq && *fq) name = fq;
        }
        if (!*name) name = "(unknown)";
        vxstrncpy(buf, name, static_cast<int>(size));
    }
    // HOST is consulted only if uname() left nothing; failing both, the result is an empty string.
    if (!buf[0]) {
        const char *h = std::getenv("HOST");
        if (h) vxstrncpy(buf, h, static_cast<int>(size));
    }
    buf[size - 1] = '\0';
}

const char *vx_time() {
    static char tbuf[9];
    char *t = nullptr;
    ztime(&t);
    if (!t) {
        // The 19 covers offset 11 plus the eight characters copied; a shorter text leaves the
        // previous result in place.
        tbuf[0] = '\0';
    } else if (std::strlen(t) >= 19) {
        std::memcpy(tbuf, t + 11, 8);
        tbuf[8] = '\0';
    }
    return tbuf;
}

int shoesc(int code) {
    const char *state = tt_escape ? "enabled" : "disabled";
    // XOR with 64 serves both cases: 28 gives "\" and 127 gives "?".
    if ((code > 0 && code < 32) || code == 127) {
        vxxprintf(" Escape character: Ctrl-%c (ASCII %d, %s): %s\r\n", code ^ 64, code,
                  chartostr(code), state);
    } else {
        vxxprintf(" Escape character: Code %d", code);
        if (code > 160 && code < 256) vxxprintf(" (%c)", code);
        vxxprintf(": %s\r\n", state);
    }
    return 0;
}

void shomdm() {
    int y = ttgmdm();
    switch (y) {
        case -3: vxxprintf("Modem signals unavailable in this version of Tolvex\r\n"); return;
        case -2: vxxprintf("No modem control for this device\r\n"); return;
        case -1: vxxprintf("Modem signals unavailable\r\n"); return;
        default: break;
    }
    // Negative codes have returned by now, so y is a bit mask: 21 (16+4+1) shows DTR, CD and CTS
    // on.
    auto on = [y](int bit) { return (y & bit) ? "On" : "Off"; };
    vxxprintf(" Carrier Detect      (CD):  %s\r\n", on(4));
    vxxprintf(" Dataset Ready       (DSR): %s\r\n", on(2));
    vxxprintf(" Clear To Send       (CTS): %s\r\n", on(1));
    vxxprintf(" Ring Indicator      (RI):  %s\r\n", on(8));
    vxxprintf(" Data Terminal Ready (DTR): %s\r\n", on(16));
    vxxprintf(" Request To Send     (RTS): %s\r\n", on(32));
}

// Progress through each trigger persists in tt_trmatch between calls. For "ab", "a" stores a
// pointer to "b" and returns -1; a following "b" reaches the NUL and returns the trigger's index.
int autoexitchk(int c) {
    for (int i = 0; i < 8 && tt_trigger[i]; i++) {
        // An empty trigger would otherwise match a zero byte and step past its end.
        if (!*tt_trigger[i]) continue;
        char *p = tt_trmatch[i] ? tt_trmatch[i] : tt_trigger[i];
        if (static_cast<char>(c) == *p) {
            if (!*++p) {
                tt_trmatch[i] = nullptr;
                return i;
            }
            tt_trmatch[i] = p;
        } else {
            // A mismatch starts over; the byte is not tried against the start.
            tt_trmatch[i] = nullptr;
        }
    }
    return -1;
}

const char *ttgtpn() { return "/dev/ttyS0"; }

// Call it before anything else can change errno.
const char *vx_errstr() { return std::strerror(errno); }

