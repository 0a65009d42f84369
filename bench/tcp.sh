#!/bin/sh
# File-transfer throughput over a TCP loopback connection: a file of random bytes and a
# text file (64 MiB each) sent by (a) ours, the sender connecting with -j to the program
# serving on the socket socat accepted (-x, as a service started per connection), with
# long packets (-e 9024) and streaming (TCP is a reliable link): "ours" as it comes, which
# first types the protocol's host command for a shell at the far end and gives it 400 ms,
# and "ours-nh" with those commands cleared (SET PROTOCOL TOLVEX {} {} {} in the init file),
# as for a peer that is a server already; "raw" as "ours-nh" but opened by SET HOST ...
# /raw-socket from a command file (plain TCP by -j first reads a second for a Telnet peer);
# "telnet" and "telnet-nh" the same over Telnet with option 47 agreed, the receiver serving
# on the socket as a Telnet descriptor (-F 0 -I -x: a descriptor's connection is reliable,
# so streams, only when told) and the sender opening it with SET HOST ... /telnet from a
# command file; "raw" is the figure Telnet is held to; (b) sz/rz (ZMODEM, binary)
# over the same kind of socket, socat running each end on its socket (nofork); (c) a plain
# copy by socat, file to socket to file, which is the limit.
#
# Each case runs REPEAT times (default 3), interleaved with the others; fastest and median
# of the good runs are shown (a run is good when both ends exited with 0 and the received
# file is identical; a failed run is never counted).  Wall time runs as a user waits, from
# the receiver's start until both ends have exited; CPU is user + system of both ends
# (for the copy, of both socats).  Printed per case: fastest and median seconds, MB/s and
# CPU seconds of the median, the speed beside sz/rz (its time over ours), then beside the
# copy.
#
#   sh bench/tcp.sh BUILD_DIR [SIZE_MIB [REPEAT]]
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
    run ours $file "socat $listen EXEC:'$prog -Y -q -e 9024 -l 0 -x',nofork" \
        "$prog -Y -q -e 9024 -j 127.0.0.1:PORT -s $file"
    run ours-nh $file "socat $listen EXEC:'$prog -Y -q -e 9024 -l 0 -x',nofork" \
        "$prog -y $work/home/nohost.tv -q -e 9024 -j 127.0.0.1:PORT -s $file"
    rawopen="printf 'set host 127.0.0.1 PORT /raw-socket\\\\n' > $work/raw.tv"
    run raw $file "socat $listen EXEC:'$prog -Y -q -e 9024 -l 0 -x',nofork" \
        "sh -c \"$rawopen && exec $prog $work/raw.tv -y $work/home/nohost.tv -q -e 9024 -s $file\""
    tnopen="printf 'set host 127.0.0.1 PORT /telnet\\\\n' > $work/tn.tv"
    run telnet $file "socat $listen EXEC:'$prog -Y -q -e 9024 -F 0 -I -x',nofork" \
        "sh -c \"$tnopen && exec $prog $work/tn.tv -Y -q -e 9024 -s $file\""
    run telnet-nh $file "socat $listen EXEC:'$prog -Y -q -e 9024 -F 0 -I -x',nofork" \
        "sh -c \"$tnopen && exec $prog $work/tn.tv -y $work/home/nohost.tv -q -e 9024 -s $file\""
    run lrzsz $file "socat $listen EXEC:'rz -q -b -y',nofork" \
        "socat TCP:127.0.0.1:PORT EXEC:'sz -q -b $file',nofork"
    run copy $file "socat -u $listen CREATE:$file" "socat -u FILE:$file TCP:127.0.0.1:PORT"
done
done

python3 - "$results" "$mib" "$repeat" <<'PY'
import sys, benchlib
mib = float(sys.argv[2])
rows = {(f, who): r for (who, f), r in benchlib.summaries(sys.argv[1]).items()}
for f in ("random.bin", "text.txt"):
    got = [(who, rows[(f, who)]) for who in ("ours", "ours-nh", "raw", "telnet", "telnet-nh",
                                             "lrzsz", "copy") if (f, who) in rows]
    benchlib.report("%s, %d MiB over TCP, %s runs, speed beside lrzsz" % (f, mib, sys.argv[3]),
                    got, "lrzsz", mib)
    c = rows.get((f, "copy"))
    if c:
        print("  beside the copy (median): " + ", ".join(
            "%s %s" % (who, benchlib.speed(c, r)) for who, r in got if who != "copy"))
PY
