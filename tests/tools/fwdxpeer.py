#!/usr/bin/env python3
"""A scripted Telnet server that performs FORWARD-X for one X client.

It listens on 127.0.0.1 (a free port) for the Telnet client and on the first
free X display port 6000+M (M from 100 on), and prints "PORT p DISPLAY M".
It offers WILL FORWARD-X, refuses every other option, and logs what the
client answers (DO or DONT, its OPTIONS reply, SCREEN).  Before announcing
the X client it sends a CLOSE for a channel never opened and a command 8,
which the client must shrug off.  The X client's first bytes go out in two
DATA pieces, so the client has to gather the setup.  When the X client ends,
the Telnet connection is closed.  The log (one word per line) goes to the
file named by --log.
"""
import argparse
import select
import socket
import sys

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
FWDX = 49


def sb(payload):
    body = bytearray()
    for b in payload:
        body.append(b)
        if b == IAC:
            body.append(IAC)
    return bytes([IAC, SB, FWDX]) + bytes(body) + bytes([IAC, SE])


class Telnet:
    """Parses the client's stream: negotiation, subnegotiations, data."""

    def __init__(self, sock, log):
        self.sock, self.log = sock, log
        self.buf = bytearray()
        self.events = []   # ("do"|"dont"|"sb", value)

    def feed(self, data):
        self.buf += data
        while True:
            i = self.buf.find(IAC)
            if i < 0:
                self.buf.clear()
                return
            del self.buf[:i]
            if len(self.buf) < 2:
                return
            c = self.buf[1]
            if c in (DO, DONT, WILL, WONT):
                if len(self.buf) < 3:
                    return
                opt = self.buf[2]
                del self.buf[:3]
                self.negotiation(c, opt)
            elif c == SB:
                end, j, body = -1, 2, bytearray()
                while j + 1 < len(self.buf):
                    if self.buf[j] == IAC and self.buf[j + 1] == SE:
                        end = j
                        break
                    if self.buf[j] == IAC and self.buf[j + 1] == IAC:
                        j += 1
                    body.append(self.buf[j])
                    j += 1
                if end < 0:
                    return
                del self.buf[:end + 2]
                if body and body[0] == FWDX:
                    self.events.append(("sb", bytes(body[1:])))
            else:
                del self.buf[:2]

    def negotiation(self, c, opt):
        if opt == FWDX:
            if c in (DO, DONT):
                word = "DO" if c == DO else "DONT"
                self.log.write(word + "\n")
                self.events.append((word.lower(), None))
            return
        if c == WILL:
            self.sock.sendall(bytes([IAC, DONT, opt]))
        elif c == DO:
            self.sock.sendall(bytes([IAC, WONT, opt]))


def bind_display():
    for m in range(100, 900):
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", 6000 + m))
        except OSError:
            s.close()
            continue
        s.listen(1)
        return s, m
    raise SystemExit("no free display port")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--timeout", type=float, default=30)
    a = ap.parse_args()
    log = open(a.log, "w", buffering=1)
    ls = socket.socket()
    ls.bind(("127.0.0.1", 0))
    ls.listen(1)
    xs, m = bind_display()
    print("PORT %d DISPLAY %d" % (ls.getsockname()[1], m), flush=True)
    ls.settimeout(a.timeout)
    conn, _ = ls.accept()
    conn.sendall(bytes([IAC, WILL, FWDX]))
    tn = Telnet(conn, log)

    def pump(want, timeout=a.timeout):
        """Reads the client until an event `want` (a predicate) arrives."""
        while True:
            for k, ev in enumerate(tn.events):
                if want(ev):
                    del tn.events[:k + 1]
                    return ev
            r, _, _ = select.select([conn], [], [], timeout)
            if not r:
                return None
            data = conn.recv(65536)
            if not data:
                return None
            tn.feed(data)

    ev = pump(lambda e: e[0] in ("do", "dont"))
    if not ev or ev[0] == "dont":
        # The client leaves when it is done with the connection.
        try:
            while select.select([conn], [], [], a.timeout)[0]:
                data = conn.recv(65536)
                if not data:
                    break
                tn.feed(data)
        except OSError:
            pass   # the client reset the connection on its way out
        conn.close()
        return 0
    conn.sendall(sb(bytes([4, 0])))
    ev = pump(lambda e: e[0] == "sb" and e[1][:1] == b"\x04")
    if ev:
        log.write("OPTIONS " + ev[1][1:].hex() + "\n")
    ev = pump(lambda e: e[0] == "sb" and e[1][:1] == b"\x00")
    if ev:
        log.write("SCREEN " + str(ev[1][1]) + "\n")
    # Nonsense the client must survive.
    conn.sendall(sb(bytes([2, 0x12, 0x34])) + sb(bytes([8, 0, 0])))
    log.write("READY\n")
    xs.settimeout(a.timeout)
    x, _ = xs.accept()
    ch = 7
    conn.sendall(sb(bytes([1, 0, ch])))
    first = True
    while True:
        r, _, _ = select.select([x, conn], [], [], a.timeout)
        if not r:
            break
        if x in r:
            d = x.recv(32000)
            if not d:
                conn.sendall(sb(bytes([2, 0, ch])))
                break
            if first and len(d) > 3:
                conn.sendall(sb(bytes([3, 0, ch]) + d[:3]))
                d = d[3:]
                first = False
            conn.sendall(sb(bytes([3, 0, ch]) + d))
        if conn in r:
            data = conn.recv(65536)
            if not data:
                break
            tn.feed(data)
            for kind, body in tn.events:
                if kind != "sb" or len(body) < 3:
                    continue
                if body[0] == 3 and body[2] == ch:
                    x.sendall(body[3:])
                elif body[0] == 2 and body[2] == ch:
                    log.write("CLOSED\n")
                    x.close()
                    x = None
            tn.events.clear()
            if x is None:
                break
    log.write("DONE\n")
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
