// Feeds the Telnet ENCRYPT engine a run of subnegotiations in either role, with a fixed
// test key installed, and pushes bytes through the encrypt and decrypt calls after each.
// Input: byte 0 picks the role and the type restriction; then messages, each a length
// byte followed by that many bytes (from the command byte on, the
// closing IAC SE counted as the Telnet engine counts it).  Nothing may read past a
// message, and a bad one must come back as -1, never anything else.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/ttline.h"
#include "security/authstate.h"
#include "security/encrypt.h"
#include "core/keywords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        ttyfd = open("/dev/null", O_WRONLY);
        return q;
    }();
    (void)once;
    // One record for the run, as a connection has: the bytes go through its hooks, and
    // without it there would be nothing to exercise.
    static const bool made = vx_auth_init("localhost", "127.0.0.1", "", ttyfd) == 1;
    if (!made) std::abort();
    if (size < 1) return 0;
    static const int types[] = {0, 999, 1, 2, 3, 4, 8, 9, 10, 11};
    static const unsigned char key[40] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                          0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xf0, 0x01, 0x12, 0x23,
                                          0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9a, 0xab, 0xbc,
                                          0xcd, 0xde, 0xef, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a,
                                          0x69, 0x78, 0x87, 0x96};
    encrypt_init(g_kstream, types[(in[0] >> 1) % 10]);
    session_key_info k{0, 8 + (in[0] >> 5) * 4, key};
    encrypt_session_key(&k, in[0] & 1);
    for (std::size_t at = 1; at < size;) {
        std::size_t n = in[at++];
        if (n > size - at) n = size - at;
        std::vector<unsigned char> m(in + at, in + at + n);   // exactly the message
        at += n;
        int x = vx_tn_sb_encrypt(m.data(), static_cast<int>(m.size()));
        if (x != 0 && x != -1) std::abort();
        char buf[19] = "some bytes to send";
        vx_tn_encrypt(buf, sizeof buf);
        vx_tn_decrypt(buf, sizeof buf);
        // The read-ahead form stops at a decrypted IAC and never runs past what it is given.
        unsigned char ahead[19];
        std::memcpy(ahead, buf, sizeof ahead);
        int done = vx_tn_decrypt_to_iac(ahead, static_cast<int>(sizeof ahead));
        if (done < 0 || done > static_cast<int>(sizeof ahead) ||
            (done > 0 && done < static_cast<int>(sizeof ahead) && ahead[done - 1] != 255))
            std::abort();
    }
    encrypt_wipe();
    return 0;
}
