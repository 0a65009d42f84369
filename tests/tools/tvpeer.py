#!/usr/bin/env python3
"""A scripted client of the file-transfer protocol, written from the wire format alone,
for testing a server: it frames, checks and encodes packets itself, so that what the
server sends is checked by code that shares nothing with it.

As a module: Link (packets on a descriptor) and Peer (the exchanges: I packet, generic
and host commands, GET in all its forms, sending a file with chosen attributes).

As a program:  tvpeer.py LINE TABLE [--into DIR] [--mode MODE]
LINE is a device (a pseudo-terminal) or "fd:N"; TABLE holds one case per line,
"modes | request | expected" (see run_table); received files go to DIR.  Each case is
reported "ok" or "FAIL" (with --packets-only also when anything but packets came on the
line during it); the exit status is 1 when any case failed.
"""

import os
import re
import select
import shlex
import sys
import termios
import time
import tty

MARK = 1
CR = 13


def tochar(n):
    return chr(n + 32)


def unchar(c):
    return (ord(c) - 32) & 0xFF


def ctl(c):
    return chr(ord(c) ^ 64)


def chk1(s):
    total = sum(ord(c) for c in s)
    return ((total + ((total & 0xC0) >> 6)) & 0x3F)


class ProtocolError(Exception):
    pass


