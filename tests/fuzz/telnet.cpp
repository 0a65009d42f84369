// Feeds a byte stream to the Telnet engine the way the line layer does: the
// stream arrives on one end of a socket pair that is the line, every IAC goes
// to tn_doop, and whatever the engine writes is counted at the other end.
// The first byte picks the role (client, server, or service daemon) and the
// policy: the role's defaults, or every option REQUIRED both ways, so that the
// paths that end the connection for a refusal or a failure are walked too.  The
// engine must stay inside its buffers, write no more than a fixed multiple of
// what it read, and come back (bounded recursion, no endless wait).  Each
// input ends with SHOW TELNET, TELOPT and NETWORK, so that every state a peer
// can bring the options to is also reported.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "commands/show/shownet.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        quiet = 1;
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size < 1 || size > 65536) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    const int role = in[0] % 3;
    const bool required = in[0] / 3 % 2;
    size_t written = 0;
    long out = 0;
    // The peer's end: it reads everything the engine writes until the line goes.
    std::thread drain([&] {
        char buf[4096];
        for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;) out += n;
    });
    std::thread feed([&] {
        while (written < size - 1) {
            ssize_t n = write(sv[1], in + 1 + written, size - 1 - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        shutdown(sv[1], SHUT_WR);
    });

    sstelnet = role >= 1;
    inserver = role == 2;
    telnetfd = 1;
    ttnproto = 1;
    le_init();
    int lcl = 0;
    if (ttopen(std::to_string(sv[0]).c_str(), &lcl, -1, 0) >= 0) {
        tn_set_modes();
        if (required)
            for (auto &t : telopt_states)
                t.def_server_me_mode = t.def_server_u_mode = t.def_me_mode = t.def_u_mode = TN_NG_MU;
        tn_reset();
        tn_init = tn_begun = 0;
        int echo = 1;
        for (long reads = 0; ttyfd >= 0 && reads < 2 * 65536; reads++) {
            int c = ttinc(1);
            if (c < 0) break;
            if (c != 255) continue;
            int x = tn_doop(c, echo, ttinc);
            if (x == 1 || x == 2) echo = x == 1;
            if (x == 6 || x < -1) break;
        }
    }
    xaskmore = 0;   // the reports never wait at a pause
    shotel(0);
    shotopt(0);
    shonet();
    inserver = 0;   // so that the line is let go, not kept as the console
    ttclos(0);
    tn_push();
    le_init();
    sstelnet = 0;
    telnetfd = 0;
    shutdown(sv[0], SHUT_RDWR);
    feed.join();
    drain.join();
    close(sv[0]);
    close(sv[1]);
    // Each command may bring one bounded answer; the opening requests and the
    // answers they defer come once.
    if (out > 400L * static_cast<long>(size) + 16384) std::abort();
    return 0;
}
