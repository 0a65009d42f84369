#!/bin/sh
# TRANSMIT throughput: TRANSMIT /NOWAIT /NOECHO of a SIZE_MIB MiB text file, as text and
# then /BINARY, (a) over a TCP loopback connection and (b) over a pseudo-terminal pair, to
# a far end (socat) that stores what arrives, checked against what must arrive; beside
# `cat file` into the same kind of line.  Then the default prompt wait (each line waits
# for the LF the host echoes) to a pty host running cat, beside a pexpect loop that sends
# each line and waits for its echo: lines per second.
#
# Each case runs REPEAT times (default 3), interleaved, and the fastest run is shown.
# Wall time runs from the sender's start until the far end has stored everything.
#
#   sh bench/transmit.sh BUILD_DIR [SIZE_MIB [REPEAT [LINES]]]
set -eu

build=$(cd "${1:-build}" && pwd)
mib=${2:-64}
repeat=${3:-3}
lines=${4:-20000}
for c in socat python3; do
    command -v $c >/dev/null || { echo "needs $c (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$build/tolvex" ] || { echo "no $build/tolvex" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-xmbench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home"

PYTHONPATH="$(cd "$(dirname "$0")" && pwd)" python3 - "$work" "$build" "$mib" "$repeat" "$lines" <<'PY'
import os, random, subprocess, sys, time
from linepeers import free_port, pty_pair, socat_listening
work, build, mib, repeat, nlines = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
random.seed(5)
words = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima".split()
data = bytearray()
while len(data) < mib * 1048576:
    data += (" ".join(random.choice(words) for _ in range(random.randint(1, 12))) + "\n").encode()
src = work + "/text.txt"
open(src, "wb").write(data)
astext = bytes(data).replace(b"\n", b"\r")      # what TRANSMIT sends of it as text
env = dict(os.environ, HOME=work + "/home")
dst = work + "/got"

def wait_size(n, procs, limit=600):
    end = time.time() + limit
    while time.time() < end:
        if os.path.exists(dst) and os.path.getsize(dst) >= n: return True
        if all(p.poll() is not None for p in procs) and not (os.path.exists(dst) and os.path.getsize(dst) >= n):
            time.sleep(0.05)
            return os.path.exists(dst) and os.path.getsize(dst) >= n
        time.sleep(0.002)
    return False

def run(kind, sender, want):
    if os.path.exists(dst): os.unlink(dst)
    procs = []
    if kind == "tcp":
        port = free_port()
        procs.append(socat_listening(["socat", "-u", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port, "CREATE:" + dst], port))
        line = "set host 127.0.0.1 %d /raw-socket" % port
        catcmd = ["socat", "-u", "OPEN:" + src, "TCP:127.0.0.1:%d" % port]
    else:
        pair, a, b = pty_pair(work)
        procs.append(pair)
        procs.append(subprocess.Popen(["socat", "-u", "OPEN:%s,raw" % b, "CREATE:" + dst],
                                      stderr=subprocess.DEVNULL))
        time.sleep(0.2)
        line = "set line " + a
        catcmd = ["sh", "-c", "stty raw -echo < %s; cat %s > %s" % (a, src, a)]
    if sender == "cat":
        argv = catcmd
    else:
        sw = "/nowait /noecho" + (" /binary" if sender == "binary" else " /text")
        open(work + "/x.tlv", "w").write("%s\ntransmit %s %s\npause 30\nexit\n" % (line, sw, src))
        argv = [build + "/tolvex", work + "/x.tlv", "-Y"]
    begin = time.time()
    p = subprocess.Popen(argv, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ok = wait_size(len(want), procs + [p])
    wall = time.time() - begin
    for q in [p] + list(reversed(procs)):
        if q.poll() is None: q.terminate()
        q.wait()
    ok = ok and open(dst, "rb").read() == want
    return wall, ok

for kind in ("tcp", "pty"):
    best = {}
    for _ in range(repeat):
        for name, want in (("text", astext), ("binary", bytes(data)), ("cat", bytes(data))):
            wall, ok = run(kind, name, want)
            if name not in best or wall < best[name][0]: best[name] = (wall, ok)
    print("%s, %d MiB:" % (kind, mib))
    for name in ("text", "binary", "cat"):
        wall, ok = best[name]
        print("  %-7s %7.2f s %8.1f MB/s  %5.2fx cat  %s" % (name, wall, mib / wall, wall / best["cat"][0],
                                                           "ok" if ok else "FAILED"))

# The prompt wait: a pty host running cat echoes each line; ours waits for its LF.
small = work + "/lines.txt"
open(small, "w").write("".join("line %d of the prompt test\n" % i for i in range(nlines)))
open(work + "/p.tlv", "w").write("set host /pty cat\ntransmit /noecho %s\nexit \\v(status)\n" % small)
open(work + "/pex.py", "w").write(r'''
import sys, pexpect
p = pexpect.spawn("cat", echo=False, timeout=30)
p.delaybeforesend = None
for l in open(sys.argv[1]):
    l = l.rstrip("\n")
    p.sendline(l)
    p.expect_exact(l + "\r\n")
''')
best = {}
for _ in range(repeat):
    for name, argv in (("ours", [build + "/tolvex", work + "/p.tlv", "-Y"]),
                       ("pexpect", ["python3", work + "/pex.py", small])):
        begin = time.time()
        st = subprocess.run(argv, cwd=work, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
        wall = time.time() - begin
        if name not in best or wall < best[name][0]: best[name] = (wall, st == 0)
print("prompt wait, %d lines to a pty running cat:" % nlines)
for name in ("ours", "pexpect"):
    wall, ok = best[name]
    print("  %-8s %7.2f s %9.0f lines/s  %s" % (name, wall, nlines / wall, "ok" if ok else "FAILED"))
PY
