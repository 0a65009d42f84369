// FTP data-channel I/O and protected buffers (RFC 2228 section 9).
//
// A buffer read from a peer is trusted for nothing: its length field is checked against the
// agreed size before a byte of it is read, and its plain text against ucbuf's room.  Every
// wait on the data connection returns on an interrupt with -9 (the transfer's guard does
// the rest), and the keyboard is polled whenever a new buffer is needed.
#include "ftp/ftpprot.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"
#include "ftp/ftpsec.h"
#include "protocol/packet.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

char *ucbuf = nullptr;
int actualbuf = 0;
int ucbufsiz = 0;
int nout = 0;

namespace {

const ftp_sealer *sealer = nullptr;

// Input state: the clear path and the protected path each keep their own.
int clr_left = 0, clr_pos = 0;
int prot_left = 0, prot_pos = 0;
bool endseen = false;

bool tlsdata() { return ssl_ftp_data_active_flag && ssl_ftp_data_con; }
bool protlevel() { return ftp_dpl != 1 && !tlsdata(); }

// The plain text one protected buffer may hold; 0 or less is an error.
int room() { return (maxbuf > 0 ? maxbuf : actualbuf) - 96; }

void secure_error(const char *text) { vxxfprintf(stderr, "%s\n", text); }

// One buffer sent or received for the display: its count, and its length unless brief.
void countpkt(int &packets, int &pktl, int len) {
    pktnum++;
    packets++;
    if (fdispla != XYFD_B) {
        pktl = len;
        ftscreen(SCR_PT, 'D', pktnum, "");
    }
}
void countsent(int len) { countpkt(spackets, spktl, len); }
void countrcvd(int len) { countpkt(rpackets, rpktl, len); }

// Sends in the clear (TLS when it runs): n or a negative result.
int plainsend(int fd, const char *buf, int n) {
    if (tlsdata()) {
        int done = 0;
        while (done < n) {
            int r = SSL_write(ssl_ftp_data_con, buf + done, n - done);
            if (r <= 0) return -1;
            done += r;
        }
        return n;
    }
    return looping_write(fd, buf, n);
}

// One receive of up to n bytes in the clear: the count, 0 at the end, -2 on an error, -9
// interrupted.
int plainrecv(int fd, char *buf, int n) {
    for (;;) {
        int w = intr_wait(fd, POLLIN, -1);
        if (w == -2) return -9;
        if (w < 0) return -2;
        ssize_t r = recv(fd, buf, static_cast<size_t>(n), 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (intr_pending()) return -9;
            continue;
        }
        if (r < 0) return -2;
        return static_cast<int>(r);
    }
}

// One TLS read on the data connection: the count; -1 at the server's TLS close; -2 on an
// error, a stream cut off without that close among them (the data may be incomplete);
// -9 interrupted.
int tlsread(int fd, char *buf, int n) {
    for (;;) {
        if (SSL_pending(ssl_ftp_data_con) <= 0) {
            int w = intr_wait(fd, POLLIN, -1);
            if (w == -2) return -9;
            if (w < 0) return -2;
        }
        int r = SSL_read(ssl_ftp_data_con, buf, n);
        if (r > 0) return r;
        int e = SSL_get_error(ssl_ftp_data_con, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) continue;
        if (e == SSL_ERROR_ZERO_RETURN) return -1;
        vxxfprintf(stderr, "ftp: TLS data connection ended without its TLS close\n");
        ERR_clear_error();
        return -2;
    }
}

// Data from the TLS data connection into buf, counted; the connection is closed at its
// end or on an error, not when the read was interrupted.
int tlstake(int fd, char *buf, int n) {
    int r = tlsread(fd, buf, n);
    if (r > 0) countrcvd(r);
    else if (r != -9) ftp_dataclose();
    return r;
}

}  // namespace

void ftp_setsealer(const ftp_sealer *s) { sealer = s; }

int ftp_ucbufinit() {
    if (!ucbuf) {
        for (int size = 8192; size > 0; size /= 4) {
            ucbuf = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
            if (ucbuf) {
                actualbuf = size;
                break;
            }
        }
    }
    if (!maxbuf) ucbufsiz = actualbuf - 96;
    return ucbuf ? 0 : -1;
}

