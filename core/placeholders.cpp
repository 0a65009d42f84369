// Placeholders for parts of the system layer nobody is building yet.
#include "core/placeholders.h"

// Least behaviour until the line layer is built: no line is open.
int ttchk() { return -2; }

// Least behaviour until the line-modes module is built: no line to read.
int ttgmdm() { return -1; }

// Least behaviour until the line layer is built: a descriptor opened elsewhere
// (descriptor 0 in service mode) read and written plainly, no lock, no echo queue.
#include "core/interrupts.h"
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
int ttyfd = -1;
int xlocal = 0;
int haslock = 0;
int wasclosed = 0;
int whyclosed = 0;
int ttpush = -1;
int ttinctimo = 0;
// Least behaviour until the line layer is built: one plain byte, timed by poll.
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
// Least behaviour until the line layer is built: plain writes.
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
// Least behaviour until the line layer is built: one plain byte.
int ttoc(char c) { return ttol(&c, 1) == 1 ? 0 : -1; }
// Least behaviour until the line layer is built: close the descriptor.
int ttclos(int) {
    if (ttyfd >= 0) {
        close(ttyfd);
        ttyfd = -1;
        wasclosed = 1;
    }
    return 0;
}
// Least behaviour until the line layer is built: FIONREAD on the descriptor.
int in_chk(int which, int fd) {
    if (which == 1 && fd < 0) return -2;
    int n = 0;
    if (ioctl(which == 0 ? 0 : fd, FIONREAD, &n) < 0) return which == 1 ? -2 : 0;
    return n;
}
// Least behaviour until the line layer is built: no local-echo queue.
void le_init() {}
int le_getchar(char *) { return 0; }
// Least behaviour until the service login is built: nobody logs in.
int x_logged = 0;
int zvlogout() { return 0; }
// Least behaviour until the session database is built: never open.
int ztvdbopen = 0;
FILE *dbfp = nullptr;
int mydbslot = 0;
int freeslot(int) { return 0; }
// Least behaviour until the transfer display is built: never up, shows nothing.
int ft_win = 0;
int fdispla = 2;
void vxscreen(int, char, long, const char *) {}
// Least behaviour until the file layer defines them: directories are not accepted.
int zchkod = 0;
int zchkid = 0;
