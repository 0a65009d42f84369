#!/usr/bin/env python3
"""A scripted HTTP/1.1 server (or CONNECT proxy) for the tests, on 127.0.0.1 and a free port.

It prints "PORT n" once it listens, and appends every byte it receives, exactly as it came,
to the --log file.  As a server it answers by the path of each request:

  /404          404 Not Found            /redirect   301 with a Location
  /dated        200 with Date and Last-Modified of 2001-02-03 04:05:06 GMT
  /chunked      chunks of 5 and 3 bytes with an extension, a trailer with Connection: close
  /badchunk     a chunk size line that is not hexadecimal
  /longchunk    a chunk size line of 30 characters
  /shortchunk   a chunk of 10 announced, 3 sent, then the close
  /close10      HTTP/1.0 200 without a length: the body runs to the close
  /continue     100 Continue, then 200 with a 2-byte body
  /short        Content-Length 10, 4 bytes sent, then the close
  /cuthead      the close in the middle of the head
  /badlen       Content-Length: -5       /twolen     two different Content-Length lines
  /hugelen      a Content-Length past 63 bits
  /longline     a header line of 2000 bytes
  /bighead      70 KiB of header lines
  /stall        the status line, then nothing until the client goes
  /once         200 with a body, then the connection closed without a word
  /ctl          a reason with a control character
  /auth         401 unless the request carries Authorization: Basic dTpw (u:p)
INDEX gets a listing of --root, PUT and POST store their body under --root and answer
201, DELETE answers 200 with a body, any other GET serves the file under --root.

With --proxy it is a CONNECT proxy: it answers --proxy-status (200 by default, or 407 when
--proxy-auth user:password is given and not matched) and then relays bytes both ways.
"""
import argparse
import base64
import os
import socket
import sys
import threading

ARGS = None
LOGLOCK = threading.Lock()


def log(data):
    if ARGS.log and data:
        with LOGLOCK:
            with open(ARGS.log, "ab") as f:
                f.write(data)


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def fill(self):
        try:
            d = self.sock.recv(65536)
        except OSError:
            d = b""
        log(d)
        self.buf += d
        return bool(d)

    def head(self):
        while b"\r\n\r\n" not in self.buf:
            if not self.fill():
                return None
        h, self.buf = self.buf.split(b"\r\n\r\n", 1)
        return h.decode("latin-1")

    def body(self, n):
        while len(self.buf) < n:
            if not self.fill():
                break
        d, self.buf = self.buf[:n], self.buf[n:]
        return d

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        try:
            self.sock.sendall(data)
        except OSError:
            pass


def reply(code, reason, body=b"", extra=""):
    if isinstance(body, str):
        body = body.encode("latin-1")
    return (f"HTTP/1.1 {code} {reason}\r\n{extra}Content-Length: {len(body)}\r\n\r\n"
            .encode("latin-1") + body)


