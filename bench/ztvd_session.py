#!/usr/bin/env python3
"""One session at a time against each daemon, so that what one session costs can be read
without the noise of a load: the same logins, fetch, accounts, PAM service and anonymous
root as ztvd_bench.py, but each daemon started here with the accepted connection as its
standard input, output and error (as inetd starts it), and its CPU (user + system, with
whatever children it waited for) read from its own exit.

Printed for each server, named and anonymous sessions apart: the median and the lowest CPU
milliseconds of one session, its user and system parts, its page faults and its exit
statuses.  The servers take turns session by session, so a change in the machine's load
falls on all of them alike.  With BASE set to another build directory, that build's
daemon takes its turn as "base".  Needs root; says so and stops otherwise.

  python3 bench/ztvd_session.py BUILD_DIR [SESSIONS]
"""

import os
import socket
import statistics
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ztvd_bench  # noqa: E402


def session(argv, client, named, user, password, into):
    """One connection served by a daemon started for it: (cpu, user, system, faults, status)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    failed = []

    def run():
        try:
            client(port, named, user, password, "small.bin", into)
        except Exception as e:   # told with the figures, not lost in the thread
            failed.append(e)
    t = threading.Thread(target=run)
    t.start()
    conn, _ = listener.accept()
    listener.close()
    fd = conn.fileno()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, fd, 0), (os.POSIX_SPAWN_DUP2, fd, 1),
                                       (os.POSIX_SPAWN_DUP2, fd, 2)])
    conn.close()
    _, status, ru = os.wait4(pid, 0)
    t.join()
    if failed:
        raise RuntimeError("%s: %s" % (os.path.basename(argv[0]), failed[0]))
    return (ru.ru_utime + ru.ru_stime, ru.ru_utime, ru.ru_stime, ru.ru_minflt,
            os.waitstatus_to_exitcode(status))


def main(argv):
    skip = ztvd_bench.needs_root("ztvd_session")
    if skip:
        print(skip)
        return 0
    build = os.path.abspath(argv[1] if len(argv) > 1 else "build")
    count = int(argv[2]) if len(argv) > 2 else 20
    work, user, password = ztvd_bench.workplace("ztvd-session-", "tvxs")
    made_pam = False
    try:
        made_pam, anon, vconf = ztvd_bench.prepare(work, user, password)
        if not vconf:
            return 0
        servers = [("vsftpd", ["/usr/sbin/vsftpd", vconf], ztvd_bench.ftp_client)]
        builds = [("ztvd", build)]
        if os.environ.get("BASE"):
            builds.append(("base", os.path.abspath(os.environ["BASE"])))
        for name, b in builds:
            db, wtmp = os.path.join(work, name + ".db"), os.path.join(work, name + ".wtmp")
            open(wtmp, "w").close()
            servers.append((name, [b + "/ztvd", "--dbfile:" + db, "--wtmpfile:" + wtmp,
                                   "--root:" + anon, "--syslog:0"], ztvd_bench.ztvd_client))
        into = os.path.join(work, "into")
        os.mkdir(into)
        got = {(name, named): [] for name, _, _ in servers for named in (False, True)}
        for _ in range(count):
            for name, daemon, client in servers:
                for named in (False, True):
                    got[name, named].append(session(daemon, client, named, user, password, into))
        print("%d sessions of each kind one at a time, each a login and a 4 KiB fetch" % count)
        print("%-8s %-6s %9s %9s %9s %9s %7s  %s" %
              ("server", "login", "CPU ms", "lowest", "user", "system", "faults", "status"))
        for (name, named), rows in got.items():
            def med(i):
                return statistics.median(r[i] for r in rows)
            print("%-8s %-6s %9.2f %9.2f %9.2f %9.2f %7d  %s" %
                  (name, "named" if named else "anon", 1000 * med(0), 1000 * min(r[0] for r in rows),
                   1000 * med(1), 1000 * med(2), med(3), ",".join(sorted({str(r[4]) for r in rows}))))
    finally:
        ztvd_bench.cleanup(work, user, made_pam)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
