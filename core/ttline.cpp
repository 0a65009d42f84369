// The communication line: opening each kind of line, closing it in guarded
// stages, hanging up, restoring its modes, and the serial lock files.
//
// Invariants:
// - The lock lives exactly as long as a local serial line is open; every
//   failed open releases it.
// - A lock is taken by link() of a fully written temporary file, so another
//   process never sees a partly written lock; the temporary file is created
//   exclusively and never followed through a symbolic link.
// - An inherited descriptor (ttfdflg) is never closed or reset here.
// - Each close stage runs in a timed section of CLOSE_STAGE_SECS; a stage cut
//   off by its timeout is reported and the close goes on with the next.
#include "core/ttline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connect/netlookup.h"
#include "connect/tcpconn.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "connect/xlate.h"
#include "connect/comport.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/ttlocal.h"
#include "core/ttpty.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "security/tls.h"

const char *vxxv = "UNIX Communications support, 8.0.301, 20 Aug 2002";   // SHOW VERSIONS

extern int sigint_ign;       // core/signals.cpp: SIGINT is currently ignored

int ttyfd = -1;
void (*ttclos_wipe)() = nullptr;
int netconn = 0;
int ttpipe = 0, ttpty = 0, ttfdflg = 0;
int ttnosigs = 0;
int ttdialing = 0;
int xlocal = 0;
int fdflag = 0;
int tvtflg = 0;
int ttcarr = 2;
long ttspeed = -1;
int ttpmsk = 255;
int telnetfd = 0, x25fd = 0;
int wasclosed = 0;
int whyclosed = 0;
int ttinprev = -1;
int haslock = 0;
char flfnam[129] = "";
char lock2[128] = "";
char lockpid[16] = "";
char *DIRCMD = nullptr;

struct termios ttold, ttraw, tttvt, ttcur;
char ttnmsv[4097] = "";
int nodelay_sav = -1;
int gotsigs = 0;
int curcarr = 0;
int fdin = -1, fdout = -1;

