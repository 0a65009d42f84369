// Console modes, console reads and writes, foreground/background and job
// control, window size, process start-up (sysinit) and the printf family.
// Privileges are in privs.cpp, the signal recorders and timed sections in
// signals.cpp.
//
// Invariants: the saved modes (ccold) are read once and never edited, so
// conres() always restores the terminal exactly as it was found; constate
// changes only through concb, conbin and conres.  Service-mode output never
// writes past str1/str2: formatting is bounded and the Telnet conversion
// hands on chunks of at most CONTN_CHUNK bytes.
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/zfile.h"
#include "core/signals.h"
#include "core/vxstring.h"
#include "core/zname.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <openssl/ssl.h>
#include <termios.h>
#include <unistd.h>

int vxxech = 0;
int iniflags = -1;
char cttnam[4097] = "";
char startupdir[4097] = "";
int vxmaxfiles = 0;
char unm_mch[66] = "", unm_nam[66] = "", unm_rel[66] = "", unm_ver[66] = "";
char uidbuf[256] = "";
char pwbuf[256] = "";
int pwflg = 0;
int pwcrypt = 0;
char prmbuf[256] = "";
int tt_rows = -1, tt_cols = -1;
int tt_xpixel = 0, tt_ypixel = 0;
int cmd_rows = 24, cmd_cols = 80;
int pty_fork_pid = -1;
int ttpid = 0;
char *xpacket = nullptr;
int nxpacket = 0;
int jc = 0;
int conmute = 0;

static int cgmf = 0;          // 0 modes not got yet, 1 saved, -1 not possible
static int constate = 0;      // 0 original, 1 character mode, 2 binary mode
static struct termios ccold, cccbrk, ccraw;
static unsigned char escchr = 0;
static int fd0tty = -1;       // descriptor 0 is a terminal (cached by conchk)
static bool int_found = false;   // sysinit has recorded the SIGINT action found at start
static sig_handler int_at_start = SIG_DFL;

char conescape() { return static_cast<char>(escchr); }

// Set in signals.cpp, read by conbgt().
extern int jcshell;
extern sig_handler jchdlr;
extern int sigint_ign;

// ---- Console modes ----------------------------------------------------------

int congm() {
    if (backgrd || !isatty(0)) {
        cgmf = -1;
        return -1;
    }
    if (cgmf > 0) return 0;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    int use = fd >= 0 ? fd : 0;
    if (tcgetattr(use, &ccold) < 0) {
        if (fd >= 0) close(fd);
        cgmf = -1;
        return -1;
    }
    cccbrk = ccold;
    ccraw = ccold;
    if (fd >= 0) close(fd);
    cgmf = 1;
    return 1;
}

static void setcc(struct termios &t, unsigned char esc) {
    t.c_cc[VINTR] = 3;          // Ctrl-C
    t.c_cc[VQUIT] = esc;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 1;
}

int concb(char esc) {
    if (constate == 1) return 0;
    if (cgmf < 1 && !backgrd) congm();
    if (cgmf < 1 || !isatty(0) || backgrd) return 0;
    escchr = static_cast<unsigned char>(esc);
    vxxech = 1;
    cccbrk.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    cccbrk.c_lflag |= ISIG;
    cccbrk.c_iflag &= ~BRKINT;
    cccbrk.c_iflag |= IGNBRK;
    setcc(cccbrk, escchr);
    int r = tcsetattr(0, TCSADRAIN, &cccbrk);
    if (r == 0) constate = 1;
    return r;
}

