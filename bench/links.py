# The links the benchmarks run a pair of programs over, each end moved out of the way of
# descriptor 3, which a command may be given as its line.
import fcntl, os, socket, subprocess, time, tty


def high(fd):
    h = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return h


def socket_pair():
    """The two ends of a socketpair."""
    a, b = socket.socketpair()
    ends = [high(os.dup(b.fileno())), high(os.dup(a.fileno()))]
    a.close(); b.close()
    return ends


def pty_pair(work):
    """A pseudo-terminal pair made by socat, both ends raw: (socat, ends, device names),
    the receiver's first."""
    links = (work + "/ttyB", work + "/ttyA")
    for l in links:
        if os.path.lexists(l): os.unlink(l)
    socat = subprocess.Popen(["socat", "PTY,link=%s,raw,echo=0" % links[1],
                              "PTY,link=%s,raw,echo=0" % links[0]],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not all(os.path.exists(l) for l in links): time.sleep(0.01)
    ends = []
    for l in links:
        fd = high(os.open(l, os.O_RDWR | os.O_NOCTTY))
        tty.setraw(fd)
        ends.append(fd)
    return socat, ends, links