def serve_one(c, method, path, headers):
    """Answers one request: False when the connection is to be closed afterwards."""
    if method in ("PUT", "POST"):
        n = int(headers.get("content-length", "0"))
        data = c.body(n)
        with open(os.path.join(ARGS.root, os.path.basename(path)), "wb") as f:
            f.write(data)
        c.send(reply(201, "Created", "stored %d\n" % len(data)))
        return True
    if method == "DELETE":
        c.send(reply(200, "OK", "deleted %s\n" % path))
        return True
    if method == "INDEX":
        names = "".join(n + "\n" for n in sorted(os.listdir(ARGS.root)))
        c.send(reply(200, "OK", names))
        return True
    if path == "/404":
        c.send(reply(404, "Not Found", "no such page\n"))
    elif path == "/redirect":
        c.send(reply(301, "Moved Permanently", "", "Location: http://elsewhere.invalid/\r\n"))
    elif path == "/dated":
        c.send(reply(200, "OK", "dated\n", "Date: Sat, 03 Feb 2001 04:05:06 GMT\r\n"
                     "Last-Modified: Sat, 03 Feb 2001 04:05:06 GMT\r\n"))
    elif path == "/chunked":
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
               "5;name=value\r\nhello\r\n3\r\nabc\r\n0\r\nConnection: close\r\nX-T: 1\r\n\r\n")
        return False
    elif path == "/badchunk":
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n")
    elif path == "/longchunk":
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + "0" * 29 + "5\r\n"
               "hello\r\n0\r\n\r\n")
    elif path == "/shortchunk":
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabc")
        return False
    elif path == "/close10":
        c.send("HTTP/1.0 200 OK\r\n\r\n" + "to the close\n")
        return False
    elif path == "/continue":
        c.send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
    elif path == "/cuthead":
        c.send("HTTP/1.1 200 OK\r\nContent-Le")
        return False
    elif path == "/short":
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd")
        return False
    elif path == "/badlen":
        c.send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabcd")
    elif path == "/twolen":
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcd")
    elif path == "/hugelen":
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabcd")
    elif path == "/longline":
        c.send("HTTP/1.1 200 OK\r\nX-Long: " + "x" * 2000 + "\r\nContent-Length: 2\r\n\r\nok")
    elif path == "/bighead":
        c.send("HTTP/1.1 200 OK\r\n" + ("X-Pad: " + "y" * 500 + "\r\n") * 140 +
               "Content-Length: 2\r\n\r\nok")
    elif path == "/stall":
        c.send("HTTP/1.1 200 OK\r\n")
        while c.fill():
            pass
        return False
    elif path == "/once":
        c.send(reply(200, "OK", "once\n"))
        return False
    elif path == "/ctl":
        c.send(reply(500, "Bad\x07Thing", ""))
    elif path == "/auth":
        if headers.get("authorization") == "Basic dTpw":
            c.send(reply(200, "OK", "welcome\n"))
        else:
            c.send(reply(401, "Unauthorized", "", 'WWW-Authenticate: Basic realm="t"\r\n'))
    else:
        f = os.path.join(ARGS.root, os.path.basename(path))
        if os.path.isfile(f):
            with open(f, "rb") as fh:
                c.send(reply(200, "OK", fh.read()))
        else:
            c.send(reply(404, "Not Found", ""))
    return True


def parse(head):
    lines = head.split("\r\n")
    parts = lines[0].split(" ")
    headers = {}
    for l in lines[1:]:
        if ":" in l:
            k, v = l.split(":", 1)
            headers[k.strip().lower()] = v.strip()
    return parts, headers


def server(sock):
    c = Conn(sock)
    try:
        while True:
            h = c.head()
            if h is None:
                return
            parts, headers = parse(h)
            if len(parts) < 3:
                return
            if not serve_one(c, parts[0], parts[1], headers):
                return
    finally:
        sock.close()


def pump(a, b):
    try:
        while True:
            d = a.recv(65536)
            if not d:
                break
            b.sendall(d)
    except OSError:
        pass
    try:
        b.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def proxy(sock):
    c = Conn(sock)
    h = c.head()
    if h is None:
        sock.close()
        return
    parts, headers = parse(h)
    status = ARGS.proxy_status
    if ARGS.proxy_auth:
        want = "Basic " + base64.b64encode(ARGS.proxy_auth.encode()).decode()
        if headers.get("proxy-authorization") != want:
            status = "407 Proxy Authentication Required"
    if not status.startswith("2") or len(parts) < 2:
        c.send("HTTP/1.1 %s\r\nProxy-agent: httppeer\r\n\r\n" % status)
        sock.close()
        return
    host, _, port = parts[1].rpartition(":")
    try:
        up = socket.create_connection((host.strip("[]"), int(port)))
    except OSError:
        c.send("HTTP/1.1 502 Bad Gateway\r\n\r\n")
        sock.close()
        return
    c.send("HTTP/1.1 %s\r\nProxy-agent: httppeer\r\n\r\n" % status)
    if c.buf:
        up.sendall(c.buf)
    t = threading.Thread(target=pump, args=(up, sock), daemon=True)
    t.start()
    # Bytes after the head go through unrecorded: the log holds what the proxy was asked.
    try:
        while True:
            d = sock.recv(65536)
            if not d:
                break
            up.sendall(d)
    except OSError:
        pass
    try:
        up.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    t.join(30)
    up.close()
    sock.close()


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--log")
    p.add_argument("--root", default=".")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--proxy", action="store_true")
    p.add_argument("--proxy-status", default="200 Connection established")
    p.add_argument("--proxy-auth")
    ARGS = p.parse_args()
    fam = socket.AF_INET6 if ":" in ARGS.host else socket.AF_INET
    ls = socket.socket(fam, socket.SOCK_STREAM)
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind((ARGS.host, 0))
    ls.listen(16)
    print("PORT %d" % ls.getsockname()[1], flush=True)
    handler = proxy if ARGS.proxy else server
    while True:
        s, _ = ls.accept()
        threading.Thread(target=handler, args=(s,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
