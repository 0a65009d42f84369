// The Telnet encryption types: DES, triple DES, CAST-128 and CAST5-40, each in 64-bit
// cipher feedback and output feedback mode, and the table of their rows.
// Invariants: one record per type, reset for every connection and wiped when it ends;
// a stream's key lives only in its record and its cipher context; keys never reach a
// trace or the debug log (IVs and key ids, which cross the wire anyway, may).
// DES and triple DES blocks come from the crypto library through a library context of
// our own (DES needs its legacy provider); the feedback steps are ours.
#include "security/encrypt.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "security/cast.h"

namespace {

enum cipher_kind { K_DES, K_DES3, K_CAST40, K_CAST128 };

constexpr int FB64_IV = 1, FB64_IV_OK = 2, FB64_IV_BAD = 3;

// The library's DES ciphers, fetched once into our own library context.
struct des_lib {
    OSSL_LIB_CTX *ctx = nullptr;
    EVP_CIPHER *des = nullptr, *des3 = nullptr;
    OSSL_PROVIDER *dflt = nullptr, *legacy = nullptr;   // held until the context goes
    bool tried = false;
    ~des_lib() {
        EVP_CIPHER_free(des);
        EVP_CIPHER_free(des3);
        if (legacy) OSSL_PROVIDER_unload(legacy);
        if (dflt) OSSL_PROVIDER_unload(dflt);
        OSSL_LIB_CTX_free(ctx);
    }
};
des_lib deslib;

void des_load() {
    if (deslib.tried) return;
    deslib.tried = true;
    deslib.ctx = OSSL_LIB_CTX_new();
    if (!deslib.ctx) return;
    OSSL_PROVIDER *dflt = deslib.dflt = OSSL_PROVIDER_load(deslib.ctx, "default");
    OSSL_PROVIDER *legacy = deslib.legacy = OSSL_PROVIDER_load(deslib.ctx, "legacy");
    if (dflt) deslib.des3 = EVP_CIPHER_fetch(deslib.ctx, "DES-EDE3-ECB", nullptr);
    if (legacy) deslib.des = EVP_CIPHER_fetch(deslib.ctx, "DES-ECB", nullptr);
    if (!deslib.des) dodebug(DEB_LABEL, "fb64 DES withdrawn: the legacy provider did not load");
    if (!deslib.des3) dodebug(DEB_LABEL, "fb64 triple DES withdrawn: no cipher");
}

struct fb64_stream {
    unsigned char shift_reg[8], key_block[8], iv[8];
    unsigned char stream_key[24];
    EVP_CIPHER_CTX *ctx;        // DES and triple DES: the stream's schedule
    cast_schedule cast;         // CAST: the stream's schedule
    int pos;
};

struct fb64_state {
    cipher_kind kind;
    int ofb;                    // 1: output feedback
    int type;                   // the wire type number
    unsigned char krbdes_key[24];
    EVP_CIPHER_CTX *key_ctx;    // schedule of krbdes_key (DES kinds)
    unsigned char iv_offer[8];
    int start_pending;
    int neg_state[2];           // 0 input, 1 output
    int keyed;
    fb64_stream stream[2];      // 0 input, 1 output
};

// One record per type (a template argument must name a whole object, not an element).
fb64_state des_cfb, des_ofb, des3_cfb, des3_ofb, castexp_cfb, castexp_ofb, cast_cfb, cast_ofb;

void wipe(void *p, size_t n) {
    volatile unsigned char *v = static_cast<volatile unsigned char *>(p);
    while (n--) *v++ = 0;
}

void free_ctx(EVP_CIPHER_CTX *&c) {
    EVP_CIPHER_CTX_free(c);   // clears the schedule it held
    c = nullptr;
}

void fb64_clear(fb64_state &r) {
    free_ctx(r.key_ctx);
    free_ctx(r.stream[0].ctx);
    free_ctx(r.stream[1].ctx);
    cipher_kind k = r.kind;
    int ofb = r.ofb, type = r.type;
    wipe(&r, sizeof r);
    r.kind = k;
    r.ofb = ofb;
    r.type = type;
    r.neg_state[0] = r.neg_state[1] = -1;
}

// The FIPS 74 weak and semi-weak DES keys, compared with parity bits ignored.
constexpr unsigned char weak_keys[16][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E}, {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE}, {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1}, {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1}, {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE}, {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E}, {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE}, {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1}};

}  // namespace