int conbin(char esc) {
    if (constate == 2 || !isatty(0)) return 0;
    congm();
    if (cgmf < 1) return 0;
    escchr = static_cast<unsigned char>(esc);
    vxxech = 1;
    ccraw.c_lflag &= ~(ISIG | ICANON | ECHO | IEXTEN);
    ccraw.c_oflag &= ~OPOST;
    ccraw.c_iflag &= ~(IGNBRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    ccraw.c_iflag |= IGNPAR;
    setcc(ccraw, escchr);
    int r = tcsetattr(0, TCSADRAIN, &ccraw);
    if (r == 0) constate = 2;
    return r;
}

int conkeys(int on) {
    if (cgmf < 1 || constate != 1 || !isatty(0) || backgrd) return 0;
    termios t = cccbrk;
    if (on) t.c_lflag &= ~ISIG;
    return tcsetattr(0, TCSADRAIN, &t);
}

int conres() {
    if (cgmf < 1 || constate == 0 || !isatty(0)) return 0;
    vxxech = 0;
    int r = tcsetattr(0, TCSADRAIN, &ccold);
    if (r == 0) constate = 0;
    return r;
}

// ---- Foreground, background and job control ------------------------------------

int conbgt(int flag) {
    int bgsign = -1;   // -1 unknown, 0 foreground, 1 background
    pid_t mine = getpgrp();
    pid_t term = tcgetpgrp(1);
    if (mine > 0 && term > 0) bgsign = mine != term;

    long j = sysconf(_SC_JOB_CONTROL);
    if (j == -1) j = jchdlr == SIG_DFL;
    jc = j < 0 ? 0 : static_cast<int>(j != 0);
    if (jcshell == 0) jc = 0;    // the parent ignores SIGTSTP

    if (bgsign < 0 && flag == 0 && !sigint_ign) {
        // Without process-group information an ignored SIGINT is the sign that
        // the shell started us in the background.  sysinit ignores SIGINT
        // itself first, so what counts is the action the program found.
        sig_handler old = vxsignal(SIGINT, SIG_IGN);
        sigint_ign = 1;
        bgsign = (int_found ? int_at_start : old) == SIG_IGN;
    }
    if (inserver)
        backgrd = 0;
    else
        backgrd = bgsign == 1 || !(isatty(0) && isatty(1));
    return backgrd;
}

int psuspend(int flag) {
    if (!flag) return -1;
    if (kill(0, SIGSTOP) < 0) {
        vxxperror("suspend");
        return -1;
    }
    return 0;
}

// ---- Console output -----------------------------------------------------------------

// Writes all of buf unless an interrupt is pending when a write is cut short.
static int conwrite(const char *buf, int n) {
    int done = 0;
    while (done < n) {
        ssize_t w = write(1, buf + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
        } else if (w < 0 && errno == EINTR) {
            if (chkintr()) return done ? done : -1;
        } else {
            return done ? done : -1;
        }
    }
    return done;
}

con_sessionops consession = {
    .winsize = [] {},
    .envdefaults = [] {},
    .binary = [] { return 0; },
};

void con_register(const con_sessionops &ops) { consession = ops; }

// Service mode with an encrypted connection: the bytes go out encrypted, from
// a copy, so the caller's text is left as it was.
static int conenc(const char *buf, int n) {
    if (n > nxpacket) {
        int size = n > 10240 ? n : 10240;
        char *p = static_cast<char *>(std::realloc(xpacket, static_cast<size_t>(size)));
        if (!p) {
            std::fputs("ttol malloc failure\n", stderr);
            return -1;
        }
        xpacket = p;
        nxpacket = size;
    }
    std::memcpy(xpacket, buf, static_cast<size_t>(n));
    ttstream.encrypt(xpacket, n);
    return conwrite(xpacket, n);
}

// Every console write goes through here.  What vxxprintf and conputc left in stdout's
// buffer goes first, so that text reaches a file or pipe in the order it was written.
static int conout(const char *buf, int n) {
    if (n <= 0) return 0;
    if (conmute) return n;
    if (inserver && !local) return n == 1 ? (ttoc(buf[0]) < 0 ? -1 : 1) : ttol(buf, n);
    std::fflush(stdout);
    if (inserver && ttstream.encrypting()) return conenc(buf, n);
    return conwrite(buf, n);
}

int conoc(char c) { return conout(&c, 1); }

int conputc(char c) {
    if (conmute) return 1;
    if (inserver) return conout(&c, 1);
    return std::putc(static_cast<unsigned char>(c), stdout) == EOF ? -1 : 1;
}

int conxo(int n, const char *buf) {
    if (n <= 0 || !buf) return 0;
    return conout(buf, n);
}

int conol(const char *s) {
    if (!s || !*s) return 0;
    return conout(s, static_cast<int>(std::strlen(s)));
}

int conoll(const char *s) {
    int n = conol(s);
    if (n < 0) return n;
    int m = conout("\r\n", 2);
    return m < 0 ? m : n + m;
}

int conola(const char *const *list) {
    if (!list) return 0;
    for (; *list && **list; ++list)
        if (conol(*list) < 0) return -1;
    return 0;
}

// ---- Console input --------------------------------------------------------------------

int conchk() {
    if (backgrd) return 0;
    if (fd0tty < 0) fd0tty = isatty(0) || inserver ? 1 : 0;
    if (!fd0tty) return 0;
    if (inserver && !local) return in_chk(1, ttyfd);
    return in_chk(0, 0);
}

int coninc(int timo) {
    if (inserver && !local) {
        // The console is the connection.
        int c = ttinc(timo);
        if (c >= 0) return c;
        return ttinctimo || intr_pending() ? -2 : -1;
    }
    if (inserver && !xlocal) {
        if (ttpush >= 0) {
            int c = ttpush;
            ttpush = -1;
            return c;
        }
        char ch;
        if (le_getchar(&ch) > 0) return static_cast<unsigned char>(ch);
    }
    int ms = timo < 1 ? -1 : timo * 1000;
    for (;;) {
        int r = intr_wait(0, POLLIN, ms);
        if (r == -2 || r == 0) return -2;
        if (r < 0) return -1;
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) {
            if (chkintr()) return -2;
            continue;
        }
        if (n < 0 && errno == EAGAIN) continue;
        return -1;
    }
}

