// Commands at the other end of the line: a command on a pseudo-terminal
// (do_pty, the line's master side is ttyfd) and REDIRECT (ttruncmd).
//
// The pty child gives up privileges first, becomes a session leader with the
// slave as its controlling terminal, and writes one byte to a pipe before it
// runs the command; the parent uses the line only after that byte, so the
// command's first output is never lost and a child that fails is noticed.
// The command is run without a shell: its words are split here.
#include "core/ttpty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/ttlocal.h"
#include "core/vxstring.h"
#include "core/zfile.h"

static char ptyver_text[] = "Pseudo-terminal support, 1.0, 2025";
char *ptyver = ptyver_text;

namespace {

char Xline[17] = "";         // name of the slave side
int msg = 0;                 // failures so far in this attempt: the error is printed once
struct termios termbuf, termbuf2;

void ptyerr() {
    if (msg++ == 0) vxxperror(Xline[0] ? Xline : "pty");
}

// A master from the system's pseudo-terminal multiplexer: 0, or -1.
int openpt(int *fd, std::string &slave) {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) m = open("/dev/ptmx", O_RDWR | O_NOCTTY);
    if (m < 0) return -1;
    char name[64];
    if (grantpt(m) < 0 || unlockpt(m) < 0 || ptsname_r(m, name, sizeof name) != 0) {
        close(m);
        return -1;
    }
    *fd = m;
    slave = name;
    return 0;
}

// The older master devices: clone devices first, then the BSD-style names.
int openold(int *fd, std::string &slave) {
    for (const char *dev : {"/dev/ptym/clone", "/dev/ptc", "/dev/pty"}) {
        int m = open(dev, O_RDWR | O_NOCTTY);
        if (m < 0) continue;
        const char *tn = ttyname(m);
        if (tn) {
            slave = tn;
        } else {
            struct stat st {};
            if (fstat(m, &st) < 0) {
                close(m);
                return PTY_ERR_FSTAT;
            }
            char buf[32];
            std::snprintf(buf, sizeof buf, "/dev/ttyp%x", minor(st.st_rdev));
            slave = buf;
        }
        *fd = m;
        return 0;
    }
    char name[] = "/dev/ptyXX";
    for (const char *c1 = "pqrstuvwxyzPQRST"; *c1; c1++) {
        name[8] = *c1;
        name[9] = '0';
        struct stat st {};
        if (stat(name, &st) < 0) break;
        for (const char *c2 = "0123456789abcdef"; *c2; c2++) {
            name[9] = *c2;
            int m = open(name, O_RDWR | O_NOCTTY);
            if (m < 0) continue;
            slave = name;
            slave[5] = 't';
            *fd = m;
            return 0;
        }
    }
    return PTY_ERR_NOPTY;
}

// In the child: gives up the old controlling terminal.
void ptyint_void_association() {
    setsid();
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        ioctl(fd, TIOCNOTTY, 0);
        close(fd);
    }
}

int pty_open_ctty(const char *name, int *fd) {
    ptyint_void_association();
    *fd = open(name, O_RDWR);
    if (*fd < 0) return PTY_ERR_SLAVE;
    ioctl(*fd, TIOCSCTTY, 0);
    return 0;
}

int pty_initialize_slave(int fd) {
    pid_t pg = getpgrp();
    ioctl(fd, TIOCSPGRP, &pg);
    tcsetpgrp(fd, pg);
    struct termios t {};
    if (tcgetattr(fd, &t) == 0) {
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    return 0;
}

int pty_open_slave(const char *name, int *fd) {
    if (!name || !*name) return PTY_ERR_NONAME;
    ptyint_void_association();
    int x = pty_open_ctty(name, fd);
    if (x) return x;
    pty_initialize_slave(*fd);
    int t = open("/dev/tty", O_RDWR);
    if (t < 0) {
        close(*fd);
        *fd = -1;
        return PTY_ERR_CTTY;
    }
    close(t);
    return 0;
}

void init_termbuf(int fd) {
    tcgetattr(fd, &termbuf);
    termbuf2 = termbuf;
}

void set_termbuf(int fd) {
    if (std::memcmp(&termbuf, &termbuf2, sizeof termbuf) != 0) tcsetattr(fd, TCSANOW, &termbuf);
}

// In the child: the slave becomes the controlling terminal and descriptors
// 0, 1 and 2, in ordinary interactive modes.  0, or -1 after a message.
int getptyslave() {
    int fd = -1;
    int x = pty_open_slave(Xline, &fd);
    if (x) {
        errno = x == PTY_ERR_CTTY ? ENXIO : errno;
        ptyerr();
        return -1;
    }
    init_termbuf(fd);
    if (cmd_rows > 0 || cmd_cols > 0) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(cmd_rows > 0 ? cmd_rows : 0);
        ws.ws_col = static_cast<unsigned short>(cmd_cols > 0 ? cmd_cols : 0);
        ioctl(fd, TIOCSWINSZ, &ws);
    }
    termbuf.c_lflag |= ISIG | ICANON | ECHO | IEXTEN;
    termbuf.c_oflag |= OPOST | ONLCR;
    termbuf.c_cflag |= HUPCL;
    termbuf.c_iflag |= ICRNL | IGNPAR;
    termbuf.c_iflag &= ~IXOFF;
    set_termbuf(fd);
    for (int i = 0; i < 3; i++)
        if (fd != i && dup2(fd, i) < 0) return -1;
    if (fd > 2) close(fd);
    if (ttyfd > 2) close(ttyfd);
    ttyfd = -1;
    return 0;
}

