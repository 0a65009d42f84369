// Feeds COM-PORT-CONTROL subnegotiations (as the Telnet engine hands them over:
// the bytes after the option number, 255 undoubled) to the client.  The line is
// one end of a socket pair whose other end is drained, so that answers (our
// signature) can be written.  The handler must stay inside what it was given
// and leave the modem bits within the line layer's four.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "connect/comport.h"
#include "connect/telnet.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static int sv[2] = {-1, -1};
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        quiet = 1;
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) std::abort();
        std::thread([] {
            char buf[4096];
            while (read(sv[1], buf, sizeof buf) > 0) {
            }
        }).detach();
        telnetfd = 1;
        ttnproto = 1;
        int lcl = 0;
        if (ttopen(std::to_string(sv[0]).c_str(), &lcl, -1, 0) < 0) std::abort();
        xlocal = 1;
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size > 4096) return 0;
    telopt_states[TELOPT_COMPORT].me = 1;
    tnc_init();
    // The input may hold several subnegotiations, each led by its length byte.
    size_t at = 0;
    while (at < size) {
        size_t n = in[at++];
        if (n > size - at) n = size - at;
        // A copy of exactly n bytes, so that a read past it is caught.
        std::uint8_t *copy = static_cast<std::uint8_t *>(std::malloc(n ? n : 1));
        for (size_t i = 0; i < n; i++) copy[i] = in[at + i];
        tnc_tn_sb(copy, static_cast<int>(n));
        std::free(copy);
        at += n;
        int m = tngmdm();
        if (m < 0 || m > 15) std::abort();
    }
    telopt_state &t = telopt_states[TELOPT_COMPORT];
    t.wait_for_sb = t.wait_for_ms = 0;
    return 0;
}
