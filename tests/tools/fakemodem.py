#!/usr/bin/env python3
"""A scripted modem on a pseudo-terminal, for testing a dialer.

It opens a pty, links the slave at LINK (the device the program under test opens with
SET LINE) and plays a Hayes-style AT modem, or a V.25bis dialer with --v25bis, on the
master side.  The line's settings are read through the master: the speed, RTS/CTS flow
control and a DTR drop (speed 0).

  fakemodem.py LINK LOG [--dial OUTCOMES] [--relay CMD] [--v25bis] [--close-on-hangup]
               [--silent]

OUTCOMES is a comma-separated list, one per dial command, used in order (the last one
repeats): "CONNECT 9600" (after 0.3 s), "BUSY", "NO CARRIER", "NO DIALTONE", "SILENT"
(no answer at all), "NUM:12" (the numeric code 12), "CNX" or "CFI ET" (V.25bis),
"DEAD" (no answer to anything from then on; --silent: from the start).  A number ending in ";" gets OK.  Once
connected, bytes are relayed to CMD (a shell command line); "+++" between one-second
silences returns to command mode with OK; a DTR drop hangs up with NO CARRIER.
After ATS0=1 the modem rings: RING, the caller-ID lines, RING, CONNECT 9600.

Every event goes to LOG as one line: "LINE <ms of silence before> <repr of the line> <ms it took>",
"ESC <ms before> <ms after>", "SPEED <bps>", "CRTSCTS <0|1>", "FRAME <size><parity><stop>"
(e.g. 7E1), "DTR <0|1>", "DIAL <number>",
"HANGUP".  The file is flushed after each line.  SIGTERM ends the modem.
"""

import argparse
import os
import pty
import select
import signal
import subprocess
import sys
import termios
import time
import tty

BAUD = {getattr(termios, "B%d" % b): b for b in
        (0, 50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400,
         57600, 115200, 230400, 460800)}
CODES = {"OK": 0, "CONNECT": 1, "RING": 2, "NO CARRIER": 3, "ERROR": 4, "NO DIALTONE": 6,
         "BUSY": 7, "NO ANSWER": 8}
SPEEDCODES = {9600: 12, 2400: 10, 1200: 5, 14400: 13, 19200: 14}


