// Line modes: packet mode (ttpkt) and terminal mode (ttvt), speeds, flow
// control, carrier watching, stop bits, hardware parity, modem signals and
// BREAK.  Each operation has three behaviours: a serial device is set through
// termios; a Telnet connection with COM-PORT control gets the same settings
// as COM-PORT requests; command lines and other network connections are left
// alone.
//
// ttflow and ttspeed remember what was last applied, so that a repeated ttvt
// (or, over COM-PORT, ttpkt) with the same values changes nothing.  Every
// speed change goes into ttold too, so that closing leaves the last speed.
#include "core/ttline.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "core/debuglog.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/ttlocal.h"

int ttflow = -9;
int ttprty = 0;
int needpchk = 1;
int spdlist[64];

namespace {

// Characters per second and their termios speeds; SPLIT_CPS is output 75,
// input 1200.
constexpr int SPLIT_CPS = 888;
struct speed_row {
    int cps;
    speed_t code;
    long bps;
};
constexpr speed_row spdtab[] = {
    {0, B0, 0},           {5, B50, 50},         {7, B75, 75},
    {11, B110, 110},      {13, B134, 134},      {15, B150, 150},
    {20, B200, 200},      {30, B300, 300},      {60, B600, 600},
    {120, B1200, 1200},   {180, B1800, 1800},   {240, B2400, 2400},
    {480, B4800, 4800},   {960, B9600, 9600},   {1920, B19200, 19200},
    {3840, B38400, 38400}, {5760, B57600, 57600}, {11520, B115200, 115200},
    {23040, B230400, 230400}, {46080, B460800, 460800}, {92160, B921600, 921600},
};

bool cmdline() { return ttpipe || ttpty; }

// The COM-PORT code of the hardware parity setting.
int comport_parity() {
    switch (hwparity) {
    case 'o': return 2;
    case 'e': return 3;
    case 'm': return 4;
    case 's': return 5;
    default: return 1;
    }
}

// Sends flow control and speed when they changed, then data size, stop bits
// and parity, over COM-PORT.  0, or the negative result of a request.
int comport_modes(long speed, int flow) {
    if (flow != ttflow) {
        int x = ttnetops.setflow(flow);
        if (x < 0) return x;
        ttflow = flow;
    }
    if (speed != ttspeed || speed <= 0) {
        int x = speed > 0 ? ttnetops.setbaud(speed) : ttnetops.getbaud();
        if (x < 0) return x;
        ttspeed = x;
    }
    ttnetops.setdatasize(8);
    ttnetops.setstopsize(stopbits);
    ttnetops.setparity(comport_parity());
    return 0;
}

// The flow-control bits of a mode record for a flow value.
void flowbits(struct termios &t, int flow) {
    switch (flow) {
    case 0:
        t.c_iflag &= ~(IXON | IXOFF);
        t.c_cflag &= ~CRTSCTS;
        break;
    case 1:
        t.c_iflag |= IXON | IXOFF;
        t.c_cflag &= ~CRTSCTS;
        break;
    case 2: case 3: case 8:
        t.c_iflag &= ~(IXON | IXOFF);
        t.c_cflag |= CRTSCTS;
        break;
    case 9:
        t.c_iflag = (t.c_iflag & ~(IXON | IXOFF)) | (ttold.c_iflag & (IXON | IXOFF));
        t.c_cflag = (t.c_cflag & ~CRTSCTS) | (ttold.c_cflag & CRTSCTS);
        break;
    default:
        break;
    }
}

// Stop bits and hardware parity, in local mode.  Mark and space parity leave
// the parity bits as they are: termios has no general way to set them.
void framebits(struct termios &t) {
    if (!xlocal) {
        t.c_cflag &= ~PARENB;
        return;
    }
    if (stopbits == 2) t.c_cflag |= CSTOPB;
    else if (stopbits == 1) t.c_cflag &= ~CSTOPB;
    if (hwparity) {
        if (hwparity == 'e' || hwparity == 'o') {
            t.c_cflag |= PARENB;
            t.c_iflag |= IGNPAR;
            if (hwparity == 'e') t.c_cflag &= ~PARODD;
            else t.c_cflag |= PARODD;
        }
    } else {
        t.c_cflag &= ~PARENB;
    }
}

// Carrier watching for packet and terminal mode: on when asked for, or in
// automatic mode when a modem type is set; never while dialing (flow 6).
bool watchcarrier(int flow) {
    return (flow != 6 && ttcarr == 1) || (ttcarr == 2 && ttmdm != 0);
}

void setspeed(long speed) {
    if (speed > 0) ttsspd(static_cast<int>(speed / 10));
}

// A pipe of the line gets a large buffer, so that a sender seldom waits for the
// receiver to make room; best effort, the system may refuse.
void bigpipe(int fd) {
    constexpr int PIPE_BYTES = 1 << 20;
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) &&
        fcntl(fd, F_GETPIPE_SZ) < PIPE_BYTES)
        fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES);
}

}  // namespace

