// The encrypted stream of a Kerberized rlogin connection: one record per write, a 4-byte
// big-endian length and the ciphertext (key usage 1026); the V0.2 form also carries the
// length inside the plaintext and chains initial vectors from record to record.
//
// A record is trusted for nothing: its length is checked against the library's size for
// it and against the buffers before anything is read, and a V0.2 inner length that does
// not match fails the read.  Decrypted bytes beyond what the caller asked for wait in a
// store of 65536 bytes and go out before a new record is read.
#include "security/k5stream.h"

#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "security/k5rlogin.h"
#include "security/k5u2u.h"

#include <krb5/krb5.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int CIPHER_MAX = 10240;
constexpr int STORE_MAX = 65536;
constexpr krb5_keyusage USAGE = 1026;

krb5_context sctx = nullptr;
krb5_keyblock *skey = nullptr;
bool rlog_encrypt = false, use_ivecs = false, do_lencheck = false;
std::vector<char> store;
size_t spos = 0, nstored = 0;
std::string ivec_in[2], ivec_out[2];

// Reads exactly n bytes; the count read (short at the end of the stream), or -1.
int readn(int fd, char *p, int n) {
    int got = 0;
    while (got < n) {
        ssize_t r = read(fd, p + got, static_cast<size_t>(n - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got ? got : -1;
        if (r == 0) break;
        got += static_cast<int>(r);
    }
    return got;
}

krb5_data ivdata(std::string &v) {
    krb5_data d {};
    d.data = v.data();
    d.length = static_cast<unsigned int>(v.size());
    return d;
}

// Copies up to n stored bytes out; the count.
int take(char *buf, int n) {
    int k = static_cast<int>(std::min<size_t>(nstored, static_cast<size_t>(n)));
    if (buf && k > 0) std::memcpy(buf, store.data() + spos, static_cast<size_t>(k));
    spos += static_cast<size_t>(k);
    nstored -= static_cast<size_t>(k);
    if (!nstored) spos = 0;
    return k;
}

// The control marks a V0.2 server puts into the stream, obeyed in the record just
// stored; a mark split across records stays data.
void obey_marks() {
    unsigned char *s = reinterpret_cast<unsigned char *>(store.data());
    size_t n = nstored, i = 0;
    while (i + 1 < n) {
        if (s[i] != 0xff || s[i + 1] != 0xff) {
            i++;
            continue;
        }
        int c = rlog_ctrl(s + i, static_cast<int>(n - i));
        if (c > 0) {
            std::memmove(s + i, s + i + c, n - i - static_cast<size_t>(c));
            n -= static_cast<size_t>(c);
            if (c == 2) i += 2;   // the quoted pair is data now
        } else if (c < 0) {
            const size_t k = i + static_cast<size_t>(-c);
            std::memmove(s, s + k, n - k);
            n -= k;
            i = 0;
        } else {
            i++;
        }
    }
    nstored = n;
}

void stream_clear() {
    if (skey && sctx) krb5_free_keyblock(sctx, skey);
    skey = nullptr;
    if (sctx) krb5_free_context(sctx);
    sctx = nullptr;
    rlog_encrypt = use_ivecs = do_lencheck = false;
    // What the last connection decrypted is wiped; a store never used is not made, since
    // every connection's reset would otherwise fill 64 KiB that a plain session never reads.
    std::fill(store.begin(), store.end(), 0);
    spos = nstored = 0;
    for (auto *v : {&ivec_in[0], &ivec_in[1], &ivec_out[0], &ivec_out[1]}) v->clear();
}

}  // namespace

// A new connection: the stream and what the Kerberized handshakes kept for it.
void k5_stream_reset() {
    stream_clear();
    k5_rlogin_reset();
    k5_u2u_reset();
}

int k5_stream_setup(int enctype, const unsigned char *key, int length, int v02) {
    stream_clear();
    if (krb5_init_context(&sctx) != 0) {
        sctx = nullptr;
        return -1;
    }
    krb5_keyblock kb {};
    kb.enctype = enctype;
    kb.length = static_cast<unsigned int>(length);
    kb.contents = const_cast<krb5_octet *>(key);
    if (krb5_copy_keyblock(sctx, &kb, &skey) != 0) {
        stream_clear();
        return -1;
    }
    do_lencheck = true;
    use_ivecs = v02 != 0;
    if (use_ivecs) {
        size_t bs = 0;
        if (krb5_c_block_size(sctx, enctype, &bs) != 0 || bs == 0) {
            vxxprintf("fatal kerberos 5 crypto library error\n");
            stream_clear();
            return -1;
        }
        // The client's vectors: input 1, output 0 for the primary stream; 3 and 2 for the other.
        ivec_in[0].assign(bs, '\1');
        ivec_out[0].assign(bs, '\0');
        ivec_in[1].assign(bs, '\3');
        ivec_out[1].assign(bs, '\2');
    }
    rlog_encrypt = true;
    return 0;
}

int krb5_des_avail() { return static_cast<int>(nstored); }

int krb5_des_read(int fd, char *buf, int size, int idx) {
    if (!rlog_encrypt) {
        if (!buf || size <= 0) return 0;
        ssize_t r;
        do r = read(fd, buf, static_cast<size_t>(size));
        while (r < 0 && errno == EINTR);
        return static_cast<int>(r);
    }
    if (idx < 0 || idx > 1) idx = 0;
    // Bytes already decrypted are delivered without waiting for another record.
    if (buf && nstored > 0) return take(buf, size);
    if (!buf && nstored > 0) return 0;
    // One record: its length, the first byte 0 (others skipped while resynchronising).
    unsigned char len[4];
    for (;;) {
        int r = readn(fd, reinterpret_cast<char *>(len), 1);
        if (r <= 0) return r;
        if (!do_lencheck || len[0] == 0) break;
    }
    if (readn(fd, reinterpret_cast<char *>(len + 1), 3) != 3) return 0;   // a short read is no count
    const unsigned int L = (static_cast<unsigned>(len[0]) << 24) | (len[1] << 16) | (len[2] << 8) | len[3];
    size_t clen = 0;
    krb5_error_code code = L <= CIPHER_MAX ? krb5_c_encrypt_length(sctx, skey->enctype, L + (use_ivecs ? 4 : 0), &clen)
                                           : 0;
    if (code) {
        errno = static_cast<int>(code);
        return -1;
    }
    if (L > CIPHER_MAX || clen == 0 || clen > CIPHER_MAX) {
        vxxprintf("Read size problem.\r\n");
        return 0;
    }
    std::vector<char> cipher(clen);
    int r = readn(fd, cipher.data(), static_cast<int>(clen));
    if (r != static_cast<int>(clen)) {
        vxxprintf("Read error: length received %d != expected %d.\r\n", r, static_cast<int>(clen));
        return r > 0 ? 0 : r;
    }
    krb5_enc_data in {};
    in.enctype = skey->enctype;
    in.ciphertext.data = cipher.data();
    in.ciphertext.length = static_cast<unsigned int>(clen);
    std::vector<char> plain(clen);
    krb5_data out {};
    out.data = plain.data();
    out.length = static_cast<unsigned int>(clen);
    krb5_data iv = use_ivecs ? ivdata(ivec_in[idx]) : krb5_data {};
    if ((code = krb5_c_decrypt(sctx, skey, USAGE, use_ivecs ? &iv : nullptr, &in, &out))) {
        vxxprintf("Cannot decrypt data from network: %s\r\n", k5_error_text(sctx, code).c_str());
        errno = EIO;
        return -1;
    }
    size_t at = 0;
    if (use_ivecs) {
        if (out.length < 4) {
            errno = EIO;
            return -1;
        }
        const unsigned char *q = reinterpret_cast<unsigned char *>(out.data);
        unsigned int inner = (static_cast<unsigned>(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
        if (inner != L) {
            errno = EIO;
            return -1;
        }
        at = 4;
    }
    if (out.length < at + L || L > STORE_MAX) {
        errno = EIO;
        return -1;
    }
    // The store is empty here: what was in it went to the caller first.
    if (store.size() < STORE_MAX) store.assign(STORE_MAX, 0);
    std::memcpy(store.data(), out.data + at, L);
    spos = 0;
    nstored = L;
    if (rlog_inband && (ttnproto == NP_K5LOGIN || ttnproto == NP_EK5LOGIN)) obey_marks();
    if (!buf) return 0;
    return take(buf, size);
}

int krb5_des_write(int fd, const char *buf, int n, int idx) {
    if (!rlog_encrypt) {
        int done = 0;
        while (done < n) {
            ssize_t r = write(fd, buf + done, static_cast<size_t>(n - done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return -1;
            done += static_cast<int>(r);
        }
        return n;
    }
    if (n < 0 || n > CIPHER_MAX + 4 || (n > 0 && !buf)) return -1;
    if (idx < 0 || idx > 1) idx = 0;
    std::string plain;
    const unsigned char L[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    if (use_ivecs) plain.append(reinterpret_cast<const char *>(L), 4);
    plain.append(buf, static_cast<size_t>(n));
    size_t clen = 0;
    krb5_error_code code = krb5_c_encrypt_length(sctx, skey->enctype, plain.size(), &clen);
    if (code || clen > CIPHER_MAX) {
        vxxprintf("Write encrypt problem: %s.\r\n", code ? k5_error_text(sctx, code).c_str() : "too long");
        errno = EIO;
        return -1;
    }
    std::string rec(reinterpret_cast<const char *>(L), 4);
    rec.resize(4 + clen);
    krb5_data in {};
    in.data = plain.data();
    in.length = static_cast<unsigned int>(plain.size());
    krb5_enc_data out {};
    out.ciphertext.data = rec.data() + 4;
    out.ciphertext.length = static_cast<unsigned int>(clen);
    krb5_data iv = use_ivecs ? ivdata(ivec_out[idx]) : krb5_data {};
    if ((code = krb5_c_encrypt(sctx, skey, USAGE, use_ivecs ? &iv : nullptr, &in, &out))) {
        vxxprintf("Write encrypt problem: %s.\r\n", k5_error_text(sctx, code).c_str());
        errno = EIO;
        return -1;
    }
    rec.resize(4 + out.ciphertext.length);
    ssize_t w;
    do w = write(fd, rec.data(), rec.size());
    while (w < 0 && errno == EINTR);
    if (w != static_cast<ssize_t>(rec.size())) {
        vxxprintf("Could not write out all data\r\n");
        return -1;
    }
    return n;
}

std::string k5_error_text(_krb5_context *ctx, long code) {
    if (!ctx) return "Kerberos error";
    const char *m = krb5_get_error_message(ctx, static_cast<krb5_error_code>(code));
    std::string s = m ? m : "";
    krb5_free_error_message(ctx, m);
    return s;
}

int k5_msg_write(int fd, const char *data, size_t n) {
    if (n > 0xffffffffu) return -1;
    std::string m = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)};
    if (n) m.append(data, n);
    size_t done = 0;
    while (done < m.size()) {
        ssize_t w = write(fd, m.data() + done, m.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        done += static_cast<size_t>(w);
    }
    return 0;
}

int k5_msg_read(int fd, std::string &out, size_t limit) {
    unsigned char len[4];
    if (readn(fd, reinterpret_cast<char *>(len), 4) != 4) return -1;
    const size_t n = (static_cast<size_t>(len[0]) << 24) | (len[1] << 16) | (len[2] << 8) | len[3];
    if (n > limit) return -1;
    out.assign(n, '\0');
    return n == 0 || readn(fd, out.data(), static_cast<int>(n)) == static_cast<int>(n) ? 0 : -1;
}
