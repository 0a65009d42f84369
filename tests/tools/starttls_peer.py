#!/usr/bin/env python3
"""A Telnet server that offers START-TLS (option 46) and refuses every other option, for
testing a client's START-TLS.  After both sides have sent FOLLOWS it runs TLS with a
certificate ("cert"), without one ("anon": anonymous key exchange at security level
0), or never answers the handshake ("stall").

    starttls_peer.py PORTFILE MODE [CERT KEY]

It listens on a free port of 127.0.0.1 and writes the port into PORTFILE (complete when
the file appears), serves one connection, and after the handshake sends "login: " and
answers each line it reads with "got:" and the line, until the client goes.
"""

import os
import socket
import ssl
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
START_TLS, FOLLOWS = 46, 1


class Telnet:
    """Telnet commands read a byte at a time, so that nothing after FOLLOWS is taken."""

    def __init__(self, sock):
        self.sock = sock
        self.text = b""

    def byte(self):
        b = self.sock.recv(1)
        if not b:
            raise EOFError
        return b[0]

    def send(self, data):
        self.sock.sendall(bytes(data))

    # One command or text byte; returns ("follows",) when the client's FOLLOWS ended.
    def step(self, offer_tls):
        b = self.byte()
        if b != IAC:
            self.text += bytes([b])
            return None
        c = self.byte()
        if c in (WILL, DO):
            o = self.byte()
            if c == WILL and o == START_TLS and offer_tls:
                self.send([IAC, SB, START_TLS, FOLLOWS, IAC, SE])
            elif c == WILL:
                self.send([IAC, DONT, o])
            else:
                self.send([IAC, WONT, o])
        elif c in (WONT, DONT):
            self.byte()
        elif c == SB:
            data = []
            while True:
                x = self.byte()
                if x == IAC:
                    y = self.byte()
                    if y == SE:
                        break
                    data.append(y)
                else:
                    data.append(x)
            if data[:2] == [START_TLS, FOLLOWS]:
                return "follows"
        return None


def main():
    portfile, mode = sys.argv[1], sys.argv[2]
    ls = socket.socket()
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", 0))
    ls.listen(1)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(ls.getsockname()[1]))
    os.rename(portfile + ".tmp", portfile)
    conn, _ = ls.accept()
    t = Telnet(conn)
    t.send([IAC, DO, START_TLS])
    try:
        while t.step(True) != "follows":
            pass
        if mode == "stall":
            while conn.recv(4096):
                pass
            return 0
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        if mode == "anon":
            ctx.maximum_version = ssl.TLSVersion.TLSv1_2
            ctx.set_ciphers("aNULL:@SECLEVEL=0")
        else:
            ctx.load_cert_chain(sys.argv[3], sys.argv[4])
        s = ctx.wrap_socket(conn, server_side=True)
        t = Telnet(s)
        t.send(b"login: ")
        while True:
            t.step(False)
            if t.text.endswith(b"\r") or t.text.endswith(b"\n"):
                line = t.text.strip(b"\r\n\0")
                t.text = b""
                if line:
                    t.send(b"\r\ngot:" + line + b"\r\n")
    except (EOFError, ConnectionError, ssl.SSLError, OSError):
        return 0


if __name__ == "__main__":
    sys.exit(main())
