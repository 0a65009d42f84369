// Each of the eight Telnet encryption types through the line layer's hooks
// (vx_tn_encrypt, vx_tn_decrypt) over 64 MiB in memory, both ways, in 32 KiB calls as
// the line writes and reads them, beside openssl speed for the same cipher and mode
// (64-bit CFB and OFB; CAST5-40 beside full CAST5) run in the same process's time.
// Each direction is set up by the wire exchange against a socketpair, as on a line.
// Figures: MB/s (10^6 bytes) of processor time, the best of REPEAT rounds.
//
//   bench_ciphers [SIZE_MIB [REPEAT]]
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "app/register.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "security/authstate.h"
#include "security/encrypt.h"

namespace {

using bytes = std::vector<unsigned char>;

double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int far_end = -1;

void drain() {
    unsigned char buf[4096];
    while (read(far_end, buf, sizeof buf) > 0) {
    }
}

// A subnegotiation from the peer, as the Telnet engine hands it over.
void peer(std::initializer_list<int> l) {
    bytes b;
    for (int c : l) b.push_back(static_cast<unsigned char>(c));
    b.push_back(255);
    b.push_back(240);
    vx_tn_sb_encrypt(b.data(), static_cast<int>(b.size()));
    drain();
}

// Both directions running for the type under a fixed 40-byte key.
bool start(int type) {
    static unsigned char key[40];
    for (int i = 0; i < 40; i++) key[i] = static_cast<unsigned char>(37 * i + 11);
    conmute = 1;   // the "is now encrypted" lines are not the figures
    encrypt_init(g_kstream, type);
    vx_encrypt_session_key(0, 40, key, 0);
    peer({0, type, 1, 1, 2, 3, 4, 5, 6, 7, 8});   // IS FB64_IV
    peer({7, 0});                                  // ENC_KEYID 0
    peer({3, 0});                                  // START
    peer({1, type});                               // SUPPORT
    peer({2, type, 2});                            // REPLY FB64_IV_OK
    peer({8, 0});                                  // DEC_KEYID 0
    conmute = 0;
    return vx_tn_encrypting() == type && vx_tn_decrypting() == type;
}

// openssl speed's figure for the cipher at 16384-byte blocks, in MB/s; -1 when absent.
double openssl_rate(const char *cipher) {
    std::string cmd = std::string("openssl speed -provider default -provider legacy -evp ") + cipher +
                      " -bytes 16384 -seconds 2 2>/dev/null";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    char line[512];
    double rate = -1;
    while (std::fgets(line, sizeof line, f)) {
        char name[64];
        double k = 0;
        if (std::sscanf(line, "%63s %lfk", name, &k) == 2 && strcasecmp(name, cipher) == 0) rate = k * 1000 / 1e6;
    }
    pclose(f);
    return rate;
}

}  // namespace

int main(int argc, char **argv) {
    vxregister();   // the floors' wiring, as the program's start-up does it
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 1;
    ttyfd = sv[0];
    far_end = sv[1];
    fcntl(far_end, F_SETFL, O_NONBLOCK);
    // The connection's record, as a new connection gets it: the hooks are measured too.
    if (!vx_auth_init("localhost", "127.0.0.1", "", ttyfd)) return 1;
    struct row {
        int type;
        const char *name, *openssl;
    } const rows[] = {
        {1, "DES_CFB64", "des-cfb"},           {2, "DES_OFB64", "des-ofb"},
        {3, "DES3_CFB64", "des-ede3-cfb"},     {4, "DES3_OFB64", "des-ede3-ofb"},
        {10, "CAST128_CFB64", "cast5-cfb"},    {11, "CAST128_OFB64", "cast5-ofb"},
        {8, "CAST5_40_CFB64", "cast5-cfb"},    {9, "CAST5_40_OFB64", "cast5-ofb"},
    };
    const size_t total = mib << 20, chunk = 32768;
    std::vector<char> buf(chunk);
    for (size_t i = 0; i < chunk; i++) buf[i] = static_cast<char>(i * 131 + 7);
    std::printf("%-15s %12s %12s %12s %8s %8s\n", "type", "encrypt MB/s", "decrypt MB/s", "openssl MB/s",
                "enc/ssl", "dec/ssl");
    for (const row &r : rows) {
        if (!start(r.type)) {
            std::printf("%-15s not started\n", r.name);
            continue;
        }
        double best_enc = 0, best_dec = 0;
        for (int k = 0; k < repeat; k++) {
            double t = cpu_now();
            for (size_t done = 0; done < total; done += chunk) vx_tn_encrypt(buf.data(), static_cast<int>(chunk));
            double enc = total / 1e6 / (cpu_now() - t);
            t = cpu_now();
            for (size_t done = 0; done < total; done += chunk) vx_tn_decrypt(buf.data(), static_cast<int>(chunk));
            double dec = total / 1e6 / (cpu_now() - t);
            if (enc > best_enc) best_enc = enc;
            if (dec > best_dec) best_dec = dec;
        }
        const double ssl = openssl_rate(r.openssl);
        std::printf("%-15s %12.1f %12.1f %12.1f %8.2f %8.2f\n", r.name, best_enc, best_dec, ssl,
                    ssl > 0 ? best_enc / ssl : 0.0, ssl > 0 ? best_dec / ssl : 0.0);
        std::fflush(stdout);
    }
    encrypt_wipe();
    return 0;
}