class Modem:
    def __init__(self, args):
        self.args = args
        self.log = open(args.log, "a", buffering=1)
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        try:
            os.unlink(args.link)
        except FileNotFoundError:
            pass
        os.symlink(os.ttyname(self.slave), args.link)
        self.outcomes = [o.strip() for o in args.dial.split(",")] if args.dial else ["CONNECT 9600"]
        self.echo = True
        self.verbose = True
        self.dead = args.silent
        self.online = False
        self.buf = b""
        self.last_rx = time.monotonic()
        self.plus = 0
        self.plus_before = 0.0
        self.plus_at = 0.0
        self.relay = None
        self.timers = []          # (when, function)
        self.speed = None
        self.crtscts = None
        self.frame = None
        self.dtr = None
        self.ringing = False

    # ---- output -------------------------------------------------------------------
    def event(self, text):
        self.log.write(text + "\n")

    def send(self, data):
        if self.master is None:
            return
        if isinstance(data, str):
            data = data.encode("latin-1")
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def result(self, word):
        if self.verbose:
            self.send("\r\n%s\r\n" % word)
        else:
            code = CODES.get(word.split(" ")[0] if word.startswith("CONNECT") else word, 4)
            if word.startswith("CONNECT "):
                code = SPEEDCODES.get(int(word.split()[1]), 1)
            self.send("%d\r" % code)

    def later(self, secs, fn):
        self.timers.append((time.monotonic() + secs, fn))

    # ---- line settings ----------------------------------------------------------------
    def watch_termios(self):
        if self.master is None:
            return
        try:
            a = termios.tcgetattr(self.master)
        except termios.error:
            return
        spd = BAUD.get(a[5], a[5])
        rtscts = 1 if a[2] & termios.CRTSCTS else 0
        if spd == 0:
            if self.dtr != 0:
                self.dtr = 0
                self.event("DTR 0")
                self.hangup(True)
            return
        if self.dtr == 0:
            self.dtr = 1
            self.event("DTR 1")
            if self.args.v25bis:
                self.later(0.5, lambda: self.send("VAL\r\n"))
        self.dtr = 1
        if spd != self.speed:
            self.speed = spd
            self.event("SPEED %d" % spd)
        if rtscts != self.crtscts:
            self.crtscts = rtscts
            self.event("CRTSCTS %d" % rtscts)
        c = a[2]
        size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[c & termios.CSIZE]
        par = "N" if not c & termios.PARENB else ("O" if c & termios.PARODD else "E")
        frame = "%d%s%d" % (size, par, 2 if c & termios.CSTOPB else 1)
        if frame != self.frame:
            self.frame = frame
            self.event("FRAME %s" % frame)

    # ---- calls ------------------------------------------------------------------------
    def next_outcome(self):
        o = self.outcomes[0]
        if len(self.outcomes) > 1:
            self.outcomes.pop(0)
        return o

    def connect(self, word):
        self.result(word)
        self.online = True
        self.plus = 0
        if self.args.relay:
            self.relay = subprocess.Popen(self.args.relay, shell=True, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          bufsize=0)

    def hangup(self, carrier_lost):
        was = self.online
        self.online = False
        self.ringing = False
        if self.relay:
            try:
                self.relay.stdin.close()
            except OSError:
                pass
            try:
                self.relay.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.relay.kill()
                self.relay.wait()
            self.relay = None
        if was:
            self.event("HANGUP")
            if self.args.close_on_hangup:
                os.close(self.master)
                self.master = None
                return
            if carrier_lost:
                self.result("NO CARRIER")

    def dial(self, number):
        self.event("DIAL %s" % number)
        if number.endswith(";"):
            self.later(0.2, lambda: self.result("OK"))
            return
        o = self.next_outcome()
        if o == "SILENT":
            return
        if o == "DEAD":
            self.dead = True
            return
        if o.startswith("NUM:"):
            code = int(o[4:])
            if code in (1, 5, 10, 12, 13, 14):
                self.later(0.3, lambda: (self.send("%d\r" % code), self.go_online()))
            else:
                self.later(0.3, lambda: self.send("%d\r" % code))
            return
        if o.startswith("CONNECT"):
            self.later(0.3, lambda: self.connect(o))
            return
        self.later(0.3, lambda: self.result(o))

    def go_online(self):
        self.online = True
        if self.args.relay:
            self.relay = subprocess.Popen(self.args.relay, shell=True, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          bufsize=0)

    def ring(self):
        self.ringing = True
        steps = [(0.3, "RING"), (0.2, "NMBR = 5551212"), (0.1, "NAME = BROOKS"), (0.3, "RING")]
        t = 0
        for d, w in steps:
            t += d
            self.later(t, lambda w=w: self.ringing and self.send("\r\n%s\r\n" % w))
        self.later(t + 0.3, lambda: self.ringing and self.connect("CONNECT 9600"))

    # ---- commands -----------------------------------------------------------------------
    def at_command(self, body):
        """body: the text after AT.  True when accepted."""
        i = 0
        s = body.upper()
        dial = None
        while i < len(s):
            c = s[i]
            if c == "D":
                dial = body[i + 1:]
                break
            if c in "QVEHMLXZ":
                j = i + 1
                while j < len(s) and s[j].isdigit():
                    j += 1
                n = int(s[i + 1:j] or "0")
                limits = {"Q": 1, "V": 1, "E": 1, "H": 1, "M": 3, "L": 3, "X": 4, "Z": 0}
                if n > limits[c]:
                    return False
                if c == "V":
                    self.verbose = n == 1
                elif c == "E":
                    self.echo = n == 1
                elif c == "H" and self.online:
                    self.hangup(False)
                i = j
            elif c == "&" and i + 1 < len(s) and s[i + 1] in "CD":
                j = i + 2
                while j < len(s) and s[j].isdigit():
                    j += 1
                i = j
            elif c == "S":
                j = i + 1
                while j < len(s) and s[j].isdigit():
                    j += 1
                if j >= len(s) or s[j] != "=":
                    return False
                reg = int(s[i + 1:j] or "-1")
                k = j + 1
                while k < len(s) and s[k].isdigit():
                    k += 1
                val = int(s[j + 1:k] or "0")
                if reg == 0 and val > 0:
                    self.later(0.2, self.ring)
                i = k
            elif c == "+":
                j = s.find(";", i)
                cmd = s[i:] if j < 0 else s[i:j]
                if not any(cmd.startswith(p) for p in ("+IFC=", "+ES=", "+EB=", "+DS=")):
                    return False
                i = len(s) if j < 0 else j + 1
            else:
                return False
        if dial is not None:
            self.dial(dial)
            return None
        return True

    def command_line(self, line, silence):
        took = int((time.monotonic() - self.line_start) * 1000)
        self.event("LINE %d %r %d" % (silence, line.decode("latin-1") + "\r", took))
        text = line.decode("latin-1")
        if self.args.v25bis:
            self.send("VAL\r\n")
            if text.startswith("CRN"):
                self.event("DIAL %s" % text[3:])
                o = self.next_outcome()
                if o == "CNX":
                    self.later(0.3, lambda: self.connect_v25())
                elif o != "SILENT":
                    self.later(0.3, lambda: self.send("%s\r\n" % o))
            return
        at = text.upper().find("AT")
        if at < 0:
            return
        body = text[at + 2:]
        if self.echo:
            self.send(text[at:] + "\r")
        r = self.at_command(body)
        if r is True:
            self.result("OK")
        elif r is False:
            self.result("ERROR")

    def connect_v25(self):
        self.send("CNX\r\n")
        self.go_online()

    # ---- the loop -------------------------------------------------------------------------
    def received(self, data):
        now = time.monotonic()
        silence = int((now - self.last_rx) * 1000)
        self.last_rx = now
        if self.dead:
            return
        if self.online:
            if data == b"+" * len(data) and self.plus + len(data) <= 3:
                if self.plus == 0:
                    self.plus_before = silence
                self.plus += len(data)
                self.plus_at = now
                if self.plus == 3:
                    return
            else:
                self.plus = 0
            if self.relay and self.plus == 0:
                try:
                    self.relay.stdin.write(data)
                except OSError:
                    pass
            return
        for b in data:
            ch = bytes([b])
            if ch == b"+" and not self.buf:
                if self.plus == 0:
                    self.plus_before = silence
                self.plus += 1
                self.plus_at = now
                continue
            self.plus = 0
            if ch == b"\r":
                line, self.buf = self.buf, b""
                if line:
                    self.command_line(line, self.line_silence)
                else:
                    self.event("LINE %d %r" % (silence, "\r"))
                continue
            if not self.buf:
                self.line_silence = silence
                self.line_start = now
            self.buf += ch
            if not self.args.v25bis:
                # Bytes before "AT" are noise.
                up = self.buf.upper()
                if len(up) >= 2 and not up.startswith(b"AT"):
                    self.buf = self.buf[-1:] if up.endswith(b"A") else b""

    def check_escape(self):
        if self.plus == 3 and time.monotonic() - self.plus_at >= 1.0:
            after = int((time.monotonic() - self.plus_at) * 1000)
            self.event("ESC %d %d" % (self.plus_before, after))
            self.plus = 0
            if self.online:
                self.online = False
                self.result("OK")

    def run(self):
        running = [True]
        signal.signal(signal.SIGTERM, lambda *a: running.__setitem__(0, False))
        self.line_silence = 0
        self.line_start = time.monotonic()
        self.watch_termios()
        if self.args.v25bis:
            self.later(0.5, lambda: self.send("VAL\r\n"))
        while running[0]:
            fds = []
            if self.master is not None:
                fds.append(self.master)
            if self.relay:
                fds.append(self.relay.stdout)
            try:
                r, _, _ = select.select(fds, [], [], 0.02)
            except InterruptedError:
                continue
            if self.master is not None and self.master in r:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                if data:
                    self.received(data)
                else:
                    time.sleep(0.02)
            if self.relay and self.relay.stdout in r:
                out = os.read(self.relay.stdout.fileno(), 4096)
                if out:
                    self.send(out)
                else:
                    self.hangup(True)
            self.watch_termios()
            self.check_escape()
            now = time.monotonic()
            due = [t for t in self.timers if t[0] <= now]
            self.timers = [t for t in self.timers if t[0] > now]
            for _, fn in sorted(due, key=lambda t: t[0]):
                fn()
        if self.relay:
            self.relay.kill()
        try:
            os.unlink(self.args.link)
        except OSError:
            pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("link")
    p.add_argument("log")
    p.add_argument("--dial", default="")
    p.add_argument("--relay", default="")
    p.add_argument("--v25bis", action="store_true")
    p.add_argument("--close-on-hangup", action="store_true")
    p.add_argument("--silent", action="store_true")
    Modem(p.parse_args()).run()


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    main()