// ---- Window size --------------------------------------------------------------------------

static int envnum(const char *name) {
    const char *s = std::getenv(name);
    if (!s || !*s) return -1;
    long v = 0;
    for (const char *p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > 100000) return -1;
    }
    return static_cast<int>(v);
}

int xttgwsiz() {
    int r = envnum("LINES"), c = envnum("COLUMNS");
    if (r <= 0 || c <= 0) return 0;
    tt_rows = r;
    tt_cols = c;
    return 1;
}

int ttgwsiz() {
    if (!inserver) {
        struct winsize ws {};
        if (ioctl(0, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) {
            tt_rows = ws.ws_row;
            tt_cols = ws.ws_col;
            tt_xpixel = ws.ws_xpixel;
            tt_ypixel = ws.ws_ypixel;
            return 1;
        }
    }
    return xttgwsiz();
}

void conwinch() {
    dodebug(DEB_LABEL, "***************");
    dodebug(DEB_LABEL, "SIGWINCH caught");
    dodebug(DEB_LABEL, "***************");
    dodebug(DEB_NUM, "SIGWINCH pty_fork_pid", nullptr, pty_fork_pid);
    ttgwsiz();
    cmd_rows = tt_rows;
    cmd_cols = tt_cols;
    if (ttyfd == -1) return;
    if (pty_fork_pid >= 0) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(tt_rows > 0 ? tt_rows : 0);
        ws.ws_col = static_cast<unsigned short>(tt_cols > 0 ? tt_cols : 0);
        ws.ws_xpixel = static_cast<unsigned short>(tt_xpixel);
        ws.ws_ypixel = static_cast<unsigned short>(tt_ypixel);
        ioctl(ttyfd, TIOCSWINSZ, &ws);
        kill(pty_fork_pid, SIGWINCH);
    }
    if (tt_rows > 0 && tt_cols > 0) consession.winsize();
}

// ---- Start and end ----------------------------------------------------------------------

void syscleanup() {
    if (iniflags != -1) fcntl(0, F_SETFL, iniflags);
    if (ttpid > 0) {
        kill(ttpid, SIGKILL);
        ttpid = 0;
    }
}

