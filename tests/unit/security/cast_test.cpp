// CAST-128 against the published vectors: single blocks at 128, 80 and 40 bits, the
// million-step maintenance test, and the round count following the recorded length.
#include "security/cast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// High nibble goes first and letters are upper case, so byte 0x2B gives "2B"; the expected strings
// are compared as text and must be written the same way.
std::string hex(const unsigned char *p, int n) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; i++) { s += d[p[i] >> 4]; s += d[p[i] & 15]; }
    return s;
}

const unsigned char vkey[16] = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                                0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};
const unsigned char vplain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

TEST(Cast, SingleBlockVectorsAndRoundTrip) {
    // The shorter lengths use the leading bytes of vkey: 5 takes 01 23 45 67 12, and the nonzero
    // bytes after them must not affect the result.
    struct { int len; const char *cipher; } cases[] = {
        {16, "238B4FE5847E44B2"}, {10, "EB6A711A2C02271B"}, {5, "7AC816D16E9B302E"}};
    for (auto &c : cases) {
        cast_schedule s{};
        cast5_key_sched(&s, vkey, c.len);
        unsigned char out[8];
        vx_cast_ecb_encrypt(out, vplain, &s, 0);
        EXPECT_EQ(hex(out, 8), c.cipher) << c.len;
        // The last argument picks the direction: 0 encrypts, 1 decrypts.
        vx_cast_ecb_encrypt(out, out, &s, 1);   // in place
        EXPECT_EQ(0, std::memcmp(out, vplain, 8)) << c.len;
    }
}

TEST(Cast, MaintenanceTest) {
    unsigned char a[16], b[16];
    std::memcpy(a, vkey, 16);
    std::memcpy(b, vkey, 16);
    cast_schedule s{};
    // Each half is keyed by the other's current value, so the order matters: a is encrypted under
    // b, then b under the new a. The schedule is rebuilt before each half because its key has just
    // changed.
    for (int i = 0; i < 1000000; i++) {
        vx_cast128_key_sched(&s, b);
        vx_cast_ecb_encrypt(a, a, &s, 0);
        vx_cast_ecb_encrypt(a + 8, a + 8, &s, 0);
        vx_cast128_key_sched(&s, a);
        vx_cast_ecb_encrypt(b, b, &s, 0);
        vx_cast_ecb_encrypt(b + 8, b + 8, &s, 0);
    }
    EXPECT_EQ(hex(a, 16), "EEA9D0A249FD3BA6B3436FB89D6DCA92");
    EXPECT_EQ(hex(b, 16), "B2C95EB00C31AD7180AC05B8E83D696E");
}

TEST(Cast, RoundsFollowTheRecordedLength) {
    // The eleven bytes not listed are zero, so any length from 5 up describes the same 128-bit
    // padded key.
    unsigned char padded[16] = {0x01, 0x23, 0x45, 0x67, 0x12};
    auto enc = [&](int len) {
        cast_schedule s{};
        cast5_key_sched(&s, padded, len);
        unsigned char out[8];
        vx_cast_ecb_encrypt(out, vplain, &s, 0);
        return hex(out, 8);
    };
    cast_schedule s40{};
    // This entry point takes no length, yet must agree with the 5-byte case above, whose key bytes
    // are the same.
    vx_cast5_40_key_sched(&s40, padded);
    unsigned char o40[8];
    vx_cast_ecb_encrypt(o40, vplain, &s40, 0);
    EXPECT_EQ(hex(o40, 8), "7AC816D16E9B302E");
    EXPECT_NE(enc(5), enc(16));    // same padded key, 12 against 16 rounds
    // 10 and 11 bytes of the same zero-padded key differ only in the round count.
    padded[10] = 0;
    EXPECT_NE(enc(10), enc(11));
    // Both lengths are above 80 bits and get 16 rounds, so equal padded keys must give equal
    // ciphertext.
    EXPECT_EQ(enc(11), enc(16));
}

}  // namespace