int looping_write(int fd, const char *buf, int n) {
    int done = 0;
    while (done < n) {
        ssize_t r = send(fd, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) {
            if (intr_pending()) return -1;
            continue;
        }
        if (r < 0 && errno == EAGAIN) {
            if (intr_wait(fd, POLLOUT, -1) < 0) return -1;
            continue;
        }
        if (r <= 0) return static_cast<int>(r);
        done += static_cast<int>(r);
    }
    return done;
}

int looping_read(int fd, char *buf, int n) {
    int done = 0;
    while (done < n) {
        int r = plainrecv(fd, buf + done, n - done);
        if (r == -9) {
            errno = EINTR;
            return -1;
        }
        if (r < 0) return -1;
        if (r == 0) break;
        done += r;
    }
    return done;
}

int secure_putbuf(int fd, const char *buf, int n) {
    if (tlsdata()) {
        if (n == 0 || SSL_write(ssl_ftp_data_con, buf, n) > 0) return 0;
        ftp_dataclose();
        return -1;
    }
    std::string token;
    if (!sealer || !sealer->seal ||
        sealer->seal(ftp_dpl, reinterpret_cast<const unsigned char *>(buf), n, token) < 0) {
        secure_error(ftp_dpl == 3 ? "GSSAPI seal failed" : "GSSAPI sign failed");
        return -2;
    }
    const uint32_t len = htonl(static_cast<uint32_t>(token.size()));
    if (looping_write(fd, reinterpret_cast<const char *>(&len), 4) != 4) return -1;
    if (looping_write(fd, token.data(), static_cast<int>(token.size())) !=
        static_cast<int>(token.size()))
        return -1;
    return 0;
}

int secure_write(int fd, const char *buf, int n) {
    if (!protlevel()) {
        if (nout > 0) {
            int r = plainsend(fd, ucbuf, nout);
            nout = 0;
            if (r < 0) return r;
        }
        return plainsend(fd, buf, n);
    }
    const int lim = room();
    if (lim < 1 || lim > actualbuf) return -2;
    for (int i = 0; i < n;) {
        int k = std::min(n - i, lim - nout);
        std::memcpy(ucbuf + nout, buf + i, static_cast<size_t>(k));
        nout += k;
        i += k;
        if (nout >= lim) {
            int r = secure_putbuf(fd, ucbuf, nout);
            nout = 0;
            if (r < 0) return r;
        }
    }
    return n;
}

int secure_flush(int fd) {
    const int had = nout;
    int r = 0;
    if (protlevel()) {
        if (nout > 0) r = secure_putbuf(fd, ucbuf, nout);
        nout = 0;
        if (r == 0) r = secure_putbuf(fd, nullptr, 0);
    } else if (nout > 0) {
        r = plainsend(fd, ucbuf, nout);
        nout = 0;
    }
    // The final buffer counts in spackets only; the display sees it unless brief.
    if (r >= 0 && had > 0) {
        if (fdispla != XYFD_B) {
            countsent(had);
        } else {
            spackets++;
        }
    }
    return r;
}

int zzsend(int fd, int c) {
    if (iscanceled()) return -9;
    const int had = nout;
    int r;
    if (!protlevel()) {
        r = plainsend(fd, ucbuf, nout);
    } else {
        r = secure_putbuf(fd, ucbuf, nout);
    }
    ucbuf[0] = static_cast<char>(c);
    nout = 1;
    countsent(had);
    return r;
}

