// CAST-128 block cipher (64-bit blocks, 40- to 128-bit keys, 12 or 16 rounds).
// A schedule records its key length; keys of 10 bytes or fewer run 12 rounds, so a
// short key and the same key zero-padded to 16 bytes are different ciphers.
#pragma once
#include <cstdint>

struct cast_schedule {
    struct { uint32_t km; uint32_t kr; } sub[16];   // kr keeps only its low 5 bits
    int length;                                     // key length in bytes
};

void cast_key_sched(cast_schedule *s, const unsigned char key[16]);
void cast5_key_sched(cast_schedule *s, const unsigned char *key, int length);
void vx_cast128_key_sched(cast_schedule *s, const unsigned char key[16]);
void vx_cast5_40_key_sched(cast_schedule *s, const unsigned char key[5]);
void vx_cast_ecb_crypt(uint32_t half[2], const cast_schedule *s, int decrypt);
void vx_cast_ecb_encrypt(unsigned char out[8], const unsigned char in[8],
                         const cast_schedule *s, int decrypt);
