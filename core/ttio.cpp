// Line input and output: the read buffer, the hold-back ring, one-byte and
// block reads, the packet reader ttinl, flushing, push-back and the writers.
//
// Invariants:
// - Every read of the system waits first through intr_wait (or the SSL
//   layer's own buffer), so a signal never leaves a read blocked: a pending
//   interrupt or timeout ends the read with its result and stays set for the
//   guard (core/interrupts.h).  Timed reads keep an absolute deadline instead
//   of an alarm.
// - mybuf[my_item + 1 .. my_item + my_count] are the bytes not yet taken.
// - A read of a pipe or socket first tries once without waiting (RWF_NOWAIT);
//   only when that finds nothing does it wait, so a busy line costs one
//   system call per buffer.
// - While output is batched (ttobatch), ttol gathers what it is given in
//   obuf; every other write and every read writes the gathered bytes first,
//   so nothing overtakes them and no reply is awaited for unsent bytes.
// - The ring le_buf holds at most LE_RING - 1 bytes (full when the free index
//   is one behind the take index).
#include "core/ttio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <openssl/ssl.h>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/ttline.h"
#include "core/ttlocal.h"

int parchk(const unsigned char *s, int start, int n);   // the packet layer's parity sensing

int my_count = 0;
int my_item = -1;
int ttpush = -1;
int csave = -1;
int ttinctimo = 0;
int (*ttoobhook)() = nullptr;

tt_streamops ttstream = {
    .tls = []() -> ssl_st * { return nullptr; },
    .decrypting = [] { return 0; },
    .decrypt = [](char *, int) {},
    .decrypt_to_iac = [](unsigned char *, int) { return 0; },
    .encrypting = [] { return 0; },
    .encrypt = [](char *, int) {},
    .des_avail = [] { return 0; },
    .des_read = [](int, char *, int, int) { return -1; },
    .des_write = [](int, const char *, int, int) { return -1; },
    .u2u_avail = [] { return 0; },
    .u2u_read = [](int, char *, int) { return -1; },
    .u2u_write = [](int, const char *, int) { return -1; },
    .tnflush = [] { return 0; },
    .tndoop = [](int, int, int (*)(int)) { return 0; },
    .tnstopped = [] { return 0; },
};

void tt_streamregister(const tt_streamops &ops) { ttstream = ops; }

