// Line input and output.
#include "core/ttio.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/interrupts.h"
#include "core/ttline.h"

int my_count = 0;
int my_item = -1;
int ttpush = -1;
int csave = -1;
int ttinctimo = 0;

int in_chk(int which, int fd) {
    if (which == 1 && fd < 0) return -2;
    int n = 0;
    if (ioctl(which == 0 ? 0 : fd, FIONREAD, &n) < 0) return which == 1 ? -2 : 0;
    return n;
}
int ttchk() { return in_chk(1, ttyfd); }

int ttinc(int timo) {
    ttinctimo = 0;
    if (ttyfd < 0) return -2;
    int r = intr_wait(ttyfd, POLLIN, timo > 0 ? timo * 1000 : -1);
    if (r == 0 || r == -2) {
        ttinctimo = r == 0;
        return -1;
    }
    unsigned char c;
    ssize_t n = r > 0 ? read(ttyfd, &c, 1) : -1;
    return n == 1 ? c : -3;
}

int ttxin(int, char *buf) { if (buf) *buf = 0; return 0; }
int ttinl(unsigned char *, int, int, int, int, int) { return ttyfd < 0 ? -3 : -1; }
int ttflui() { return ttyfd < 0 ? -1 : 0; }
int ttpeek() { return 0; }
int ttpushback(const char *, int) { return -1; }

int ttol(const char *s, int n) {
    if (ttyfd < 0) return -3;
    int done = 0;
    while (done < n) {
        ssize_t w = write(ttyfd, s + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR && !chkintr()) continue;
        if (w <= 0) return -1;
        done += static_cast<int>(w);
    }
    return n;
}
int ttoc(char c) { return ttol(&c, 1) == 1 ? 0 : -1; }

void le_init() {}
void le_clean() {}
int le_putchar(char) { return -1; }
int le_puts(const char *, int) { return -1; }
int le_putstr(const char *) { return -1; }
int le_getchar(char *) { return 0; }
int le_inbuf() { return 0; }
