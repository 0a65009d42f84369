// File transfer over Telnet with option 47 after Kerberos 5, clear (/ENCRYPT:none) and
// under four of the encryption types: our client sends SIZE_MIB MiB of random bytes to
// the service daemon under xinetd, KDC and daemon started as the tests start them (root,
// xinetd and the Kerberos server needed).  Fastest of REPEAT rounds per case, the cases
// interleaved; wall seconds from the SEND until the client's prompt is back, CPU seconds
// of both ends (the client and the daemon's process, from /proc), and the extra wall time
// over the clear case.  "ok" when the file arrived identical.
//
//   bench_telnet_encrypt [SIZE_MIB [REPEAT]]
#include "app/register.h"
#include "../tests/e2e/k5daemon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

// User and system time of a process so far, in seconds; 0 once it is gone.
double proc_cpu(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = s.rfind(')');
    if (at == std::string::npos) return 0;
    std::istringstream in(s.substr(at + 2));
    std::string field;
    double ut = 0, st = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) ut = std::atof(field.c_str());
        if (i == 15) st = std::atof(field.c_str());
    }
    return (ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Result {
    double wall = -1, cpu = -1;
    bool ok = false;
};

Result one(k5d::K5Daemon &s, const std::string &type, const std::string &data) {
    Result r;
    const ztvd::Account &u = s.env->users["user"];
    std::remove((u.home + "/big.bin").c_str());
    k5d::Client c(s);
    auto &p = *c.p;
    std::ofstream(c.d.file("big.bin"), std::ios::binary) << data;
    if (!p.expect("Tolvex>", 10000)) return r;
    p.sendline("authenticate kerberos5 initialize /password:" + s.pw + " " + s.user);
    if (!p.expect("Result from realm TEST.LOCAL: OK", 10000)) return r;
    p.sendline("set transfer display brief");
    const size_t before = s.env->starts().size();
    p.sendline("telnet /auth:k5 /encrypt:" + type + " /userid:" + s.user + " localhost " + std::to_string(s.port));
    const int daemon = s.env->newpid(before);
    if (!p.expect("ZTVD>", 15000)) return r;
    p.send("\x1c" "c");
    if (!p.expect("Tolvex>", 10000)) return r;
    const double cpu0 = proc_cpu(p.pid()) + proc_cpu(daemon);
    const auto t0 = clk::now();
    p.sendline("send big.bin");
    if (!p.expect("send big.bin", 10000) || !p.expect("Tolvex>", 600000)) return r;
    r.wall = std::chrono::duration<double>(clk::now() - t0).count();
    r.cpu = proc_cpu(p.pid()) + proc_cpu(daemon) - cpu0;
    std::ifstream f(u.home + "/big.bin", std::ios::binary);
    r.ok = std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()) == data;
    p.sendline("set exit warning off");
    p.sendline("exit");
    p.wait_exit(10000);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    vxregister();   // the floors' wiring, as the program's start-up does it
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) {
        std::printf("telnet_encrypt: not run: %s\n", why.c_str());
        return 0;
    }
    k5d::K5Daemon &s = k5d::setup();
    if (!s.why.empty()) {
        std::printf("telnet_encrypt: not run: %s\n", s.why.c_str());
        return 1;
    }
    std::string data(mib << 20, '\0');
    std::mt19937_64 g(47);
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        const unsigned long long v = g();
        std::memcpy(&data[i], &v, 8);
    }
    const std::vector<std::string> types = {"none", "des3_cfb64", "des_cfb64", "cast128_cfb64", "cast128_ofb64"};
    std::vector<Result> best(types.size());
    for (int k = 0; k < repeat; k++)
        for (size_t i = 0; i < types.size(); i++) {
            Result r = one(s, types[i], data);
            if (r.wall < 0) continue;
            if (best[i].wall < 0 || r.wall < best[i].wall) best[i] = r;
        }
    std::printf("%zu MiB, fastest of %d\n%-14s %8s %8s %8s %10s\n", mib, repeat, "type", "wall s", "MB/s",
                "cpu s", "extra s");
    for (size_t i = 0; i < types.size(); i++) {
        const Result &r = best[i];
        if (r.wall < 0) {
            std::printf("%-14s failed\n", types[i].c_str());
            continue;
        }
        std::printf("%-14s %8.2f %8.1f %8.2f %10.2f %s\n", types[i].c_str(), r.wall, (mib << 20) / 1e6 / r.wall,
                    r.cpu, best[0].wall >= 0 ? r.wall - best[0].wall : 0.0, r.ok ? "ok" : "DIFFERENT");
    }
    s.env->stop();
    return 0;
}