static void copyname(char *dst, size_t size, const char *src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

int sysinit() {
    int p = priv_ini();
    if (p) {
        if (p & 1) std::fputs("Fatal: setuid failure.\n", stderr);
        if (p & 2) std::fputs("Fatal: setgid failure.\n", stderr);
        if (p & 4) std::fputs("Fatal: Tolvex setuid to root!\n", stderr);
        std::exit(1);
    }
    int_at_start = vxsignal(SIGINT, SIG_IGN);
    int_found = true;
    vxsignal(SIGFPE, SIG_IGN);
    vxsignal(SIGHUP, sighup);
    vxsignal(SIGWINCH, winchh);

    jchdlr = vxsignal(SIGTSTP, SIG_IGN);
    jcshell = jchdlr == SIG_IGN ? 0 : jchdlr == SIG_DFL ? 1 : 3;
    vxsignal(SIGTSTP, jchdlr);

    conbgt(0);
    congm();
    vxsignal(SIGALRM, SIG_IGN);
    ignorsigs();
    iniflags = fcntl(0, F_GETFL);

    cttnam[0] = '\0';
    for (int fd = 0; fd < 3 && !cttnam[0]; fd++)
        if (isatty(fd)) copyname(cttnam, sizeof cttnam, ttyname(fd));
    if (!cttnam[0]) {
        char buf[L_ctermid] = "";
        copyname(cttnam, sizeof cttnam, ctermid(buf));
    }
    if (!cttnam[0]) copyname(cttnam, sizeof cttnam, dftty ? dftty : "/dev/tty");

    ttgwsiz();
    vxmaxfiles = static_cast<int>(sysconf(_SC_OPEN_MAX));
    struct utsname u {};
    if (uname(&u) == 0) {
        copyname(unm_mch, sizeof unm_mch, u.machine);
        copyname(unm_nam, sizeof unm_nam, u.sysname);
        copyname(unm_rel, sizeof unm_rel, u.release);
        copyname(unm_ver, sizeof unm_ver, u.version);
    }

    if (!inserver) {
        const char *who = std::getenv("USER");
        if (!who || !*who) who = std::getenv("LOGNAME");
        if (!who || !*who) who = whoami();
        if (!who || !*who) who = "UNKNOWN";
        copyname(uidbuf, sizeof uidbuf, who);
    }

    consession.envdefaults();

    const char *cwd = zgtdir();
    copyname(startupdir, sizeof startupdir - 1, cwd && *cwd ? cwd : "/");
    size_t l = std::strlen(startupdir);
    if (startupdir[l - 1] != '/') std::strcat(startupdir, "/");

    le_init();
    static char ncenv[] = "NCURSES_NO_SETBUF=1";
    putenv(ncenv);
    return 0;
}

// ---- Printing -------------------------------------------------------------------------------

long contntext(const char *s, long n, int binary, contn_sink out, void *ctx) {
    char buf[CONTN_CHUNK];
    int k = 0;
    long total = 0;
    bool prevcr = false;
    auto flush = [&]() -> int {
        if (k == 0) return 0;
        int r = out(buf, k, ctx);
        k = 0;
        if (r < 0) return r;
        total += r;
        return 0;
    };
    for (long i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char piece[3];
        int m = 0;
        if (prevcr && c != '\n' && !binary) piece[m++] = '\0';
        if (c == 255) {
            piece[m++] = static_cast<char>(255);
            piece[m++] = static_cast<char>(255);
        } else if (c == '\n' && !prevcr) {
            piece[m++] = '\r';
            piece[m++] = '\n';
        } else {
            piece[m++] = static_cast<char>(c);
        }
        prevcr = c == '\r';
        if (k + m > CONTN_CHUNK)
            if (int r = flush(); r < 0) return r;
        std::memcpy(buf + k, piece, static_cast<size_t>(m));
        k += m;
    }
    if (prevcr && !binary) {
        if (k + 1 > CONTN_CHUNK)
            if (int r = flush(); r < 0) return r;
        buf[k++] = '\0';
    }
    if (int r = flush(); r < 0) return r;
    return total;
}

struct srvout {
    const char *who;
    int sent;
};

// One converted chunk to the client: encrypted when Telnet ENCRYPT is on,
// through SSL or TLS when active, else to standard output.
static int srv_sink(const char *buf, int n, void *ctx) {
    auto *o = static_cast<srvout *>(ctx);
    if (!local && ttyfd >= 0) {
        // The line's own writer: Telnet commands gathered during a negotiation go out
        // before this text, and an output cipher sees every byte in the order it is
        // sent, so the peer's stream stays in step from the START on.
        if (ttol(buf, n) < 0) return -1;
        o->sent += n;
        return n;
    }
    char str2[CONTN_CHUNK];
    std::memcpy(str2, buf, static_cast<size_t>(n));
    if (ttstream.encrypting()) ttstream.encrypt(str2, n);
    if (SSL *ssl = ttstream.tls()) {
        int done = 0;
        while (done < n) {
            int w = SSL_write(ssl, str2 + done, n - done);
            dodebug(DEB_TEXTNUM, o->who, "SSL_write", w);
            if (w > 0) {
                done += w;
                continue;
            }
            switch (SSL_get_error(ssl, w)) {
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
            case SSL_ERROR_SYSCALL:
                return w == 0 ? 0 : -1;
            default:
                return 0;
            }
        }
        o->sent += done;
        return done;
    }
    size_t w = std::fwrite(str2, 1, static_cast<size_t>(n), stdout);
    o->sent += static_cast<int>(w);
    return static_cast<int>(w);
}

// The service-mode path of vxxprintf and vxxfprintf: the text goes to the client.
static int srvprint(const char *who, const char *fmt, va_list ap) {
    char str1[4096];
    int len = std::vsnprintf(str1, sizeof str1, fmt, ap);
    if (len < 0) return -1;
    if (len > 4095) {
        char label[64];
        std::snprintf(label, sizeof label, "%s buffer overflow", who);
        dodebug(DEB_NUM, label, nullptr, len);
        doexit(1, 1);
    }
    srvout o {who, 0};
    int binary = consession.binary();
    long r = contntext(str1, len, binary, srv_sink, &o);
    return r < 0 ? static_cast<int>(r) : o.sent;
}

static bool stdstream(FILE *fp) { return fp == stdout || fp == stderr || fp == stdin; }

int vxxvfprintf(FILE *fp, const char *fmt, va_list ap) {
    if (conmute && stdstream(fp)) return 0;
    if (inserver && stdstream(fp)) return srvprint("vxxfprintf()", fmt, ap);
    if (fp == stderr) std::fflush(stdout);   // both may go to the same file: in order
    return std::vfprintf(fp, fmt, ap);
}

int vxxprintf(const char *fmt, ...) {
    if (conmute) return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = inserver ? srvprint("vxxprintf()", fmt, ap) : std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    return r;
}

int vxxfprintf(FILE *fp, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vxxvfprintf(fp, fmt, ap);
    va_end(ap);
    return r;
}

void vxxperror(const char *text) {
    const char *e = vx_errstr();
    if (!e) e = "";
    vxxprintf("%s%s %s\n", text ? text : "", *e ? ":" : "", e);
}

int is_a_tty(int fd) { return inserver ? 1 : isatty(fd); }
