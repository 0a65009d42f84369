#!/usr/bin/env python3
"""Service-daemon load beside an FTP server's: the same connections through the same
xinetd, accounts, PAM service and anonymous root, against our ztvd and against vsftpd.

Each connection logs in (named and anonymous in turn), fetches a small file and leaves;
COUNT of them are started at once.  Printed for each server, of its median run (by rate) among the runs in which every
session succeeded: connections per second (wall time of the whole load, from the first
client's start to the last one's end), the fastest run's rate, median and 95th-percentile
time of one connection as its client waits for it, and the CPU seconds of the daemons
(user + system of xinetd's children).  A run with a failed session has no rate and marks
its server FAILED.
Needs root; says so and stops otherwise.  With BASE set to another build directory, that
build's daemon runs in the same runs as a third server ("base").

  python3 bench/ztvd_bench.py BUILD_DIR [COUNT [REPEAT]]
"""

import ftplib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
sys.path.insert(0, HERE)
from benchlib import free_port  # noqa: E402
# Loaded here, before the clients fork, as ftplib is: an import inside a client would be
# timed as part of its session.
import ztvdclient  # noqa: E402

PAMFILE = "/etc/pam.d/tolvex"
MARKER = "# tolvex benchmark service"


def sh(cmd, inp=None):
    return subprocess.run(cmd, shell=True, input=inp, capture_output=True, text=True)