// Odd parity in the low bit of every byte.
void des_set_odd_parity(unsigned char k[8]) {
    for (int i = 0; i < 8; i++) {
        unsigned char b = k[i] & 0xFE;
        int ones = __builtin_popcount(b);
        k[i] = b | (ones % 2 == 0 ? 1 : 0);
    }
}

// 0 good, -1 bad parity, -2 weak or semi-weak.
int des_check_key(const unsigned char k[8]) {
    for (int i = 0; i < 8; i++)
        if (__builtin_popcount(k[i]) % 2 == 0) return -1;
    for (auto &w : weak_keys) {
        int same = 1;
        for (int i = 0; i < 8 && same; i++) same = (k[i] & 0xFE) == (w[i] & 0xFE);
        if (same) return -2;
    }
    return 0;
}

bool fb64_des_available() {
    des_load();
    return deslib.des && deslib.des3;
}

namespace {

// Makes the schedule (cipher context) of an 8- or 24-byte key; complaints are printed
// and the work goes on, as the peer will find out from the stream itself.
void make_sched(EVP_CIPHER_CTX *&c, const unsigned char *key, bool triple, const char *tail) {
    des_load();
    for (int i = 0; i < (triple ? 3 : 1); i++) {
        int x = des_check_key(key + 8 * i);
        if (x == -1) vxxprintf("?Invalid DES key specified for encryption%s", tail);
        else if (x == -2) vxxprintf("?Weak DES key specified for encryption%s", tail);
    }
    free_ctx(c);
    EVP_CIPHER *ci = triple ? deslib.des3 : deslib.des;
    c = ci ? EVP_CIPHER_CTX_new() : nullptr;
    if (!c || !EVP_EncryptInit_ex2(c, ci, key, nullptr, nullptr)) {
        free_ctx(c);
        vxxprintf("?Key Schedule not created by encryption%s", tail);
        return;
    }
    EVP_CIPHER_CTX_set_padding(c, 0);
}

void des_block(EVP_CIPHER_CTX *c, unsigned char *out, const unsigned char *in) {
    int n = 0;
    if (!c || !EVP_EncryptUpdate(c, out, &n, in, 8) || n != 8) std::memset(out, 0, 8);
}

void block(fb64_state &r, fb64_stream &s, unsigned char *out, const unsigned char *in) {
    if (r.kind == K_DES || r.kind == K_DES3) des_block(s.ctx, out, in);
    else vx_cast_ecb_encrypt(out, in, &s.cast, 0);
}

int key_bytes(const fb64_state &r) {
    switch (r.kind) {
    case K_DES: return 8;
    case K_DES3: return 24;
    case K_CAST40: return 5;
    default: return 16;
    }
}

void stream_sched(fb64_state &r, fb64_stream &s, const char *tail) {
    if (r.kind == K_CAST128) vx_cast128_key_sched(&s.cast, s.stream_key);
    else if (r.kind == K_CAST40) vx_cast5_40_key_sched(&s.cast, s.stream_key);
    else make_sched(s.ctx, s.stream_key, r.kind == K_DES3, tail);
}

void fb64_stream_key(fb64_state &r, const unsigned char *key, fb64_stream &s) {
    std::memcpy(s.stream_key, key, key_bytes(r));
    stream_sched(r, s, r.kind == K_DES3 ? " [DES3 key]\r\n" : "\r\n");
    std::memcpy(s.shift_reg, s.iv, 8);
    s.pos = 8;
}

void fb64_stream_iv(fb64_state &r, const unsigned char *iv, fb64_stream &s) {
    std::memcpy(s.iv, iv, 8);
    std::memcpy(s.shift_reg, iv, 8);
    stream_sched(r, s, r.kind == K_DES3 ? " [DES3 iv]\r\n" : "\r\n");
    s.pos = 8;
}

const char *tname(const fb64_state &r) { return enc_type_name(r.type); }

void fb64_init(fb64_state &r) { fb64_clear(r); }

int fb64_start(fb64_state &r, int dir) {
    if (dir != DIR_ENCRYPT) return r.neg_state[0];   // input starts when the IV comes
    int &st = r.neg_state[1];
    if (st == -1) st = 7;
    if (!(st & 1)) return st;
    if (!r.keyed) {
        r.start_pending = 1;
        return st;
    }
    if (r.kind == K_CAST40 || r.kind == K_CAST128) {
        // Each further offer on the connection is the encryption of the previous one.
        vx_cast_ecb_encrypt(r.iv_offer, r.iv_offer, &r.stream[1].cast, 0);
    } else {
        unsigned char rnd[8];
        if (RAND_bytes(rnd, 8) != 1) {
            dodebug(DEB_LABEL, "fb64_start no random bytes");
            st = -1;
            return st;
        }
        des_block(r.key_ctx, r.iv_offer, rnd);
        wipe(rnd, 8);
    }
    unsigned char d[10] = {static_cast<unsigned char>(r.type), FB64_IV};
    std::memcpy(d + 2, r.iv_offer, 8);
    if (r.kind == K_DES || r.kind == K_DES3)
        encrypt_trace(std::string("TELNET SENT SB ENCRYPTION IS ") + tname(r) + " FB64_IV " +
              encrypt_hex(r.iv_offer, 8) + "IAC SE");
    encrypt_send_sb(ENCRYPT_IS, d, 10);
    st = (st & ~1) | 2;
    return st;
}

void send_iv_answer(fb64_state &r, int answer) {
    unsigned char d[2] = {static_cast<unsigned char>(r.type), static_cast<unsigned char>(answer)};
    if (r.kind == K_DES || r.kind == K_DES3)
        encrypt_trace(std::string("TELNET SENT SB ENCRYPTION REPLY ") + tname(r) +
              (answer == FB64_IV_OK ? " FB64_IV_OK " : " FB64_IV_BAD ") + "IAC SE");
    encrypt_send_sb(ENCRYPT_REPLY, d, 2);
}

int fb64_is(fb64_state &r, const unsigned char *data, int n) {
    if (encrypt_sending_held()) return r.neg_state[0];
    if (n >= 1 && data[0] == FB64_IV) {
        if (n - 1 == 8) {
            fb64_stream_iv(r, data + 1, r.stream[0]);
            send_iv_answer(r, FB64_IV_OK);
            r.neg_state[0] = 7;
            return 7;
        }
        r.neg_state[0] = -1;
    }
    send_iv_answer(r, FB64_IV_BAD);
    return r.neg_state[0];
}

int fb64_reply(fb64_state &r, const unsigned char *data, int n) {
    int &st = r.neg_state[1];
    if (n >= 1 && data[0] == FB64_IV_OK) {
        fb64_stream_iv(r, r.iv_offer, r.stream[1]);
        const unsigned char zero = 0;
        encrypt_send_keyid(DIR_ENCRYPT, &zero, 1, 1);
        st = st == -1 ? 5 : (st & ~2);
    } else if (n >= 1 && data[0] == FB64_IV_BAD) {
        std::memset(r.iv_offer, 0, 8);
        fb64_stream_iv(r, r.iv_offer, r.stream[1]);
        st = -1;
    } else {
        st = -1;
    }
    return st;
}

int fb64_keyid(fb64_state &r, int dir, const unsigned char *kp, int *lenp) {
    int &st = r.neg_state[dir == DIR_ENCRYPT ? 1 : 0];
    if (*lenp != 1 || kp[0] != 0) {
        *lenp = 0;
        return st;
    }
    st = st == -1 ? 3 : (st & ~4);
    return st;
}

// A refused key is recorded in the debug log only, by its length.
void short_key(const char *fmt, const session_key_info *k, int need) {
    char t[64];
    std::snprintf(t, sizeof t, fmt, k ? k->length : 0, need);
    dodebug(DEB_LABEL, t);
}

void after_key(fb64_state &r) {
    r.keyed = 1;
    if (r.start_pending) {
        r.start_pending = 0;
        fb64_start(r, DIR_ENCRYPT);
    }
}

// Output feedback with both directions under one key would XOR the same key stream
// into both directions (the stream ignores the IV), so such a key is refused for it.
int refuse_shared_ofb(fb64_state &r, bool shared) {
    if (r.ofb && shared) {
        dodebug(DEB_LABEL, "fb64_session both directions would share one OFB64 key stream");
        return -1;
    }
    return 0;
}

int des_session(fb64_state &r, const session_key_info *k, int server) {
    if (!k || !k->data || k->length < 8) {
        short_key("Can't set DES session key (%d < %d)", k, 8);
        return -1;
    }
    bool split = k->type != 1 && k->length >= 16;
    if (refuse_shared_ofb(r, !split)) return -1;
    unsigned char d0[8], d1[8];
    std::memcpy(d0, k->data, 8);
    std::memcpy(d1, split ? k->data + 8 : k->data, 8);
    if (k->type != 1) {
        des_set_odd_parity(d0);
        des_set_odd_parity(d1);
    }
    // The server's output runs under d1, the client's under d0.
    fb64_stream_key(r, server ? d0 : d1, r.stream[0]);
    fb64_stream_key(r, server ? d1 : d0, r.stream[1]);
    std::memcpy(r.krbdes_key, d0, 8);
    make_sched(r.key_ctx, r.krbdes_key, false, "\n");
    wipe(d0, 8);
    wipe(d1, 8);
    after_key(r);
    return 0;
}

int des3_session(fb64_state &r, const session_key_info *k, int server) {
    if (!k || !k->data || k->length < 16 || k->type == 1) {
        short_key("Can't set 3DES session key (%d < %d)", k, 16);
        return -1;
    }
    int n = k->length / 8;
    static constexpr int setb[8][3] = {{0}, {0}, {1, 0, 1}, {1, 2, 0}, {1, 3, 0}, {1, 3, 4}, {3, 4, 5}};
    int a[3] = {0, 1, n == 2 ? 0 : 2};
    int b[3];
    for (int i = 0; i < 3; i++) b[i] = n >= 7 ? a[i] : setb[n][i];
    if (refuse_shared_ofb(r, n >= 7)) return -1;
    unsigned char ka[24], kb[24];
    for (int i = 0; i < 3; i++) {
        std::memcpy(ka + 8 * i, k->data + 8 * a[i], 8);
        std::memcpy(kb + 8 * i, k->data + 8 * b[i], 8);
        des_set_odd_parity(ka + 8 * i);
        des_set_odd_parity(kb + 8 * i);
    }
    // The server's output and the client's input run under set A.
    fb64_stream_key(r, server ? kb : ka, r.stream[0]);
    fb64_stream_key(r, server ? ka : kb, r.stream[1]);
    std::memcpy(r.krbdes_key, kb, 24);
    make_sched(r.key_ctx, r.krbdes_key, true, server ? " [DES3,server]\r\n" : " [DES3,client]\r\n");
    wipe(ka, 24);
    wipe(kb, 24);
    after_key(r);
    return 0;
}

int cast_session(fb64_state &r, const session_key_info *k, int server) {
    const int b = r.kind == K_CAST128 ? 16 : 5;
    if (!k || !k->data || k->length < b) {
        short_key("Can't set CAST session key (%d < %d)", k, b);
        return -1;
    }
    bool split = k->length >= 2 * b;
    if (refuse_shared_ofb(r, !split)) return -1;
    const unsigned char *k0 = k->data, *k1 = split ? k->data + b : k->data;
    unsigned char t0[16] = {}, t1[16] = {};
    std::memcpy(t0, k0, b);
    std::memcpy(t1, k1, b);
    // The server's output and the client's input run under k1.
    fb64_stream_key(r, server ? t0 : t1, r.stream[0]);
    fb64_stream_key(r, server ? t1 : t0, r.stream[1]);
    wipe(t0, 16);
    wipe(t1, 16);
    if (k->length >= 2 * b + 8) std::memcpy(r.iv_offer, k->data + 2 * b, 8);
    else std::memset(r.iv_offer, 0, 8);
    after_key(r);
    return 0;
}

int fb64_session(fb64_state &r, const session_key_info *k, int server) {
    switch (r.kind) {
    case K_DES: return des_session(r, k, server);
    case K_DES3: return des3_session(r, k, server);
    default: return cast_session(r, k, server);
    }
}

// The feedback steps.  A new block is made when pos reaches 8: CFB from the last
// cipher block, OFB from the previous key-stream block.
void fb_encrypt(fb64_state &r, unsigned char *p, int n) {
    fb64_stream &s = r.stream[1];
    for (int i = 0; i < n; i++) {
        if (s.pos >= 8) {
            block(r, s, s.key_block, r.ofb ? s.key_block : s.shift_reg);
            s.pos = 0;
        }
        p[i] ^= s.key_block[s.pos];
        if (!r.ofb) s.shift_reg[s.pos] = p[i];
        s.pos++;
    }
}

int fb_decrypt(fb64_state &r, int c) {
    fb64_stream &s = r.stream[0];
    if (s.pos >= 8) {
        block(r, s, s.key_block, r.ofb ? s.key_block : s.shift_reg);
        s.pos = 0;
    }
    int at = s.pos++;
    if (!r.ofb) s.shift_reg[at] = static_cast<unsigned char>(c);
    return (c ^ s.key_block[at]) & 0xff;
}

// The rows' members: thin wrappers binding each type to its record.
template <fb64_state &R>
struct member {
    static void encrypt(unsigned char *p, int n) { fb_encrypt(R, p, n); }
    static int decrypt(int c) { return fb_decrypt(R, c); }
    static void init(int) { fb64_init(R); }
    static int start(int dir, int) { return fb64_start(R, dir); }
    static int is(const unsigned char *d, int n) { return fb64_is(R, d, n); }
    static int reply(const unsigned char *d, int n) { return fb64_reply(R, d, n); }
    static int session(const session_key_info *k, int server) { return fb64_session(R, k, server); }
    static int keyid(int dir, const unsigned char *kp, int *lenp) { return fb64_keyid(R, dir, kp, lenp); }
};

template <fb64_state &R>
constexpr encryption_entry row(const char *name, int type) {
    using m = member<R>;
    return {name, type, m::encrypt, m::decrypt, m::init, m::start, m::is, m::reply, m::session,
            m::keyid, nullptr};
}

struct kinds_set {
    kinds_set() {
        auto set = [](fb64_state &r, cipher_kind k, int ofb, int type) {
            r.kind = k;
            r.ofb = ofb;
            r.type = type;
            r.neg_state[0] = r.neg_state[1] = -1;
        };
        set(des_cfb, K_DES, 0, 1);
        set(des_ofb, K_DES, 1, 2);
        set(des3_cfb, K_DES3, 0, 3);
        set(des3_ofb, K_DES3, 1, 4);
        set(castexp_cfb, K_CAST40, 0, 8);
        set(castexp_ofb, K_CAST40, 1, 9);
        set(cast_cfb, K_CAST128, 0, 10);
        set(cast_ofb, K_CAST128, 1, 11);
    }
} kinds_setter;

}  // namespace

// Table order is the order of the SUPPORT list and of key installation.
const encryption_entry encryptions[] = {
    row<des3_cfb>("DES3_CFB64", 3),     row<cast_cfb>("CAST128_CFB64", 10),
    row<des_cfb>("DES_CFB64", 1),       row<castexp_cfb>("CAST5_40_CFB64", 8),
    row<des3_ofb>("DES3_OFB64", 4),     row<cast_ofb>("CAST128_OFB64", 11),
    row<des_ofb>("DES_OFB64", 2),       row<castexp_ofb>("CAST5_40_OFB64", 9),
    {},
};
const int nencryptions = static_cast<int>(std::size(encryptions)) - 1;

void fb64_wipe_all() {
    for (auto *r : {&des_cfb, &des_ofb, &des3_cfb, &des3_ofb, &castexp_cfb, &castexp_ofb,
                    &cast_cfb, &cast_ofb})
        fb64_clear(*r);
}
