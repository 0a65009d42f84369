// The rlogin client.  The server's control bytes come as TCP urgent data; the
// SIGURG handler only reads the byte into a small ring, and rlog_urgent()
// obeys the ring from the main program, so a flush, a mode change or the
// window-size message never run inside a signal.
//
// A flush discards what is waiting up to the urgent mark.
#include "connect/rlogin.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "connect/linesec.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"

int rlog_mode = 1;
int rlog_inband = 0;
int vx_lcname = 0;

namespace {

constexpr int HELLO_WAIT = 60;        // seconds for the server's first byte
constexpr size_t USERMAX = 255, TERMMAX = 15, TERMTEXT = 32;

// Urgent bytes recorded by the handler, taken by rlog_urgent.  The handler is
// the only writer of `put`, the main program the only writer of `got`.
constexpr int RING = 16;
volatile sig_atomic_t ring[RING];
volatile sig_atomic_t put = 0, got = 0;
volatile sig_atomic_t missed = 0;   // the handler found the urgent byte not yet there

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int &naws_flag() { return telopt_states[TELOPT_NAWS].me; }

bool is_rlogin_line() { return ttyfd >= 0 && ttnet == 1 && np_rlogin(ttnproto); }

// Waiting input, as far as it came before the urgent mark: the read buffer, then
// the socket up to the mark (a read stops there).
void flush_to_mark() {
    ttdropbuf();
    char junk[512];
    for (;;) {
        int at = 0;
        if (ioctl(ttyfd, SIOCATMARK, &at) < 0 || at) return;
        if (recv(ttyfd, junk, sizeof junk, MSG_DONTWAIT) <= 0) return;
    }
}

void mode_and_size(int c) {
    if (c & 0x10) rlog_mode = 0;
    if (c & 0x20) rlog_mode = 1;
    if ((c & 0x80) && !naws_flag()) {
        naws_flag() = 1;
        rlog_naws();
    }
}

}  // namespace

std::string rlog_hello() {
    const char *u = std::getenv("USER");
    std::string local = u && *u ? std::string(u).substr(0, USERMAX) : "unknown";
    if (vx_lcname) local = lower(local);
    std::string remote = uidbuf[0] ? std::string(uidbuf) : local;
    if (vx_lcname) remote = lower(remote);
    std::string term;
    if (tn_term) {
        term = std::string(tn_term).substr(0, TERMMAX);
    } else {
        const char *t = std::getenv("TERM");
        term = lower(std::string(t ? t : "").substr(0, TERMMAX));
    }
    if (!term.empty()) {
        long spd = congspd();
        term += "/" + std::to_string(spd < 1 ? 19200 : spd);
        term = term.substr(0, TERMTEXT);
    }
    std::string m;
    m += '\0';
    m += local;
    m += '\0';
    m += remote;
    m += '\0';
    m += term;
    m += '\0';
    return m;
}

namespace {
// The server's urgent mark may come in the same segment as its answer to the handshake:
// taking the mark while the answer is read would flush the answer with what precedes the
// mark.  The mark is taken after the handshake.
struct hold_urgent {
    int (*hook)() = ttoobhook;
    hold_urgent() { ttoobhook = nullptr; }
    ~hold_urgent() { ttoobhook = hook; }
};
}  // namespace

int rlog_ini(const char *peer, int port, sockaddr_storage *local, sockaddr_storage *remote) {
    hold_urgent held;
    tn_reset();
    duplex = 0;
    rlog_inband = 0;
    got = put;
    if (tt_rows < 0 || tt_cols < 0) ttgwsiz();
    ttflui();
    rlog_mode = 1;
    std::string hello = rlog_hello();
    if (ttnproto >= NP_K4LOGIN && ttnproto <= NP_EK5LOGIN) {
        // The strings of the handshake, as the Kerberos exchange wants them.
        std::string parts[3];
        size_t at = 1;
        for (auto &p : parts) {
            size_t z = hello.find('\0', at);
            p = hello.substr(at, z - at);
            at = z + 1;
        }
        int version = ttnproto <= NP_EK4LOGIN ? 4 : 5;
        int encrypt = ttnproto == NP_EK4LOGIN || ttnproto == NP_EK5LOGIN;
        int r = linesec.krlogin(peer, htons(static_cast<uint16_t>(port)), parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                               local, remote, version, encrypt);
        if (r != 0) return r;
        naws_flag() = 1;
        return rlog_naws();
    }
    if (ttnproto != NP_RLOGIN) return 0;
    if (ttol(hello.data(), static_cast<int>(hello.size())) < static_cast<int>(hello.size()))
        return -1;
    // The first byte is read with the urgent marks held (see hold_urgent); the ones that
    // came meanwhile are obeyed just after.
    int c = ttinc(HELLO_WAIT);
    if (c < 0) return -1;
    if (c != 0) {
        vxxprintf("Rlogin protocol error - 0x%x received instead of 0x00\n", c);
        return -1;
    }
    ttoobhook = held.hook;
    rlog_urgent();
    return 0;
}

int rlog_naws() {
    if (!is_rlogin_line() || !naws_flag()) return 0;
    const int rows = tt_rows > 0 ? tt_rows : 0, cols = tt_cols > 0 ? tt_cols : 0;
    const char m[12] = {'\xff', '\xff', 's', 's',
                        static_cast<char>((rows >> 8) & 0xff), static_cast<char>(rows & 0xff),
                        static_cast<char>((cols >> 8) & 0xff), static_cast<char>(cols & 0xff),
                        0, 0, 0, 0};
    dodebug(DEB_NUM, "rlog_naws rows", nullptr, rows);
    return ttol(m, 12) < 12 ? -1 : 0;
}

// Takes the urgent byte into the ring: 1, 0 none there yet (or no room).
static int take_urgent() {
    unsigned char c;
    if (ttyfd < 0 || put - got >= RING || recv(ttyfd, &c, 1, MSG_OOB | MSG_DONTWAIT) != 1) return 0;
    ring[put % RING] = c;
    put = put + 1;
    return 1;
}

void rlogoobh(int) {
    const int saved = errno;
    // The pointer can come before its byte: the main program tries again.
    if (!take_urgent() && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINVAL)) missed = 1;
    errno = saved;
}

int rlog_urgent() {
    int flushed = 0;
    if (missed) {
        missed = 0;
        take_urgent();
    }
    while (got != put) {
        int c = ring[got % RING];
        got = got + 1;
        if (!is_rlogin_line()) continue;
        if (c == 0x02) {
            flush_to_mark();
            flushed = 1;
        }
        mode_and_size(c);
    }
    return flushed;
}

int rlog_oob(const unsigned char *bytes, int n) {
    int r = 0;
    for (int i = 0; i < n; i++) {
        int c = bytes[i];
        if (c & 0x01) continue;
        if ((c & 0x02) && (what == 0 || what == 16 || what == 32)) {
            if (rlog_inband) r = 1;
            else ttflui();
        }
        mode_and_size(c);
    }
    return r;
}

int rlog_ctrl(unsigned char *data, int len) {
    if (!data || len < 4 || data[0] != 0xff || data[1] != 0xff) return 0;
    if (len > 4 && data[2] == 'o' && data[3] == 'o') return rlog_oob(data + 4, 1) ? -5 : 5;
    if (data[2] == 'q' && data[3] == 'q') {
        data[2] = data[3] = 0xff;
        return 2;
    }
    return 0;
}