int secure_getbyte(int fd, int reset) {
    if (reset) {
        prot_left = prot_pos = 0;
        if (ucbuf) ucbuf[0] = 0;
        return 0;
    }
    if (prot_left <= 0) {
        if (iscanceled()) return -9;
        prot_pos = 0;
        if (tlsdata()) {
            int r = tlstake(fd, ucbuf, ucbufsiz > 0 ? ucbufsiz : actualbuf);
            if (r <= 0) return r;
            prot_left = r;
        } else {
            uint32_t len = 0;
            int k = looping_read(fd, reinterpret_cast<char *>(&len), 4);
            if (k != 4) {
                if (k < 0 && errno == EINTR) return -9;
                vxxfprintf(stderr, "Couldn't read PROT buffer length: %d/%s\n", k,
                           k < 0 ? std::strerror(errno) : "premature EOF");
                return -2;
            }
            len = ntohl(len);
            const unsigned limit = static_cast<unsigned>(maxbuf > 0 ? maxbuf : actualbuf);
            if (len > limit) {
                vxxfprintf(stderr, "Length (%u) of PROT buffer > PBSZ=%u\n", len, limit);
                return -2;
            }
            std::string token(len, '\0');
            k = looping_read(fd, token.data(), static_cast<int>(len));
            if (k != static_cast<int>(len)) {
                if (k < 0 && errno == EINTR) return -9;
                vxxfprintf(stderr, "Couldn't read %u byte PROT buffer: %s\n", len,
                           k < 0 ? std::strerror(errno) : "premature EOF");
                return -2;
            }
            std::string plain;
            if (!sealer || !sealer->unseal ||
                sealer->unseal(ftp_dpl, reinterpret_cast<const unsigned char *>(token.data()),
                               static_cast<int>(len), plain) < 0) {
                secure_error(ftp_dpl == 3 ? "failed unsealing ENC message"
                                          : "failed unsealing MIC message");
                return -2;
            }
            if (plain.size() > static_cast<size_t>(actualbuf)) {
                secure_error("Unsealed PROT buffer larger than the data buffer");
                return -2;
            }
            std::memcpy(ucbuf, plain.data(), plain.size());
            prot_left = static_cast<int>(plain.size());
            if (prot_left > 0) countrcvd(prot_left);
        }
        if (prot_left <= 0) return -1;
    }
    prot_left--;
    return static_cast<unsigned char>(ucbuf[prot_pos++]);
}

int secure_getc(int fd, int reset) {
    if (protlevel() || tlsdata()) return secure_getbyte(fd, reset);
    if (reset) {
        clr_left = clr_pos = 0;
        endseen = false;
        return 0;
    }
    if (clr_left <= 0) {
        if (iscanceled()) return -9;
        if (!ucbuf || fd < 0) return -2;
        int r = plainrecv(fd, ucbuf, actualbuf);
        if (r == -9) return -9;
        if (r < 0) return -2;
        if (r == 0) return -1;
        if (deblog) {
            dodebug(DEB_NUM, "secure_getc recv", nullptr, r);
            dohexdump("secure_getc", ucbuf, r < 16 ? r : 16);
        }
        clr_left = r;
        clr_pos = 0;
        countrcvd(r);
    }
    clr_left--;
    return static_cast<unsigned char>(ucbuf[clr_pos++]);
}

int secure_read(int fd, char *buf, int n) {
    if (endseen) {
        endseen = false;
        return 0;
    }
    int i = 0;
    while (i < n) {
        int c = secure_getc(fd, 0);
        if (c == -9) return 0;
        if (c == -2) return -2;
        if (c == -1) {
            if (i > 0) endseen = true;
            return i;
        }
        buf[i++] = static_cast<char>(c);
    }
    return i;
}

int ftp_bulkread(int fd, char *buf, int n) {
    if (protlevel() || tlsdata()) {
        if (n <= 0) return 0;
        // Whole pieces, never a byte at a time: what an unsealed buffer still holds goes
        // first; TLS then reads straight into the caller's buffer.
        if (prot_left <= 0 && tlsdata()) {
            if (iscanceled()) return 0;
            int r = tlstake(fd, buf, n);
            return r > 0 ? r : r == -2 ? -2 : 0;
        }
        int got = 0;
        if (prot_left <= 0) {
            int c = secure_getbyte(fd, 0);
            if (c == -2) return -2;
            if (c < 0) return 0;
            buf[got++] = static_cast<char>(c);
        }
        int k = std::min(n - got, prot_left);
        std::memcpy(buf + got, ucbuf + prot_pos, static_cast<size_t>(k));
        prot_pos += k;
        prot_left -= k;
        return got + k;
    }
    // Bytes a byte-wise reader left buffered go first, as secure_read would hand them out.
    if (clr_left > 0) {
        int k = std::min(n, clr_left);
        std::memcpy(buf, ucbuf + clr_pos, static_cast<size_t>(k));
        clr_pos += k;
        clr_left -= k;
        return k;
    }
    if (iscanceled()) return 0;
    int r = plainrecv(fd, buf, n);
    if (r == -9) return 0;
    if (r < 0) return -2;
    if (r > 0) countrcvd(r);
    return r;
}
