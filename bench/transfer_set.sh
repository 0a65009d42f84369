#!/bin/sh
# File-transfer throughput with the transfer tuned by SET commands (a command file that
# each instance runs before its command-line action) instead of option letters: a file of
# random bytes and a text file (64 MiB each) sent between two instances of the program,
# beside the same instances tuned by option letters, the same files sent with sz/rz
# (ZMODEM) and a plain copy (cat) through the same kind of link, which is the limit.
#
# Links: (a) a pseudo-terminal pair made by socat; (b) a socketpair, the pipe pair that
# all three can use as one two-way line (ours takes it as an inherited descriptor with
# -l 3, sz/rz and cat as standard input and output).
#
# Settings are the fastest a user would choose.  By SET: SET WINDOW 32, SET SEND and
# RECEIVE PACKET-LENGTH 9024 and SET PREFIXING NONE on both links (the pseudo-terminals
# also once with SET CONTROL UNPREFIXED ALL), SET STREAMING ON and SET RELIABLE ON on the
# socketpair.  By option letters: -e 9024 on both links, -v 31 on the pseudo-terminals,
# -I on the socketpair.  sz/rz in binary mode.  Ours runs as it does between a remote host and a
# local terminal program: the sender in remote mode on the line as its standard input and
# output (-l 0), with no delay before sending (-D 0), the receiver in local mode on the
# line's other end.  (A local sender first types the receive command for a remote shell
# and gives it 400 ms to start.)
#
# Each case runs REPEAT times (default 3), interleaved with the others, and the fastest
# run is shown: a shared machine's load comes and goes and slows a run, never speeds it.
# Printed per case: wall seconds, MB/s (MiB of the file per wall second), CPU seconds
# (user + system of both ends), the speed ratio to sz/rz and to cat, and the ratio of
# CPU per MB to sz/rz and to cat; "ok" when the received file is identical.
#
#   sh bench/transfer_set.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

