# What the benchmarks share: the links a pair of programs runs over, the harness that
# starts a receiver and a sender on one and waits for them, the timing of one command, and
# the fastest-of table of interleaved repeats.
#
# Link ends are moved out of the way of descriptor 3, which a command may be given as its
# line.  A harness result is "wall cpu status": CPU is that of both ends (user + system),
# never socat's; the status is the exit statuses OR-ed.
import os, random, resource, shlex, socket, statistics, subprocess, threading, time, tty


def high(fd):
    import fcntl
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


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def words_text(path, mib, seed=1):
    """MIB MiB of lines of words of varying length; no control characters but the line
    ends.  Returns the text."""
    rnd = random.Random(seed)
    words = (b"the quick brown fox jumps over the lazy dog while five boxing wizards "
             b"jump quickly and pack my box with liquor jugs").split()
    limit = int(mib) * 1048576
    out = bytearray()
    while len(out) < limit:
        out += b" ".join(rnd.choice(words) for _ in range(rnd.randint(1, 14))) + b"\n"
    with open(path, "wb") as f:
        f.write(out[:limit])
    return out


def finish(procs, ru0, socat=None, ends=(), timeout=60):
    """Waits for the programs (killing one that outlives the timeout) and ends socat:
    (status, CPU seconds of the children since ru0)."""
    status = 0
    for p in procs:
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill(); p.wait()
        status |= p.returncode
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)
    if socat:
        for fd in ends: os.close(fd)
        socat.terminate(); socat.wait()
    return status & 255, ru.ru_utime + ru.ru_stime - ru0.ru_utime - ru0.ru_stime


def settled_pair(kind, receiver, sender, work, env, complete):
    """The receiver in WORK/dst, then at once the sender in WORK/src, on a socketpair
    (KIND sock) or a socat pseudo-terminal pair (LINK in a command becomes its device).
    Each end is descriptor 3 and, unless the command names its line (-l 3, -l LINK),
    standard input and output.  A receiver command starting "PTY " runs on a
    pseudo-terminal of its own whose output is read and dropped, as a user's screen.
    Timed as a user waits: from the receiver's start until both have exited.  A pty pair
    is hung up once the sender has ended and complete(receiver, sender) holds, as a
    session ends with its command (a receiver may wait for the line to go)."""
    import fcntl, pty, termios
    ru0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    socat = None
    if kind == "sock":
        ends, links = socket_pair(), ("", "")
    else:
        socat, ends, links = pty_pair(work)
    procs, master, start = [], None, None
    for (cmd, cwd), fd, link in zip(((receiver, work + "/dst"), (sender, work + "/src")),
                                    ends, links):
        if not procs:
            start = time.time()
        os.dup2(fd, 3)
        io = subprocess.DEVNULL if (" -l 3" in cmd or " -l LINK" in cmd) else fd
        err = subprocess.DEVNULL
        if cmd.startswith("PTY "):
            cmd = cmd[4:]
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, b"\x18\x00\x50\x00\x00\x00\x00\x00")

            def drain(m=master):
                try:
                    while os.read(m, 65536): pass
                except OSError:
                    pass
            threading.Thread(target=drain, daemon=True).start()
            io = err = slave
        procs.append(subprocess.Popen(shlex.split(cmd.replace("LINK", link)), cwd=cwd, env=env,
                                      stdin=io, stdout=io, stderr=err, pass_fds=(3,),
                                      start_new_session=master is not None))
        if master is not None and len(procs) == 1: os.close(slave)
        os.close(3)
        if kind == "sock": os.close(fd)
    hung = False
    while not all(p.poll() is not None for p in procs):
        if socat and not hung and procs[1].poll() is not None and complete(*procs):
            for fd in ends: os.close(fd)
            socat.terminate()
            hung = True
        time.sleep(0.001)
    wall = time.time() - start
    status, cpu = finish(procs, ru0, socat if not hung else None, ends if socat else ())
    if hung: socat.wait()
    return wall, cpu, status


def file_arrived(path, size):
    """A completion test: the file at PATH has SIZE bytes."""
    return lambda *procs: os.path.exists(path) and os.path.getsize(path) == size


