// Feeds the Kerberized rlogin record stream, keyed with a fixed test key, as a server
// would send it.  The first byte picks the form: bit 0 the V0.2 form (else V0.1), bit 1
// well-made records (else the rest is raw wire bytes).  Well-made: the rest is pieces,
// each a length byte and that many plaintext bytes, sealed here into one record each,
// with the inner length off by one when the length byte's top bit is set.  The in-band
// control marks are obeyed as on an encrypted K5 login.  Malformed data must end the
// read with 0 or -1, never the program, and nothing may be read outside a buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <krb5/krb5.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "core/globals.h"
#include "security/k5stream.h"

namespace {

krb5_context ctx = nullptr;
krb5_keyblock key {};

bool make_key() {
    if (krb5_init_context(&ctx) != 0) return false;
    char pw[] = "fuzz-records-password", sl[] = "TEST.LOCALhost";
    krb5_data pwd {KV5M_DATA, sizeof pw - 1, pw}, salt {KV5M_DATA, sizeof sl - 1, sl};
    return krb5_c_string_to_key(ctx, ENCTYPE_AES128_CTS_HMAC_SHA1_96, &pwd, &salt, &key) == 0;
}

std::string be32(uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// A record as the server seals it; iv the server's output vector (empty for V0.1).
std::string seal(const std::string &data, bool v02, bool bad_inner, std::string &iv) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::string plain = v02 ? be32(bad_inner ? n + 1 : n) + data : data;
    size_t clen = 0;
    if (krb5_c_encrypt_length(ctx, key.enctype, plain.size(), &clen)) return "";
    std::string rec = be32(n);
    rec.resize(4 + clen);
    krb5_data p {KV5M_DATA, static_cast<unsigned>(plain.size()), plain.data()};
    krb5_enc_data e {};
    e.ciphertext.data = rec.data() + 4;
    e.ciphertext.length = static_cast<unsigned>(clen);
    krb5_data ivd {KV5M_DATA, static_cast<unsigned>(iv.size()), iv.data()};
    if (krb5_c_encrypt(ctx, &key, 1026, v02 ? &ivd : nullptr, &p, &e)) return "";
    return rec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        quiet = 1;
        return make_key() && std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    if (!once || size < 1 || size > 8192) return 0;
    const bool v02 = in[0] & 1, made = in[0] & 2;
    std::string wire;
    if (made) {
        size_t bs = 0;
        krb5_c_block_size(ctx, key.enctype, &bs);
        std::string iv(bs, '\1');
        for (size_t at = 1; at < size;) {
            const size_t n = std::min<size_t>(in[at] & 0x7f, size - at - 1);
            wire += seal(std::string(reinterpret_cast<const char *>(in + at + 1), n), v02, in[at] & 0x80, iv);
            at += 1 + n;
        }
    } else {
        wire.assign(reinterpret_cast<const char *>(in + 1), size - 1);
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    // The whole stream is in the socket before the reads: a few records fit its buffer.
    if (write(sv[1], wire.data(), wire.size()) == static_cast<ssize_t>(wire.size())) {
        shutdown(sv[1], SHUT_WR);
        ttnproto = NP_EK5LOGIN;
        rlog_inband = v02;
        if (k5_stream_setup(key.enctype, key.contents, static_cast<int>(key.length), v02) == 0) {
            char buf[97];
            for (int i = 0; i < 4096; i++) {
                int n = krb5_des_read(sv[0], i % 3 ? buf : nullptr, static_cast<int>(sizeof buf), 0);
                if (n < 0 || (n == 0 && krb5_des_avail() == 0 && i % 3)) break;
                if (n > static_cast<int>(sizeof buf)) __builtin_trap();
            }
        }
        k5_stream_reset();
        ttnproto = 0;
        rlog_inband = 0;
    }
    close(sv[0]);
    close(sv[1]);
    return 0;
}