// In the child: runs the command's words, searched in PATH; returns only
// when that fails.
void exec_cmd(const char *command) {
    if (!command || !*command) return;
    // Every ASCII punctuation character but the double quote, the comma and
    // the parentheses stays inside a word.
    split_result *w = vxsplit(1, 0, command, nullptr, "!#$%&'*+-./:;<=>?@[\\]^_`{|}~", 7, 0, 0);
    if (!w || w->count < 1) return;
    std::vector<char *> argv;
    for (int i = 1; i <= w->count; i++) argv.push_back(w->words[i]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
}

}  // namespace

int pty_getpty(int *fd, char *name, int size) {
    if (!fd || !name || size < 1) return PTY_ERR_NONAME;
    std::string slave;
    int x = openpt(fd, slave) == 0 ? 0 : openold(fd, slave);
    if (x) return x;
    if (static_cast<int>(slave.size()) > size - 1) {
        close(*fd);
        *fd = -1;
        return PTY_ERR_NAME;
    }
    vxstrncpy(name, slave.c_str(), size);
    return 0;
}

int do_pty(const char *command) {
    msg = 0;
    int master = -1;
    if (pty_getpty(&master, Xline, sizeof Xline) != 0) {
        ptyerr();
        return -1;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    ttyfd = master;
    vxsignal(SIGTTOU, SIG_IGN);
    int sync[2];
    if (pipe2(sync, O_CLOEXEC) < 0) {
        vxxperror("pipe() failed");
        close(master);
        ttyfd = -1;
        return -1;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        vxxperror("fork() failed");
        close(sync[0]);
        close(sync[1]);
        close(master);
        ttyfd = -1;
        return -1;
    }
    if (child == 0) {
        if (priv_can()) _exit(1);
        restorsigs();
        vxsignal(SIGTTOU, SIG_DFL);
        close(sync[0]);
        if (getptyslave() == 0) {
            (void)!write(sync[1], "y", 1);
            close(sync[1]);
            exec_cmd(command);
        }
        _exit(1);
    }
    close(sync[1]);
    char c;
    ssize_t n;
    while ((n = read(sync[0], &c, 1)) < 0 && errno == EINTR) {}
    close(sync[0]);
    if (n == 1) {
        pty_fork_pid = child;
        dodebug(DEB_TEXTNUM, "do_pty", Xline, child);
        return 0;
    }
    vxxperror("Pipe read() failed");
    int st;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {}
    close(master);
    ttyfd = -1;
    Xline[0] = '\0';
    return -1;
}

int end_pty() {
    if (Xline[0] || pty_fork_pid >= 0) {
        Xline[0] = '\0';
        pty_fork_pid = -1;
    }
    return 0;
}

int ttruncmd(const char *command) {
    if (ttyfd < 0) {
        vxxprintf("?Sorry, device is not open\n");
        return 0;
    }
    if (nopush) {
        dodebug(DEB_LABEL, "ttruncmd fail: nopush");
        return 0;
    }
    // The command would write clear text into the protected stream.
    if (ttnetops.encrypted() || (tt_network() && ttnproto == 17)) {
        vxxprintf("?Sorry, REDIRECT is not available on an encrypted connection\n");
        return 0;
    }
    conres();
    pexitstat = -4;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        if (priv_can()) _exit(1);
        restorsigs();
        // On a pipe line the read side is the line's input, the write side
        // its output.
        int in = ttyfd, out = tt_wfd();
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(1);
        execl("/bin/sh", "sh", "-c", command ? command : "", static_cast<char *>(nullptr));
        _exit(127);
    }
    sig_handler oint = vxsignal(SIGINT, SIG_IGN);
    sig_handler oquit = vxsignal(SIGQUIT, SIG_IGN);
    int st = 0;
    pid_t w;
    while ((w = waitpid(child, &st, 0)) < 0 && errno == EINTR) {}
    if (w == child) pexitstat = WIFEXITED(st) ? WEXITSTATUS(st) : st;
    vxsignal(SIGINT, oint);
    vxsignal(SIGQUIT, oquit);
    concb(static_cast<char>(escape));
    return w == child && st == 0 ? 1 : 0;
}
