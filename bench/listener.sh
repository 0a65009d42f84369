#!/bin/sh
# File-transfer throughput into the listener: a file of random bytes and a text file
# (64 MiB each) sent by B to A, where A accepted B's Telnet call itself (SET HOST * PORT
# from a command file, then SERVER) and B opened it with SET HOST ... /telnet, SEND and
# FINISH (option 47 off at B, so SEND does not ask whether a server is there); beside
# (a) the same sender, opening SET HOST ... /raw-socket, to the program serving on the
# socket socat accepted (-x, a service started per connection) and (b) sz/rz over the
# same kind of socket, socat running each end (nofork).  Long packets (-e 9024) for ours throughout.
#
# Each case runs REPEAT times (default 3), interleaved, and the fastest run is shown: wall
# seconds from the sender's start until the file is all there, MB/s, CPU seconds of both
# ends, and the speed ratios of the listener to the socat-accepted server and to sz/rz;
# "ok" when the received file is identical.  Figures only: nothing is asserted.
#
#   sh bench/listener.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-64}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat sz rz python3

bench_files "$mib"

results="$work/results"
: > "$results"
run() { tcp_run "$@"; }

listen="TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr"
echo 'set protocol tolvex {} {} {}' > "$work/home/nohost.tv"
for rep in $(seq "$repeat"); do
for file in random.bin text.txt; do
    srv="printf 'set tcp reverse-dns-lookup off\\\\nset host * PORT\\\\nserver\\\\nexit 0\\\\n' > $work/srv.tv"
    call="printf 'set telopt /client tolvex refused refused\\\\nset host 127.0.0.1 PORT /telnet\\\\nsend $file\\\\nfinish\\\\nexit 0\\\\n' > $work/call.tv"
    run listener $file "sh -c \"$srv && exec $prog $work/srv.tv -Y -q -e 9024\"" \
        "sh -c \"$call && exec $prog $work/call.tv -y $work/home/nohost.tv -q -e 9024\""
    rawopen="printf 'set host 127.0.0.1 PORT /raw-socket\\\\n' > $work/raw.tv"
    run socat-x $file "socat $listen EXEC:'$prog -Y -q -e 9024 -l 0 -x',nofork" \
        "sh -c \"$rawopen && exec $prog $work/raw.tv -y $work/home/nohost.tv -q -e 9024 -s $file\""
    run lrzsz $file "socat $listen EXEC:'rz -q -b -y',nofork" \
        "socat TCP:127.0.0.1:PORT EXEC:'sz -q -b $file',nofork"
done
done

python3 - "$results" "$mib" <<'PY'
import sys, benchlib
mib = float(sys.argv[2])
rows = {(f, who): r for (who, f), r in benchlib.fastest(sys.argv[1]).items()}
print("%-10s %-9s %7s %7s %6s %11s %9s  %s" % (
    "file", "who", "wall s", "MB/s", "CPU s", "time/socat", "speed vs", "check"))
print("%-10s %-9s %7s %7s %6s %11s %9s" % ("", "", "", "", "", "-x", "lrzsz"))
for f in ("random.bin", "text.txt"):
    for who in ("listener", "socat-x", "lrzsz"):
        r = rows.get((f, who))
        if not r: continue
        wall, cpu, ok = r
        s = rows.get((f, "socat-x"))
        z = rows.get((f, "lrzsz"))
        print("%-10s %-9s %7.2f %7.1f %6.2f %11s %9s  %s" % (
            f, who, wall, mib / wall, cpu, "%.2f" % (wall / s[0]) if s and s[0] else "-",
            "%.2f" % (z[0] / wall) if z and wall else "-", ok))
PY