int ttpkt(long speed, int flow, int parity) {
    if (ttyfd < 0) return -1;
    ttprty = parity;
    needpchk = parity == 0;
    ttpmsk = parity ? 127 : 255;
    bool comport = ttnetops.comport();
    if (!comport && speed > 0) ttspeed = speed;
    ttdialing = flow == 6;
    if (!tt_network()) {
        bigpipe(ttyfd);
        if (tt_wfd() != ttyfd) bigpipe(tt_wfd());
    }
    if (tt_network()) {
        if (tt_tcp()) {
            nodelay_sav = ttnetops.nodelaysetting();
            ttnetops.nodelay(ttyfd, 1);
        }
        if (comport) {
            if (!tvtflg && speed == ttspeed && flow == ttflow) {
                dodebug(DEB_LABEL, "ttpkt modes already set, skipping...");
            } else {
                int x = comport_modes(speed, flow);
                if (x < 0) return x;
            }
        }
        tvtflg = 0;
        return 0;
    }
    if (cmdline() || !tt_serial()) return 0;
    if (flow != 6 && flow != 7) ttflow = flow;
    if (xlocal) {
        setspeed(speed);
        carrctl(&ttraw, watchcarrier(flow));
        tvtflg = 0;
    }
    flowbits(ttraw, flow);
    ttraw.c_oflag &= ~OPOST;
    ttraw.c_lflag &= ~(ISIG | ICANON | ECHO | IEXTEN);
    ttraw.c_lflag |= NOFLSH;
    ttraw.c_iflag &= ~(IGNBRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL);
    ttraw.c_iflag |= IGNPAR;
    ttraw.c_cflag &= ~CSIZE;
    ttraw.c_cflag |= CS8 | CREAD | HUPCL;
    framebits(ttraw);
    ttraw.c_cc[VMIN] = 1;
    ttraw.c_cc[VTIME] = 0;
    if (!xlocal) ttraw.c_cc[VINTR] = 0;
    if (tcsetattr(ttyfd, TCSADRAIN, &ttraw) < 0) {
        dodebug(DEB_NUM, "ttpkt tcsetattr errno", nullptr, errno);
        return -1;
    }
    tvtflg = 0;
    return 0;
}

int ttvt(long speed, int flow) {
    if (ttyfd < 0) return ttchk() < 0 ? -1 : 0;
    ttpmsk = 255;
    ttdialing = 0;
    if (cmdline()) return 0;
    if (tt_network()) {
        if (tt_tcp() && nodelay_sav > -1) {
            ttnetops.nodelay(ttyfd, nodelay_sav);
            nodelay_sav = -1;
        }
        if (ttnetops.comport()) {
            if (tvtflg && speed == ttspeed && flow == ttflow) {
                dodebug(DEB_LABEL, "ttvt modes already set, skipping...");
            } else {
                int x = comport_modes(speed, flow);
                if (x < 0) return x;
            }
        }
        tvtflg = 1;
        return 0;
    }
    if (tvtflg && (speed == ttspeed || speed <= 0) && flow == ttflow) return 0;
    if (!tt_serial()) {
        dodebug(DEB_LABEL, "ttvt using external fd, skipping...");
        return 0;
    }
    if (xlocal) {
        setspeed(speed);
        carrctl(&tttvt, watchcarrier(flow));
    }
    flowbits(tttvt, flow);
    tttvt.c_lflag &= ~(ISIG | ICANON | ECHO | IEXTEN);
    tttvt.c_iflag |= IGNBRK | IGNPAR;
    tttvt.c_iflag &= ~(INPCK | ISTRIP | INLCR | IGNCR | ICRNL);
    framebits(tttvt);
    tttvt.c_cflag &= ~CSIZE;
    tttvt.c_cflag |= CREAD | CS8 | HUPCL;
    tttvt.c_oflag &= ~OPOST;
    tttvt.c_cc[VMIN] = 1;
    tttvt.c_cc[VTIME] = 0;
    if (tcsetattr(ttyfd, TCSADRAIN, &tttvt) < 0) {
        dodebug(DEB_NUM, "ttvt tcsetattr errno", nullptr, errno);
        return -1;
    }
    ttflow = flow;
    if (speed > 0) ttspeed = speed;
    tvtflg = 1;
    return 0;
}

int ttsetflow(int flow) {
    if (ttyfd < 0) return -1;
    if (ttnetops.comport()) return ttnetops.setflow(flow);
    if (cmdline()) return 0;
    if (!tt_serial()) return 0;
    if (flow == 0 || flow == 1 || flow == 2 || flow == 3 || flow == 8) flowbits(ttraw, flow);
    return tcsetattr(ttyfd, TCSADRAIN, &ttraw) < 0 ? -1 : 0;
}

