# The lines the INPUT and TRANSMIT benchmarks run over: a free loopback port and the wait
# until socat listens on it, and a pseudo-terminal pair made by socat.
import os, socket, subprocess, time

def free_port():
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close(); return p

def socat_listening(argv, port):
    """socat started with argv, once it listens on port."""
    p = subprocess.Popen(argv, stderr=subprocess.DEVNULL)
    while not any(l.split()[1].endswith(":%04X" % port) and l.split()[3] == "0A"
                  for l in open("/proc/net/tcp").readlines()[1:]):
        time.sleep(0.005)
    return p

def pty_pair(work):
    """(socat, end A, end B) of a fresh pseudo-terminal pair in work."""
    a, b = work + "/ptyA", work + "/ptyB"
    for f in (a, b):
        if os.path.lexists(f): os.unlink(f)
    p = subprocess.Popen(["socat", "PTY,link=%s,raw,echo=0" % a, "PTY,link=%s,raw,echo=0" % b],
                         stderr=subprocess.DEVNULL)
    while not (os.path.exists(a) and os.path.exists(b)): time.sleep(0.01)
    return p, a, b
