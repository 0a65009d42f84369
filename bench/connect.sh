#!/bin/sh
# CONNECT throughput: 64 MiB of text from a pipe command (cat FILE) through a CONNECT
# session to the pseudo-terminal the program runs on, which this script reads, (a) with no
# translation and (b) with the remote set UTF-8 and the local set Latin-1; beside the same
# file moved onto the same kind of pty by socat, and by cat (the limit).
#
# Each case runs REPEAT times (default 3), interleaved, and the fastest run is shown.  Wall
# time runs from the start of the program until it has exited and the screen is all read;
# CPU is user + system of the program and its children.  Printed per case: wall seconds,
# MB/s (MiB of the file per wall second), CPU seconds, and the time ratios to socat and to
# cat; "ok" when the screen had the expected number of bytes.
#
#   sh bench/connect.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-64}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat python3

# Text with a few accented words: as UTF-8 for the translated case.
python3 -c '
import random, sys
random.seed(2)
words = ("the quick brown fox jumps over the lazy dog while five boxing wizards "
         "jump quickly and pack my box with liquor jugs caf\u00e9 na\u00efve \u00fcber").split()
limit = int(sys.argv[2]) * 1048576
out = bytearray()
while len(out) < limit:
    out += " ".join(random.choice(words) for _ in range(random.randint(1, 14))).encode() + b"\n"
open(sys.argv[1], "wb").write(out[:limit])
' "$work/text.txt" "$mib"

cat > "$work/run.py" <<'PY'
import os, pty, resource, subprocess, sys, time, tty
kind, prog, src, work = sys.argv[1:5]
data = open(src, "rb").read()
if kind == "ours-utf8":
    want = len(data.decode("utf-8").encode("latin-1"))
else:
    want = len(data)
cmds = {
    "ours": [prog, "-Y", "-q", "-C",
             "set host /pipe {cat " + src + "}, connect /quietly, exit"],
    "ours-utf8": [prog, "-Y", "-q", "-C",
                  "set terminal character-set utf8 latin1-iso, set host /pipe {cat " + src +
                  "}, connect /quietly, exit"],
    "socat": ["socat", "-u", "OPEN:" + src, "STDOUT"],
    "cat": ["cat", src],
}
master, slave = pty.openpty()
tty.setraw(slave)
before = resource.getrusage(resource.RUSAGE_CHILDREN)
t0 = time.monotonic()
p = subprocess.Popen(cmds[kind], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                     env=dict(os.environ, HOME=work + "/home"), start_new_session=True)
os.close(slave)
got = 0
while True:
    try:
        b = os.read(master, 1 << 16)
    except OSError:
        break
    if not b:
        break
    got += len(b)
p.wait()
wall = time.monotonic() - t0
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
# The program's own messages add a few bytes to the screen.
ok = got >= want and got - want < 4096
print("%.3f %.3f %s" % (wall, cpu, "ok" if ok else "BAD(%d/%d)" % (got, want)))
PY

best() { sort -n | head -1; }
for kind in ours ours-utf8 socat cat; do : > "$work/$kind.times"; done
i=0
while [ $i -lt "$repeat" ]; do
    for kind in ours ours-utf8 socat cat; do
        python3 "$work/run.py" $kind "$prog" "$work/text.txt" "$work" >> "$work/$kind.times"
    done
    i=$((i + 1))
done
socat_wall=$(best < "$work/socat.times" | cut -d' ' -f1)
cat_wall=$(best < "$work/cat.times" | cut -d' ' -f1)
printf '%-10s %8s %9s %8s %9s %9s  %s\n' case wall_s MB/s cpu_s x_socat x_cat check
for kind in ours ours-utf8 socat cat; do
    set -- $(best < "$work/$kind.times")
    awk -v k=$kind -v w=$1 -v c=$2 -v s=$3 -v m=$mib -v sw=$socat_wall -v cw=$cat_wall \
        'BEGIN { printf "%-10s %8.3f %9.1f %8.3f %9.2f %9.2f  %s\n", k, w, m / w, c, w / sw, w / cw, s }'
done
