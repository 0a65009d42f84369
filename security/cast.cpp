// CAST-128: key schedule and rounds.  Straight-line code over constant tables; no state
// but the caller's schedule, which the caller wipes when its key goes.
#include "security/cast.h"

#include <cstring>

#include "security/cast_sboxes.h"

using namespace cast_sbox;

namespace {

// The count is taken modulo 32, and 0 has its own path because shifting a 32-bit value by 32 is
// undefined in C++.
constexpr uint32_t rol(uint32_t v, uint32_t n) {
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}

// The mixed word's bytes, high byte first, index the four tables: 0x12345678 reads S1[0x12],
// S2[0x34], S3[0x56] and S4[0x78]. f2 and f3 change how km enters and the order of xor, minus and
// plus; sums wrap modulo 2^32.
uint32_t f1(uint32_t d, uint32_t km, uint32_t kr) {
    uint32_t i = rol(km + d, kr);
    return ((S1[i >> 24] ^ S2[(i >> 16) & 0xff]) - S3[(i >> 8) & 0xff]) + S4[i & 0xff];
}
uint32_t f2(uint32_t d, uint32_t km, uint32_t kr) {
    uint32_t i = rol(km ^ d, kr);
    return ((S1[i >> 24] - S2[(i >> 16) & 0xff]) + S3[(i >> 8) & 0xff]) ^ S4[i & 0xff];
}
uint32_t f3(uint32_t d, uint32_t km, uint32_t kr) {
    uint32_t i = rol(km - d, kr);
    return ((S1[i >> 24] + S2[(i >> 16) & 0xff]) ^ S3[(i >> 8) & 0xff]) - S4[i & 0xff];
}

// The index picks both the subkey pair and the function, so rounds 0, 3 and 6 use f1. Decryption
// must pass the index the round had in encryption.
uint32_t round_f(int r, uint32_t d, const cast_schedule *s) {   // r 0-based
    uint32_t km = s->sub[r].km, kr = s->sub[r].kr;
    switch (r % 3) {
    case 0: return f1(d, km, kr);
    case 1: return f2(d, km, kr);
    default: return f3(d, km, kr);
    }
}

// The schedule works on the key as four 32-bit words x and four z; byte n of a group
// is (word n/4 >> (24 - 8*(n%4))) & 0xff.
struct kwords { uint32_t w[4]; };
// For n = 0xD this takes word 3 and shifts by 16, giving the second byte from the top.
inline uint32_t byte_of(const kwords &k, int n) { return (k.w[n >> 2] >> (24 - 8 * (n & 3))) & 0xff; }

// One pass of the schedule: z from x, four subkeys from z, x from z, four subkeys from x.
void sched_pass(kwords &x, kwords &z, uint32_t *k, int pass) {
    // Both helpers read through references and see a word as soon as it is replaced, so statement
    // order is part of the algorithm: z.w[1] needs bytes 0 to 3 of the new z.w[0].
    auto xb = [&](int n) { return byte_of(x, n); };
    auto zb = [&](int n) { return byte_of(z, n); };
    z.w[0] = x.w[0] ^ S5[xb(0xD)] ^ S6[xb(0xF)] ^ S7[xb(0xC)] ^ S8[xb(0xE)] ^ S7[xb(0x8)];
    z.w[1] = x.w[2] ^ S5[zb(0x0)] ^ S6[zb(0x2)] ^ S7[zb(0x1)] ^ S8[zb(0x3)] ^ S8[xb(0xA)];
    z.w[2] = x.w[3] ^ S5[zb(0x7)] ^ S6[zb(0x6)] ^ S7[zb(0x5)] ^ S8[zb(0x4)] ^ S5[xb(0x9)];
    z.w[3] = x.w[1] ^ S5[zb(0xA)] ^ S6[zb(0x9)] ^ S7[zb(0xB)] ^ S8[zb(0x8)] ^ S6[xb(0xB)];
    if (pass == 0) {
        k[0] = S5[zb(0x8)] ^ S6[zb(0x9)] ^ S7[zb(0x7)] ^ S8[zb(0x6)] ^ S5[zb(0x2)];
        k[1] = S5[zb(0xA)] ^ S6[zb(0xB)] ^ S7[zb(0x5)] ^ S8[zb(0x4)] ^ S6[zb(0x6)];
        k[2] = S5[zb(0xC)] ^ S6[zb(0xD)] ^ S7[zb(0x3)] ^ S8[zb(0x2)] ^ S7[zb(0x9)];
        k[3] = S5[zb(0xE)] ^ S6[zb(0xF)] ^ S7[zb(0x1)] ^ S8[zb(0x0)] ^ S8[zb(0xC)];
    } else {
        k[0] = S5[zb(0x3)] ^ S6[zb(0x2)] ^ S7[zb(0xC)] ^ S8[zb(0xD)] ^ S5[zb(0x9)];
        k[1] = S5[zb(0x1)] ^ S6[zb(0x0)] ^ S7[zb(0xE)] ^ S8[zb(0xF)] ^ S6[zb(0xC)];
        k[2] = S5[zb(0x7)] ^ S6[zb(0x6)] ^ S7[zb(0x8)] ^ S8[zb(0x9)] ^ S7[zb(0x2)];
        k[3] = S5[zb(0x5)] ^ S6[zb(0x4)] ^ S7[zb(0xA)] ^ S8[zb(0xB)] ^ S8[zb(0x6)];
    }
    // x.w[0] comes from z alone; x.w[1] then reads the new x.w[0], and x.w[2] the new x.w[1].
    x.w[0] = z.w[2] ^ S5[zb(0x5)] ^ S6[zb(0x7)] ^ S7[zb(0x4)] ^ S8[zb(0x6)] ^ S7[zb(0x0)];
    x.w[1] = z.w[0] ^ S5[xb(0x0)] ^ S6[xb(0x2)] ^ S7[xb(0x1)] ^ S8[xb(0x3)] ^ S8[zb(0x2)];
    x.w[2] = z.w[1] ^ S5[xb(0x7)] ^ S6[xb(0x6)] ^ S7[xb(0x5)] ^ S8[xb(0x4)] ^ S5[zb(0x1)];
    x.w[3] = z.w[3] ^ S5[xb(0xA)] ^ S6[xb(0x9)] ^ S7[xb(0xB)] ^ S8[xb(0x8)] ^ S6[zb(0x3)];
    if (pass == 0) {
        k[4] = S5[xb(0x3)] ^ S6[xb(0x2)] ^ S7[xb(0xC)] ^ S8[xb(0xD)] ^ S5[xb(0x8)];
        k[5] = S5[xb(0x1)] ^ S6[xb(0x0)] ^ S7[xb(0xE)] ^ S8[xb(0xF)] ^ S6[xb(0xD)];
        k[6] = S5[xb(0x7)] ^ S6[xb(0x6)] ^ S7[xb(0x8)] ^ S8[xb(0x9)] ^ S7[xb(0x3)];
        k[7] = S5[xb(0x5)] ^ S6[xb(0x4)] ^ S7[xb(0xA)] ^ S8[xb(0xB)] ^ S8[xb(0x7)];
    } else {
        k[4] = S5[xb(0x8)] ^ S6[xb(0x9)] ^ S7[xb(0x7)] ^ S8[xb(0x6)] ^ S5[xb(0x3)];
        k[5] = S5[xb(0xA)] ^ S6[xb(0xB)] ^ S7[xb(0x5)] ^ S8[xb(0x4)] ^ S6[xb(0x7)];
        k[6] = S5[xb(0xC)] ^ S6[xb(0xD)] ^ S7[xb(0x3)] ^ S8[xb(0x2)] ^ S7[xb(0x8)];
        k[7] = S5[xb(0xE)] ^ S6[xb(0xF)] ^ S7[xb(0x1)] ^ S8[xb(0x0)] ^ S8[xb(0xD)];
    }
}

uint32_t get32(const unsigned char *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void put32(unsigned char *p, uint32_t v) {
    p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v;
}

}  // namespace

// s->length is read here, so it must hold a value before a direct call: 0 becomes 16, while
// another value stays and later decides the round count. x and z carry over from pass to pass.
void cast_key_sched(cast_schedule *s, const unsigned char key[16]) {
    kwords x{}, z{};
    for (int i = 0; i < 4; i++) x.w[i] = get32(key + 4 * i);
    uint32_t k[32];
    // Two passes give Km1..Km16, two more Kr1..Kr16; the second and fourth pass take
    // their subkey bytes from the other positions of the published construction.
    sched_pass(x, z, k, 0);
    sched_pass(x, z, k + 8, 1);
    sched_pass(x, z, k + 16, 0);
    sched_pass(x, z, k + 24, 1);
    for (int i = 0; i < 16; i++) {
        s->sub[i].km = k[i];
        s->sub[i].kr = k[16 + i] & 31;
    }
    if (s->length == 0) s->length = 16;
    // Writing through a volatile pointer keeps the compiler from dropping these stores to an array
    // that is about to die.
    volatile uint32_t *wipe = k;
    for (int i = 0; i < 32; i++) wipe[i] = 0;
}

// The length is clamped to 0..16 and the key zero-padded: 5 bytes are followed by 11 zeros. With
// length 0 the key pointer is not read.
void cast5_key_sched(cast_schedule *s, const unsigned char *key, int length) {
    unsigned char padded[16] = {};
    if (length < 0) length = 0;
    if (length > 16) length = 16;
    if (length) std::memcpy(padded, key, length);
    s->length = length;
    cast_key_sched(s, padded);
    // Set again because cast_key_sched turns a length of 0 into 16, which would select 16 rounds
    // instead of 12.
    s->length = length;
    volatile unsigned char *wipe = padded;
    for (int i = 0; i < 16; i++) wipe[i] = 0;
}

void vx_cast128_key_sched(cast_schedule *s, const unsigned char key[16]) {
    cast5_key_sched(s, key, 16);
}

void vx_cast5_40_key_sched(cast_schedule *s, const unsigned char key[5]) {
    cast5_key_sched(s, key, 5);
}

// A Feistel network: only the subkey order differs between directions, so decrypting with 12
// rounds starts at index 11 and ends at 0.
void vx_cast_ecb_crypt(uint32_t half[2], const cast_schedule *s, int decrypt) {
    const int rounds = s->length > 10 ? 16 : 12;
    uint32_t l = half[0], r = half[1];
    for (int i = 0; i < rounds; i++) {
        int ri = decrypt ? rounds - 1 - i : i;
        uint32_t t = l ^ round_f(ri, r, s);
        l = r;
        r = t;
    }
    // The halves are stored crossed, undoing the last round's swap; without this the same loop
    // could not decrypt.
    half[0] = r;
    half[1] = l;
}

void vx_cast_ecb_encrypt(unsigned char out[8], const unsigned char in[8],
                         const cast_schedule *s, int decrypt) {
    // Both halves are loaded, high byte first, before anything is written, so out and in may be
    // the same buffer.
    uint32_t h[2] = {get32(in), get32(in + 4)};
    vx_cast_ecb_crypt(h, s, decrypt);
    put32(out, h[0]);
    put32(out + 4, h[1]);
}
