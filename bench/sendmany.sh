#!/bin/sh
# Many small files: one wildcard SEND of COUNT files (default 2000) of 1 to 8 KiB typed at
# the prompt, beside sz of the same files to rz, over a pseudo-terminal pair made by socat
# and over a socketpair.
#
# Ours runs as a user runs it: the sender in local mode on the line (-l LINK or -l 3)
# reads "send *" as a command, with the settings a user would pick for the link (long
# packets and 31 window slots on the pseudo-terminals, streaming on the socketpair); the
# receiver is a second instance receiving (-r).  sz/rz run in binary mode on the line as
# their standard input and output.
#
# Timed is what the user waits for: from the receiver's start until both ends have exited
# (benchlib).  Each case runs REPEAT times (default 3), interleaved, and the fastest good
# run is shown.  Printed per case: wall seconds, files per second, CPU seconds (user +
# system of both ends), files per second relative to sz/rz, and whether every file
# arrived identical.
#
#   sh bench/sendmany.sh BUILD_DIR [COUNT [REPEAT]]
set -eu

count=${2:-2000}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat sz rz python3
export COUNT="$count"

python3 - "$work/src" "$count" <<'PY'
import os, random, sys
random.seed(7)
for i in range(int(sys.argv[2])):
    n = random.randint(1024, 8192)
    with open(os.path.join(sys.argv[1], "f%05d.dat" % i), "wb") as f:
        f.write(random.randbytes(n))
PY

# Runs a receiver, then a sender, joined by a link; prints "wall cpu status".  KIND sock:
# a socketpair, descriptor 3 of each end and, unless the command names its line (-l 3,
# -l LINK), its standard input and output.  KIND pty: a socat pair set raw; LINK in a
# command becomes its device.
cat > "$work/pair.py" <<'PY'
import os, sys, benchlib
kind, sender, receiver = sys.argv[1:4]
work, count = os.environ["WORK"], int(os.environ["COUNT"])
env = dict(os.environ, HOME=work + "/home")
def done(rcv, snd):   # the sender has ended and every file is there
    return snd.poll() is not None and len(os.listdir(work + "/dst")) >= count
print("%.3f %.3f %d" % benchlib.settled_pair(kind, receiver, sender, work, env, done))
PY

results="$work/results"
: > "$results"
run() {   # run WHO LINK "SENDER" "RECEIVER"
    rm -rf "$work/dst"; mkdir "$work/dst"
    out=$(python3 "$work/pair.py" "$2" "$3" "$4")
    if diff -r -q "$work/src" "$work/dst" >/dev/null 2>&1; then ok=ok; else ok=DIFFERS; fi
    echo "$1 $2 $out $ok" >> "$results"
}

for rep in $(seq "$repeat"); do
    run ours pty "$prog -Y -q -e 9024 -v 31 -l LINK -b 115200 -C 'send *,exit'" \
        "$prog -Y -q -e 9024 -v 31 -l LINK -b 115200 -r"
    run lrzsz pty "sh -c 'exec sz -q -b *'" "rz -q -b -y"
    run ours sock "$prog -Y -q -I -e 9024 -l 3 -C 'send *,exit'" \
        "$prog -Y -q -I -e 9024 -l 3 -r"
    run lrzsz sock "sh -c 'exec sz -q -b *'" "rz -q -b -y"
done

python3 - "$results" "$count" <<'PY'
import sys, benchlib
count = int(sys.argv[2])
rows = {(link, who): r for (who, link), r in benchlib.fastest(sys.argv[1]).items()}
print("%d files of 1 to 8 KiB, one wildcard send" % count)
print("%-6s %-5s %8s %9s %7s %11s  %s" % ("link", "who", "wall s", "files/s", "CPU s",
                                         "vs lrzsz", "check"))
for link in ("pty", "sock"):
    for who in ("ours", "lrzsz"):
        r = rows.get((link, who))
        if not r: continue
        wall, cpu, ok = r
        o = rows.get((link, "lrzsz"))
        rel = "%.2f" % (o[0] / wall) if o and wall else "-"
        print("%-6s %-5s %8.2f %9.0f %7.2f %11s  %s" % (
            "pty" if link == "pty" else "socket", who, wall, count / wall, cpu, rel, ok))
PY
