// FTP security negotiation (RFC 2228): AUTH in the configured order, PBSZ and PROT, the
// protection levels, commands sent in the form their level asks for, and base64.
//
// What a server sends is trusted for its lengths only: a PBSZ answer never enlarges the
// buffer, base64 is decoded into a bounded buffer and rejected when malformed, and a
// mechanism accepted and then failed never lets the log-in fall back to the clear.
#include "ftp/ftpsec.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "security/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

// Settles how an FTP control connection is protected and sends each command in that form. ftp_auth
// offers the configured mechanisms in turn and leaves the winner in auth_type, which fts_cpl and
// fts_dpl consult before they change a level and scommand consults before it wraps a line. Raising
// the data level first runs setpbsz, which reallocates ucbuf through setprotbuf and agrees its
// size, and only then sends PROT. ftp_dplok finally compares the level reached, ftp_dpl, with the
// one asked for, ftp_dpl_want, before a transfer may start.
char *auth_type = nullptr;
ssl_ctx_st *ssl_ftp_ctx = nullptr;
int maxbuf = 0;
int kerror = 0;
int ftp_dpl_want = 1;

namespace {

constexpr char radixN[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char radix_pad = '=';
constexpr int B64LEN = 10240;   // the encoded and decoded buffers of commands and ADAT

// Static storage, so auth_type can point at these names without owning them: it is reset by
// assigning nullptr and must not be freed.
char mech_gssapi[] = "GSSAPI", mech_tls[] = "TLS", mech_ssl[] = "SSL";

// The whole line on the TLS control connection; false on any error.
bool tlssend(const std::string &out) {
    size_t done = 0;
    while (done < out.size()) {
        // After a WANT result done is unchanged, so the retry passes the same pointer and length,
        // as OpenSSL requires for an unfinished write by default.
        int r = SSL_write(ssl_ftp_con, out.data() + done, static_cast<int>(out.size() - done));
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        int e = SSL_get_error(ssl_ftp_con, r);
        if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ) return false;
        // TLS may need to read before it can write, so the wait is for the direction OpenSSL
        // named. It lasts at most 60 seconds; a timeout counts as a failed send.
        pollfd p{csocket, static_cast<short>(e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        if (poll(&p, 1, 60000) <= 0) return false;
    }
    return true;
}

bool plainsend(const std::string &out) {
    size_t done = 0;
    while (done < out.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. A partial
        // send advances done and the loop sends the rest.
        ssize_t n = send(csocket, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR && !chkintr()) continue;
        if (n <= 0) {
            vxxperror("ftp: send");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new control connection to the same server after a failed TLS handshake: 1, 0 none.
int reconnect() {
    // The old connection is dropped first because its stream stopped in the middle of a handshake
    // and can carry no further commands.
    lostpeer();
    const std::string host = ftp_user_host;
    if (!ftp_hookup(host.c_str(), ftp_port, 0)) return 0;
    connected = 1;
    return 1;
}

bool last500() { return ftpcode == 500; }

// "Cannot set protection level to ..." without a mechanism; 1 the level may be taken.
int nomechanism(int level) {
    if (level == 2) {
        vxxprintf("?Cannot set protection level to SAFE\n");
        return 0;
    }
    if (level == 3) {
        vxxprintf("?Cannot set protection level to PRIVATE\n");
        return 0;
    }
    return 1;
}

bool tlsmech() {
    return auth_type && (!std::strcmp(auth_type, "TLS") || !std::strcmp(auth_type, "SSL"));
}

}  // namespace

int radix_encode(const unsigned char *in, unsigned char *out, int inlen, int *outlen, int decode) {
    // outlen is read once as the capacity here and then reused for the result, so a caller must
    // set it again before every call.
    const int cap = *outlen;
    int j = 0;
    if (!decode) {
        int i = 0;
        for (; i + 2 < inlen; i += 3) {
            // The test is >= and not > so that a byte stays free for the closing NUL. With a
            // capacity of 8, one group fits (4 characters and the NUL) but a second would fill the
            // buffer and gives 4.
            if (j + 4 >= cap) {
                *outlen = j;
                return 4;
            }
            unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
            out[j++] = radixN[(v >> 18) & 63];
            out[j++] = radixN[(v >> 12) & 63];
            out[j++] = radixN[(v >> 6) & 63];
            out[j++] = radixN[v & 63];
        }
        // One or two bytes are left over. "M" (0x4D) becomes "TQ==", and "Ma" becomes "TWE=": the
        // missing bytes count as zero bits and padding fills the group.
        if (i < inlen) {
            if (j + 4 >= cap) {
                *outlen = j;
                return 4;
            }
            unsigned v = in[i] << 16;
            if (i + 1 < inlen) v |= in[i + 1] << 8;
            out[j++] = radixN[(v >> 18) & 63];
            out[j++] = radixN[(v >> 12) & 63];
            out[j++] = i + 1 < inlen ? radixN[(v >> 6) & 63] : radix_pad;
            out[j++] = radix_pad;
        }
        if (j >= cap) return 4;
        out[j] = 0;
        *outlen = j;
        return 0;
    }
    unsigned acc = 0;
    int nch = 0, last = 0, i = 0;
    // The NUL test also protects the lookup below: strchr would find the alphabet's own terminator
    // for a zero byte and give it the value 64.
    for (; i < inlen && in[i] && in[i] != radix_pad; i++) {
        const char *p = std::strchr(radixN, in[i]);
        if (!p) {
            *outlen = j;
            return 1;
        }
        last = static_cast<int>(p - radixN);
        acc = (acc << 6) | static_cast<unsigned>(last);
        nch++;
        // Four characters make 24 bits, written as three bytes. Clearing acc then leaves only the
        // bits of an incomplete group for the switch below.
        if (nch % 4 == 0) {
            if (j + 3 > cap) {
                *outlen = j;
                return 4;
            }
            out[j++] = static_cast<unsigned char>(acc >> 16);
            out[j++] = static_cast<unsigned char>(acc >> 8);
            out[j++] = static_cast<unsigned char>(acc);
            acc = 0;
        }
    }
    // What follows the text: the end, or its padding and then the end.
    auto padded = [&](int pads) {
        // i is captured by reference, so it steps over the padding and the return then tests what
        // follows it. Exactly the required number of pads must be there: "TQ=" and "TQ===" both
        // fail.
        for (int k = 0; k < pads; k++, i++)
            if (i >= inlen || in[i] != radix_pad) return false;
        return i >= inlen || !in[i];
    };
    int r = 0;
    switch (nch % 4) {
    case 0: break;
    // A single character carries 6 bits, too few for a byte, so no padding could make it valid.
    case 1: r = 3; break;
    case 2:
        // Two characters give 12 bits, of which the low 4 must be zero. "TQ==" has T=19 and Q=16,
        // so acc is 1232 and 1232 >> 4 is 77, "M". "TR==" ends in 17, whose low bits are not zero,
        // and is rejected.
        if (last & 15) r = 3;
        else if (!padded(2)) r = 2;
        else if (j + 1 > cap) r = 4;
        else out[j++] = static_cast<unsigned char>(acc >> 4);
        break;
    case 3:
        // Three characters give 18 bits: two bytes and 2 spare bits that must be zero. The shifts
        // by 10 and 2 drop those spare bits.
        if (last & 3) r = 3;
        else if (!padded(1)) r = 2;
        else if (j + 2 > cap) r = 4;
        else {
            out[j++] = static_cast<unsigned char>(acc >> 10);
            out[j++] = static_cast<unsigned char>(acc >> 2);
        }
        break;
    }
    *outlen = j;
    return r;
}

const char *radix_error(int e) {
    switch (e) {
    case 0: return "Success";
    case 1: return "Bad character in encoding";
    case 2: return "Encoding not properly padded";
    case 3: return "Decoded # of bits not a multiple of 8";
    case 4: return "Output buffer too small";
    default: return "Unknown error";
    }
}

int ftp_pbszvalue(const char *value, int actual, int tls) {
    // Under TLS the records do their own framing, so the server's number has no bearing on the
    // buffer and is not even parsed.
    if (tls) return actual;
    if (!value) return actual;
    char *end = nullptr;
    // strtol reports an overflow only through errno, which it does not clear on success, so an old
    // value would reject a good number.
    errno = 0;
    long v = std::strtol(value, &end, 10);
    // 224 less the 96 bytes kept back for sealing leaves 128 bytes of plain text. Trailing text
    // fails as well, so "4096 ok" gives -1.
    if (end == value || *end || errno || v < 224) return -1;
    // With a buffer of 8192, an answer of 4096 gives 4096, while 100000 gives 8192, so later reads
    // and writes stay within the allocation.
    return v < actual ? static_cast<int>(v) : actual;
}

int scommand(const char *line) {
    const std::string text = line ? line : "";
    // TLS is tested first: the whole control stream is then encrypted and no command needs
    // wrapping of its own.
    if (ssl_ftp_active_flag && ssl_ftp_con) {
        std::string out = text + "\r\n";
        if (out.size() > B64LEN - 1) out.resize(B64LEN - 1);
        if (!tlssend(out)) {
            ERR_clear_error();
            lostpeer();
            ftpcode = -1;
            return 0;
        }
        return 1;
    }
    if (auth_type && ftp_cpl != 1 && !std::strcmp(auth_type, mech_gssapi)) {
        std::string plain = text;
        // The terminating NUL is part of the sealed text, as ftp_gss_seal expects.
        plain += '\0';
        std::string token;
        // Nothing is sent when the seal failed: an empty or weaker protected command would
        // tell the server nothing, or tell everyone everything.
        if (ftp_gss_seal(plain, ftp_cpl, token) < 0) {
            ftpcode = -1;
            return 0;
        }
        const char *kind = ftp_cpl >= 3 ? "ENC" : "MIC";
        if (ftp_deb) vxxprintf("sealed (%s) %d bytes\n", kind, static_cast<int>(token.size()));
        unsigned char enc[B64LEN];
        int n = sizeof enc;
        // The 10240-byte buffer takes at most 10236 characters and the NUL, which is a token of
        // 7677 bytes. A longer one gives error 4 and nothing is sent.
        kerror = radix_encode(reinterpret_cast<const unsigned char *>(token.data()), enc,
                              static_cast<int>(token.size()), &n, 0);
        if (kerror) {
            vxxfprintf(stderr, "Couldn't base 64 encode command (%s)\n", radix_error(kerror));
            ftpcode = -1;
            return 0;
        }
        if (ftp_deb)
            vxxprintf("scommand(%s)\nencoding %d bytes\n", ftp_logline(text.c_str()).c_str(), n);
        if (!plainsend(std::string(kind) + " " + reinterpret_cast<char *>(enc) + "\r\n")) {
            // A failed send may have left half a line with the server, so the connection is given
            // up. The seal and encoding failures above sent nothing and leave it open.
            lostpeer();
            ftpcode = -1;
            return 0;
        }
        return 1;
    }
    if (!plainsend(text + "\r\n")) {
        lostpeer();
        ftpcode = -1;
        return 0;
    }
    return 1;
}

int ftp_auth() {
    // Makes a repeated call harmless: a second AUTH is not sent while a mechanism is in force.
    if (auth_type) return 1;
    if (ssl_ftp_proxy) {
        // TLS from the start: nothing to negotiate, but servers still want PBSZ and PROT
        // before they protect the data.
        auth_type = mech_tls;
        ftp_dpl = 1;
        ftp_cpl = 3;
        return 1;
    }
    bool accepted = false;   // a mechanism was accepted on this connection
    // The list holds at most 8 mechanism codes and ends early at a 0. A failed attempt can drop
    // the connection, hence the test of connected on each round.
    for (int i = 0; i < 8 && ftp_auth_type[i]; i++) {
        if (!connected) break;
        switch (ftp_auth_type[i]) {
        case 2: {
            if (!vx_gssapi_is_installed()) break;
            int r = ftpcmd("AUTH", "GSSAPI", -1, -1, 0);
            if (r == 3) {
                accepted = true;
                if (!quiet) vxxprintf("GSSAPI accepted as authentication type\n");
                if (ftp_gss_auth()) return 1;
                // The loop goes on to the next mechanism, but accepted stays set, so if none
                // succeeds the result is -1 and not a log-in in the clear.
                break;
            }
            if (ftp_deb) vxxfprintf(stderr, "GSSAPI rejected as an authentication type\n");
            // A 500 reply means the server does not know AUTH at all, so offering other mechanisms
            // would be pointless.
            if (last500()) return accepted ? -1 : 0;
            break;
        }
        case 5:
        case 4: {
            if (!vx_ssleay_is_installed()) break;
            const bool tls = ftp_auth_type[i] == 5;
            int r = ftpcmd("AUTH", tls ? "TLS" : "SSL", -1, -1, 0);
            // Some servers know TLS only under the older name TLS-P. It is not tried after a 500
            // or on a lost connection.
            if (tls && r != 2 && connected && !last500()) r = ftpcmd("AUTH", "TLS-P", -1, -1, 0);
            if (r == 2 || (!tls && r == 3)) {
                accepted = true;
                if (!quiet) vxxprintf("%s accepted as authentication type\n", tls ? "TLS" : "SSL");
                auth_type = tls ? mech_tls : mech_ssl;
                if (ssl_auth()) {
                    if (tls) {
                        // AUTH TLS protects the control connection only. Data stays at level 1
                        // until fts_dpl gets PROT accepted, whereas the SSL branch takes level 3
                        // for data at once.
                        ftp_dpl = 1;
                        ftp_cpl = 3;
                    } else {
                        ftp_dpl = ftp_cpl = 3;
                        setprotbuf(1048576);
                    }
                    return 1;
                }
                vxxfprintf(stderr, "%s authentication failed\n", tls ? "TLS" : "SSL");
                // Cleared before another attempt, or the test at the top of this function would
                // report a mechanism that is not in force.
                auth_type = nullptr;
                // A certificate the user refused ends the OPEN; nothing more is tried.
                if (ftp_tls_refused() || !reconnect()) {
                    if (connected) lostpeer();
                    return -1;
                }
                break;
            }
            if (ftp_deb)
                vxxprintf("%s rejected as an authentication type\n", tls ? "TLS" : "SSL");
            if (last500()) return accepted ? -1 : 0;
            break;
        }
        default: break;
        }
    }
    return accepted ? -1 : 0;
}

int setprotbuf(int size) {
    // Whatever the old buffer held is discarded and nout reset with it, so this must not run in
    // the middle of a transfer.
    std::free(ucbuf);
    ucbuf = nullptr;
    nout = 0;
    // Each failed allocation halves the request: 8192, 4096, 2048 and so on, until one succeeds or
    // size reaches 0.
    while (size > 0 && !(ucbuf = static_cast<char *>(std::malloc(static_cast<size_t>(size)))))
        size /= 2;
    if (!ucbuf) {
        actualbuf = 0;
        return 0;
    }
    actualbuf = size;
    if (actualbuf < 96) {
        vxxprintf("ERROR: ucbuf allocation failure\n");
        return -1;
    }
    // 96 bytes are held back so that the sealed form still fits the agreed size: 8192 leaves 8096
    // for plain text.
    ucbufsiz = actualbuf - 96;
    if (ucbufsiz < 128) vxxprintf("WARNING: tiny ucbufsiz: %d\n", ucbufsiz);
    maxbuf = actualbuf;
    return 1;
}

int setpbsz(int size) {
    if (setprotbuf(size) != 1) {
        vxxperror("?Error while trying to malloc PROT buffer:");
        ftpclose();
        return -1;
    }
    static char want[] = "PBSZ=";
    // reply_parse goes in as the text to look for and comes back as the value handed to
    // ftp_pbszvalue. It is reset on both paths below so that no later command acts on it.
    reply_parse = want;
    // TLS needs no protection buffer, and 0 is the size the standard prescribes for it.
    const std::string arg = ssl_ftp_active_flag ? "0" : std::to_string(actualbuf);
    int r = ftpcmd("PBSZ", arg.c_str(), -1, -1, 0);
    if (r == 2) {
        int v = ftp_pbszvalue(reply_parse, actualbuf, ssl_ftp_active_flag);
        reply_parse = nullptr;
        if (v > 0) {
            maxbuf = v;
            ucbufsiz = maxbuf - 96;
            return 0;
        }
    }
    reply_parse = nullptr;
    if (!connected) return -1;
    vxxprintf("?Unable to negotiate PROT buffer size with FTP server\n");
    ftpclose();
    return -1;
}

int fts_dpl(int level) {
    // Recorded before anything can fail: if the server refuses PROT, ftp_dpl stays lower and
    // ftp_dplok then stops transfers instead of letting them run unprotected.
    ftp_dpl_want = level;
    if (!auth_type) {
        if (!nomechanism(level)) return 0;
        ftp_dpl = level;
        return 1;
    }
    if (level == 2 && tlsmech()) {
        vxxprintf("Cannot set protection level to safe\n");
        return 0;
    }
    // The standard wants PBSZ before PROT. A failure here has already closed the connection or
    // found it lost, so PROT is not sent.
    if (level != 1 && setpbsz(8192) < 0) return 0;
    const char *arg = level == 1 ? "C" : level == 2 ? "S" : "P";
    if (ftpcmd("PROT", arg, -1, -1, ftp_vbm) != 2) return 0;
    ftp_dpl = level;
    return 1;
}

int fts_cpl(int level) {
    if (!auth_type) {
        if (!nomechanism(level)) return 0;
        ftp_cpl = level;
        return 1;
    }
    // CCC goes out while ftp_cpl still has its old value, so the request to drop protection is
    // itself protected. The level changes only after the server agrees.
    if (level == 1 && ftpcmd("CCC", nullptr, -1, -1, ftp_vbm) != 2) return 0;
    ftp_cpl = level;
    return 1;
}

int ftp_dplok() {
    // An implicit-TLS connection has TLS on every data connection whatever PROT said.
    if (ftp_dpl >= ftp_dpl_want || (ftp_dpl >= 3 && ftp_dpl_want >= 3) || ssl_ftp_proxy) return 1;
    vxxprintf("?The server did not accept data protection level %s: nothing is sent in the "
              "clear (SET FTP DATA-PROTECTION-LEVEL CLEAR to allow it)\n",
              ftp_dpl_want == 2 ? "SAFE" : "PRIVATE");
    return 0;
}
