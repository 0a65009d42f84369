#!/usr/bin/python3
"""An FTP server for the tests, on 127.0.0.1 and a free port, with its own users and a
few replies real servers give that the common ones do not.

Prints "PORT <n>" once it listens, then serves until it is killed.  Every command line
it receives is appended, as received, to the --log file.

Users (--user name:password:home, repeatable; --anon DIR for anonymous):
  any name given         an ordinary account
  nopass                 logged in by USER alone (230)
  acct                   PASS is answered 332; ACCT completes the login
Modes (--mode, comma-separated):
  xcmds                  MKD, CWD, CDUP, PWD and RMD are answered 502; the X forms work
  syst=TEXT              the SYST reply text (after "215 ")
  mdtm=TEXT              the MDTM reply text (after "213 ")
  banner=TEXT            the greeting; "|" in it starts a new line of a multi-line reply
  nopasv                 PASV and EPSV are answered 502
  noport                 the first PORT or EPRT is answered 500
  pasvaddr=TEXT          the 227 reply's four address numbers are TEXT (the port stays real)
  pasvtext=TEXT          the 227 reply's text inside the parentheses is TEXT
  stray                  before each active connection, one from 127.0.0.2 to the same port
  stounoarg              "STOU name" is answered 501; STOU alone works
  norest                 REST is answered 502
  defport                a transfer without PORT or PASV goes to the client's control port
  throttle=N             data goes at N bytes a second
  rawascii               TYPE A is accepted but no line end is converted
  reset=N                a download's data connection is reset after N bytes, then 226
  nomlsd                 MLSD is answered 500 (while FEAT still lists MLST)
  badnames               NLST and MLSD listings end with names that climb out of the
                         directory, are absolute or hold a control character (MLSD
                         also with such directories)
  badfirst               NLST and MLSD listings begin with "../evil1.txt"
Extra commands: ACCT; SITE IDLE [n]; SITE UMASK [m]; SITE DROP (421, then the connection
is closed); SITE HANGUP (closed without a reply); SITE SLOW (a 150 reply, then 200);
SITE MULTI (a 200 reply whose middle lines look like its end); SITE STALL (no reply at
all); OPTS UTF8 ON.
"""
import argparse
import logging
import os
import socket
import struct
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, ThrottledDTPHandler, proto_cmds
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--user", action="append", default=[])
    ap.add_argument("--anon")
    ap.add_argument("--mode", default="")
    ap.add_argument("--host", default="127.0.0.1")
    # A PEM file with certificate and key: AUTH TLS, forced for the log-in and the data.
    ap.add_argument("--tls")
    a = ap.parse_args()
    Base = FTPHandler
    if a.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        Base = TLS_FTPHandler

    modes = {}
    for m in filter(None, a.mode.split(",")):
        k, _, v = m.partition("=")
        modes[k] = v
    log = open(a.log, "a", buffering=1)

    auth = DummyAuthorizer()
    homes = {}
    for u in a.user:
        name, pw, home = u.split(":", 2)
        auth.add_user(name, pw, home, perm="elradfmwMT")
        homes[name] = home
    if a.anon:
        auth.add_anonymous(a.anon)

    cmds = dict(Base.proto_cmds)

    def cmd(name, arg, auth_needed=True):
        cmds[name] = dict(perm=None, auth=auth_needed, arg=arg, help="Syntax: %s" % name)

    cmd("ACCT", True, False)
    if "badtls" in modes:
        cmd("AUTH", True, False)
    for site in ("SITE IDLE", "SITE UMASK"):
        cmd(site, None)
    for site in ("SITE DROP", "SITE HANGUP", "SITE SLOW", "SITE MULTI", "SITE STALL"):
        cmd(site, False)

    def shown(line):
        # Bytes outside printable ASCII (the Telnet interrupt before ABOR) as \xNN.
        out = []
        for c in line:
            o = ord(c)
            if 0xDC80 <= o <= 0xDCFF:
                o -= 0xDC00
            out.append(c if 32 <= o < 127 and o == ord(c) else "\\x%02x" % o)
        return "".join(out)

    class QuietActiveDTP(ActiveDTP):
        # The default data port gets no reply of its own: the transfer's 150 says it all.
        def handle_connect(self):
            if not getattr(self.cmd_channel, "defport_pending", False):
                return ActiveDTP.handle_connect(self)
            self.cmd_channel.defport_pending = False
            self.del_channel()
            if self._idler is not None and not self._idler.cancelled:
                self._idler.cancel()
            handler = self.cmd_channel.dtp_handler(self.socket, self.cmd_channel)
            self.cmd_channel.data_channel = handler
            self.cmd_channel._on_dtp_connection()

    class ResetDTP(DTPHandler):
        def send(self, data):
            limit = int(modes["reset"])
            if self.tot_bytes_sent + len(data) > limit:
                data = data[:max(0, limit - self.tot_bytes_sent)]
                if data:
                    DTPHandler.send(self, data)
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
                self.transfer_finished = True
                self._resp = ("226 Transfer complete.", logging.debug)
                self.close()
                return len(data)
            return DTPHandler.send(self, data)

    dtp = DTPHandler
    if "throttle" in modes:
        class Throttled(ThrottledDTPHandler):
            read_limit = int(modes["throttle"])
            write_limit = int(modes["throttle"])
        dtp = Throttled
    if "reset" in modes:
        dtp = ResetDTP
    if a.tls:
        dtp = TLS_DTPHandler

    class Handler(Base):
        proto_cmds = cmds
        dtp_handler = dtp
        unicode_errors = "surrogateescape"
        use_sendfile = False
        active_dtp = QuietActiveDTP if "defport" in modes else ActiveDTP
        auth_failed_timeout = 0.05
        banner = modes.get("banner", "tolvex test server ready.")
        pending_acct = None

        def handle(self):
            b = self.banner
            if "|" in b:
                lines = b.split("|")
                self.on_connect()
                for ln in lines[:-1]:
                    self.push("220-%s\r\n" % ln)
                self.respond("220 %s" % lines[-1])
            else:
                Base.handle(self)

        def pre_process_command(self, line, cmd, arg):
            log.write(shown(line) + "\n")
            return Base.pre_process_command(self, line, cmd, arg)

        def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
            if ("badnames" in modes or "badfirst" in modes) and cmd in ("NLST", "MLSD"):
                if isproducer:
                    chunks = []
                    while True:
                        c = data.more()
                        if not c:
                            break
                        chunks.append(c)
                    data = b"".join(chunks)
                    isproducer = False
                fmt = "type=file;size=1; %s\r\n" if cmd == "MLSD" else "%s\r\n"
                if "badfirst" in modes:
                    data = (fmt % "../evil1.txt").encode() + data
                    return Base.push_dtp_data(self, data, isproducer, file, cmd)
                bad = ["..", "../evil", "/tmp/evil", "sub/../../evil", "ctl\x01name", "."]
                data += "".join(fmt % b for b in bad).encode()
                if cmd == "MLSD":
                    # Directories a recursive walk must not enter.
                    dirs = ["../up", "/abs", "two/levels", ".."]
                    data += "".join("type=dir; %s\r\n" % d for d in dirs).encode()
            return Base.push_dtp_data(self, data, isproducer, file, cmd)

        def process_command(self, cmd, *args, **kwargs):
            if "nomlsd" in modes and cmd == "MLSD":
                self.respond("500 Command not understood.")
                return
            if "xcmds" in modes and cmd in ("MKD", "CWD", "CDUP", "PWD", "RMD"):
                self.respond("502 Command not implemented.")
                return
            if "nopasv" in modes and cmd in ("PASV", "EPSV"):
                self.respond("502 Command not implemented.")
                return
            if "noport" in modes and cmd in ("PORT", "EPRT") and not getattr(self, "refused", 0):
                self.refused = 1
                self.respond("500 Command not understood.")
                return
            if "norest" in modes and cmd == "REST":
                self.respond("502 Command not implemented.")
                return
            if "stounoarg" in modes and cmd == "STOU" and args and args[0]:
                self.respond("501 No argument allowed.")
                return
            if ("defport" in modes and cmd in ("RETR", "STOR", "APPE", "STOU", "LIST", "NLST")
                    and self._dtp_acceptor is None and self._dtp_connector is None
                    and self.data_channel is None):
                self.defport_pending = True
                self._make_eport(self.remote_ip, self.remote_port)
            if "stray" in modes and cmd in ("PORT", "EPRT") and args and args[0]:
                self.stray(cmd, args[0])
            return Base.process_command(self, cmd, *args, **kwargs)

        def stray(self, cmd, arg):
            try:
                if cmd == "PORT":
                    n = arg.split(",")
                    port = int(n[4]) * 256 + int(n[5])
                else:
                    port = int(arg.split(arg[0])[3])
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.bind(("127.0.0.2", 0))
                s.settimeout(5)
                s.connect(("127.0.0.1", port))
                log.write("STRAY CONNECTED\n")
                self.strays = getattr(self, "strays", []) + [s]
            except Exception as e:
                log.write("STRAY FAILED %s\n" % e)

        def ftp_PASV(self, line):
            if "pasvaddr" not in modes and "pasvtext" not in modes:
                return Base.ftp_PASV(self, line)
            real = self.respond
            def respond(text, logfun=None):
                if text.startswith("227"):
                    inside = text[text.index("(") + 1:text.index(")")]
                    nums = inside.split(",")
                    if "pasvtext" in modes:
                        inside = modes["pasvtext"].replace("P1", nums[4]).replace("P2", nums[5])
                    else:
                        inside = ",".join(modes["pasvaddr"].split(".") + nums[4:])
                    text = "227 Entering passive mode (%s)." % inside
                self.respond = real
                return real(text)
            self.respond = respond
            return Base.ftp_PASV(self, line)

        if "badtls" in modes:
            def ftp_AUTH(self, line):
                # The mechanisms badtls names (all of TLS and SSL when it names none) are
                # accepted with no TLS after them: the connection ends.  Others as usual.
                failing = modes["badtls"].upper().split("+") if modes["badtls"] else ["TLS", "SSL"]
                if line.upper() in failing:
                    self.respond("234 AUTH %s accepted." % line)
                    return self.close_when_done()
                if a.tls:
                    return Base.ftp_AUTH(self, line)
                self.respond("504 Unknown AUTH type.")

        def ftp_PROT(self, line):
            if "noprot" in modes and line.upper() != "C":
                self.respond("536 PROT %s not supported." % line)
            else:
                Base.ftp_PROT(self, line)

        def ftp_TYPE(self, line):
            Base.ftp_TYPE(self, line)
            if "rawascii" in modes:
                self._current_type = "i"

        def ftp_USER(self, line):
            if line == "nopass" and not self.authenticated:
                self.username = line
                self.handle_auth_success(homes.get("nopass", a.anon or "/"), "", "Welcome.")
                return
            Base.ftp_USER(self, line)

        def ftp_PASS(self, line):
            if self.username == "acct" and not self.authenticated:
                try:
                    self.authorizer.validate_authentication(self.username, line, self)
                except Exception:
                    self.handle_auth_failed("", line)
                    return
                self.pending_acct = line
                self.respond("332 Need account for login.")
                return
            Base.ftp_PASS(self, line)

        def ftp_ACCT(self, line):
            if self.pending_acct is not None:
                pw, self.pending_acct = self.pending_acct, None
                home = self.authorizer.get_home_dir(self.username)
                self.handle_auth_success(home, pw, "Account %s accepted." % line)
            else:
                self.respond("202 Account not needed.")

        def ftp_SYST(self, line):
            if "syst" in modes:
                self.respond("215 %s" % modes["syst"])
            else:
                Base.ftp_SYST(self, line)

        def ftp_MDTM(self, path):
            if "mdtm" in modes:
                self.respond("213 %s" % modes["mdtm"])
            else:
                Base.ftp_MDTM(self, path)

        def ftp_OPTS(self, line):
            if line.upper() == "UTF8 ON":
                self.respond("200 Always in UTF8 mode.")
            else:
                Base.ftp_OPTS(self, line)

        def ftp_SITE_IDLE(self, line):
            if line:
                self.respond("200 Maximum idle time set to %s seconds." % line)
            else:
                self.respond("200 Current idle time limit is 300 seconds.")

        def ftp_SITE_UMASK(self, line):
            if line:
                self.respond("200 UMASK set to %s." % line)
            else:
                self.respond("200 Current UMASK is 022.")

        def ftp_SITE_DROP(self, line):
            self.respond("421 Timeout, closing control connection.")
            self.close_when_done()

        def ftp_SITE_HANGUP(self, line):
            self.close()

        def ftp_SITE_SLOW(self, line):
            self.push("150 Working on it.\r\n")
            self.respond("200 Done at last.")

        def ftp_SITE_STALL(self, line):
            pass

        def ftp_SITE_MULTI(self, line):
            self.push("200-First line.\r\n200-Second line.\r\n 200 Indented look-alike.\r\n")
            self.respond("200 Last line.")

    Handler.authorizer = auth
    if a.tls:
        Handler.certfile = a.tls
        Handler.tls_control_required = True
        Handler.tls_data_required = "noprot" not in modes
    logging.basicConfig(level=logging.CRITICAL)
    server = FTPServer((a.host, 0), Handler)
    sys.stdout.write("PORT %d\n" % server.address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(handle_exit=False)
    except KeyboardInterrupt:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
