#!/bin/sh
# INPUT throughput: SIZE_MIB MiB of text ending in a marker, sent by socat from a file (a)
# over a TCP loopback connection and (b) over a pseudo-terminal pair, read by ours with
# SET INPUT ECHO OFF waiting for the marker (as a literal, then as a pattern), beside
# python3-pexpect (64 KiB reads, a search window) and expect waiting for the same marker.
#
# Each case runs REPEAT times (default 3), interleaved; fastest and median of the good runs
# (the reader found the marker and exited with 0) are shown, beside pexpect's.  Wall
# time runs from the reader's start (the sender waiting for it) until it has exited; CPU is user + system of
# the reader.
#
#   sh bench/input.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

build=$(cd "${1:-build}" && pwd)
mib=${2:-64}
repeat=${3:-3}
for c in socat python3 expect; do
    command -v $c >/dev/null || { echo "needs $c (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$build/tolvex" ] || { echo "no $build/tolvex" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-inbench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home"

PYTHONPATH="$(cd "$(dirname "$0")" && pwd)" python3 - "$work" "$build" "$mib" "$repeat" <<'PY'
import os, random, resource, subprocess, sys, time
import benchlib
from linepeers import free_port, pty_pair, socat_listening
work, build, mib, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
marker = "ENDMARK-4217-XYZ"
random.seed(3)
words = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima".split()
data = bytearray()
limit = mib * 1048576
while len(data) < limit:
    data += (" ".join(random.choice(words) for _ in range(random.randint(1, 12))) + "\n").encode()
data = data[:limit] + (marker + "\n").encode()
src = work + "/text.txt"
open(src, "wb").write(data)
env = dict(os.environ, HOME=work + "/home")

open(work + "/pex.py", "w").write(r'''
import os, socket, sys, termios, tty, pexpect.fdpexpect
kind, where, marker = sys.argv[1:4]
if kind == "tcp":
    s = socket.create_connection(("127.0.0.1", int(where))); fd = s.fileno()
else:
    fd = os.open(where, os.O_RDWR | os.O_NOCTTY); tty.setraw(fd)
p = pexpect.fdpexpect.fdspawn(fd, maxread=65536, searchwindowsize=4096, timeout=600)
p.expect_exact(marker)
''')

def ours(kind, where, pattern):
    target = "\\fpattern(ENDMARK-*-XYZ)" if pattern else marker
    open_ = ("set host 127.0.0.1 %s /raw-socket" % where) if kind == "tcp" else ("set line " + where)
    cmd = "%s\nset input echo off\ninput 600 %s\nexit \\v(instatus)\n" % (open_, target)
    open(work + "/in.tlv", "w").write(cmd)
    return [build + "/tolvex", work + "/in.tlv", "-Y"]

def tcl(kind, where):
    if kind == "tcp":
        opn = "set f [socket 127.0.0.1 %s]" % where
    else:
        opn = "set f [open %s r+]; exec stty raw -echo < %s" % (where, where)
    open(work + "/in.exp", "w").write(
        "log_user 0\n%s\nspawn -open $f\nmatch_max 4096\nset timeout 600\n"
        "expect -exact {%s} {exit 0} timeout {exit 1} eof {exit 2}\n" % (opn, marker))
    return ["expect", "-f", work + "/in.exp"]

def run(kind, reader):
    # The sender is ready first (listening, or writing into the pty pair, which holds a
    # few KiB until the reader opens its end); the time runs from the reader's start.
    procs = []
    if kind == "tcp":
        port = free_port()
        procs.append(socat_listening(["socat", "-U", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port, "OPEN:" + src], port))
        where = str(port)
    else:
        pair, a, b = pty_pair(work)
        procs.append(pair)
        procs.append(subprocess.Popen(["socat", "-u", "OPEN:" + src, "OPEN:%s,raw" % b],
                                      stderr=subprocess.DEVNULL))
        where = a
    argv = reader(kind, where)
    ru0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    begin = time.time()
    p = subprocess.Popen(argv, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        st = p.wait(timeout=600)
    except subprocess.TimeoutExpired:
        p.kill(); st = p.wait()
    wall = time.time() - begin
    ru1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    for q in reversed(procs):
        if q.poll() is None: q.terminate()
        q.wait()
    cpu = (ru1.ru_utime - ru0.ru_utime) + (ru1.ru_stime - ru0.ru_stime)
    return wall, cpu, st

readers = {"ours": lambda k, w: ours(k, w, False), "ours-pattern": lambda k, w: ours(k, w, True),
           "pexpect": lambda k, w: ["python3", work + "/pex.py", k, w, marker], "expect": tcl}
def one(case):
    kind, name = case
    wall, cpu, st = run(kind, readers[name])
    return wall, cpu, True if st == 0 else "status %d" % st
cases = [(k, n) for k in ("tcp", "pty") for n in readers]
res = benchlib.interleaved(repeat, cases, one)
for kind in ("tcp", "pty"):
    rows = [(n, benchlib.summary(res[(kind, n)])) for n in readers]
    benchlib.report("INPUT for a marker after %d MiB over %s, %d runs" % (mib, kind, repeat),
                    rows, "pexpect", mib)
    r = dict(rows)
    print("  ours beside expect: %s median; pattern beside literal: %s median" % (
        benchlib.speed(r["expect"], r["ours"]), benchlib.speed(r["ours"], r["ours-pattern"])))
PY
