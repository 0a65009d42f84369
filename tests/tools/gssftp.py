#!/usr/bin/env python3
# A small FTP server with RFC 2228 GSSAPI security, for the FTP client's tests: AUTH
# GSSAPI and ADAT (Kerberos 5, acceptor keys from KRB5_KTNAME), ENC/MIC commands with
# 631/632 replies, PBSZ and PROT, and protected data buffers for RETR, STOR and LIST in
# passive mode.  One client at a time.  Every command is logged unsealed, one a line.
#
# Modes (--mode, comma-separated): noenc (ENC answered 533 under MIC, MIC accepted), smallpbsz (PBSZ
# answered with 100), bigbuf (RETR sends one buffer larger than the PBSZ), clearreply (the
# reply to PWD goes unprotected, then the protected one), badseal (the reply to PWD is a 632
# whose token does not unseal).
import argparse
import base64
import os
import socket
import struct
import sys

import gssapi


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--mode", default="")
    a = ap.parse_args()
    modes = set(filter(None, a.mode.split(",")))
    log = open(a.log, "a", buffering=1)
    ls = socket.socket()
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", 0))
    ls.listen(4)
    sys.stdout.write("PORT %d\n" % ls.getsockname()[1])
    sys.stdout.flush()
    while True:
        c, _ = ls.accept()
        try:
            Session(c, a.root, modes, log).run()
        except (OSError, gssapi.exceptions.GSSError) as e:
            log.write("#error %s\n" % e)
        c.close()


class Session:
    def __init__(self, sock, root, modes, log):
        self.s, self.root, self.modes, self.log = sock, root, modes, log
        self.f = sock.makefile("rb")
        self.ctx = None
        self.done = False
        self.level = "C"
        self.pbsz = 0
        self.pasv = None
        self.conf = False  # the command being answered came as ENC

    def send(self, text):
        if self.ctx is not None and self.ctx.complete and self.done:
            tok = self.ctx.wrap(text.encode(), self.conf).message
            code = "632" if self.conf else "631"
            self.s.sendall(("%s %s\r\n" % (code, base64.b64encode(tok).decode())).encode())
        else:
            self.s.sendall((text + "\r\n").encode())

    def run(self):
        self.send("220 gssftp ready.")
        while True:
            line = self.f.readline()
            if not line:
                return
            line = line.decode("latin-1").rstrip("\r\n")
            word, _, arg = line.partition(" ")
            word = word.upper()
            if self.done and word in ("ENC", "MIC"):
                if word == "ENC" and "noenc" in self.modes:
                    self.log.write("ENC\n")
                    self.conf = False
                    self.send("533 ENC not supported here.")
                    continue
                res = self.ctx.unwrap(base64.b64decode(arg))
                if word == "ENC" and not res.encrypted:
                    self.s.sendall(b"535 ENC token was not encrypted.\r\n")
                    continue
                self.conf = word == "ENC"
                line = res.message.decode("latin-1").rstrip("\0")
                word, _, arg = line.partition(" ")
                word = word.upper()
            elif self.done:
                self.log.write(line + "\n")
                self.s.sendall(b"533 All commands must be protected.\r\n")
                continue
            self.log.write(line + "\n")
            if self.command(word, arg) == "quit":
                return

    def command(self, word, arg):
        if word == "AUTH":
            if arg.upper() == "GSSAPI":
                self.ctx = gssapi.SecurityContext(usage="accept")
                self.send("334 Using authentication type GSSAPI; ADAT must follow")
            else:
                self.send("504 Unknown AUTH type.")
        elif word == "ADAT":
            if self.ctx is None:
                self.send("503 AUTH first.")
                return
            try:
                out = self.ctx.step(base64.b64decode(arg))
            except gssapi.exceptions.GSSError:
                self.send("535 GSSAPI authentication failed.")
                return
            if self.ctx.complete:
                self.send("235 ADAT=" + base64.b64encode(out or b"").decode())
                self.done = True
            else:
                self.send("335 ADAT=" + base64.b64encode(out or b"").decode())
        elif not self.done:
            self.send("530 Please authenticate first.")
        elif word == "USER":
            self.send("331 Password required.")
        elif word == "PASS":
            self.send("230 Logged in.")
        elif word == "SYST":
            self.send("215 UNIX Type: L8")
        elif word in ("TYPE", "MODE", "STRU"):
            self.send("200 OK.")
        elif word == "PWD":
            if "clearreply" in self.modes:
                self.s.sendall(b'257 "/forged" is the current directory.\r\n')
            if "badseal" in self.modes:
                self.s.sendall(b"632 " + base64.b64encode(b"not a token at all") + b"\r\n")
                return
            self.send('257 "/" is the current directory.')
        elif word == "PBSZ":
            self.pbsz = 100 if "smallpbsz" in self.modes else min(int(arg), 65536)
            self.send("200 PBSZ=%d" % self.pbsz)
        elif word == "PROT":
            self.level = arg.upper()
            self.send("200 Protection level set to %s." % self.level)
        elif word == "PASV":
            self.pasv = socket.socket()
            self.pasv.bind(("127.0.0.1", 0))
            self.pasv.listen(1)
            p = self.pasv.getsockname()[1]
            self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (p >> 8, p & 255))
        elif word in ("RETR", "STOR", "LIST", "NLST"):
            self.transfer(word, arg)
        elif word == "QUIT":
            self.send("221 Goodbye.")
            return "quit"
        else:
            self.send("502 Command not implemented.")

    def path(self, name):
        name = os.path.basename(name)
        return os.path.join(self.root, name)

    def transfer(self, word, arg):
        if self.pasv is None:
            self.send("425 Use PASV first.")
            return
        if word == "RETR" and not os.path.isfile(self.path(arg)):
            self.send("550 No such file.")
            return
        self.send("150 Opening data connection.")
        d, _ = self.pasv.accept()
        self.pasv.close()
        self.pasv = None
        ok = True
        if word == "STOR":
            data = self.readdata(d)
            if data is None:
                ok = False
            else:
                with open(self.path(arg), "wb") as f:
                    f.write(data)
        else:
            if word == "RETR":
                with open(self.path(arg), "rb") as f:
                    data = f.read()
            else:
                names = sorted(os.listdir(self.root))
                data = "".join(n + "\r\n" for n in names).encode()
            self.writedata(d, data)
        d.close()
        self.send("226 Transfer complete." if ok else "535 Bad protected buffer.")

    def seal(self, data):
        return self.ctx.wrap(data, self.level == "P").message

    def writedata(self, d, data):
        if self.level == "C":
            d.sendall(data)
            return
        room = max(1, self.pbsz - 96)
        if "bigbuf" in self.modes:
            room = self.pbsz * 4
        chunks = [data[i:i + room] for i in range(0, len(data), room)] + [b""]
        for c in chunks:
            tok = self.seal(c)
            d.sendall(struct.pack(">I", len(tok)) + tok)

    def readdata(self, d):
        f = d.makefile("rb")
        if self.level == "C":
            return f.read()
        out = b""
        while True:
            h = f.read(4)
            if len(h) < 4:
                return None
            tok = f.read(struct.unpack(">I", h)[0])
            res = self.ctx.unwrap(tok)
            if self.level == "P" and not res.encrypted:
                return None
            self.log.write("#buffer %d\n" % len(res.message))
            if not res.message:
                return out
            out += res.message


if __name__ == "__main__":
    main()
