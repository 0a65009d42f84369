#!/bin/sh
# TRANSMIT throughput: TRANSMIT /NOWAIT /NOECHO of a SIZE_MIB MiB text file, as text and
# then /BINARY, (a) over a TCP loopback connection and (b) over a pseudo-terminal pair, to
# a far end (socat) that stores what arrives, checked against what must arrive; beside
# `cat file` into the same kind of line.  Then the default prompt wait (each line waits
# for the LF the host echoes) to a pty host running cat, beside a pexpect loop that sends
# each line and waits for its echo: lines per second.
#
# Each case runs REPEAT times (default 3), interleaved; fastest and median of the good
# runs are shown (a run is good when every end exited with 0 and the far end stored
# exactly what must arrive).  Wall time runs from the sender's start until both ends have
# exited: socat's receiver at the end of the connection, the pty's once it has it all.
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
import os, random, resource, subprocess, sys, time
import benchlib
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

def run(case):
    # The receiver is ready first (listening, or reading its pty end); the time runs from
    # the sender's start until both ends have exited, the receiver once it has all.
    kind, sender = case
    want = astext if sender == "text" else bytes(data)
    if os.path.exists(dst): os.unlink(dst)
    procs = []
    if kind == "tcp":
        port = free_port()
        procs.append(socat_listening(["socat", "-u", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port, "CREATE:" + dst], port))
        line = "set host 127.0.0.1 %d /raw-socket" % port
        catcmd = ["socat", "-u", "OPEN:" + src, "TCP:127.0.0.1:%d" % port]
    else:
        pair, a, b = pty_pair(work)
        procs.append(subprocess.Popen(["sh", "-c", "stty raw -echo; exec head -c %d > %s" % (len(want), dst)],
                                      stdin=open(b, "rb"), stderr=subprocess.DEVNULL))
        time.sleep(0.2)
        line = "set line " + a
        catcmd = ["sh", "-c", "stty raw -echo < %s; cat %s > %s" % (a, src, a)]
    if sender == "cat":
        argv = catcmd
    else:
        sw = "/nowait /noecho" + (" /binary" if sender == "binary" else " /text")
        open(work + "/x.tlv", "w").write("%s\ntransmit %s %s\nif fail exit 1\nexit 0\n" % (line, sw, src))
        argv = [build + "/tolvex", work + "/x.tlv", "-Y"]
    ru0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    begin = time.time()
    p = subprocess.Popen(argv, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    st = 0
    for q in [p] + procs:
        try:
            st |= q.wait(timeout=300)
        except subprocess.TimeoutExpired:
            q.kill(); q.wait(); st |= 255
    wall = time.time() - begin
    ru1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    if kind == "pty":
        pair.terminate(); pair.wait()
    cpu = ru1.ru_utime + ru1.ru_stime - ru0.ru_utime - ru0.ru_stime
    if st != 0: good = "status %d" % st
    elif not os.path.exists(dst) or open(dst, "rb").read() != want: good = "received file differs"
    else: good = True
    return wall, cpu, good

cases = [(k, n) for k in ("tcp", "pty") for n in ("text", "binary", "cat")]
res = benchlib.interleaved(repeat, cases, run)
for kind in ("tcp", "pty"):
    rows = [(n, benchlib.summary(res[(kind, n)])) for n in ("text", "binary", "cat")]
    benchlib.report("TRANSMIT /NOWAIT /NOECHO over %s, %d MiB, %d runs (cat: %s)" % (
        kind, mib, repeat, "socat file->TCP" if kind == "tcp" else "cat onto the pty"),
        rows, "cat", mib)

# The prompt wait: a pty host running cat echoes each line; ours waits for its LF.
small = work + "/lines.txt"
open(small, "w").write("".join("line %d of the prompt test\n" % i for i in range(nlines)))
open(work + "/p.tlv", "w").write("set host /pty cat\ntransmit /noecho %s\nif fail exit 1\nexit 0\n" % small)
open(work + "/pex.py", "w").write(r'''
import sys, pexpect
p = pexpect.spawn("cat", echo=False, timeout=30)
p.delaybeforesend = None
for l in open(sys.argv[1]):
    l = l.rstrip("\n")
    p.sendline(l)
    p.expect_exact(l + "\r\n")
''')
def prompt(who):
    argv = [build + "/tolvex", work + "/p.tlv", "-Y"] if who == "ours" else ["python3", work + "/pex.py", small]
    wall, cpu, _, st = benchlib.timed(argv, cwd=work, env=env)
    return wall, cpu, True if st == 0 else "status %d" % st
res = benchlib.interleaved(repeat, ["ours", "pexpect"], prompt)
benchlib.report("prompt wait, %d lines to a pty running cat" % nlines,
                [(n, benchlib.summary(res[n])) for n in ("ours", "pexpect")], "pexpect")
PY