def children_cpu(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return (int(fields[13]) + int(fields[14])) / tick   # cutime + cstime


def ended(pid, limit=30.0):
    """Waits until the process has no children left (a daemon may stay a while after its
    client has gone), so that the CPU of every session of the run is counted in it."""
    end = time.time() + limit
    path = "/proc/%d/task/%d/children" % (pid, pid)
    while time.time() < end:
        with open(path) as f:
            if not f.read().strip():
                return
        time.sleep(0.02)


def ztvd_client(port, named, user, password, name, into):
    s = ztvdclient.Session(port)
    try:
        s.login(user if named else "anonymous", password if named else "bench@example.org")
        peer = s.peer(windows=True)   # what the program's own client asks for
        # Just logged in, no transaction has ended, so the server has nothing to discard:
        # the first request goes at once, as the program's own client sends it.  Later
        # ones follow the packet peer's own rule.
        pause = peer.pause

        def first_at_once():
            peer.pause = pause
        peer.pause = first_at_once
        got = ztvdclient.get(peer, name, into)
        if got.get("kind") == "error":
            raise RuntimeError(got)
        ztvdclient.bye(peer)
    finally:
        s.close()


def ftp_client(port, named, user, password, name, into):
    f = ftplib.FTP()
    f.connect("127.0.0.1", port, timeout=30)
    f.login(user if named else "anonymous", password if named else "bench@example.org")
    with open(os.path.join(into, name), "wb") as out:
        f.retrbinary("RETR " + name, out.write)
    f.quit()


def one(args):
    client, port, named, user, password, name, into, barrier = args
    os.makedirs(into, exist_ok=True)
    barrier.wait(120)
    t0 = time.time()
    try:
        client(port, named, user, password, name, into)
        return (t0, time.time(), None)
    except Exception as e:
        return (t0, time.time(), str(e))


def load(client, port, count, user, password, name, work, xinetd):
    """COUNT clients, each a process of its own (so that no client waits for another's
    interpreter), started together."""
    import multiprocessing as mp
    ctx = mp.get_context("fork")
    barrier = ctx.Barrier(count + 1)
    results = ctx.Queue()

    def run(i):
        results.put(one((client, port, i % 2 == 0, user, password, name,
                         os.path.join(work, "c%d" % i), barrier)))

    procs = [ctx.Process(target=run, args=(i,)) for i in range(count)]
    for p in procs:
        p.start()
    cpu0 = children_cpu(xinetd)
    barrier.wait(120)
    got = [results.get(timeout=300) for _ in procs]
    # From the first client's start to the last one's end: when this process runs again
    # after the barrier does not matter.
    wall = max(e for s, e, _ in got) - min(s for s, e, _ in got)
    for p in procs:
        p.join()
    ended(xinetd)   # the last daemons have exited and been reaped
    cpu = children_cpu(xinetd) - cpu0
    times = sorted(e - s for s, e, err in got if err is None)
    errors = [err for s, e, err in got if err is not None]
    med = times[len(times) // 2] if times else float("nan")
    p95 = times[min(len(times) - 1, int(len(times) * 0.95))] if times else float("nan")
    # A load with a failed session failed: its rate is not one the server achieved.
    rate = count / wall if not errors else float("nan")
    return {"rate": rate, "median": med, "p95": p95, "cpu": cpu, "errors": errors}


def workplace(prefix, tag):
    """A directory every account can enter, and a user name of this run with its password."""
    work = tempfile.mkdtemp(prefix=prefix)
    os.chmod(work, 0o755)
    user = "%s%d" % (tag, os.getpid() % 100000)
    return work, user, "Bench-%s-7" % user


def prepare(work, user, password):
    """What both daemons serve, in WORK: the file under an anonymous root and a named user's
    home, the user, the PAM service (when the system has none of that name) and vsftpd's
    configuration.  (made_pam, anonymous root, vsftpd.conf), the last None when the system
    has no ftp account."""
    anon = os.path.join(work, "anon")
    home = os.path.join(work, "home")
    os.mkdir(anon, 0o755)
    os.mkdir(home, 0o755)
    data = os.urandom(4096)
    for d in (anon, home):
        with open(os.path.join(d, "small.bin"), "wb") as f:
            f.write(data)
    sh("useradd -M -d %s -s /bin/sh %s" % (home, user))
    sh("chown %s %s" % (user, home))
    sh("chpasswd", "%s:%s\n" % (user, password))
    made_pam = False
    if not os.path.exists(PAMFILE):
        with open(PAMFILE, "w") as f:
            f.write(MARKER + "\nauth required pam_unix.so nodelay\naccount required pam_unix.so\n"
                    "session required pam_unix.so\nsession optional pam_lastlog.so\n")
        made_pam = True
    if sh("getent passwd ftp").returncode != 0:
        print("ztvd_bench: no ftp account; skipped")
        return made_pam, anon, None
    os.makedirs("/var/run/vsftpd/empty", exist_ok=True)
    vconf = os.path.join(work, "vsftpd.conf")
    with open(vconf, "w") as f:
        f.write("listen=NO\nlisten_ipv6=NO\nanonymous_enable=YES\nanon_root=%s\nno_anon_password=NO\n"
                "local_enable=YES\nwrite_enable=YES\npam_service_name=tolvex\nseccomp_sandbox=NO\n"
                "secure_chroot_dir=/var/run/vsftpd/empty\nconnect_from_port_20=NO\n"
                "userlist_enable=NO\ncheck_shell=YES\nxferlog_enable=NO\n" % anon)
    return made_pam, anon, vconf


def cleanup(work, user, made_pam):
    sh("userdel -f %s" % user)
    if made_pam:
        os.unlink(PAMFILE)
    shutil.rmtree(work, ignore_errors=True)


def needs_root(name):
    """A reason to skip (printed), or None."""
    if os.geteuid() != 0:
        return "%s: needs root (accounts, PAM, inetd); skipped" % name
    for prog in ("xinetd", "vsftpd", "useradd"):
        if not shutil.which(prog) and not os.path.exists("/usr/sbin/" + prog):
            return "%s: %s is not installed; skipped" % (name, prog)
    return None


def main(argv):
    skip = needs_root("ztvd_bench")
    if skip:
        print(skip)
        return 0
    build = os.path.abspath(argv[1] if len(argv) > 1 else "build")
    count = int(argv[2]) if len(argv) > 2 else 200
    repeat = int(argv[3]) if len(argv) > 3 else 3
    work, user, password = workplace("ztvd-bench-", "tvxb")
    made_pam = False
    xinetd = None
    try:
        made_pam, anon, vconf = prepare(work, user, password)
        if not vconf:
            return 0
        zport, fport, bport = free_port(), free_port(), free_port()
        base = os.environ.get("BASE")
        db, wtmp = os.path.join(work, "ztvd.db"), os.path.join(work, "wtmp")
        open(wtmp, "w").close()

        def service(name, port, server, args):
            return ("service %s\n{\n type = UNLISTED\n port = %d\n bind = 127.0.0.1\n socket_type = stream\n"
                    " protocol = tcp\n wait = no\n user = root\n server = %s\n server_args = %s\n"
                    " instances = UNLIMITED\n per_source = UNLIMITED\n}\n" % (name, port, server, args))
        conf = os.path.join(work, "xinetd.conf")
        with open(conf, "w") as f:
            f.write("defaults\n{\n log_type = FILE %s/xinetd.log\n cps = 100000 1\n instances = UNLIMITED\n"
                    " per_source = UNLIMITED\n}\n" % work)
            f.write(service("tvxbztvd", zport, build + "/ztvd",
                            "--dbfile:%s --wtmpfile:%s --root:%s --syslog:0" % (db, wtmp, anon)))
            f.write(service("tvxbftp", fport, "/usr/sbin/vsftpd", vconf))
            if base:
                f.write(service("tvxbbase", bport, os.path.abspath(base) + "/ztvd",
                                "--dbfile:%s --wtmpfile:%s --root:%s --syslog:0" % (db + ".base", wtmp, anon)))
        xinetd = subprocess.Popen(["xinetd", "-dontfork", "-f", conf, "-pidfile", work + "/x.pid"])
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", zport), 1).close()
                socket.create_connection(("127.0.0.1", fport), 1).close()
                break
            except OSError:
                time.sleep(0.025)
        time.sleep(0.5)
        allruns = {}
        for r in range(repeat):
            servers = [("ztvd", ztvd_client, zport), ("vsftpd", ftp_client, fport)]
            if base:
                servers.append(("base", ztvd_client, bport))
            for name, client, port in servers:
                out = load(client, port, count, user, password, "small.bin",
                           os.path.join(work, "%s-%d" % (name, r)), xinetd.pid)
                print("run %d %-8s %10.1f %10.3f %10.3f %10.2f" %
                      (r, name, out["rate"], out["median"], out["p95"], out["cpu"]), flush=True)
                if out["errors"]:
                    print("%s run %d: FAILED, %d failures, first: %s" % (
                        name, r, len(out["errors"]), out["errors"][0]))
                allruns.setdefault(name, []).append(out)
        # The median run of each server by its rate, of the runs without a failure; a
        # server with a failed run is marked FAILED.
        print("%d connections at once, half named, half anonymous, each fetching 4 KiB; "
              "median of %d runs (%s)" % (count, repeat, "load average %.2f %.2f %.2f" % os.getloadavg()))
        print("%-8s %10s %10s %10s %10s %10s  %s" % ("server", "conn/s", "fastest", "median s",
                                                    "p95 s", "CPU s", "check"))
        med = {}
        for name, outs in allruns.items():
            good = sorted((o for o in outs if not o["errors"]), key=lambda o: o["rate"])
            failed = len(outs) - len(good)
            check = "ok" if not failed else "FAILED %d/%d" % (failed, len(outs))
            if not good:
                print("%-8s %10s %10s %10s %10s %10s  %s" % (name, "-", "-", "-", "-", "-", check))
                continue
            m = good[(len(good) - 1) // 2] if len(good) % 2 else None
            rate = m["rate"] if m else (good[len(good) // 2 - 1]["rate"] + good[len(good) // 2]["rate"]) / 2
            m = m or good[len(good) // 2]
            med[name] = rate
            print("%-8s %10.1f %10.1f %10.3f %10.3f %10.2f  %s" % (
                name, rate, good[-1]["rate"], m["median"], m["p95"], m["cpu"], check))
        if "ztvd" in med and "vsftpd" in med:
            print("rate ztvd/vsftpd (medians): %.2f" % (med["ztvd"] / med["vsftpd"]))
        else:
            print("rate ztvd/vsftpd: - (a server had no good run)")
    finally:
        if xinetd:
            xinetd.terminate()
            xinetd.wait()
        cleanup(work, user, made_pam)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