namespace {

int fdistty = 0;             // the inherited descriptor is a terminal (asked once, at open)

constexpr const char *LOCKDIR = "/var/lock";
constexpr int CLOSE_STAGE_SECS = 8;
constexpr int PIPE_HUP_WAIT_MS = 5000;   // a pipe command gets this long to end after SIGHUP
const char *const ttc_nam[] = {"setup", "hangup", "reset", "close"};

int ttotmo = 0;              // the last timed open timed out
int lkf = 0;                 // a lock was taken by the last open
char linkto[4097] = "";      // target of a device symbolic link
const char *linkdev = nullptr;   // its last component

bool alldigits(const char *s) {
    if (!s || !*s) return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return false;
    return true;
}

bool ttname_is(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

// The full path of a device name.  Links are kept as given: a device reached
// through a link is locked under the link's name as well as its target's.
std::string devpath(const char *name) {
    if (name[0] == '/') return name;
    std::string cwd = zgtdir();
    if (cwd.empty()) return name;
    if (cwd.back() != '/') cwd += '/';
    while (name[0] == '.' && name[1] == '/') name += 2;
    return cwd + name;
}

// Runs the directory-listing command (DIRCMD, NULL for "ls -l ") on the lock
// file, without a shell: the command's words and the file name as arguments.
void showlock(const char *lockfile) {
    std::vector<std::string> words;
    std::string w;
    for (const char *p = DIRCMD ? DIRCMD : "ls -l "; ; p++) {
        if (*p && *p != ' ' && *p != '\t') {
            w += *p;
            continue;
        }
        if (!w.empty()) words.push_back(w);
        w.clear();
        if (!*p) break;
    }
    if (words.empty()) return;
    words.emplace_back(lockfile);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        if (priv_can()) _exit(1);
        restorsigs();
        std::vector<char *> argv;
        for (auto &s : words) argv.push_back(s.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {}
}

// Writes "%10d\n" with this process id into a new temporary lock file.
// 0, or -1 with errno from the failing call.
int mktmplock(const char *tmp) {
    unlink(tmp);   // a stale one of our own pid from an earlier run
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
    if (fd < 0) return -1;
    char pidbuf[16];
    int n = std::snprintf(pidbuf, sizeof pidbuf, "%10d\n", static_cast<int>(getpid()));
    bool ok = write(fd, pidbuf, static_cast<size_t>(n)) == n && fchmod(fd, 0444) == 0;
    int e = errno;
    close(fd);
    if (ok) return 0;
    unlink(tmp);
    errno = e;
    return -1;
}

// Fills *mode from the privileged stat of path; false when it fails.
bool privstat(const char *path, struct stat *st, bool follow) {
    priv_on();
    int r = follow ? stat(path, st) : lstat(path, st);
    int e = errno;
    priv_off();
    errno = e;
    return r == 0;
}

int privunlink(const char *path) {
    priv_on();
    int r = unlink(path);
    int e = errno;
    priv_off();
    errno = e;
    return r;
}

// Opens the device for reading and writing.  Privileges are used only for a
// character device, and the descriptor opened must be that very device (same
// inode, a character device, a terminal), so that a name swapped for another
// file between the check and the open is refused.
int do_open(const char *path) {
    std::string target = path;
    char rp[4097];
    if (realpath(path, rp)) target = rp;
    struct stat before {};
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (lstat(target.c_str(), &before) == 0 && S_ISCHR(before.st_mode)) {
        int fd = priv_opn(target.c_str(), flags | O_NOFOLLOW);
        if (fd < 0) return -1;
        struct stat after {};
        if (fstat(fd, &after) < 0 || after.st_ino != before.st_ino ||
            after.st_dev != before.st_dev || !S_ISCHR(after.st_mode) ||
            (!isatty(fd) && std::strcmp(target.c_str(), "/dev/null") != 0)) {
            close(fd);
            errno = EPERM;
            return -1;
        }
        return fd;
    }
    return open(path, flags);
}

void unlock_warn() {
    if (ttunlck() < 0) vxxprintf("Warning, problem releasing lock\r\n");
}

// An SSH server may hand standard input and output over as two pipes: when the line is
// standard input and that can't be written, what goes out goes to standard output.
static int stdin_wfd = 0;
static int stdin_write_fd() {
    int fl = fcntl(0, F_GETFL);
    return fl >= 0 && (fl & O_ACCMODE) == O_RDONLY && fcntl(1, F_GETFL) >= 0 ? 1 : 0;
}

// Opens a serial device (or the console).
int open_serial(const char *name0, int *lcl, int modem, int timo) {
    sig_handler occt = vxsignal(SIGINT, cctrap);
    auto restore_int = [&]() {
        vxsignal(SIGINT, occt);
        sigint_ign = occt == SIG_IGN;
    };
    cc_int = 0;
    tvtflg = 0;
    sigint_ign = 0;
    fdflag = !(isatty(0) && isatty(1));
    ttmdm = modem;
    xlocal = *lcl;
    std::string name = ttname_is(name0, "/dev/tty") ? std::string(name0) : devpath(name0);
    if (xlocal < 0 && name != "/dev/tty") xlocal = 1;
    lkf = 0;
    if (xlocal > 0) {
        int x = ttlock(name.c_str());
        if (x == -2) {
            int pid = ttrpid(flfnam);
            if (pid > 0) {
                if (!quiet) vxxprintf("Locked by process %d\n", pid);
                std::snprintf(lockpid, sizeof lockpid, "%d", pid);
            } else if (!nopush) {
                showlock(flfnam);
            }
            restore_int();
            return -5;
        }
        if (x < 0) {
            restore_int();
            return -3;
        }
        lkf = 1;
    }
    ttotmo = 0;
    int fd;
    int err;
    {
        int h = timo > 0 ? ttimon(timo) : -1;
        fd = do_open(name.c_str());
        err = errno;
        if (h >= 0 && ttimoff()) ttotmo = 1;
    }
    if (fd < 0) {
        if (xlocal > 0) {
            errno = err;
            if (!quiet) vxxperror(name.c_str());
            unlock_warn();
        } else {
            fd = 0;
        }
    }
    if (fd < 0) {
        restore_int();
        if (err == EACCES) return -4;
        return ttotmo ? -2 : -1;
    }
    if (!isatty(fd) && name != "/dev/null") {
        vxxfprintf(stderr, "%s is not a terminal device\n", name.c_str());
        dodebug(DEB_TEXT, "ttopen not a tty", name.c_str());
        unlock_warn();
        if (fd > 0) close(fd);
        ttyfd = -1;
        wasclosed = 1;
        restore_int();
        return -1;
    }
    ttyfd = fd;
    vxstrncpy(ttnmsv, name.c_str(), sizeof ttnmsv);
    if (*lcl < 0) {
        const char *tn = ttyname(fd);
        bool console = name == "/dev/tty" || name == cttnam || (tn && std::strcmp(tn, cttnam) == 0);
        xlocal = console ? 0 : 1;
    }
    if (xlocal == 0 && !fdflag) {
        if (ttyfd > 0) close(ttyfd);
        ttyfd = 0;
        stdin_wfd = stdin_write_fd();
    }
    if (*lcl) *lcl = xlocal;
    tcgetattr(ttyfd, &ttold);
    ttraw = ttold;
    tttvt = ttold;
    // Opened non-blocking so the open does not wait for carrier; reads and
    // writes block again (they wait through intr_wait, which sees signals).
    int fl = fcntl(ttyfd, F_GETFL);
    if (ttyfd > 0 && (fl < 0 || fcntl(ttyfd, F_SETFL, fl & ~O_NONBLOCK) < 0))
        vxxperror("Can't unset O_NDELAY");
    curcarr = -2;
    carrctl(&ttraw, ttcarr == 1);
    ttraw.c_lflag &= ~ECHO;
    ttold.c_lflag &= ~ECHO;
    tcsetattr(ttyfd, TCSADRAIN, &ttraw);
    ttspeed = ttgspd();
    restore_int();
    dodebug(DEB_TEXTNUM, "ttopen ok", ttnmsv, ttyfd);
    return 0;
}

// A shell command on two pipes: its standard output is the line's read side,
// its standard input the write side.  It runs through "/bin/sh -c" so that the
// status recorded at close is the command's own and SIGHUP reaches it.
int open_pipes(const char *cmd) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) < 0) {
        vxxperror("Pipe error");
        return -1;
    }
    if (pipe2(in, O_CLOEXEC) < 0) {
        vxxperror("Pipe error");
        close(out[0]);
        close(out[1]);
        return -1;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        vxxperror("Fork error");
        for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
        return -1;
    }
    if (child == 0) {
        if (priv_can()) _exit(1);
        restorsigs();
        if (dup2(out[1], 1) < 0 || dup2(in[0], 0) < 0) _exit(1);
        execl("/bin/sh", "sh", "-c", cmd, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    fdin = out[0];
    fdout = in[1];
    ttyfd = fdin;
    ttpid = child;
    ttpipe = 1;
    return 0;
}

// Sends SIGHUP to the pipe command and waits for it (killing it when it does
// not end), recording its status.
void close_pipes() {
    if (fdin >= 0) close(fdin);
    if (fdout >= 0) close(fdout);
    fdin = fdout = -1;
    if (ttpid > 0) {
        kill(ttpid, SIGHUP);
        int st = 0;
        pid_t w = 0;
        for (int waited = 0; (w = waitpid(ttpid, &st, WNOHANG)) == 0; waited += 10) {
            if (waited == PIPE_HUP_WAIT_MS) kill(ttpid, SIGKILL);
            if (waited >= PIPE_HUP_WAIT_MS) {
                while ((w = waitpid(ttpid, &st, 0)) < 0 && errno == EINTR) {}
                break;
            }
            msleep(10);
        }
        if (w == ttpid) pexitstat = WIFEXITED(st) ? WEXITSTATUS(st) : st;
        dodebug(DEB_NUM, "ttclos pipe status", nullptr, pexitstat);
    }
    ttpid = 0;
    ttpipe = 0;
}

// Shuts down and frees an active SSL or TLS session.
void ssl_end(SSL *&con, int &active, const char *which) {
    if (!active || !con) return;
    if (ssl_debug_flag) vxxprintf("calling SSL_shutdown(%s)\n", which);
    SSL_shutdown(con);
    SSL_free(con);
    con = nullptr;
    active = 0;
}

// Service mode: Telnet is wound down and an SSL/TLS session shut down.
void close_service() {
    tn_push();
    if (tn_sopt(253, TELOPT_LOGOUT) > 0) telopt_states[TELOPT_LOGOUT].unanswered_do = 1;
    tn_reset();
    ssl_end(ssl_con, ssl_active_flag, "ssl");
    ssl_end(tls_con, tls_active_flag, "tls");
}

// A serial device: hang up, reset and close in stages, each cut off after
// CLOSE_STAGE_SECS.
void close_serial() {
    if (ttyfd > 0) {
        int fl = fcntl(ttyfd, F_GETFL);
        if (fl < 0 || fcntl(ttyfd, F_SETFL, fl | O_NONBLOCK) < 0)
            dodebug(DEB_NUM, "ttclos fcntl failure, errno", nullptr, errno);
    }
    if (xlocal) {
        int x = 0;
        for (int stage = 0; stage < 4; stage++) {
            int h = ttimon(CLOSE_STAGE_SECS);
            switch (stage) {
            case 0: break;
            case 1: x = exithangup ? (tthang() < 0 ? -1 : 0) : 0; break;
            case 2: if (x >= 0) x = ttres() < 0 ? -1 : 0; break;
            case 3: x = close(ttyfd); break;
            }
            if (h >= 0 && ttimoff()) {
                vxxprintf("ttclos() timeout: %s\n", ttc_nam[stage]);
                x = -1;
            }
        }
        if (x < 0) vxxprintf("?WARNING - close failed: %s\n", ttnmsv);
        unlock_warn();
    }
}

// The name a network line was opened by, a URL's password taken out: opening
// it again by that name is the same line too.
std::string netgiven;

// A network connection through the network layer, which gives back the name
// the line is kept under (never holding a password).
int open_net(const char *name, int *lcl, int type) {
    char nm[sizeof ttnmsv];
    vxstrncpy(nm, name, sizeof nm);
    int x = netopen(nm, lcl, type);
    if (x >= 0) {
        vxstrncpy(ttnmsv, nm, sizeof ttnmsv);
        netgiven = netnopass(name);
    }
    return x;
}

bool same_line(const char *name) {
    return ttname_is(name, ttnmsv) || (netconn && !netgiven.empty() && netnopass(name) == netgiven);
}

// The line is gone: nothing open, nothing left in the read buffer.
void forget_line() {
    ttyfd = -1;
    netconn = 0;
    wasclosed = 1;
    ttinprev = -1;
    my_count = 0;
    my_item = -1;
    if (ttclos_wipe) ttclos_wipe();
}

}  // namespace

int tt_wfd() { return ttpipe ? fdout : ttyfd == 0 ? stdin_wfd : ttyfd; }
bool tt_network() { return netconn && !ttpipe && !ttpty; }
bool tt_tcp() { return tt_network() && nettype == 1; }
int ttisconsole() {
    if (ttyfd < 0) return 0;
    if (!local && isatty(1)) return 1;   // remote mode: the terminal is the line
    struct stat a {}, b {};
    if (fstat(1, &a) < 0 || fstat(tt_wfd(), &b) < 0) return 0;
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool tt_serial() { return !netconn && ttyfd >= 0 && !(ttfdflg && !fdistty); }

const char *ttgname() { return ttnmsv; }

const char *xxlast(const char *s, int c) { return s ? std::strrchr(s, c) : nullptr; }
const char *ttglckdir() { return LOCKDIR; }

int ttopen(const char *name, int *lcl, int modem, int timo) {
    int dummy = -1;
    if (!lcl) lcl = &dummy;
    if (!name || !*name) return -1;
    // ttname holds at most 511 characters of a longer kept name: the same line, whose
    // whole name is used (a command or host is never cut).
    std::string whole;
    size_t n = std::strlen(name);
    if (n >= sizeof ttname - 2 && std::strlen(ttnmsv) > n && !std::strncmp(name, ttnmsv, n)) {
        whole = ttnmsv;
        name = whole.c_str();
    }
    lockpid[0] = '\0';
    ttpmsk = 255;
    if (ttyfd > -1) {
        if (same_line(name)) return 0;
        ttnmsv[0] = '\0';
        ttclos(0);
    }
    wasclosed = 0;
    ttpipe = 0;
    ttpty = 0;
    ttnosigs = 0;
    ttdialing = 0;
    bool wasnet = (netconn && ttmdm < 0) ||
                  (ttnet > 0 && std::strchr(name, ':') && !std::strchr(name, '/'));
    if (ttyfd < 0 && ttname_is(name, ttnmsv) && wasnet && ttmdm != NET_CMD && ttmdm != NET_PTY &&
        ttmdm < 0) {
        int x = open_net(name, lcl, -ttmdm);
        if (x < 0) return -1;
        netconn = 1;
        xlocal = *lcl = 1;
        gotsigs = 0;
        return x;
    }
    netconn = 0;
    ttfdflg = 0;
    if (modem >= 0 && !alldigits(name)) {
        int x = open_serial(name, lcl, modem, timo);
        if (x == 0) gotsigs = 0;
        return x;
    }
    if (modem >= 0) {   // an inherited descriptor
        ttyfd = std::atoi(name);
        if (ttyfd == 0) stdin_wfd = stdin_write_fd();
        fdistty = isatty(ttyfd);
        vxstrncpy(ttnmsv, name, sizeof ttnmsv);
        xlocal = ttyfd != 0;
        *lcl = xlocal;
        ttmdm = modem;
        netconn = tvtflg = fdflag = 0;
        ttfdflg = 1;
        gotsigs = 0;
        return 0;
    }
    ttmdm = modem;
    fdflag = 0;
    netconn = 1;
    int result = 0;
    if (alldigits(name) && (telnetfd || x25fd)) {
        ttyfd = std::atoi(name);
        ttfdflg = 1;
        vxstrncpy(ttnmsv, name, sizeof ttnmsv);
        if (telnetfd) {
            ttnet = nettype = 1;
            if (ttnproto != 8) ttnproto = 1;
        }
        result = 1;
    } else if (modem == NET_PTY) {
        if (nopush) {
            netconn = 0;
            return -1;
        }
        ttnet = 15;
        ttnproto = 0;
        ttpty = 1;
        if (do_pty(name) < 0) {
            ttpty = 0;
            netconn = 0;
            return -1;
        }
        vxstrncpy(ttnmsv, name, sizeof ttnmsv);
    } else if (modem == NET_CMD) {
        if (nopush) {
            netconn = 0;
            return -1;
        }
        if (open_pipes(name) < 0) {
            netconn = 0;
            return -1;
        }
        ttnet = 11;
        vxstrncpy(ttnmsv, name, sizeof ttnmsv);
    } else {
        result = open_net(name, lcl, -modem);
        if (result < 0) {
            netconn = 0;
            return -1;
        }
    }
    xlocal = *lcl = 1;
    gotsigs = 0;
    return result;
}

int ttclos(int) {
    if (ttyfd < 0) return 0;
    tvtflg = 0;
    gotsigs = 0;
    if (inserver) close_service();
    if (ttfdflg) {
        // An inherited descriptor is the parent's to close; the line only
        // forgets it (in service mode it stays the console until the end).
        if (inserver) return 0;
        ttfdflg = 0;
        forget_line();
        return 0;
    }
    dodebug(DEB_TEXTNUM, "ttclos", ttnmsv, ttyfd);
    if (ttpipe) {
        close_pipes();
    } else if (ttpty) {
        end_pty();
        close(ttyfd);
        ttpty = 0;
    } else if (netconn) {
        netclos();
    } else {
        close_serial();
    }
    forget_line();
    return 0;
}

int tthang() {
    if (ttyfd < 0 || !xlocal) return 0;
    if (ttpipe || ttpty) {
        ttclos(0);
        return 1;
    }
    if (netconn) {
        if (istncomport()) {
            if (tnc_set_dtr_state(0) < 0) return -1;
            msleep(500);
            return tnc_set_dtr_state(1) < 0 ? -1 : 1;
        }
        netclos();
        return 1;
    }
    struct termios t {};
    if (tcgetattr(ttyfd, &t) < 0) return -1;
    speed_t ospeed = cfgetospeed(&t), ispeed = cfgetispeed(&t);
    cfsetospeed(&t, B0);
    cfsetispeed(&t, B0);
    if (tcsetattr(ttyfd, TCSADRAIN, &t) < 0) return -1;
    msleep(500);
    cfsetospeed(&t, ospeed);
    cfsetispeed(&t, ispeed);
    t.c_cflag |= CLOCAL;
    if (tcsetattr(ttyfd, TCSADRAIN, &t) < 0) return -1;
    return 1;
}

int ttres() {
    if (ttyfd < 0) return -1;
    if (tt_network()) {
        tvtflg = 0;
        if (tt_tcp() && nodelay_sav > -1) {
            no_delay(ttyfd, nodelay_sav);
            nodelay_sav = -1;
        }
        if (istncomport()) {
            if (tnsetflow(ttflow) < 0) return -1;
            int x = ttspeed > 0 ? tnc_set_baud(ttspeed) : tnc_get_baud();
            if (x < 0) return -1;
            tnc_set_datasize(8);
            tnc_set_stopsize(stopbits);
            static constexpr struct { int letter, code; } codes[] = {
                {0, 1}, {'o', 2}, {'e', 3}, {'m', 4}, {'s', 5}};
            for (auto c : codes)
                if (hwparity == c.letter) tnc_set_parity(c.code);
        }
        return 0;
    }
    if (netconn || ttfdflg) return 0;
    tvtflg = 0;
    return tcsetattr(ttyfd, TCSADRAIN, &ttold);
}

// ---- Lock files ----------------------------------------------------------------------

int ttrpid(const char *lockfile) {
    if (!lockfile || !*lockfile) return -1;
    priv_on();
    int fd = open(lockfile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    priv_off();
    if (fd < 0) return -1;
    struct stat st {};
    int pid = -1;
    if (fstat(fd, &st) == 0) {
        char buf[32] = {};
        long size = static_cast<long>(st.st_size);
        if (size >= 5 && size <= 31) {
            if (read(fd, buf, static_cast<size_t>(size)) == size && std::sscanf(buf, "%d", &pid) != 1)
                pid = -1;
        } else if (size == 4) {
            int v;
            if (read(fd, &v, 4) == 4) pid = v;
        } else if (size == 2) {
            short v;
            if (read(fd, &v, 2) == 2) pid = v;
        }
    }
    close(fd);
    return pid;
}

int ttchkpid(const char *lockfile) {
    int pid = ttrpid(lockfile);
    if (pid == -1) return 1;
    bool dead = pid == static_cast<int>(getpid()) || (kill(pid, 0) < 0 && errno == ESRCH);
    if (!dead) return 1;
    if (!backgrd) vxxprintf("Removing stale lock %s (pid %d terminated)\n", lockfile, pid);
    if (privunlink(lockfile) == 0) return 0;
    if (!backgrd) vxxperror(lockfile);
    return 1;
}

int ttlock(const char *device) {
    lock2[0] = '\0';
    flfnam[0] = '\0';
    haslock = 0;
    if (!device || !*device) return -1;
    struct stat st {};
    if (!privstat(device, &st, true)) return -1;
    linkdev = nullptr;
    if (privstat(device, &st, false) && S_ISLNK(st.st_mode)) {
        ssize_t n = readlink(device, linkto, sizeof linkto - 1);
        if (n > 0) {
            linkto[n] = '\0';
            const char *p = xxlast(linkto, '/');
            linkdev = p ? p + 1 : linkto;
        }
    }
    const char *p = xxlast(device, '/');
    const char *base = p ? p + 1 : device;
    if (std::strlen(base) > 250) base = "LOCKFILE_NAME_TOO_LONG";
    std::snprintf(flfnam, sizeof flfnam, "%s/LCK..%s", LOCKDIR, base);
    if (linkdev && *linkdev && std::strcmp(linkdev, base) != 0)
        std::snprintf(lock2, sizeof lock2, "%s/LCK..%s", LOCKDIR, linkdev);
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%s/LTMP.%05d", LOCKDIR, static_cast<int>(getpid()));
    priv_on();
    int made = mktmplock(tmp);
    int e = errno;
    priv_off();
    if (made < 0) {
        errno = e;
        if (e == ENOENT) {
            vxxperror(LOCKDIR);
            vxxprintf("UUCP not installed or Tolvex misconfigured\n");
        } else if (!quiet) {
            vxxperror(tmp);
        }
        flfnam[0] = lock2[0] = '\0';
        return -1;
    }
    for (int tries = 0; tries < 2 && !haslock; tries++) {
        priv_on();
        int r = link(tmp, flfnam);
        priv_off();
        if (r == 0) {
            haslock = 1;
        } else if (ttchkpid(flfnam)) {
            privunlink(tmp);
            dodebug(DEB_TEXT, "ttlock found tty locked", flfnam);
            return -2;
        }
    }
    privunlink(tmp);
    if (!haslock) return -1;
    // The device under its target's name: a live holder of that lock holds
    // the same device, so the device counts as locked.
    bool linked = false, held = false;
    for (int tries = 0; lock2[0] && tries < 2 && !linked && !held; tries++) {
        priv_on();
        int r = link(flfnam, lock2);
        int e = errno;
        priv_off();
        if (r == 0) linked = true;
        else if (e != EEXIST) break;
        else held = ttchkpid(lock2) != 0;
    }
    if (held) {
        dodebug(DEB_TEXT, "ttlock found target locked", lock2);
        // flfnam names the lock that refused us, for the caller's message.
        char held_name[sizeof flfnam];
        vxstrncpy(held_name, lock2, sizeof held_name);
        privunlink(flfnam);
        lock2[0] = '\0';
        vxstrncpy(flfnam, held_name, sizeof flfnam);
        haslock = 0;
        return -2;
    }
    if (!linked) lock2[0] = '\0';
    return 0;
}

int ttunlck() {
    if (!haslock || !flfnam[0]) return 0;
    int pid = ttrpid(flfnam);
    if (pid != static_cast<int>(getpid())) {
        vxxprintf("Warning - Lockfile %s seized by pid %d\n", flfnam, pid);
    } else {
        if (privunlink(flfnam) < 0) {
            if (!quiet) vxxperror(ttnmsv);
            vxxprintf("Warning - Can't remove lockfile: %s\n", flfnam);
        }
        if (lock2[0] && privunlink(lock2) < 0)
            vxxprintf("Warning - Can't remove secondary lockfile: %s\n", lock2);
    }
    flfnam[0] = '\0';
    lock2[0] = '\0';
    haslock = 0;
    return 0;
}