build=$(cd "${1:-build}" && pwd)
mib=${2:-64}
repeat=${3:-3}
prog=$build/tolvex
[ -x "$prog" ] || { echo "no $prog" >&2; exit 1; }
for c in socat sz rz python3; do
    command -v $c >/dev/null || { echo "needs $c (socat, lrzsz, python3)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/src" "$work/dst" "$work/home"
export BENCH="$(cd "$(dirname "$0")" && pwd)"
export WORK="$work"

head -c $((mib * 1048576)) /dev/urandom > "$work/src/random.bin"
# The command files: the clean-link tuning, and the socketpair's extra reliability.
cat > "$work/home/clean.tv" <<'TV'
set window 32
set send packet-length 9024
set receive packet-length 9024
set prefixing none
TV
cat > "$work/home/unpfx.tv" <<'TV'
set window 32
set send packet-length 9024
set receive packet-length 9024
set control unprefixed all
TV
cat "$work/home/clean.tv" - > "$work/home/sock.tv" <<'TV'
set streaming on
set reliable on
TV
# Text: lines of words of varying length; no control characters but the line ends.
python3 -c '
import random, sys
random.seed(1)
words = (b"the quick brown fox jumps over the lazy dog while five boxing wizards "
         b"jump quickly and pack my box with liquor jugs").split()
limit = int(sys.argv[2]) * 1048576
out = bytearray()
while len(out) < limit:
    out += b" ".join(random.choice(words) for _ in range(random.randint(1, 14))) + b"\n"
open(sys.argv[1], "wb").write(out[:limit])
' "$work/src/text.txt" "$mib"

# The harness: runs a receiver, then a sender, joined by a link and prints
# "wall cpu status": wall time from the sender's start until the file is all there (what
# a side does after that, a closing handshake, a pause before giving the line back or a
# hang-up of the line, is not timed); CPU of both ends (not of socat).
# KIND sock: a socketpair; each end is descriptor 3 and, unless the command takes its
# line as -l 3 or -l LINK, standard input and output.
# KIND pty: a socat pseudo-terminal pair set raw; LINK in a command becomes its device.
cat > "$work/pair.py" <<'PY'
import fcntl, os, resource, shlex, socket, subprocess, sys, time, tty
sys.path.insert(0, os.environ["BENCH"])
from links import pty_pair, socket_pair
kind, sender, receiver, name = sys.argv[1:5]
work = os.environ["WORK"]
env = dict(os.environ, HOME=work + "/home")
jobs = ((receiver, work + "/dst"), (sender, work + "/src"))
want, got = os.path.getsize(work + "/src/" + name), work + "/dst/" + name
socat = None
if kind == "sock":
    ends, links = socket_pair(), ("", "")
else:
    socat, ends, links = pty_pair(work)
procs = []
for (cmd, cwd), fd, link in zip(jobs, ends, links):
    if procs:   # the receiver settles first; the time runs from the sender's start
        time.sleep(0.5)
        start = time.time()
    os.dup2(fd, 3)
    io = subprocess.DEVNULL if (" -l 3" in cmd or " -l LINK" in cmd) else fd
    procs.append(subprocess.Popen(shlex.split(cmd.replace("LINK", link)), cwd=cwd, env=env,
                                  stdin=io, stdout=io, stderr=subprocess.DEVNULL,
                                  pass_fds=(3,)))
    os.close(3)
    if kind == "sock": os.close(fd)
rcv, snd = procs
while True:
    done = [p.poll() is not None for p in procs]
    if all(done) or (os.path.exists(got) and os.path.getsize(got) == want):
        break
    time.sleep(0.001)
wall = time.time() - start
status = 0
for p in procs:
    try:
        p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill(); p.wait()
    status |= p.returncode
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
if socat:
    for fd in ends: os.close(fd)
    socat.terminate(); socat.wait()
print("%.3f %.3f %d" % (wall, ru.ru_utime + ru.ru_stime, status))
PY
results="$work/results"
: > "$results"
run() {   # run WHO LINK FILE "SENDER" "RECEIVER"
    rm -f "$work/dst/$3"
    out=$(python3 "$work/pair.py" "$2" "$4" "$5" "$3")
    if cmp -s "$work/src/$3" "$work/dst/$3"; then ok=ok; else ok=DIFFERS; fi
    echo "$1 $2 $3 $out $ok" >> "$results"
}

for rep in $(seq "$repeat"); do
for file in random.bin text.txt; do
    n=$(wc -c < "$work/src/$file")
    h=$work/home
    run set pty $file "$prog $h/clean.tv -Y -q -D 0 -l 0 -s $file" \
        "$prog $h/clean.tv -Y -q -l LINK -b 115200 -r"
    run unpfx pty $file "$prog $h/unpfx.tv -Y -q -D 0 -l 0 -s $file" \
        "$prog $h/unpfx.tv -Y -q -l LINK -b 115200 -r"
    run opts pty $file "$prog -Y -q -D 0 -e 9024 -v 31 -l 0 -s $file" \
        "$prog -Y -q -e 9024 -v 31 -l LINK -b 115200 -r"
    run lrzsz pty $file "sz -q -b $file" "rz -q -b -y"
    run cat pty $file "cat $file" "sh -c 'head -c $n > $file'"
    run set sock $file "$prog $h/sock.tv -Y -q -D 0 -l 0 -s $file" \
        "$prog $h/sock.tv -Y -q -l 3 -r"
    run opts sock $file "$prog -Y -q -D 0 -I -e 9024 -l 0 -s $file" \
        "$prog -Y -q -I -e 9024 -l 3 -r"
    run lrzsz sock $file "sz -q -b $file" "rz -q -b -y"
    run cat sock $file "cat $file" "sh -c 'head -c $n > $file'"
done
done

python3 - "$results" "$mib" <<'PY'
import sys
mib = float(sys.argv[2])
rows = {}
for line in open(sys.argv[1]):
    who, link, f, wall, cpu, status, ok = line.split()
    if status != "0": ok += "(status %s)" % status
    key, old = (link, f, who), rows.get((link, f, who))
    wall, cpu = float(wall), float(cpu)
    if old and old[0] <= wall: wall, cpu = old[0], old[1]
    if old and old[2] != "ok": ok = old[2]   # a bad run is never hidden by a good one
    rows[key] = (wall, cpu, ok)
print("%-6s %-10s %-5s %7s %7s %6s %8s %8s %9s %9s  %s" % (
    "link", "file", "tuned", "wall s", "MB/s", "CPU s", "speed vs", "speed vs",
    "CPU/MB vs", "CPU/MB vs", "check"))
print("%-6s %-10s %-5s %7s %7s %6s %8s %8s %9s %9s" % (
    "", "", "", "", "", "", "lrzsz", "cat", "lrzsz", "cat"))
for link in ("pty", "sock"):
    for f in ("random.bin", "text.txt"):
        for who in ("set", "unpfx", "opts", "lrzsz", "cat"):
            r = rows.get((link, f, who))
            if not r: continue
            wall, cpu, ok = r
            def ratio(other, cpu_ratio):
                o = rows.get((link, f, other))
                if not o or not wall or not o[1]: return "-"
                return "%.2f" % (cpu / o[1] if cpu_ratio else o[0] / wall)
            print("%-6s %-10s %-5s %7.2f %7.1f %6.2f %8s %8s %9s %9s  %s" % (
                "pty" if link == "pty" else "socket", f, who, wall, mib / wall, cpu,
                ratio("lrzsz", False), ratio("cat", False), ratio("lrzsz", True),
                ratio("cat", True), ok))
PY
