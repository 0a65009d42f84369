// Start-packet detection and autodownload (see autodl.h).
//
// ksbuf holds a candidate only while it may still become a valid start packet: whatever
// is dropped or proves invalid is cleared, so that the packet reader never takes a stale
// or damaged candidate for the first packet of a transaction.
#include "protocol/interpops.h"
#include "protocol/autodl.h"

#include <unistd.h>

#include <cstring>

#include "core/debuglog.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/sinit.h"
#include "protocol/window.h"

int kstartactive = 0;
int inautodl = 0;

namespace {

constexpr int KSMAX = 95;          // start through end-of-packet character
char *kscollect = nullptr;         // where the next character goes; NULL when not collecting
int zmatch = 0;                    // characters of the ZMODEM start matched so far
constexpr char zseq[] = {24, 'B', '0', '0'};

void ksdrop() {
    kscollect = nullptr;
    ksbuf[0] = '\0';
}

}  // namespace

int chkspkt(const char *text) {
    if (!text) return 0;
    size_t len = strnlen(text, sizeof ksbuf);
    if (len <= 4 || text[0] != stchr) return 0;
    int n = unchar(static_cast<unsigned char>(text[1]));
    if (n < 3 || n > 94 || len < static_cast<size_t>(n) + 2) return 0;
    if (text[2] != ' ') return 0;   // sequence number 0
    char type = text[3];
    if (type != 'S' && type != 'I') return 0;
    if (static_cast<unsigned char>(text[n + 1]) != tochar(chk1(text + 1, n))) return 0;
    return type == 'S' ? 1 : 2;
}

int kstart(int c) {
    c &= 0x7F;
    if (c == '\n' && eol == '\r' && (what == 0 || what == 1 || what == 32)) c = '\r';
    if (c == (stchr & 0x7F)) {
        ksbuf[0] = static_cast<char>(c);
        ksbuf[1] = '\0';
        kscollect = ksbuf + 1;
        kstartactive = 1;
        return 0;
    }
    if (c != (eol & 0x7F)) {
        if (kscollect) {
            if (kscollect - ksbuf >= KSMAX - 1) {   // no room left for the end character
                ksdrop();
                kstartactive = 0;
                return 0;
            }
            *kscollect++ = static_cast<char>(c);
            *kscollect = '\0';
            if (c < 32) kstartactive = 0;
        }
        return 0;
    }
    kstartactive = 0;
    if (!kscollect) return 0;
    *kscollect++ = static_cast<char>(c);
    *kscollect = '\0';
    kscollect = nullptr;
    switch (chkspkt(ksbuf)) {
    case 1: return 1;
    case 2: return -1;
    default:
        ksbuf[0] = '\0';
        return 0;
    }
}

int zstart(int c) {
    if (inserver || c == 0) return 0;
    c &= 0x7F;
    if (c == zseq[zmatch]) {
        if (++zmatch == static_cast<int>(sizeof zseq)) {
            zmatch = 0;
            return 6;
        }
        return 0;
    }
    zmatch = 0;
    return 0;
}

int adlbusy() { return kstartactive || zmatch != 0; }

int adlcould(int c, int zmodem) {
    const int d = c & 0x7F;
    // A line feed stands for the end character when kstart takes it for one.
    if (kstartactive && kscollect && (d == (eol & 0x7F) || d == '\n')) return 1;
    return zmodem && c != 0 && zmatch == static_cast<int>(sizeof zseq) - 1 && d == zseq[zmatch];
}

int adlserverok() {
    if (!local) return 1;
    int yes = 0;
    if (is_a_tty(0) && !backgrd) {
        int x = protointerp.yesno("\r\nThe other computer asks for a Tolvex server here; start one? ", 0);
        yes = x == 1;
    }
    if (yes) return 1;
    ksbuf[0] = '\0';
    if (tinit(1) >= 0) errpkt("Server start refused");
    return 0;
}

void autodown(int c) {
    bool announced = protoops.serving() != 0;
    if (!((autodl && inautodl) || announced) || debses) return;
    const char *cmd = nullptr;
    if (zstart(c) == 6) {
        cmd = "receive /protocol:zmodem";
    } else {
        int k = kstart(c);
        if (k == 0) return;
        if (k == 1) {
            justone = 0;
            cmd = "receive /protocol:tolvex";
        } else {
            if (!adlserverok()) return;
            justone = 1;
            switch (protocol) {
            case PROTO_X: cmd = "set proto tolvex,server,set proto xmodem"; break;
            case PROTO_XC: cmd = "set proto tolvex,server,set proto xmodem-crc"; break;
            case PROTO_Y: cmd = "set proto tolvex,server, set protocol y"; break;
            case PROTO_G: cmd = "set proto tolvex, server, set protocol g"; break;
            case PROTO_Z: cmd = "set proto tolvex,server,set proto zmodem"; break;
            case PROTO_O: cmd = "set proto tolvex,server,set proto other"; break;
            default: cmd = "server"; break;
            }
        }
    }
    if (protointerp.queuecmd(cmd)) apcactive = 2;
}