namespace {

unsigned char mybuf[TTRDSIZ];
int my_clear = 0;   // of the bytes not yet taken, how many at the front are clear already
char le_buf[LE_RING];
int le_start = 0, le_end = 0, le_data = 0;

constexpr int IAC = 255;
constexpr int WRITE_TRIES = 5;
constexpr int TTOC_SECS = 15;
constexpr size_t OBATCH = 262144;   // batched output is written in pieces of about this
// A terminal's line discipline takes a few KB at a time, so a big write only sleeps in
// the kernel while the sender could be making its next packets, and the line runs dry
// in between.  There batched output goes out once this much has gathered, in one write:
// every write into a pseudo-terminal hands its bytes to a kernel worker of its own, so
// writes of a few hundred bytes cost the sender three times the CPU of whole packets
// and, on a busy machine, took twice as long through a pseudo-terminal pair.
constexpr size_t TTY_OBATCH = 4096;

// A terminal line's bytes reach the reader in hand-overs of a few KB by a kernel worker.
// A reader that sleeps each time it has emptied the line is woken late for each one, and
// the writer behind it with it.  So while the packet reader waits for the rest of a
// packet it has begun, it waits awake for up to SPIN_US first; a wait for the next
// packet, the peer's turn, sleeps at once.  A peer that has stopped sending costs
// SPIN_MISSES such waits; then the reader sleeps at once until a wait ends within
// SPIN_US again.
constexpr long long SPIN_US = 100;
constexpr int SPIN_MISSES = 3;
int spin_misses = 0;

// Whether the line's descriptor takes reads that do not wait: unknown until tried,
// then known for that descriptor (a pseudo-terminal refuses them).
int nowait_fd = -1;
bool nowait_ok = true;

bool obatching = false;
bool obatch_tty = false;   // the batching line is a terminal (found when batching starts)
std::vector<char> obuf;

// Results of taking a byte besides the byte itself.
constexpr int GB_LOST = -3;      // connection lost or read failed
constexpr int GB_TIMEOUT = -10;  // the caller's own time ran out
constexpr int GB_INTR = -11;     // an interrupt, or an enclosing timeout, is pending


SSL *active_ssl() { return ttstream.tls(); }

// The encrypted Kerberos stream on the line (17 rlogin, 18 user-to-user), or 0.
int krbproto() {
    return tt_network() && (ttnproto == 17 || ttnproto == 18) ? ttnproto : 0;
}

// Telnet applies to the line: a local TCP connection speaking Telnet, or the
// program acting as a Telnet server for its console.
bool tn_applies() {
    if (xlocal)
        return tt_network() && nettype == 1 &&
               (ttnproto == 1 || ttnproto == 7 || ttnproto == 12 || ttnproto == 13);
    return sstelnet != 0;
}

long long now_us() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

long long now_ms() { return now_us() / 1000; }

// Waits until the line can be read: 1, or GB_TIMEOUT, GB_INTR, GB_LOST.
// deadline 0: no limit.  empty: a read has just found nothing there.
int waitline(long long deadline, bool empty) {
    SSL *s = active_ssl();
    if (s && SSL_pending(s) > 0) return 1;
    int ms = -1;
    if (deadline) {
        long long left = deadline - now_ms();
        ms = left > 0 ? static_cast<int>(left) : 0;
    }
    int r = intr_wait(ttyfd, POLLIN, ms, !empty);
    if (r > 0) return 1;
    if (r == 0) return GB_TIMEOUT;
    if (r == -2) return GB_INTR;
    return GB_LOST;
}

// A read that does not wait: the count, 0 when nothing is there (*empty then set) or the
// descriptor cannot be read that way, GB_LOST at the end of the input.
int readnow(bool *empty) {
    if (nowait_fd != ttyfd) {
        nowait_fd = ttyfd;
        nowait_ok = true;
    }
    if (!nowait_ok) return 0;
    const int saved = errno;
    struct iovec v {mybuf, TTRDSIZ};
    ssize_t n = preadv2(ttyfd, &v, 1, -1, RWF_NOWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return GB_LOST;
    if (errno == EAGAIN) *empty = true;
    else if (errno != EINTR) nowait_ok = false;   // waits through poll instead
    // Nothing there yet, or a descriptor that cannot be read this way: the read that
    // follows tells of a real error.  Left in errno, this would pass for the last error.
    errno = saved;
    return 0;
}

// The limit of ttsetlimit (monotonic ms, 0 none) and what runs once it has passed.
long long limit_ms = 0;
void (*limit_fn)() = nullptr;

bool limitpassed() {
    if (!limit_ms || now_ms() < limit_ms) return false;
    void (*fn)() = limit_fn;
    limit_ms = 0;   // once: fn may itself write and read the line on its way out
    limit_fn = nullptr;
    if (fn) fn();
    return true;
}

// Whether bytes arrived on the line within SPIN_US, asking the line without waiting.
bool spinwait() {
    const long long until = now_us() + SPIN_US;
    int n = 0;
    do {
        if (ioctl(ttyfd, FIONREAD, &n) < 0) return false;
        if (n > 0) return true;
    } while (!intr_pending() && now_us() < until);
    return false;
}

// Refills mybuf: the count, GB_LOST, or a wait result.  midpacket: the packet reader waits
// for the rest of a packet it has begun.
int myfillbuf(long long deadline, bool midpacket = false) {
    // A peer that keeps bytes coming, fast or one at a time, meets the limit here.
    if (limitpassed()) return GB_TIMEOUT;
    if (limit_ms && (!deadline || deadline > limit_ms)) deadline = limit_ms;
    const int saved = errno;
    bool empty = false;
    if (!active_ssl() && !krbproto() && !sig_hup_pending && !sig_winch_pending &&
        !sig_tstp_pending && !intr_pending()) {
        int n = readnow(&empty);
        if (n != 0) return n;
    }
    // Bytes a Kerberos stream already unsealed are not in the socket: no wait for them.
    if (int k = krbproto(); k && (k == 17 ? ttstream.des_avail() : ttstream.u2u_avail()) > 0) {
        int n = k == 17 ? ttstream.des_read(ttyfd, reinterpret_cast<char *>(mybuf), TTBUFSIZ, 0)
                        : ttstream.u2u_read(ttyfd, reinterpret_cast<char *>(mybuf), TTBUFSIZ);
        if (n > 0) return n;
    }
    const bool spin = midpacket && (tt_serial() || ttpty) && !active_ssl() && !krbproto();
    bool ready = false;
    long long slept = 0;   // when a sleeping wait began, 0 none
    if (spin && spin_misses < SPIN_MISSES) {
        ready = spinwait();
        spin_misses = ready ? 0 : spin_misses + 1;
    } else if (spin) {
        slept = now_us();
    }
    for (;;) {
        if (!ready) {
            int w = waitline(deadline, empty);
            empty = false;
            if (w == GB_TIMEOUT && limitpassed()) return w;
            if (w < 0) return w;
            if (slept && now_us() - slept < SPIN_US) spin_misses = 0;
            slept = 0;
        }
        ready = false;
        if (SSL *s = active_ssl()) {
            int n = SSL_read(s, mybuf, TTBUFSIZ);
            switch (SSL_get_error(s, n)) {
            case SSL_ERROR_NONE:
                if (n > 0) return n;
                msleep(50);
                continue;
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
                continue;   // a partial record: wait for the rest
            case SSL_ERROR_SYSCALL:
                if (n != 0) return GB_LOST;
                [[fallthrough]];
            default:
                ttclos(0);
                return GB_LOST;
            }
        }
        if (int k = krbproto()) {
            int n = k == 17 ? ttstream.des_read(ttyfd, reinterpret_cast<char *>(mybuf), TTBUFSIZ, 0)
                                   : ttstream.u2u_read(ttyfd, reinterpret_cast<char *>(mybuf), TTBUFSIZ);
            if (n > 0) return n;
            if (n < 0) return GB_LOST;
            // Nothing to deliver: a record of control marks only, a framing problem, or
            // the end of the connection, which the socket tells.
            char peek;
            if (recv(ttyfd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return GB_LOST;
            continue;
        }
        ssize_t n = read(ttyfd, mybuf, TTRDSIZ);
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) {
            if (chkintr()) return GB_INTR;
            if (ttoobhook) ttoobhook();
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            errno = saved;   // the poll saw something that was gone again: no error
            continue;
        }
        return GB_LOST;
    }
}

int decrypt(int c) {
    if (c >= 0 && ttstream.decrypting()) {
        char b = static_cast<char>(c);
        ttstream.decrypt(&b, 1);
        c = static_cast<unsigned char>(b);
    }
    return c;
}

// Decrypts the bytes the buffer holds in place, from the next one up to and including
// the first that comes out as IAC, and counts them clear.  Only a Telnet command starts
// or stops the input cipher, and only once its closing SE has been read: so nothing
// before the next IAC can be under another state, and the byte after an IAC, which
// may be that SE, is decrypted alone.
int last_taken = -1;
void decrypt_ahead() {
    if (my_clear > 0 || my_count <= 0 || !ttstream.decrypting()) return;
    my_clear = ttstream.decrypt_to_iac(mybuf + (my_item + 1), last_taken == IAC ? 1 : my_count);
}

// Takes the next byte the buffer holds, clear: a byte is decrypted no earlier than the
// last Telnet command before it was taken, so that the input cipher starts and stops at
// exactly the byte after the peer's START or END; bytes given back after reading
// (my_clear) are clear already.
int takebyte() {
    decrypt_ahead();
    my_count--;
    int c = mybuf[++my_item];
    if (my_clear > 0) my_clear--;
    else c = decrypt(c);
    last_taken = c;
    return c;
}

// Takes the next byte of the buffer, refilling it when it is empty.
int mygetbuf(long long deadline, bool midpacket = false) {
    if (ttyfd < 0) return GB_LOST;
    if (ttoobhook) ttoobhook();
    if (my_count > 0) return takebyte();
    my_clear = 0;
    int n = myfillbuf(deadline, midpacket);
    if (n > 0) {
        my_item = -1;
        my_count = n;
        return takebyte();
    }
    my_count = 0;
    my_item = -1;
    if (n == GB_LOST && ttyfd >= 0 && errno != EINTR) {
        if (tt_tcp()) {
            dodebug(DEB_NUM, "mygetbuf TCP error", nullptr, errno);
            ttclos(0);
        } else if (xlocal && tt_serial()) {
            dodebug(DEB_NUM, "mygetbuf SERIAL error", nullptr, errno);
            ttclos(0);
        }
    }
    return n;
}

// The packet reader's Telnet hand-off for an IAC: 255 for a data byte 255,
// 0 when the command was consumed, negative to end the read.
int tt_tnopt(int c) {
    if (!tn_applies()) return 0;
    int x = ttstream.tndoop(c, duplex, ttinc);
    switch (x) {
    case 1: duplex = 1; return 0;
    case 2: duplex = 0; return 0;
    case 3: return IAC;
    case 4: {
        if (server && ttstream.tnstopped()) return -2;
        return 0;
    }
    case 6:
        if (inserver && !local) doexit(0, 0);
        ttclos(0);
        return -2;
    case -2: case -3:
        ttclos(0);
        return -3;
    case -1:
        return -3;
    default:
        return 0;
    }
}

}  // namespace

// ---- The hold-back ring ---------------------------------------------------------------

void le_init() {
    le_start = le_end = 0;
    le_data = 0;
}

void le_clean() { le_init(); }

int le_inbuf() {
    int n = le_end - le_start;
    return n < 0 ? n + LE_RING : n;
}

int le_putchar(char c) {
    if ((le_end + 1) % LE_RING == le_start) {
        dodebug(DEB_LABEL, "le_putchar buffer is full");
        return -1;
    }
    le_buf[le_end] = c;
    le_end = (le_end + 1) % LE_RING;
    le_data = 1;
    return 0;
}

int le_puts(const char *s, int n) {
    int r = 0;
    for (int i = 0; s && i < n; i++) r = le_putchar(s[i]);
    return r;
}

int le_putstr(const char *s) {
    int r = 0;
    for (; s && *s && r == 0; s++) r = le_putchar(*s);
    return r;
}

int le_getchar(char *c) {
    if (le_start == le_end) {
        le_data = 0;
        return 0;
    }
    *c = le_buf[le_start];
    le_start = (le_start + 1) % LE_RING;
    if (le_start == le_end) le_data = 0;
    return 1;
}

// ---- Counting ------------------------------------------------------------------------------

int in_chk(int which, int fd) {
    if (which == 0) {
        int n = 0;
        return ioctl(fd, FIONREAD, &n) < 0 ? 0 : n;
    }
    int held = (ttpush >= 0 ? 1 : 0) + le_inbuf();
    if (held > 0) return held;
    if (ttyfd < 0) return -2;
    if (ttoobhook) ttoobhook();
    // A remote serial port has no kernel to ignore its carrier while dialing: the
    // check itself stands aside then.
    if (xlocal && ttcarr && !ttnosigs && (tt_serial() || (ttnetops.comport() && !ttdialing))) {
        const int saved = errno;
        errno = 0;
        int x = ttgmdm();
        int e = errno;
        errno = saved;   // the answer is in x and e; a line without signals is no error
        // A device without modem signals (a pseudo-terminal, say) has no
        // carrier to lose: its bytes are counted as on any other line, and
        // its signals are not asked for again while it is open.
        bool nosignals = x < 0 && (e == ENOTTY || e == EINVAL);
        if (nosignals && !tt_network()) ttnosigs = 1;
        if (x < 0 && !nosignals) {
            if (gotsigs && (e == EIO || e == ENXIO)) {
                if (clsondisc) ttclos(0);
                return -2;
            }
            return 0;
        }
        if (x >= 0 && !(x & BM_DCD)) {
            dodebug(DEB_LABEL, "in_chk carrier lost");
            if (clsondisc) ttclos(0);
            return -2;
        }
    }
    if (SSL *s = active_ssl()) {
        int n = SSL_pending(s);
        if (n < 0) {
            ttclos(0);
            return -1;
        }
        n += my_count;
        if (n > 0) return n;
    }
    if (krbproto() == 17) return ttstream.des_avail() + my_count;
    int n = 0;
    if (ioctl(ttyfd, FIONREAD, &n) < 0) n = 0;
    n += my_count;
    if (krbproto() == 18) n += ttstream.u2u_avail();
    return n < 0 ? 0 : n;
}

int ttchk() { return in_chk(1, ttyfd); }

int ttpeek() {
    int held = (ttpush >= 0 ? 1 : 0) + le_inbuf();
    return held > 0 ? held : my_count;
}

// ---- Reading ------------------------------------------------------------------------------

void ttsetlimit(int secs, void (*fn)()) {
    limit_ms = secs > 0 ? now_ms() + secs * 1000LL : 0;
    limit_fn = secs > 0 ? fn : nullptr;
}

int ttlimited(int ms) {
    if (limitpassed()) return 0;
    if (!limit_ms) return ms;
    long long left = limit_ms - now_ms();
    return left < ms ? static_cast<int>(left < 0 ? 0 : left) : ms;
}

int ttinc(int timo) {
    ttinctimo = 0;
    if (ttyfd < 0) return -2;
    if (ttpush >= 0) {
        int c = ttpush;
        ttpush = -1;
        return c;
    }
    char ch;
    if (le_getchar(&ch) > 0) return static_cast<unsigned char>(ch);
    // Gathered output goes before a read that may wait for the peer's answer to it;
    // a byte already here waits for nothing.
    if (my_count <= 0) ttoflush();
    int c;
    if (timo > 0 && my_count <= 0) {
        c = mygetbuf(now_ms() + timo * 1000LL);
        if (c == GB_TIMEOUT || c == GB_INTR) {
            ttinctimo = c == GB_TIMEOUT;
            return -1;
        }
        if (c < 0) return -4;
    } else {
        c = mygetbuf(0);
        if (c == GB_INTR || c == GB_TIMEOUT) return -1;
        if (c < 0) {
            if (ttpty && ttyfd >= 0) ttclos(0);
            return c;
        }
    }
    return tn_applies() ? (c & 0xff) : (c & ttpmsk);
}

int ttxin(int n, char *buf) {
    if (!buf || n < 0) return -1;
    ttoflush();
    int i = 0;
    bool held = false;
    if (ttpush >= 0 && i < n) {
        buf[i++] = static_cast<char>(ttpush);
        ttpush = -1;
        held = true;
    }
    char ch;
    while (i < n && le_getchar(&ch) > 0) {
        buf[i++] = ch;
        held = true;
    }
    bool stream = active_ssl() || krbproto() != 0;
    while (i < n) {
        if ((held || stream) && my_count <= 0 && ttchk() <= 0) break;
        if (my_count > 0 && !ttstream.decrypting()) {
            // What the read buffer holds is clear: it goes over in one piece.
            if (ttoobhook) ttoobhook();
            int k = my_count < n - i ? my_count : n - i;
            const unsigned char *from = mybuf + (my_item + 1);
            if (ttpmsk == 255) {
                std::memcpy(buf + i, from, static_cast<size_t>(k));
            } else {
                for (int j = 0; j < k; j++) buf[i + j] = static_cast<char>(from[j] & ttpmsk);
            }
            last_taken = from[k - 1];
            my_item += k;
            my_count -= k;
            my_clear = my_clear > k ? my_clear - k : 0;
            i += k;
            continue;
        }
        int c = mygetbuf(0);
        if (c < 0) {
            buf[i] = '\0';
            return c == GB_LOST ? -1 : i;
        }
        buf[i++] = static_cast<char>(c & ttpmsk);
    }
    buf[i] = '\0';
    return i;
}

int ttinl(unsigned char *dest, int max, int timo, int eol, int start, int turn) {
    (void)eol;   // a packet ends at its announced length, not at the end character
    if (ttyfd < 0) return -3;
    if (!dest || max < 2) return -1;
    dest[0] = '\0';
    long long deadline = timo > 0 ? now_ms() + timo * 1000LL : 0;
    ttpmsk = ttprty ? 127 : 255;
    int smask = (ttprty || needpchk) ? 127 : 255;
    ttoflush();
    const bool telnet = tn_applies();
    bool decrypting = ttstream.decrypting() != 0;
    // The body of a packet whose header has been read comes out of the read buffer in
    // pieces: everything up to the next byte that needs a look of its own, which in
    // bulk mode can only be a cancellation character or, on Telnet, an IAC.
    bool bulk = !ignflag && ttpmsk == 255 && !turn;
    const bool watchcan = !xlocal && xfrcan;
    const bool cancopy = !watchcan || xfrchr < 0 || xfrchr > 255;
    int stored = 0;
    int pktlen = -1;
    int ccn = 0;   // cancellation characters in a row
    bool complete = false;
    while (stored < max - 1) {
        if (bulk && pktlen >= 0 && stored >= 6 && csave < 0 && my_count > 0) {
            int want = pktlen + 2 - stored;
            if (want > max - 1 - stored) want = max - 1 - stored;
            if (want > my_count) want = my_count;
            if (decrypting) {
                // Only what has been decrypted, which ends at the next IAC at the latest.
                decrypt_ahead();
                if (want > my_clear) want = my_clear;
            }
            const unsigned char *from = mybuf + (my_item + 1);
            if (want > 0 && telnet) {
                const void *at = std::memchr(from, IAC, static_cast<size_t>(want));
                if (at) want = static_cast<int>(static_cast<const unsigned char *>(at) - from);
            }
            if (want > 0 && !cancopy) {
                const void *at = std::memchr(from, xfrchr, static_cast<size_t>(want));
                if (at) want = static_cast<int>(static_cast<const unsigned char *>(at) - from);
            }
            if (want > 0) {
                std::memcpy(dest + stored, from, static_cast<size_t>(want));
                last_taken = from[want - 1];
                my_item += want;
                my_count -= want;
                my_clear = my_clear > want ? my_clear - want : 0;
                stored += want;
                ccn = 0;
                if (stored >= pktlen + 2) {
                    complete = true;
                    break;
                }
                continue;
            }
        }
        int c;
        bool saved = csave >= 0;
        if (saved) {
            c = csave;
            csave = -1;
        } else {
            c = mygetbuf(deadline, stored > 0);
        }
        if (c < 0) {
            if (c == GB_TIMEOUT) {
                dodebug(DEB_LABEL, "ttinl timout");
                return -1;
            }
            if (c == GB_INTR) return sig_int_pending ? -2 : -1;
            if (ttyfd >= 0) ttclos(0);
            wasclosed = 1;
            return -3;
        }
        if (c == IAC && telnet) {
            int x = tt_tnopt(c);
            decrypting = ttstream.decrypting() != 0;
            if (x < 0) return x;
            if (x != IAC) continue;
        }
        if (ignflag && (dblt[c] & 1)) continue;
        if (!xlocal && xfrcan) {
            if ((c & ttpmsk) == xfrchr) {
                if (++ccn >= xfrnum) {
                    if (xfrchr > 31) vxxprintf("Canceled...\r\n");
                    else vxxprintf("^%c...\r\n", xfrchr + 64);
                    return -2;
                }
            } else {
                ccn = 0;
            }
        }
        if (stored == 0 && (c & smask) != (start & smask)) continue;
        dest[stored++] = static_cast<unsigned char>(c & ttpmsk);
        if (stored == 2) {
            int x = (dest[1] & 127) - 32;
            if (x > 1) pktlen = x;
        } else if (stored == 3) {
            if (((dest[2] & smask) - 32) > 63) {
                dodebug(DEB_LABEL, "ttinl bad seq");
                return -1;
            }
        } else if (stored == 6 && ((dest[1] & 127) - 32) == 0) {
            pktlen = ((dest[4] & 127) - 32) * 95 + ((dest[5] & 127) - 32) + 5;
        }
        if (pktlen >= 0 && stored >= pktlen + 2) {
            // With handshaking the peer's turnaround character must follow.
            if (!turn || (stored > pktlen + 2 && (dest[stored - 1] & 127) == (turn & 127))) {
                complete = true;
                break;
            }
        }
    }
    if (!complete) {
        // A full buffer without a complete packet is a bad packet, never a length.
        dodebug(DEB_NUM, "ttinl buffer full", nullptr, stored);
        return -1;
    }
    dest[stored] = '\0';
    if (needpchk && !ttprty) {
        int p = parchk(dest, start, stored);
        if (p > 0) {
            dodebug(DEB_CHAR, "ttinl senses parity", nullptr, p);
            ttprty = p;
            ttpmsk = 127;
            for (int i = 0; i < stored; i++) dest[i] &= 127;
        }
        needpchk = 0;
    }
    return stored;
}

void ttdropbuf() {
    ttpush = -1;
    csave = -1;
    le_clean();
    my_count = 0;
    my_clear = 0;
    my_item = -1;
}

int ttflui() {
    ttoflush();
    ttpush = -1;
    le_clean();
    if (ttyfd < 0) return -1;
    csave = -1;
    if (tn_applies()) {
        while (my_count > 0 && ttyfd >= 0) {
            int c = takebyte();
            if (c == IAC) tt_tnopt(c);
        }
    }
    my_count = 0;
    my_clear = 0;
    my_item = -1;
    if (ttyfd < 0) return 0;
    if (tt_network()) return ttstream.tnflush();
    if (tcflush(ttyfd, TCIFLUSH) < 0) {
        // A pipe has no input queue to flush: what is waiting is read and dropped.
        int n = 0;
        while (ioctl(ttyfd, FIONREAD, &n) == 0 && n > 0)
            if (read(ttyfd, mybuf, n < TTRDSIZ ? static_cast<size_t>(n) : TTRDSIZ) <= 0) break;
    }
    return 0;
}

int ttpushback(const char *buf, int n) {
    if (!buf || n < 1 || n > TTBUFSIZ || n + my_count > TTRDSIZ) return -1;
    std::memmove(mybuf + n, mybuf + (my_item + 1), static_cast<size_t>(my_count));
    std::memcpy(mybuf, buf, static_cast<size_t>(n));
    // What is given back was read, and so decrypted, once already.
    my_clear = n + (my_clear < my_count ? my_clear : my_count);
    my_count += n;
    my_item = -1;
    return 0;
}

// ---- Writing ----------------------------------------------------------------------------

namespace {

// Grows the shared encryption scratch buffer to hold n bytes.
bool growxpacket(int n) {
    if (n <= nxpacket) return true;
    int size = n > 10240 ? n : 10240;
    char *p = static_cast<char *>(std::realloc(xpacket, static_cast<size_t>(size)));
    if (!p) return false;
    xpacket = p;
    nxpacket = size;
    return true;
}

// SSL_write of all n bytes: n, -1, or -3 after closing the line.
int ssl_writeall(SSL *s, const char *buf, int n) {
    int done = 0;
    while (done < n) {
        int w = SSL_write(s, buf + done, n - done);
        switch (SSL_get_error(s, w)) {
        case SSL_ERROR_NONE:
            done += w;
            break;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            if (intr_pending()) return -1;
            break;
        case SSL_ERROR_SYSCALL:
            if (w != 0) return -1;
            [[fallthrough]];
        default:
            ttclos(0);
            return -3;
        }
    }
    return n;
}

}  // namespace

namespace {

// write(2) of all n bytes to the line: n, -1, or -3 after closing a TCP line.  Up to
// WRITE_TRIES tries 10 ms apart while the line takes nothing; a write that took some
// bytes is no failed try.  Encrypted bytes cannot be encrypted again, so those must
// all go out however long it takes.
int writeall(const char *buf, int n, bool encrypting) {
    int fd = tt_wfd();
    int done = 0;
    for (int tries = 1; done < n;) {
        dodebug(DEB_NUM, "ttol try", nullptr, tries);
        ssize_t w = write(fd, buf + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w == 0) {
            // nothing taken: a failed try
        } else if (errno == EINTR) {
            if (chkintr()) return -1;
            continue;
        } else if (errno != EAGAIN) {
            dodebug(DEB_NUM, "ttol write errno", nullptr, errno);
            if (tt_tcp()) {
                ttclos(0);
                return -3;
            }
            return -1;
        }
        if (!encrypting && ++tries > WRITE_TRIES) return -1;
        msleep(10);
    }
    return n;
}

}  // namespace

int ttoflush() {
    if (obuf.empty()) return 0;
    int n = static_cast<int>(obuf.size());
    int x = ttyfd < 0 ? -3 : writeall(obuf.data(), n, false);
    obuf.clear();
    return x < 0 ? x : 0;
}

int ttobatch(int on) {
    int x = ttoflush();
    obatching = on != 0;
    if (obatching) {
        const int saved = errno;   // a line that is no terminal leaves no error behind
        obatch_tty = ttyfd >= 0 && isatty(tt_wfd());
        errno = saved;
    }
    return x;
}

bool ttobatching() { return obatching; }

int ttol(const char *buf, int n) {
    if (ttyfd < 0) {
        obuf.clear();
        return -3;
    }
    if (!buf || n < 0) return -1;
    std::vector<char> doubled;
    if (dblflag) {
        doubled.reserve(2 * static_cast<size_t>(n) + 1);
        for (int i = 0; i < n; i++) {
            doubled.push_back(buf[i]);
            if (dblt[static_cast<unsigned char>(buf[i])] & 2) doubled.push_back(buf[i]);
        }
        buf = doubled.data();
        n = static_cast<int>(doubled.size());
    }
    bool encrypting = ttstream.encrypting() != 0;
    if (obatching && !encrypting && !active_ssl() && !krbproto()) {
        if (obuf.size() + static_cast<size_t>(n) > (obatch_tty ? TTY_OBATCH : OBATCH)) {
            int x = ttoflush();
            if (x < 0) return x;
        }
        if (obuf.capacity() < OBATCH) obuf.reserve(OBATCH);
        obuf.insert(obuf.end(), buf, buf + n);
        return n;
    }
    if (int x = ttoflush(); x < 0) return x;
    if (encrypting) {
        if (!growxpacket(n)) {
            vxxfprintf(stderr, "ttol malloc failure\n");
            return -1;
        }
        std::memcpy(xpacket, buf, static_cast<size_t>(n));
        ttstream.encrypt(xpacket, n);
        buf = xpacket;
    }
    if (SSL *s = active_ssl()) return ssl_writeall(s, buf, n);
    if (krbproto() == 17) return ttstream.des_write(ttyfd, buf, n, 0);
    if (krbproto() == 18) return ttstream.u2u_write(ttyfd, buf, n);
    return writeall(buf, n, encrypting);
}

int ttoc(char c) {
    if (ttyfd < 0) return -1;
    if (ttoflush() < 0) return -1;
    if (ttstream.encrypting()) ttstream.encrypt(&c, 1);
    if (SSL *s = active_ssl()) {
        int w = SSL_write(s, &c, 1);
        switch (SSL_get_error(s, w)) {
        case SSL_ERROR_NONE: return w == 1 ? 0 : -1;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
        case SSL_ERROR_SYSCALL: return -1;
        default: ttclos(0); return -1;
        }
    }
    if (krbproto() == 17) return ttstream.des_write(ttyfd, &c, 1, 0) == 1 ? 0 : -1;
    if (krbproto() == 18) return ttstream.u2u_write(ttyfd, &c, 1) == 1 ? 0 : -1;
    int fd = tt_wfd();
    long long deadline = now_ms() + TTOC_SECS * 1000LL;
    for (;;) {
        long long left = deadline - now_ms();
        int r = intr_wait(fd, POLLOUT, left > 0 ? static_cast<int>(left) : 0);
        if (r > 0) {
            ssize_t w = write(fd, &c, 1);
            if (w == 1) return 0;
            if (w < 0 && (errno == EAGAIN || (errno == EINTR && !chkintr()))) continue;
            return -1;
        }
        if (r == 0 && tt_serial() && ttflow == 1) {
            // Output stopped by the peer's XOFF resumes only after our own
            // stop: TCOON alone undoes nothing but a TCOOFF.
            tcflow(ttyfd, TCOOFF);
            tcflow(ttyfd, TCOON);
        }
        return -1;
    }
}

int ttlinger(int ms) {
    int type = 0;
    socklen_t len = sizeof type;
    if (ttyfd < 0 || getsockopt(ttyfd, SOL_SOCKET, SO_TYPE, &type, &len) < 0 || type != SOCK_STREAM)
        return msleep(ms);
    const long long deadline = now_ms() + ms;
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0) return 0;
        struct pollfd p {ttyfd, POLLRDHUP, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR && !sig_int_pending && !sig_alrm_pending) continue;
        if (r <= 0) return 0;
        // Closing with unread input would reset the connection, and a reset may cost the
        // peer what it has not read yet: then the whole pause is kept.
        int n = 0;
        if (!(p.revents & POLLERR) && (ioctl(ttyfd, FIONREAD, &n) < 0 || n > 0))
            return msleep(static_cast<int>(deadline - now_ms()));
        return 0;
    }
}