def timed(argv, runs=1, **popen):
    """ARGV run RUNS times one after the other: (wall, CPU, the last output stripped, the
    last status).  Keyword arguments go to subprocess.run (stdout=DEVNULL: no output)."""
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.time()
    out, status = b"", 0
    kw = dict(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    kw.update(popen)
    for _ in range(runs):
        p = subprocess.run(argv, **kw)
        out, status = p.stdout or b"", p.returncode
    wall = time.time() - t0
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime, out.strip(), status


def interleaved(repeat, cases, run):
    """Each case run REPEAT times, every case once before any case again, since a shared
    machine's load comes and goes: {case: [run(case), ...]}."""
    results = {}
    for _ in range(repeat):
        for c in cases:
            results.setdefault(c, []).append(run(c))
    return results


def loadavg():
    """The load average as a line of a report: the figures are only as good as the machine
    was quiet."""
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def summary(runs):
    """A case's runs, each (wall, cpu, good) with good True or a text saying why it failed:
    the good runs' fastest and median wall time, the CPU of the fastest and the median CPU,
    and the check, "ok" or "FAILED k/n" (a failed run is never counted in a time, and one
    failed run marks the case).  Times are None when no run was good."""
    good = [r for r in runs if r[2] is True]
    bad = [r for r in runs if r[2] is not True]
    check = "ok" if not bad else "FAILED %d/%d (%s)" % (len(bad), len(runs), bad[0][2])
    if not good:
        return {"fast": None, "med": None, "cpu": None, "cpumed": None, "check": check}
    walls = sorted(r[0] for r in good)
    return {"fast": walls[0], "med": statistics.median(walls),
            "cpu": min(good, key=lambda r: r[0])[1],
            "cpumed": statistics.median(r[1] for r in good), "check": check}


def speed(peer, ours, which="med"):
    """The speed of ours beside the peer's, the peer's time over ours (above 1: ours is
    faster), by the fastest or the median run; "-" when either has no good run."""
    a, b = peer.get(which), ours.get(which)
    return "%.2f" % (a / b) if a and b else "-"


def report(title, cases, peer, mib=None):
    """Prints a table of summaries: cases is [(name, summary)], peer the name of the row
    the speeds are taken against.  With MIB, MB/s on the median too."""
    rows = dict(cases)
    print("%s (%s)" % (title, loadavg()))
    print("  %-16s %8s %8s %8s %8s %7s %7s  %s" % (
        "case", "fastest", "median", "MB/s", "CPU s", "speed", "speed", "check"))
    print("  %-16s %8s %8s %8s %8s %7s %7s" % ("", "s", "s", "(med)", "(med)", "fastest",
                                                "median"))
    for name, r in cases:
        f = lambda v, fmt="%8.3f": fmt % v if v is not None else "%8s" % "-"
        rate = "%8.1f" % (mib / r["med"]) if mib and r["med"] else "%8s" % "-"
        p = rows.get(peer, {})
        print("  %-16s %s %s %s %s %7s %7s  %s" % (
            name, f(r["fast"]), f(r["med"]), rate, f(r["cpumed"]),
            speed(p, r, "fast") if name != peer else "", speed(p, r, "med") if name != peer else "",
            r["check"]))


def fastest(path):
    """Harness results, a run a line ("KEY... wall cpu status ok"): per key, the fastest
    good run's wall time with its CPU, and "ok" unless any run of the key failed (a bad run
    is never hidden by a good one, nor counted in a time): {key tuple: (wall, cpu, ok)},
    wall and cpu NaN when no run was good.  medians(path) gives the median good wall."""
    rows = {}
    for key, s in summaries(path).items():
        nan = float("nan")
        rows[key] = (s["fast"] if s["fast"] is not None else nan,
                     s["cpu"] if s["cpu"] is not None else nan, s["check"])
    return rows


def summaries(path):
    """Harness results as in fastest: {key tuple: summary(runs)}."""
    runs = {}
    for line in open(path):
        f = line.split()
        key, (wall, cpu, status, ok) = tuple(f[:-4]), f[-4:]
        good = True if status == "0" and ok == "ok" else (
            "status %s" % status if status != "0" else ok)
        runs.setdefault(key, []).append((float(wall), float(cpu), good))
    return {k: summary(v) for k, v in runs.items()}


def best(values):
    """The fastest and the median of a list of times."""
    return min(values), statistics.median(values)


def tcp_pair(receiver, sender, name):
    """The receiver (in WORK/dst) listening on a free loopback port (PORT in its command);
    once it listens, the sender in WORK/src; timed as a user waits, from the receiver's
    start until both have exited.  Prints the harness result."""
    work = os.environ["WORK"]
    env = dict(os.environ, HOME=work + "/home")

    def listening(port):
        for line in open("/proc/net/tcp"):
            f = line.split()
            if f[1].endswith(":%04X" % int(port)) and f[3] == "0A": return True
        return False
    ru0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    port = str(free_port())

    def start(cmd, cwd):
        return subprocess.Popen(shlex.split(cmd.replace("PORT", port)), cwd=cwd, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    begin = time.time()
    rcv = start(receiver, work + "/dst")
    while not listening(port) and rcv.poll() is None: time.sleep(0.001)
    procs = [rcv, start(sender, work + "/src")]
    while not all(p.poll() is not None for p in procs) and time.time() - begin < 120:
        time.sleep(0.001)
    wall = time.time() - begin
    status, cpu = finish(procs, ru0)
    print("%.3f %.3f %d" % (wall, cpu, status))