class Link:
    """Packets on a descriptor: type-1 checks, short and long (extended-header) packets."""

    def __init__(self, fd, timeout=2.0, trace=None):
        self.fd = fd
        self.timeout = timeout
        self.buf = b""
        self.trace = trace
        self.junk = b""   # bytes that were not part of a packet (line ends aside)

    def _drop(self, n):
        self.junk += self.buf[:n].replace(b"\r", b"").replace(b"\n", b"")
        self.buf = self.buf[n:]

    def take_junk(self):
        """What came between packets since the last call."""
        j, self.junk = self.junk, b""
        return j

    def send(self, ptype, seq, data):
        body = tochar(seq) + ptype + data
        if len(data) + 3 <= 94:
            pkt = tochar(len(body) + 1) + body
            pkt += tochar(chk1(pkt))
        else:
            n = len(data) + 1
            hdr = " " + tochar(seq) + ptype + tochar(n // 95) + tochar(n % 95)
            hdr += tochar(chk1(hdr))
            pkt = hdr + data
            pkt += tochar(chk1(pkt))
        raw = bytes([MARK]) + pkt.encode("latin-1") + bytes([CR])
        if self.trace:
            self.trace("> %s %d %r" % (ptype, seq, data[:60]))
        os.write(self.fd, raw)

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        r, _, _ = select.select([self.fd], [], [], left)
        if not r:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            raise ProtocolError("the line closed")
        self.buf += chunk
        return True

    def await_text(self, text, timeout=20.0):
        """Waits until the text arrives; what came before it is dropped."""
        deadline = time.monotonic() + timeout
        while text not in self.buf:
            if not self._fill(deadline):
                return False
        self.buf = self.buf[self.buf.index(text) + len(text):]
        return True

    def read(self, timeout=None):
        """The next good packet as (type, seq, data), or None on a timeout."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            i = self.buf.find(bytes([MARK]))
            if i < 0:
                self._drop(len(self.buf))
            else:
                self._drop(i)
                got = self._parse()
                if got == "bad":
                    self._drop(1)
                    continue
                if got is not None:
                    if self.trace:
                        self.trace("< %s %d %r" % (got[0], got[1], got[2][:60]))
                    return got
            if not self._fill(deadline):
                return None

    def _parse(self):
        b = self.buf.decode("latin-1")
        if len(b) < 2:
            return None
        ln = unchar(b[1])
        if ln == 0:   # extended header
            if len(b) < 7:
                return None
            hdr = b[1:6]
            if unchar(b[6]) != chk1(hdr):
                return "bad"
            n = unchar(b[4]) * 95 + unchar(b[5])
            if len(b) < 7 + n:
                return None
            data = b[7:7 + n - 1]
            check = b[7 + n - 1]
            if unchar(check) != chk1(b[1:7 + n - 1]):
                return "bad"
            self.buf = self.buf[7 + n:]
            return (b[3], unchar(b[2]), data)
        if ln < 3:
            return "bad"
        if len(b) < 2 + ln:
            return None
        pkt = b[1:1 + ln]
        check = b[1 + ln]
        if unchar(check) != chk1(pkt):
            return "bad"
        self.buf = self.buf[2 + ln:]
        return (b[3], unchar(b[2]), b[4:1 + ln])


class Peer:
    """One client: its Send-Init parameters and the exchanges it can make."""

    def __init__(self, link, attributes=True, windows=False):
        self.link = link
        self.attributes = attributes
        # Long packets and 30 window slots, as the program's own client asks by default;
        # otherwise the plainest client there is: one slot, 90-byte packets.
        self.windows = windows
        self.reset()

    def reset(self):
        self.seq = 0
        self.ctlq = "#"
        self.theirq = "#"
        self.ebq = None
        self.rptq = None
        self.maxl = 90
        self.atcap = False
        self.rscap = False
        self.wslots = getattr(self, "wslots", 1)

    # ---- parameters -------------------------------------------------------------
    def params(self):
        # Attributes and RESEND; WHATAMI says nothing but that it is valid; the system
        # id "U1" makes names go as they are.
        capas = (8 if self.attributes else 0) | 16
        if self.windows:   # long packets of up to 4000 bytes in 30 slots
            capas |= 2 | 4
            return ("~* @-#Y1~" + tochar(capas) + tochar(30) + tochar(4000 // 95) +
                    tochar(4000 % 95) + "0___@" + tochar(2) + "U1")
        return "~* @-#Y1~" + tochar(capas) + "!  0___@" + tochar(2) + "U1"

    def take_params(self, d):
        """The peer's Send-Init data: what it will use, and what we may use."""
        if len(d) > 0:
            self.maxl = min(90, unchar(d[0]) - 4) if unchar(d[0]) > 10 else 80
        self.theirq = d[5] if len(d) > 5 else "#"
        qbin = d[6] if len(d) > 6 else "N"
        self.ebq = qbin if qbin not in ("Y", "N", " ") else None
        rept = d[8] if len(d) > 8 else " "
        self.rptq = "~" if rept == "~" else None
        capas = unchar(d[9]) if len(d) > 9 else 0
        self.atcap = bool(capas & 8) and self.attributes
        self.rscap = bool(capas & 16)
        if self.windows:
            self.wslots = min(30, unchar(d[10])) if capas & 4 and len(d) > 10 else 1

    # ---- data fields ------------------------------------------------------------
    def encode(self, raw, limit=None):
        """Bytes as a data field; with a limit, as many as fit: (field, count taken)."""
        out = []
        size = 0
        taken = 0
        special = {self.ctlq}
        if self.ebq:
            special.add(self.ebq)
        if self.rptq:
            special.add(self.rptq)
        for b in raw:
            piece = ""
            if self.ebq and b & 0x80:
                piece += self.ebq
                b &= 0x7F
            a = b & 0x7F
            c = chr(b)
            if a < 32 or a == 127:
                piece += self.ctlq + chr(b ^ 64)
            elif chr(a) in special:
                piece += self.ctlq + c
            else:
                piece += c
            if limit is not None and size + len(piece) > limit:
                break
            out.append(piece)
            size += len(piece)
            taken += 1
        return "".join(out), taken

    def decode(self, field):
        out = bytearray()
        i = 0
        n = len(field)
        while i < n:
            rep = 1
            c = field[i]
            if self.rptq and c == self.rptq and i + 1 < n:
                rep = unchar(field[i + 1])
                i += 2
                if i >= n:
                    break
                c = field[i]
            hi = 0
            if self.ebq and c == self.ebq and i + 1 < n:
                hi = 0x80
                i += 1
                c = field[i]
            if c == self.theirq and i + 1 < n:
                i += 1
                c = field[i]
                a = ord(c) & 0x7F
                if 63 <= a <= 95:
                    c = chr(ord(c) ^ 64)
            out.extend(bytes([(ord(c) | hi) & 0xFF]) * rep)
            i += 1
        return bytes(out)

    # ---- packets ----------------------------------------------------------------
    def send(self, ptype, data, seq=None):
        s = self.seq if seq is None else seq
        self.link.send(ptype, s, data)
        self.last = (ptype, s, data)

    def expect(self, timeout=None):
        """The answer to the last packet; a NAK of it or a timeout resends it."""
        for _ in range(8):
            got = self.link.read(timeout)
            if got is None:
                self.link.send(*self.last)
                continue
            t, s, d = got
            if got == self.last:   # our own packet, echoed by a terminal line
                continue
            if t == "N" and s == self.last[1]:
                self.link.send(*self.last)
                continue
            return got
        raise ProtocolError("no answer to %s %d" % (self.last[0], self.last[1]))

    def next(self):
        self.seq = (self.seq + 1) % 64

    def pause(self):
        # With one window slot a server that has just ended a transaction discards what
        # waits on its line: a new request goes after a moment, as a user's next command
        # would.  With more slots nothing is discarded and the request goes at once.
        if not (self.windows and self.wslots > 1):
            time.sleep(0.01)

    def iexchange(self):
        self.pause()
        self.reset()
        self.theirq = "#"
        self.send("I", self.params())
        t, s, d = self.expect()
        if t == "Y":
            self.take_params(d)
        self.idata = self.decode(d).decode("latin-1")
        self.seq = 0   # the request starts the numbering again
        return t

    # ---- requests ---------------------------------------------------------------
    @staticmethod
    def fields(letter, *values):
        text = letter
        for v in values:
            if v is None:
                break
            text += (tochar(len(v)) if len(v) < 95 else " ") + v
        return text

    def request(self, ptype, text):
        """Sends a request after an I packet; the outcome as a dict."""
        t = self.iexchange()
        if t == "E":   # refused before the request was made
            return {"kind": "error", "text": self.idata}
        field, n = self.encode(text.encode("latin-1"))
        self.send(ptype, field)
        return self.answer()

    def answer(self, into=None, first=None):
        """Reads the answer to a request: a short reply, an Error or a transfer."""
        got = first or self.expect()
        t, s, d = got
        if t == "Y":
            return {"kind": "ack", "text": self.decode(d).decode("latin-1")}
        if t == "E":
            return {"kind": "error", "text": self.decode(d).decode("latin-1")}
        if t == "S":
            return self.receive(d, into)
        return {"kind": "other", "text": t}

    def receive(self, sinit, into):
        """A transfer from the server after its Send-Init: text replies and files."""
        self.seq = 0
        self.take_params(sinit)
        self.link.send("Y", 0, self.params())
        result = {"kind": "files", "files": [], "text": "", "attrs": {}}
        cur = None
        buf = bytearray()
        expect = 1
        while True:
            got = self.link.read()
            if got is None:
                raise ProtocolError("transfer stalled")
            t, s, d = got
            if s != expect:
                if s == (expect - 1) % 64:   # our ACK was lost: say it again
                    self.link.send("Y", s, "")
                continue
            ack = ""
            if t in ("F", "X"):
                cur = self.decode(d).decode("latin-1")
                buf = bytearray()
                if t == "X":
                    result["kind"] = "text"
                    result["header"] = cur
            elif t == "A":
                result["attrs"][cur] = parse_attrs(d)
            elif t == "D":
                buf += self.decode(d)
            elif t == "Z":
                if result["kind"] == "text":
                    result["text"] += buf.decode("latin-1").replace("\r\n", "\n")
                else:
                    result["files"].append(cur)
                    if into is not None:
                        with open(os.path.join(into, os.path.basename(cur)), "wb") as f:
                            f.write(bytes(buf))
            elif t == "B":
                self.link.send("Y", s, "")
                return result
            elif t == "E":
                result["kind"] = "error"
                result["text"] = self.decode(d).decode("latin-1")
                return result
            self.link.send("Y", s, ack)
            expect = (expect + 1) % 64

    def get_options(self, flags, mode, spec, into=None):
        """A GET with option packets ("O", "M", "F" items and the end item)."""
        self.iexchange()
        items = []
        if flags is not None:
            items.append(option_item("O", str(flags)))
        if mode is not None:
            items.append(option_item("M", str(mode)))
        items.append(option_item("F", spec))
        items.append("@ ")
        packets = []
        cur = ""
        for it in items:
            enc, _ = self.encode(it.encode("latin-1"))
            if cur and len(cur) + len(enc) > self.maxl:
                packets.append(cur)
                cur = ""
            cur += enc
        packets.append(cur)
        for i, p in enumerate(packets):
            self.send("O", p)
            if i < len(packets) - 1:
                t, s, d = self.expect()
                if t != "Y":
                    return self.answer(into, (t, s, d))
                self.next()
        return self.answer(into)

    def sendinit(self):
        """Our Send-Init, the numbering started again: the answer's type and data."""
        self.pause()
        self.reset()
        self.send("S", self.params())
        t, s, d = self.expect()
        if t == "Y":
            self.take_params(d)
        return t, d

    def send_file(self, name, data, binary=True, attrs=None, start_at=None):
        """Sends one file to the server with the given attributes (a list of (tag,
        value)).  For a resend (a '+' "R" attribute) the data goes from where the server
        says.  The outcome: accepted, refused with the reply, or an error."""
        t, d = self.sendinit()
        if t != "Y":
            return {"kind": "error", "text": self.decode(d).decode("latin-1")}
        self.next()
        self.send("F", self.encode(name.encode("latin-1"))[0])
        t, s, d = self.expect()
        if t != "Y":
            return {"kind": "error", "text": self.decode(d).decode("latin-1")}
        self.next()
        offset = 0
        reply = ""
        if attrs is not None and self.atcap:
            field = "".join(tag + tochar(len(v)) + v for tag, v in attrs) + "@ "
            self.send("A", field)
            t, s, d = self.expect()
            if t != "Y":
                return {"kind": "error", "text": self.decode(d).decode("latin-1")}
            reply = d
            self.next()
            if reply.startswith("N"):
                self.send("Z", "D")
                self.expect()
                self.next()
                self.send("B", "")
                self.expect()
                return {"kind": "refused", "text": reply}
            if reply.startswith("1") and len(reply) > 2:
                offset = int(reply[2:2 + unchar(reply[1])])
        body = data[offset:]
        if not binary:
            body = body.replace(b"\n", b"\r\n")
        while body:
            field, n = self.encode(body, self.maxl - 2)
            body = body[n:]
            self.send("D", field)
            t, s, d = self.expect()
            if t != "Y":
                return {"kind": "error", "text": self.decode(d).decode("latin-1")}
            self.next()
        self.send("Z", "")
        t, s, d = self.expect()
        if t != "Y":
            return {"kind": "error", "text": self.decode(d).decode("latin-1")}
        self.next()
        self.send("B", "")
        self.expect()
        return {"kind": "sent", "text": reply, "offset": offset}


def option_item(letter, value):
    n = len(value)
    if n < 95:
        return letter + tochar(n) + value
    return letter + chr(22) + tochar(n // 95) + tochar(n % 95) + value


def parse_attrs(d):
    out = {}
    i = 0
    while i + 1 < len(d):
        tag = d[i]
        n = unchar(d[i + 1])
        out[tag] = d[i + 2:i + 2 + n]
        i += 2 + n
    return out


# ---- The table runner ----------------------------------------------------------------

GENERIC = {
    "help": "H", "dir": "D", "cd": "C", "pwd": "A", "delete": "E", "type": "T",
    "mkdir": "m", "rmdir": "d", "space": "U", "who": "W", "copy": "K", "rename": "R",
    "set": "S", "finish": "F", "exit": "X", "bye": "L", "login": "I",
}
GETS = {"get": "R", "get/delete": "H", "get/recursive": "V", "get/recursive/delete": "W",
        "get/recover": "J"}


def perform(peer, words, into):
    """Runs one request of the table: its outcome as a dict."""
    cmd, args = words[0], words[1:]
    if cmd in GENERIC:
        return peer.request("G", Peer.fields(GENERIC[cmd], *args))
    if cmd == "query":
        return peer.request("G", Peer.fields("V", "Q", *args))
    if cmd == "assign":
        return peer.request("G", Peer.fields("V", "S", *args))
    if cmd == "generic":   # a generic command given raw, Python escapes allowed
        return peer.request("G", args[0].encode("latin-1").decode("unicode_escape"))
    if cmd == "host":
        return peer.request("C", " ".join(args))
    if cmd in GETS:
        peer.iexchange()
        peer.send(GETS[cmd], peer.encode(args[0].encode("latin-1"))[0])
        return peer.answer(into)
    if cmd == "get/options":
        flags = None if args[0] == "-" else int(args[0])
        mode = None if args[1] == "-" else int(args[1])
        return peer.get_options(flags, mode, args[2], into)
    if cmd == "packet":   # packet TYPE [DATA [SEQ]]: one packet (sequence 0); its answer
        time.sleep(0.01)
        peer.send(args[0], args[1] if len(args) > 1 else "", seq=int(args[2]) if len(args) > 2 else 0)
        got = peer.link.read(1.0)
        if got is None:
            return {"kind": "silence", "text": ""}
        return peer.answer(None, got)
    if cmd == "sinit":    # a Send-Init: the server then waits for a file (sequence 1)
        t, d = peer.sendinit()
        if t != "Y":
            return {"kind": "error" if t == "E" else "other", "text": peer.decode(d).decode("latin-1")}
        return {"kind": "ack", "text": ""}
    if cmd == "await":    # waits until the text shows on the line (a prompt, a banner)
        if not peer.link.await_text(args[0].encode("latin-1")):
            return {"kind": "timeout", "text": ""}
        return {"kind": "seen", "text": args[0]}
    if cmd == "pause":    # lets the other side finish what it does after a transaction
        time.sleep(float(args[0]))
        return {"kind": "paused", "text": ""}
    if cmd == "keys":     # text typed on the line, Python escapes allowed
        os.write(peer.link.fd, args[0].encode("latin-1").decode("unicode_escape").encode("latin-1"))
        return {"kind": "keys", "text": ""}
    if cmd == "send":     # send LOCAL NAME [text|binary] [TAG=VALUE...]; NAME: Python escapes
        with open(args[0], "rb") as f:
            data = f.read()
        binary = not (len(args) > 2 and args[2] == "text")
        attrs = [("1", str(len(data)))]
        attrs.append(('"', "B8" if binary else "AMJ"))
        for a in args[3:]:
            tag, value = a.split("=", 1)
            attrs.append((tag, value))
        name = args[1].encode("latin-1").decode("unicode_escape")
        return peer.send_file(name, data, binary, attrs)
    raise ProtocolError("unknown request " + cmd)


def check(outcome, expected):
    """expected: kind, kind:EXACT or kind~REGEX (files:a,b lists the files received)."""
    m = re.match(r"^([a-z]+)([:~]?)(.*)$", expected, re.S)
    kind, how, want = m.group(1), m.group(2), m.group(3)
    if kind == "any":   # the row only drives the server; what it did is checked elsewhere
        return outcome["kind"] != "exception"
    if outcome["kind"] != kind:
        return False
    if kind == "files" and how == ":":
        return ",".join(outcome["files"]) == want
    text = outcome.get("text", "")
    if how == ":":
        return text == want.encode("latin-1").decode("unicode_escape")
    if how == "~":
        return re.search(want, text, re.S) is not None
    return True


def run_table(peer, table, mode, into, out, packets_only=False):
    """Each line: "modes | request | expected"; modes is "*" or a comma list of names,
    and the case runs when the given mode is among them.  Blank lines and lines
    beginning with "#" are skipped.  With packets_only, a case also fails when anything
    but packets came on the line while it ran (text typed or awaited aside)."""
    failed = 0
    for raw in table:
        line = raw.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = [p.strip() for p in line.split("|", 2)]
        if len(parts) != 3:
            out.write("FAIL bad table line: %s\n" % line)
            failed += 1
            continue
        modes, request, expected = parts
        if modes != "*" and mode not in [m.strip() for m in modes.split(",")]:
            continue
        words = shlex.split(request)
        try:
            outcome = perform(peer, words, into)
            ok = check(outcome, expected)
        except (ProtocolError, OSError, ValueError) as e:
            outcome, ok = {"kind": "exception", "text": str(e)}, False
        junk = peer.link.take_junk()
        if ok and packets_only and junk and words[0] not in ("await", "keys", "pause"):
            outcome, ok = {"kind": "text between packets", "text": junk.decode("latin-1")}, False
        if ok:
            out.write("ok   %s\n" % request)
        else:
            failed += 1
            out.write("FAIL %s\n     expected %s\n     got %s: %r\n" %
                      (request, expected, outcome["kind"], outcome.get("text", "")))
        out.flush()
    return failed


def open_line(spec):
    if spec.startswith("fd:"):
        return int(spec[3:])
    fd = os.open(spec, os.O_RDWR | os.O_NOCTTY)
    if os.isatty(fd):
        tty.setraw(fd, termios.TCSANOW)
    return fd


def main(argv):
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("line")
    ap.add_argument("table")
    ap.add_argument("--into", default=".")
    ap.add_argument("--mode", default="")
    ap.add_argument("--ready", default="", help="text the server shows when it serves")
    ap.add_argument("--timeout", type=float, default=2.0, help="seconds before a resend")
    ap.add_argument("--trace", action="store_true")
    ap.add_argument("--packets-only", action="store_true",
                    help="a case fails when anything but packets came on the line")
    a = ap.parse_args(argv)
    t0 = time.monotonic()
    trace = (lambda s: sys.stderr.write("%7.3f %s\n" % (time.monotonic() - t0, s))) if a.trace else None
    link = Link(open_line(a.line), timeout=a.timeout, trace=trace)
    if a.ready and not link.await_text(a.ready.encode()):
        sys.stdout.write("FAIL the server never said %r\n" % a.ready)
        return 1
    # The rest of the ready line is the banner's, not text between packets.
    if a.ready and a.packets_only and not link.await_text(b"\n"):
        sys.stdout.write("FAIL the server's ready line never ended\n")
        return 1
    peer = Peer(link)
    with open(a.table) as t:
        failed = run_table(peer, t, a.mode, a.into, sys.stdout, a.packets_only)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
