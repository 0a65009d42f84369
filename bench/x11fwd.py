"""X11 forwarding figures: X clients against Xvfb directly, through a socat relay
from TCP to the server's socket, and through two instances (A's forwarding display,
B's connection to the X server).  Prints one line per way and client: wall seconds of
the fastest run and the ratio to direct."""
import atexit, os, random, subprocess, sys, time
import pexpect
import benchlib

prog, work, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])


def sh(cmd):
    return subprocess.run(cmd, shell=True, check=True, stderr=subprocess.DEVNULL)


def start_xvfb():
    auth = work + "/xauthority"
    for _ in range(50):
        n = random.randint(300, 899)
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        if os.path.exists(auth): os.unlink(auth)
        sh("xauth -q -f %s add :%d MIT-MAGIC-COOKIE-1 %s" % (auth, n, os.urandom(16).hex()))
        p = subprocess.Popen(["Xvfb", ":%d" % n, "-auth", auth, "-nolisten", "tcp", "-screen",
                              "0", "1920x1080x24"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        atexit.register(p.kill)
        for _ in range(500):
            if p.poll() is not None: break
            if subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=":%d" % n,
                              XAUTHORITY=auth), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return p, n, auth
            time.sleep(0.02)
        p.kill(); p.wait()
    sys.exit("Xvfb did not start")


def free_display_port():
    import socket
    for m in range(100, 900):
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", 6000 + m)); s.close(); return m
        except OSError:
            s.close()
    sys.exit("no free display port")


xvfb, n, auth = start_xvfb()
ways = {"direct": {"DISPLAY": ":%d" % n, "XAUTHORITY": auth}}

# socat from TCP 6000+R to the server's socket, with the same cookie for 127.0.0.1:R.
r = free_display_port()
relay_auth = work + "/relay.xauth"
cookie = subprocess.run("xauth -f %s list :%d" % (auth, n), shell=True, capture_output=True,
                        text=True).stdout.split()[-1]
sh("xauth -q -f %s add 127.0.0.1:%d MIT-MAGIC-COOKIE-1 %s" % (relay_auth, r, cookie))
relay = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % (6000 + r),
                          "UNIX-CONNECT:/tmp/.X11-unix/X%d" % n])
atexit.register(relay.kill)
ways["socat"] = {"DISPLAY": "127.0.0.1:%d" % r, "XAUTHORITY": relay_auth}

# A listens with FORWARD-X; B connects with the real display; both then in CONNECT.
port = str(benchlib.free_port())
env = dict(os.environ, HOME=work + "/home")
a = pexpect.spawn(prog, ["-Y"], env=env, cwd=work, timeout=30, encoding="latin-1")
atexit.register(a.terminate, True)
a.expect("Tolvex>")
for l in ("set exit warning off", "set tcp reverse-dns-lookup off",
          "set telnet forward-x no-encryption on", "set telopt /server forward-x accepted",
          "set host * " + port):
    a.sendline(l)
a.expect("Waiting to Accept")
benv = dict(env, DISPLAY=":%d" % n, XAUTHORITY="/dev/null")
b = pexpect.spawn(prog, ["-Y"], env=benv, cwd=work, timeout=30, encoding="latin-1")
atexit.register(b.terminate, True)
b.expect("Tolvex>")
for l in ("set exit warning off", "set telnet forward-x no-encryption on",
          "set telnet forward-x xauthority-file " + auth,
          "set telopt /client forward-x requested", "set telopt /client tolvex refused refused",
          "set host 127.0.0.1 %s /telnet" % port):
    b.sendline(l)
b.expect("connected on port")
b.expect("Tolvex>")
b.sendline("connect")
b.expect("get back")
a.expect("connected on port")
a.expect("Tolvex>")
display = xa = None
for _ in range(50):
    a.sendline("echo D=[\\$(DISPLAY)] X=[\\$(XAUTHORITY)]")
    # (The typed line shows first; its backslashes tell it from the answer.)
    a.expect(r"D=\[([^\]\\]*)\] X=\[([^\]\\]*)\]")
    display, xa = a.match.group(1), a.match.group(2)
    if display.startswith("127.0.0.1:"): break
    a.sendline("connect"); a.expect("get back"); a.send("\x1cc"); a.expect("Back at")
a.sendline("connect")
a.expect("get back")
ways["forwarded"] = {"DISPLAY": display, "XAUTHORITY": xa}


def drain(p):
    try:
        while True: p.read_nonblocking(65536, timeout=0)
    except (pexpect.TIMEOUT, pexpect.EOF):
        pass


clients = {"xwd x10": ["xwd", "-root", "-silent"], "xlsatoms x10": ["xlsatoms"]}
best = {}
for _ in range(repeat):
    for way, e in ways.items():
        for name, argv in clients.items():
            t0 = time.time()
            for _ in range(10):
                res = subprocess.run(argv, env=dict(os.environ, **e), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
                drain(a); drain(b)
                if res.returncode != 0:
                    sys.exit("%s failed through %s: %s" % (argv[0], way, res.stderr.decode()))
            wall = time.time() - t0
            best[(way, name)] = min(wall, best.get((way, name), wall))

print("%-14s %-10s %8s %9s %9s" % ("client", "way", "wall s", "vs direct", "vs socat"))
for name in clients:
    for way in ways:
        w = best[(way, name)]
        print("%-14s %-10s %8.3f %9.2f %9.2f" % (name, way, w, w / best[("direct", name)],
                                                 w / best[("socat", name)]))
for p in (a, b):
    p.send("\x1cc"); p.expect("Back at")
a.sendline("exit"); b.sendline("exit")
a.expect(pexpect.EOF); b.expect(pexpect.EOF)
relay.terminate(); relay.wait()
xvfb.terminate(); xvfb.wait()
