// Feeds FORWARD-X subnegotiations to either role, with one channel already open
// whose X side is a socket pair: records of the input are either a subnegotiation
// (command onwards) or bytes the X side sends, served as CONNECT serves them.  The
// setup reader sees both directions.  Nothing may be read or written outside a
// buffer, and nothing may wait.
#include <fcntl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "connect/fwdx.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"

namespace {

void drain(int fd) {
    char buf[65536];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        quiet = 1;
        // An X server that is never there: OPEN fails at once.
        setenv("DISPLAY", "unix:65000", 1);
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size < 1 || size > 16384) return 0;
    int line[2], x[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) < 0) return 0;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, x) < 0) {
        close(line[0]);
        close(line[1]);
        return 0;
    }
    fcntl(line[1], F_SETFL, O_NONBLOCK);
    fcntl(x[1], F_SETFL, O_NONBLOCK);
    sstelnet = in[0] & 1;
    telnetfd = 1;
    ttnproto = 1;
    int lcl = 0;
    if (ttopen(std::to_string(line[0]).c_str(), &lcl, -1, 0) >= 0) {
        tn_set_modes();
        tn_reset();
        telopt_state &t = telopt_rec(TELOPT_FORWARD_X);
        (sstelnet ? t.me : t.u) = 1;
        const int ch = in[0] >> 1;
        fwdx_chans[0] = {x[0], ch, 1, 0};
        x[0] = -1;   // the channel owns it now
        for (size_t at = 1; at < size;) {
            const unsigned k = in[at++];
            const size_t n = std::min<size_t>(k & 0x7f, size - at);
            if (k & 0x80) {
                if (write(x[1], in + at, n) >= 0) {
                    fd_set rfds;
                    FD_ZERO(&rfds);
                    int maxfd = -1;
                    timeval now {};
                    if (fwdx_init_fd_set(&rfds, &maxfd) > 0 &&
                        select(maxfd + 1, &rfds, nullptr, nullptr, &now) > 0)
                        fwdx_check_sockets(&rfds);
                }
            } else {
                std::string sb(reinterpret_cast<const char *>(in + at), n);
                sb += "\xff\xf0";
                fwdx_tn_sb(reinterpret_cast<const unsigned char *>(sb.data()), static_cast<int>(sb.size()));
            }
            at += n;
            drain(line[1]);
            drain(x[1]);
        }
        fwdx_close_all();
    }
    ttclos(0);
    sstelnet = 0;
    telnetfd = 0;
    ttnproto = 0;
    close(line[0]);
    close(line[1]);
    if (x[0] >= 0) close(x[0]);
    close(x[1]);
    return 0;
}