int tthflow(int, int on, struct termios *modes) {
    if (cmdline()) return 0;
    if (ttyfd < 0) return -1;
    struct termios t {};
    if (tcgetattr(ttyfd, &t) < 0) return -1;
    bool hw = t.c_cflag & CRTSCTS;
    if (on && !hw) {
        t.c_iflag &= ~(IXON | IXANY | IXOFF);
        t.c_cflag |= CRTSCTS;
        if (modes) {
            modes->c_iflag &= ~(IXON | IXANY | IXOFF);
            modes->c_cflag |= CRTSCTS;
        }
        return tcsetattr(ttyfd, TCSANOW, &t);
    }
    if (!on && hw) {
        t.c_cflag &= ~CRTSCTS;
        if (modes) modes->c_cflag &= ~CRTSCTS;
        return tcsetattr(ttyfd, TCSANOW, &t);
    }
    return 0;
}

int ttsspd(int cps) {
    if (ttyfd < 0 || !xlocal) return 0;
    if (ttnetops.comport()) return ttnetops.setbaud(cps * 10L);
    if (netconn || !tt_serial()) return 0;
    speed_t out = 0, in = 0;
    bool found = false;
    if (cps == SPLIT_CPS) {
        out = B75;
        in = B1200;
        found = true;
    }
    for (const auto &r : spdtab)
        if (!found && r.cps == cps) {
            out = in = r.code;
            found = true;
        }
    if (!found) {
        dodebug(DEB_NUM, "ttsspd fails", nullptr, cps);
        return -1;
    }
    if (tcgetattr(ttyfd, &ttcur) < 0) return -1;
    // Input first: where the system keeps one speed for both, the output
    // speed is the one that stays.
    for (struct termios *t : {&ttcur, &ttraw, &tttvt, &ttold}) {
        cfsetispeed(t, in);
        cfsetospeed(t, out);
    }
    return tcsetattr(ttyfd, TCSADRAIN, &ttcur) < 0 ? -1 : 1;
}

namespace {
long spd2bps(speed_t code) {
    for (const auto &r : spdtab)
        if (r.code == code) return r.bps;
    return -1;
}
long fdspeed(int fd) {
    struct termios t {};
    if (tcgetattr(fd, &t) < 0) return -1;
    return spd2bps(cfgetospeed(&t));
}
}  // namespace

long ttgspd() {
    if (ttyfd < 0) return fdspeed(0);
    if (tt_network()) return ttnetops.comport() ? ttnetops.getbaud() : -1;
    if (cmdline()) return -1;
    return fdspeed(ttyfd);
}

long congspd() { return fdspeed(0); }

int *ttspdlist() {
    static constexpr int speeds[] = {50,    75,    110,   134,    150,    200,    300,
                                     600,   1200,  1800,  2400,   4800,   9600,   19200,
                                     38400, 57600, 115200, 230400, 460800, 921600};
    for (int &s : spdlist) s = -1;
    int n = 0;
    for (int s : speeds) spdlist[++n] = s;
    spdlist[0] = n;
    return spdlist;
}

int ttscarr(int mode) {
    ttcarr = mode;
    return ttcarr;
}

int carrctl(struct termios *modes, int on) {
    if (!modes) return 0;
    if (on) modes->c_cflag &= ~CLOCAL;
    else modes->c_cflag |= CLOCAL;
    return 0;
}

int ttgmdm() {
    if (ttyfd >= 0 && tt_network()) return ttnetops.comport() ? ttnetops.modem() : -2;
    if (ttyfd >= 0 && cmdline()) return -2;
    if (xlocal && ttyfd < 0) return -1;
    int bits = 0;
    if (ioctl(xlocal ? ttyfd : 0, TIOCMGET, &bits) < 0) return -1;
    static constexpr struct { int sys, ours; } map[] = {
        {TIOCM_CTS, BM_CTS}, {TIOCM_DSR, BM_DSR}, {TIOCM_CAR, BM_DCD},
        {TIOCM_RNG, BM_RNG}, {TIOCM_DTR, BM_DTR}, {TIOCM_RTS, BM_RTS}};
    int y = 0;
    for (auto m : map)
        if (bits & m.sys) y |= m.ours;
    gotsigs = 1;
    return y;
}

int sndbrk(int msec) {
    if (ttyfd < 0) return -1;
    if (cmdline()) return ttoc(0);
    if (tt_network()) return ttnetops.brk() < 0 ? -1 : 0;
    if (msec < 1 || msec > 5000) return -1;
    // The BREAK lasts the asked time: the condition is held by hand rather
    // than through tcsendbreak, whose duration argument is not milliseconds.
    if (ioctl(ttyfd, TIOCSBRK, 0) < 0) return -1;
    msleep(msec);
    return ioctl(ttyfd, TIOCCBRK, 0) < 0 ? -1 : 0;
}

int ttsndb() {
    if (ttnetops.comport()) return ttnetops.sendbreak(275) < 0 ? -1 : 0;
    return sndbrk(275);
}

int ttsndlb() {
    if (ttnetops.comport()) return ttnetops.sendbreak(1800) < 0 ? -1 : 0;
    return sndbrk(1500);
}
