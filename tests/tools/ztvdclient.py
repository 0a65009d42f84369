#!/usr/bin/env python3
"""Clients of the service daemon over TCP: the login dialogue as text, then requests in
packets through the scripted packet peer (tvpeer).  Used by the load test and by the
benchmark.

As a program (the load test):
  ztvdclient.py PORT DB XINETDLOG COUNT NAMED_USER:PASSWORD ANONROOT HOME FILE...
opens COUNT connections at once, half of them named, half anonymous; each logs in; while
all are logged in, every live daemon (xinetd's log names them) must hold exactly one slot
in use in the database DB and no other slot may be in use; then each fetches every FILE (from
HOME or ANONROOT, byte-identical), one in four of each kind uploads a file, and says
goodbye.  Prints
"peak=N logins=M" and exits 1 when any connection failed.

  ztvdclient.py table PORT LOGIN TABLE INTO
one connection: LOGIN is USER:PASSWORD for the text dialogue first, or "-" to send the
table's requests at the Username prompt; then TABLE (tvpeer's "modes | request |
expected" lines, mode "ztvd") runs in packets, files going to INTO.  Exits 1 when a case
failed.
"""

import os
import re
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tvpeer  # noqa: E402


class Session:
    """One connection to the daemon.  Every Telnet option the daemon offers or asks for
    is refused, as a plain client does."""

    def __init__(self, port, timeout=30.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        # An acknowledgement must not wait behind the one before it for the peer's
        # delayed ACK, as the program's own client does not.
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.timeout = timeout
        self.buf = b""
        self.tn = 0      # where a Telnet command read so far stands
        self.tncmd = 0

    def refuse(self, data):
        out = b""
        for c in data:
            if self.tn == 0:
                self.tn = 1 if c == 255 else 0
            elif self.tn == 1:
                self.tn, self.tncmd = (2 if 251 <= c <= 254 else 3 if c == 250 else 0), c
            elif self.tn == 2:
                if self.tncmd in (251, 253):
                    out += bytes([255, 254 if self.tncmd == 251 else 252, c])
                self.tn = 0
            elif self.tn == 3:
                self.tn = 4 if c == 255 else 3
            else:
                self.tn = 0 if c == 240 else 3
        if out:
            self.sock.sendall(out)

    def expect(self, text):
        want = text.encode("latin-1") if isinstance(text, str) else text
        end = time.time() + self.timeout
        while want not in self.buf:
            if time.time() > end:
                raise tvpeer.ProtocolError("no %r in %r" % (want, self.buf[-200:]))
            self.sock.settimeout(max(0.05, end - time.time()))
            d = self.sock.recv(65536)
            if not d:
                raise tvpeer.ProtocolError("closed waiting for %r: %r" % (want, self.buf[-200:]))
            self.buf += d
            self.refuse(d)
        at = self.buf.index(want) + len(want)
        before, self.buf = self.buf[:at], self.buf[at:]
        return before

    def line(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\r\n")

    def login(self, user, password):
        self.expect("Username: ")
        self.line(user)
        if user in ("ftp", "anonymous"):
            self.expect("Enter e-mail address as Password: ")
        else:
            self.expect("Password: ")
        self.line(password)
        self.expect("ZTVD>")

    def peer(self, timeout=8.0, windows=False):
        self.sock.settimeout(None)
        return tvpeer.Peer(tvpeer.Link(self.sock.fileno(), timeout=timeout), windows=windows)

    def close(self):
        self.sock.close()


def get(peer, name, into):
    peer.iexchange()
    peer.send("R", peer.encode(name.encode("latin-1"))[0])
    return peer.answer(into)


def bye(peer):
    return peer.request("G", tvpeer.Peer.fields("L"))


def inuse_pids(db):
    """The process ids of the slots in use, one entry per slot."""
    with open(db, "rb") as f:
        data = f.read()
    pids = []
    for s in range(0, len(data) - 4095, 4096):
        if int(data[s:s + 4], 16) & 1:
            pids.append(int(data[s + 16:s + 32], 16))
    return sorted(pids)


def live_daemons(log):
    """The daemons xinetd started and has not seen end."""
    started, ended = set(), set()
    with open(log) as f:
        for line in f:
            m = re.search(r"(START|EXIT):.*pid=(\d+)", line)
            if m:
                (started if m.group(1) == "START" else ended).add(int(m.group(2)))
    return sorted(started - ended)


def one_slot_each(db, log, count):
    """Every live daemon holds one slot in use, and no slot is in use by anyone else."""
    for _ in range(100):
        live, used = live_daemons(log), inuse_pids(db)
        if len(live) == count and used == live:
            return None
        time.sleep(0.05)
    return "live daemons %d, slots in use %d, same: %s" % (len(live), len(used), used == live)


def table(argv):
    port, login, tablefile, into = int(argv[2]), argv[3], argv[4], argv[5]
    s = Session(port)
    try:
        if login == "-":
            s.expect("Username: ")
        else:
            user, password = login.split(":", 1)
            s.login(user, password)
        with open(tablefile) as f:
            failed = tvpeer.run_table(s.peer(), f, "ztvd", into, sys.stdout)
    finally:
        s.close()
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "table":
        return table(argv)
    port, db, log, count = int(argv[1]), argv[2], argv[3], int(argv[4])
    user, password = argv[5].split(":", 1)
    anonroot, home, files = argv[6], argv[7], argv[8:]
    out = tempfile.mkdtemp(prefix="ztvdload-")
    # Two hundred logins at once queue for the processor on a loaded machine: the waits are
    # long enough for that, and cost nothing when it is idle.
    wait = 180.0
    # inetd accepts and forks one connection at a time: on a busy machine two hundred
    # connects at the same moment overflow its listen queue, and a connection whose
    # handshake was dropped there waits for a greeting that never comes.  They log in a
    # few dozen at a time; all are still logged in together when the slots are checked.
    gate = threading.BoundedSemaphore(32)
    start = threading.Barrier(count)
    checked = threading.Barrier(count, action=lambda: state.update(slots=one_slot_each(db, log, count)))
    lock = threading.Lock()
    state = {"live": 0, "peak": 0, "logins": 0, "failures": [], "slots": None}

    def worker(i):
        named = i % 2 == 0
        into = os.path.join(out, str(i))
        os.mkdir(into)
        s = None
        counted = False
        try:
            start.wait(wait)
            with gate:
                s = Session(port, timeout=wait)
                with lock:
                    state["live"] += 1
                    state["peak"] = max(state["peak"], state["live"])
                    counted = True
                s.login(user if named else "anonymous", password if named else "load%d@example.org" % i)
            with lock:
                state["logins"] += 1
            checked.wait(wait)   # all logged in: the slots are checked once
            peer = s.peer(timeout=wait / 6)
            for name in files:
                got = get(peer, name, into)
                src = os.path.join(home if named else anonroot, name)
                with open(src, "rb") as a, open(os.path.join(into, name), "rb") as b:
                    if a.read() != b.read():
                        raise tvpeer.ProtocolError("%s differs: %r" % (name, got))
            if i % 4 in (1, 2):   # guests (odd) and named users (even)
                data = ("upload %d\n" % i).encode() * 50
                # Names of their own: concurrent uploads of one name race in the collision rules.
                r = peer.send_file("up-%d.txt" % i, data, binary=True)
                if r.get("kind") == "error":
                    raise tvpeer.ProtocolError("upload refused: %r" % r)
            bye(peer)
        except Exception as e:  # every failure is reported, none stops the others
            with lock:
                state["failures"].append("%d: %s" % (i, e))
        finally:
            if counted:
                with lock:
                    state["live"] -= 1
            if s:
                s.close()

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if state["slots"]:
        state["failures"].append("slots: " + state["slots"])
    # The first causes first: a broken barrier only says that some other session failed.
    failures = sorted(state["failures"], key=lambda f: f.endswith(": "))
    for f in failures[:20]:
        print("FAIL", f)
    print("peak=%d logins=%d" % (state["peak"], state["logins"]))
    return 1 if state["failures"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
