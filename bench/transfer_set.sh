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
# Each case runs REPEAT times (default 3), interleaved with the others; fastest and median
# of the good runs are shown (good: both ends exited with 0 and the file is identical; a
# failed run is never counted).  Printed per case: fastest and median seconds, MB/s and
# CPU seconds (both ends) of the median, the speed beside sz/rz (its time over ours), then
# beside cat.
#
#   sh bench/transfer_set.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-64}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat sz rz python3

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
python3 -c 'import benchlib, sys; benchlib.words_text(sys.argv[1], sys.argv[2])' \
    "$work/src/text.txt" "$mib"

# The harness: runs a receiver, then a sender, joined by a link and prints
# "wall cpu status": wall time from the receiver's start until both ends have exited (a
# pty pair is hung up once the sender has ended and the file is all there); CPU of both
# ends (not of socat).
# KIND sock: a socketpair; each end is descriptor 3 and, unless the command takes its
# line as -l 3 or -l LINK, standard input and output.
# KIND pty: a socat pseudo-terminal pair set raw; LINK in a command becomes its device.
cat > "$work/pair.py" <<'PY'
import os, sys, benchlib
kind, sender, receiver, name = sys.argv[1:5]
work = os.environ["WORK"]
env = dict(os.environ, HOME=work + "/home")
done = benchlib.file_arrived(work + "/dst/" + name, os.path.getsize(work + "/src/" + name))
print("%.3f %.3f %d" % benchlib.settled_pair(kind, receiver, sender, work, env, done))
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

python3 - "$results" "$mib" "$repeat" <<'PY'
import sys, benchlib
mib = float(sys.argv[2])
rows = {(link, f, who): r for (who, link, f), r in benchlib.summaries(sys.argv[1]).items()}
for link in ("pty", "sock"):
    for f in ("random.bin", "text.txt"):
        got = [(who, rows[(link, f, who)]) for who in ("set", "unpfx", "opts", "lrzsz", "cat")
               if (link, f, who) in rows]
        if not got: continue
        benchlib.report("%s, %d MiB over a %s, %s runs, speed beside lrzsz" % (
            f, mib, "pty pair" if link == "pty" else "socketpair", sys.argv[3]), got, "lrzsz", mib)
        c = rows.get((link, f, "cat"))
        if c:
            print("  beside cat (median): " + ", ".join(
                "%s %s" % (who, benchlib.speed(c, r)) for who, r in got if who != "cat"))
PY
