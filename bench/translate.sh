#!/bin/sh
# The cost of translating text on its way, and of showing the transfer: a Latin-1 text
# file (SIZE_MIB, default 64; about a tenth of its letters above 127) sent between two
# instances of the program, once with UTF-8 as the transfer set and latin1-iso as the file
# set on both ends ("xlate"), once transparent ("plain"), beside the way an lrzsz user
# moves such text: iconv to UTF-8, sz/rz, iconv back ("lrzsz").
#
# Links: a socketpair (long packets, streaming) and a socat pseudo-terminal pair (long
# packets, a window).  The sender runs in remote mode on the line (-l 0, no delay), the
# receiver in local mode on the other end.
#
# The display: the same translated transfer with the receiver on a pseudo-terminal of its
# own, as a user at a terminal, with the display off ("pty-none"), the CRT line
# ("pty-crt") and the full-screen form ("pty-full", TERM vt100); the harness reads all the
# receiver writes.
#
# Each case runs REPEAT times (default 3), interleaved, the fastest shown.  Printed: wall
# seconds, CPU seconds of both ends (with iconv for lrzsz), CPU milliseconds per MiB, the
# CPU ratio to "plain" and to "lrzsz" on the same link, and "ok" when the file that
# arrived is the file sent.
#
#   sh bench/translate.sh BUILD_DIR [SIZE_MIB [REPEAT]]
# SKIP_PTY_LRZSZ=1 leaves out lrzsz on the pseudo-terminals, where rz waits about 30 s at
# the end of its batch.
set -eu

mib=${2:-64}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat sz rz iconv python3

python3 -c '
import random, sys
random.seed(7)
plain = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
high = bytes(range(0xC0, 0x100))
limit = int(sys.argv[2]) * 1048576
out = bytearray()
while len(out) < limit:
    words = []
    for _ in range(random.randint(1, 12)):
        words.append(bytes(random.choice(high) if random.random() < 0.1 else random.choice(plain)
                           for _ in range(random.randint(2, 9))))
    out += b" ".join(words) + b"\n"
out = out[:limit - 1] + b"\n"
open(sys.argv[1], "wb").write(out)
' "$work/src/text.txt" "$mib"

tune_sock='set window 32
set send packet-length 9024
set receive packet-length 9024
set prefixing none
set streaming on
set reliable on'
tune_pty='set window 32
set send packet-length 9024
set receive packet-length 9024
set prefixing none'
for link in sock pty; do
    eval tune=\$tune_$link
    printf '%s\nset file type text\nset send character-set-selection manual\nset receive character-set-selection manual\nset file character-set latin1-iso\nset transfer character-set utf8\n' "$tune" > "$work/home/$link-xlate.tv"
    printf '%s\nset file type text\nset transfer character-set transparent\n' "$tune" > "$work/home/$link-plain.tv"
    for d in none crt fullscreen; do
        cat "$work/home/$link-xlate.tv" > "$work/home/$link-$d.tv"
        echo "set transfer display $d" >> "$work/home/$link-$d.tv"
    done
done

# The harness: a receiver, then a sender, joined by a link; prints "wall cpu status".  The
# wall time runs from the receiver's start until both ends have exited (benchlib); CPU is
# both ends' (and their children's), not socat's.  A receiver command starting "PTY " runs on a
# pseudo-terminal of its own whose output the harness reads.
cat > "$work/pair.py" <<'PY'
import os, sys, benchlib
kind, sender, receiver, name = sys.argv[1:5]
work = os.environ["WORK"]
env = dict(os.environ, HOME=work + "/home", TERM="vt100", LINES="24", COLUMNS="80")
done = benchlib.file_arrived(work + "/dst/" + name, os.path.getsize(work + "/src/" + name))
print("%.3f %.3f %d" % benchlib.settled_pair(kind, receiver, sender, work, env, done))
PY

results="$work/results"
: > "$results"
run() {   # run CASE LINK "SENDER" "RECEIVER"
    rm -f "$work/dst/text.txt" "$work/dst/u.txt" "$work/src/u.txt"
    out=$(python3 "$work/pair.py" "$2" "$3" "$4" text.txt)
    if cmp -s "$work/src/text.txt" "$work/dst/text.txt"; then ok=ok; else ok=DIFFERS; fi
    echo "$1 $2 $out $ok" >> "$results"
}
h=$work/home
lrzsz_send="sh -c 'iconv -f LATIN1 -t UTF-8 text.txt > u.txt && exec sz -q -b u.txt'"
lrzsz_recv="sh -c 'rz -q -b -y && iconv -f UTF-8 -t LATIN1 u.txt > text.tmp && mv text.tmp text.txt'"
for rep in $(seq "$repeat"); do
    for link in sock pty; do
        [ $link = sock ] && l=3 || l=LINK
        [ $link = sock ] && b= || b="-b 115200"
        for c in xlate plain; do
            run $c $link "$prog $h/$link-$c.tv -Y -q -D 0 -l 0 -s text.txt" \
                "$prog $h/$link-$c.tv -Y -q -l $l $b -r"
        done
        [ $link = pty ] && [ -n "${SKIP_PTY_LRZSZ:-}" ] || run lrzsz $link "$lrzsz_send" "$lrzsz_recv"
        for d in none crt fullscreen; do
            run pty-$d $link "$prog $h/$link-$d.tv -Y -q -D 0 -l 0 -s text.txt" \
                "PTY $prog $h/$link-$d.tv -Y -l $l $b -r"
        done
    done
done

python3 - "$results" "$mib" <<'PY'
import sys, benchlib
mib = float(sys.argv[2])
rows = {(link, who): r for (who, link), r in benchlib.fastest(sys.argv[1]).items()}
print("%-6s %-14s %7s %7s %9s %9s %9s %9s  %s" % ("link", "case", "wall s", "CPU s", "CPU ms/MiB",
      "vs plain", "vs lrzsz", "vs none", "check"))
for link in ("sock", "pty"):
    for who in ("xlate", "plain", "lrzsz", "pty-none", "pty-crt", "pty-fullscreen"):
        r = rows.get((link, who))
        if not r: continue
        wall, cpu, ok = r
        def vs(other):
            o = rows.get((link, other))
            return "%.2f" % (cpu / o[1]) if o and o[1] else "-"
        print("%-6s %-14s %7.2f %7.2f %9.1f %9s %9s %9s  %s" % (
            "socket" if link == "sock" else "pty", who, wall, cpu, cpu * 1000 / mib,
            vs("plain"), vs("lrzsz"), vs("pty-none") if who.startswith("pty-") else "-", ok))
PY
