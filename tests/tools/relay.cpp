// A faulty link for the transfer tests: relays bytes both ways between two descriptors
// and, at a seeded rate, corrupts, drops or duplicates a byte on the way.
//
//   relay SEED RATE FD_A FD_B
//
// RATE n means about one byte in n is damaged (0: none); each damage is a corruption, a
// drop or a duplication, chosen at random.  The relay ends when both sides have closed;
// when one side closes, the other side's direction is shut down after its pending bytes.
// On exit it reports to standard error how many bytes it passed and damaged.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct direction {
    int from, to;
    std::string pending;     // bytes read, not yet written
    bool eof = false;        // `from` has closed
    bool shut = false;       // `to` was shut down for writing
    long passed = 0, damaged = 0;
};

std::mt19937_64 rng;
long rate = 0;

void damage(direction &d, const char *buf, ssize_t n) {
    for (ssize_t i = 0; i < n; i++) {
        char c = buf[i];
        if (rate > 0 && static_cast<long>(rng() % static_cast<unsigned long>(rate)) == 0) {
            d.damaged++;
            switch (rng() % 3) {
            case 0: d.pending += static_cast<char>(c ^ static_cast<char>(1 + rng() % 255)); break;
            case 1: break;   // dropped
            default: d.pending += c; d.pending += c; break;
            }
        } else {
            d.pending += c;
        }
    }
    d.passed += n;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: relay SEED RATE FD_A FD_B\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);   // a side that went away shows as a failed write
    rng.seed(std::strtoull(argv[1], nullptr, 10));
    rate = std::strtol(argv[2], nullptr, 10);
    int a = std::atoi(argv[3]), b = std::atoi(argv[4]);
    direction d[2];
    d[0].from = a;
    d[0].to = b;
    d[1].from = b;
    d[1].to = a;
    for (int fd : {a, b}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    char buf[65536];
    for (;;) {
        pollfd p[4];
        int n = 0, idx[4];
        for (int i = 0; i < 2; i++) {
            if (!d[i].eof && d[i].pending.size() < (1u << 20)) {
                p[n] = {d[i].from, POLLIN, 0};
                idx[n++] = i;
            }
            if (!d[i].pending.empty()) {
                p[n] = {d[i].to, POLLOUT, 0};
                idx[n++] = i + 2;
            }
        }
        for (int i = 0; i < 2; i++) {
            if (d[i].eof && d[i].pending.empty() && !d[i].shut) {
                shutdown(d[i].to, SHUT_WR);
                d[i].shut = true;
            }
        }
        if (d[0].shut && d[1].shut) break;
        if (n == 0) break;
        if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < n; k++) {
            if (!p[k].revents) continue;
            if (idx[k] < 2) {
                direction &x = d[idx[k]];
                ssize_t r = read(x.from, buf, sizeof buf);
                if (r > 0) damage(x, buf, r);
                else if (r == 0 || (errno != EAGAIN && errno != EINTR)) x.eof = true;
            } else {
                direction &x = d[idx[k] - 2];
                ssize_t w = write(x.to, x.pending.data(), x.pending.size());
                if (w > 0) {
                    x.pending.erase(0, static_cast<size_t>(w));
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    x.pending.clear();   // the far side is gone: nothing more can reach it
                    x.eof = true;
                }
            }
        }
    }
    std::fprintf(stderr, "relay: %ld bytes a->b (%ld damaged), %ld bytes b->a (%ld damaged)\n",
                 d[0].passed, d[0].damaged, d[1].passed, d[1].damaged);
    return 0;
}
