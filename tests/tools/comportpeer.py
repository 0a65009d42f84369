#!/usr/bin/env python3
"""A scripted terminal server with one serial port, for testing a COM-PORT-CONTROL client.

It listens on 127.0.0.1 (a free port, written to PORTFILE once it listens), takes one
Telnet connection, asks DO COM-PORT-CONTROL (44), refuses every other option, and answers
the client's requests from the wire format alone.  Behind the port sits a small AT modem:
"AT...\\r" gets OK, "ATD...\\r" gets CONNECT 9600 and carrier (a NOTIFY-MODEMSTATE with
CTS, DSR and RLSD, 0xB8); DTR off hangs up: NO CARRIER and a modem state without RLSD.

  comportpeer.py PORTFILE LOG [--index] [--ask-signature] [--no-carrier]

--index           speeds travel as the older one-byte index (08 is 9600)
--ask-signature   the server asks for the client's signature (SIGNATURE, no text)
--no-carrier      a call connects without raising carrier

LOG gets one line per event, flushed: "SB <command> <value in hex>" for every request,
"SIG <text>" for the client's signature, "LINE <text>" for every modem command line.
The value bytes are logged as they were on the wire after undoubling 255.
"""

import argparse
import os
import select
import socket
import sys
import time

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
COMPORT = 44
SPEEDS = {3: 300, 4: 600, 5: 1200, 6: 2400, 7: 4800, 8: 9600, 9: 14400, 10: 19200,
          11: 28800, 12: 38400, 13: 57600, 14: 115200, 15: 230400, 16: 460800}


class Server:
    def __init__(self, args, conn):
        self.args = args
        self.conn = conn
        self.log = open(args.log, "a", buffering=1)
        self.speed = 9600
        self.datasize, self.parity, self.stopsize = 8, 1, 1
        self.oflow, self.iflow = 1, 14
        self.brk, self.dtr, self.rts = 6, 8, 11
        self.ms = 0x30
        self.online = False
        self.line = b""
        self.timers = []

    def event(self, text):
        self.log.write(text + "\n")

    def send(self, data):
        try:
            self.conn.sendall(data)
        except OSError:
            pass

    def sb(self, cmd, value=b""):
        body = bytes([cmd]) + value
        self.send(bytes([IAC, SB, COMPORT]) + body.replace(b"\xff", b"\xff\xff") + bytes([IAC, SE]))

    def modemstate(self, ms):
        self.ms = ms
        self.sb(107, bytes([ms]))

    def speedvalue(self):
        if self.args.index:
            idx = [k for k, v in SPEEDS.items() if v == self.speed]
            return bytes([idx[0] if idx else 0])
        return self.speed.to_bytes(4, "big")

    # ---- requests --------------------------------------------------------------------
    def request(self, body):
        cmd, value = body[0], body[1:]
        self.event("SB %d %s" % (cmd, value.hex()))
        v = value[0] if value else None
        if cmd == 0:
            if value:
                self.event("SIG %s" % value.decode("latin-1"))
            else:
                self.sb(100, b"TestPort 1")
        elif cmd == 1:
            if len(value) == 1 and v:
                self.speed = SPEEDS.get(v, self.speed)
            elif len(value) == 4 and int.from_bytes(value, "big"):
                self.speed = int.from_bytes(value, "big")
            self.sb(101, self.speedvalue())
        elif cmd in (2, 3, 4):
            name = {2: "datasize", 3: "parity", 4: "stopsize"}[cmd]
            if v:
                setattr(self, name, v)
            self.sb(100 + cmd, bytes([getattr(self, name)]))
        elif cmd == 5:
            self.control(v)
        elif cmd in (10, 11, 12):
            self.sb(100 + cmd, value)

    def control(self, v):
        if v == 0:
            r = self.oflow
        elif v == 13:
            r = self.iflow
        elif v == 4:
            r = self.brk
        elif v == 7:
            r = self.dtr
        elif v == 10:
            r = self.rts
        elif v in (1, 2, 3, 17, 19):
            r = self.oflow = v
        elif v in (14, 15, 16, 18):
            r = self.iflow = v
        elif v in (5, 6):
            r = self.brk = v
        elif v in (8, 9):
            r = self.dtr = v
            if v == 9 and self.online:
                self.online = False
                self.send(b"\r\nNO CARRIER\r\n")
                self.modemstate(0x38)
        elif v in (11, 12):
            r = self.rts = v
        else:
            return
        self.sb(105, bytes([r]))

    # ---- the modem behind the port -----------------------------------------------------
    def data(self, b):
        if self.online:
            return
        if b == b"\r":
            text, self.line = self.line.decode("latin-1"), b""
            if not text.upper().startswith("AT"):
                return
            self.event("LINE %s" % text)
            self.send(text.encode("latin-1") + b"\r")
            if text.upper().startswith("ATD"):
                self.timers.append((time.monotonic() + 0.3, self.connected))
            else:
                self.send(b"\r\nOK\r\n")
        elif b != b"\n":
            self.line += b

    def connected(self):
        self.send(b"\r\nCONNECT 9600\r\n")
        self.online = True
        if not self.args.no_carrier:
            self.modemstate(0xB8)

    # ---- the Telnet stream -------------------------------------------------------------
    def run(self):
        self.send(bytes([IAC, DO, COMPORT]))
        if self.args.ask_signature:
            self.sb(0)
        buf = b""
        while True:
            now = time.monotonic()
            wait = min([t for t, _ in self.timers], default=now + 0.2) - now
            r, _, _ = select.select([self.conn], [], [], max(wait, 0))
            for when, fn in [t for t in self.timers if t[0] <= time.monotonic()]:
                self.timers.remove((when, fn))
                fn()
            if not r:
                continue
            try:
                got = self.conn.recv(4096)
            except OSError:
                got = b""
            if not got:
                return
            buf += got
            buf = self.parse(buf)

    def parse(self, buf):
        i = 0
        while i < len(buf):
            c = buf[i]
            if c != IAC:
                self.data(bytes([c]))
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            op = buf[i + 1]
            if op == IAC:
                self.data(b"\xff")
                i += 2
            elif op in (WILL, WONT, DO, DONT):
                if i + 2 >= len(buf):
                    break
                opt = buf[i + 2]
                if op == WILL and opt != COMPORT:
                    self.send(bytes([IAC, DONT, opt]))
                elif op == DO:
                    self.send(bytes([IAC, WONT, opt]))
                i += 3
            elif op == SB:
                end = buf.find(bytes([IAC, SE]), i + 2)
                while end > 0 and buf[i + 2:end].replace(b"\xff\xff", b"").endswith(b"\xff"):
                    end = buf.find(bytes([IAC, SE]), end + 1)
                if end < 0:
                    break
                body = buf[i + 2:end].replace(b"\xff\xff", b"\xff")
                if body and body[0] == COMPORT and len(body) > 1:
                    self.request(body[1:])
                i = end + 2
            else:
                i += 2
        return buf[i:]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("portfile")
    p.add_argument("log")
    p.add_argument("--index", action="store_true")
    p.add_argument("--ask-signature", action="store_true")
    p.add_argument("--no-carrier", action="store_true")
    args = p.parse_args()
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    tmp = args.portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % s.getsockname()[1])
    os.rename(tmp, args.portfile)
    conn, _ = s.accept()
    s.close()
    Server(args, conn).run()


if __name__ == "__main__":
    main()
