// OUTPUT and LINEOUT (see output.h).
//
// Text goes out through an 80-byte buffer, written when full, after each CR (with what
// follows it) and at the end; a NUL or a BREAK writes the buffer first, so every byte
// keeps its place.  Pacing sends a byte at a time with its pause.
#include "connect/output.h"

#include <cstring>
#include <string>

#include "interp/cmdcodes.h"
#include "connect/input.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/lexer.h"
#include "protocol/packet.h"

int pacing = 0;
int outesc = 1;

namespace {

constexpr int OBSIZ = 80;
char obuf[OBSIZ + 1];
int obn = 0;

// One byte straight to the line or the console.
int rawout(char c) { return local ? ttoc(c) : (conoc(c) < 0 ? -1 : 0); }

int oboc(char c) {
    obuf[obn++] = c;
    if (obn >= OBSIZ) return xxout(obuf, obn);
    return 0;
}

int obflush() { return obn > 0 ? xxout(obuf, obn) : 0; }

bool failed() {
    if (msgflg) vxxprintf("?OUTPUT execution error\n");
    obn = 0;
    return false;
}

// A CR and what follows it, then the buffer goes out.
bool sendcr() {
    char f[2];
    int n = crfollow(f, tnlm != 0);
    if (oboc(static_cast<char>(dopar('\r'))) < 0) return false;
    for (int i = 0; i < n; i++)
        if (oboc(static_cast<char>(dopar(f[i]))) < 0) return false;
    return obflush() >= 0;
}

}  // namespace

int crfollow(char *out, bool lf) {
    int n = 0;
    if (cx_telnet()) {
        int m = telopt_states[TELOPT_BINARY].me ? tn_b_nlm : tn_nlm;
        if (m == 1) out[n++] = '\0';
        else if (m == 2) out[n++] = '\n';
    }
    if (lf && !(n > 0 && out[n - 1] == '\n')) out[n++] = '\n';
    return n;
}

int xxout(const char *buf, int n) {
    int rc = 0;
    if (n <= 0) {
        obn = 0;
        return 0;
    }
    if (pacing > 0) {
        for (int i = 0; i < n && rc == 0; i++) {
            if (rawout(buf[i]) < 0) rc = -1;
            else msleep(pacing);
        }
    } else if (local) {
        rc = ttol(buf, n) == n ? 0 : -1;
    } else {
        rc = conxo(n, buf) == n ? 0 : -1;
    }
    if (rc == 0 && duplex) {
        if (seslog) logstr(buf, n);
        if (inecho && local) conxo(n, buf);
    }
    if (buf == obuf) obn = 0;
    return rc;
}

int dooutput(const char *text, int cx) {
    if (!text) text = "";
    obn = 0;
    if (local) {
        if (ttchk() < 0) {
            vxxprintf("?Connection %s %s is not open.\n", network ? "to" : "on", ttname);
            return 0;
        }
        if (ttvt(speed, flow) < 0) {
            vxxprintf("?OUTPUT initialization error\n");
            return 0;
        }
    }
    if (!cmdgquo()) {
        int n = static_cast<int>(std::strlen(text));
        int w = local ? ttol(text, n) : conxo(n, text);
        success = w == n ? 1 : 0;
        return success;
    }
    bool held = false;
    for (const char *p = text; *p; p++) {
        char c = *p;
        if (held) {
            held = false;
            if (outesc && (c == 'N' || c == 'n' || c == 'B' || c == 'b' || c == 'L' || c == 'l')) {
                if (obflush() < 0) return failed();
                int r;
                if (c == 'N' || c == 'n') r = rawout('\0');
                else if (c == 'B' || c == 'b') r = local ? ttsndb() : 0;
                else r = local ? ttsndlb() : 0;
                if (r < 0) return failed();
                continue;
            }
            if (oboc(static_cast<char>(dopar('\\'))) < 0) return failed();
            if (c == '\\') continue;
        } else if (c == '\\') {
            held = true;
            continue;
        }
        if (c == '\r') {
            if (!sendcr()) return failed();
        } else if (oboc(static_cast<char>(dopar(static_cast<unsigned char>(c)))) < 0) {
            return failed();
        }
    }
    if (held && oboc(static_cast<char>(dopar('\\'))) < 0) return failed();
    if (cx == XXLINEOUT && !sendcr()) return failed();
    if (obflush() < 0) return failed();
    return 1;
}
