#!/bin/sh
# File-transfer throughput over TLS on a loopback connection: 64 MiB of random bytes sent
# by (a) ours, the sender opening SET HOST localhost PORT /TLS from a command file (host
# commands cleared, long packets, streaming) to the program serving with -x behind socat's
# OPENSSL-LISTEN ("ours-tls"; socat refuses nofork there, so it relays the plain bytes to
# the program through a socket pair), and the same over plain TCP behind socat's
# TCP-LISTEN, nofork, with SET HOST ... /raw-socket ("ours-tcp"); (b) openssl
# s_server reading the file to s_client writing it ("s_server"), the figure ours over TLS
# is held to; (c) a copy by socat, file to socket to file, over TLS ("socat-tls") and TCP
# ("socat-tcp"), whose TLS/TCP ratio ours is held to.  Certificates are made for the run.
#
# Each case runs REPEAT times (default 3), interleaved; fastest and median of the good runs
# (both ends exited with 0, the received file identical; a failed run is never counted).
# Wall time runs as a user waits, from the listening side's start until both have exited
# (s_server and s_client, which wait for each other to close, until the file is complete);
# CPU is user + system of both ends.  Also MB/s from the file's first bytes to its last
# (the connection made); then the two ratios the targets name, by wall time and once
# connected.
#
#   sh bench/tls.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

build=$(cd "${1:-build}" && pwd)
mib=${2:-64}
repeat=${3:-3}
prog=$build/tolvex
src_dir=$(cd "$(dirname "$0")/.." && pwd)
PYTHONPATH="$src_dir/bench${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONPATH
[ -x "$prog" ] || { echo "no $prog" >&2; exit 1; }
for c in socat openssl python3; do
    command -v $c >/dev/null || { echo "needs $c" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-tlsbench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/src" "$work/dst" "$work/home" "$work/certs"
export WORK="$work"
sh "$src_dir/tests/support/mkcerts.sh" "$work/certs"
cert=$work/certs/localhost.pem
key=$work/certs/localhost-key.pem
ca=$work/certs/ca.pem
head -c $((mib * 1048576)) /dev/urandom > "$work/src/random.bin"

# The harness: starts the listening side on a free loopback port (PORT in its command),
# waits until it listens, starts the connecting side, and waits until both have exited
# (two minutes at most, then a kill and a failed run); prints "wall cpu xfer status", xfer
# the time from the file's first bytes to its last (the throughput once connected).
cat > "$work/pair.py" <<'PY'
import os, resource, shlex, socket, subprocess, sys, time
listener, connector = sys.argv[1:3]
# A pair that never ends by itself (s_server and s_client wait for each other to close)
# is timed until the file is complete and then ended.
untilcomplete = connector.startswith("UNTIL-COMPLETE ")
if untilcomplete: connector = connector[len("UNTIL-COMPLETE "):]
work = os.environ["WORK"]
env = dict(os.environ, HOME=work + "/home")
src, got = work + "/src/random.bin", work + "/dst/random.bin"
want = os.path.getsize(src)
def free_port():
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    return str(p)
def listening(port):
    for line in open("/proc/net/tcp"):
        f = line.split()
        if f[1].endswith(":%04X" % int(port)) and f[3] == "0A": return True
    return False
def start(cmd):
    return subprocess.Popen(["sh", "-c", cmd.replace("PORT", port)], cwd=work + "/src", env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
port = free_port()
t0 = time.time()
procs = [start(listener)]
while not listening(port) and procs[0].poll() is None: time.sleep(0.001)
procs.append(start(connector))
first = last = None
status = 0
while time.time() - t0 < 120:
    size = os.path.getsize(got) if os.path.exists(got) else 0
    if size > 0 and first is None: first = time.time()
    if size == want and last is None: last = time.time()
    if all(p.poll() is not None for p in procs): break
    if untilcomplete and last is not None:
        for p in procs:
            if p.poll() is None: p.terminate(); p.wait()
        status = -1   # ended here: not a failure
        break
    time.sleep(0.001)
end = time.time()
if status == -1:
    status = 0
else:
    for p in procs:
        if p.poll() is None:
            p.kill(); status |= 255
        status |= p.wait()
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
wall = end - t0
xfer = (last or end) - (first or t0)
print("%.3f %.3f %.3f %d" % (wall, ru.ru_utime + ru.ru_stime, max(xfer, 0.001), status & 255))
PY
results="$work/results"
: > "$results"
run() {   # run WHO "LISTENER" "CONNECTOR"
    rm -f "$work/dst/random.bin"
    out=$(python3 "$work/pair.py" "$2" "$3")
    if cmp -s "$work/src/random.bin" "$work/dst/random.bin"; then ok=ok; else ok=DIFFERS; fi
    echo "$1 $out $ok" >> "$results"
}

echo 'set protocol tolvex {} {} {}' > "$work/home/nohost.tv"
printf 'set auth tls verify-file %s\nset host localhost @P@ /tls\n' "$ca" > "$work/tls.tv.in"
printf 'set host 127.0.0.1 @P@ /raw-socket\n' > "$work/tcp.tv.in"
server="$prog -Y -q -e 9024 -l 0 -x"
sendargs="-y $work/home/nohost.tv -q -e 9024 -s random.bin"
tlslisten="OPENSSL-LISTEN:PORT,bind=127.0.0.1,reuseaddr,cert=$cert,key=$key,verify=0"
tcplisten="TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr"
for rep in $(seq "$repeat"); do
    run ours-tls "cd $work/dst && socat $tlslisten EXEC:'$server'" \
        "sed s/@P@/PORT/ $work/tls.tv.in > $work/tls.tv && exec $prog $work/tls.tv $sendargs"
    run ours-tcp "cd $work/dst && socat $tcplisten EXEC:'$server',nofork" \
        "sed s/@P@/PORT/ $work/tcp.tv.in > $work/tcp.tv && exec $prog $work/tcp.tv $sendargs"
    run s_server "openssl s_server -quiet -naccept 1 -accept 127.0.0.1:PORT -cert $cert -key $key < random.bin" \
        "UNTIL-COMPLETE openssl s_client -quiet -connect 127.0.0.1:PORT > $work/dst/random.bin"
    run socat-tls "socat -u $tlslisten OPEN:$work/dst/random.bin,creat,trunc" \
        "socat -u OPEN:random.bin OPENSSL:127.0.0.1:PORT,verify=0"
    run socat-tcp "socat -u $tcplisten OPEN:$work/dst/random.bin,creat,trunc" \
        "socat -u OPEN:random.bin TCP:127.0.0.1:PORT"
done

python3 - "$results" "$mib" "$repeat" <<'PY'
import sys, benchlib
runs, xfers = {}, {}
for line in open(sys.argv[1]):
    who, wall, cpu, xfer, status, ok = line.split()
    good = True if status == "0" and ok == "ok" else ("status " + status if status != "0" else ok)
    runs.setdefault(who, []).append((float(wall), float(cpu), good))
    if good is True: xfers.setdefault(who, []).append(float(xfer))
mib = float(sys.argv[2])
order = [w for w in ("ours-tls", "ours-tcp", "s_server", "socat-tls", "socat-tcp") if w in runs]
best = {w: benchlib.summary(runs[w]) for w in order}
benchlib.report("%d MiB over TLS and TCP, %s runs, speed beside s_server" % (mib, sys.argv[3]),
                [(w, best[w]) for w in order], "s_server", mib)
import statistics
xmed = {w: statistics.median(v) for w, v in xfers.items()}
for w in order:
    if w in xmed: print("  %-10s once connected %8.1f MB/s (median)" % (w, mib / xmed[w]))
def sp(w): return mib / best[w]["med"] if best[w]["med"] else float("nan")
def xs(w): return mib / xmed[w] if w in xmed else float("nan")
if all(k in best for k in ("ours-tls", "s_server")):
    print("ours over TLS / s_server throughput (medians): %.2f wall, %.2f once connected (target >= 1)" %
          (sp("ours-tls") / sp("s_server"), xs("ours-tls") / xs("s_server")))
if all(k in best for k in ("ours-tls", "ours-tcp", "socat-tls", "socat-tcp")):
    print("TLS/TCP throughput ratio (medians): ours %.2f wall, %.2f once connected; socat %.2f, %.2f (target: ours >= socat)" %
          (sp("ours-tls") / sp("ours-tcp"), xs("ours-tls") / xs("ours-tcp"),
           sp("socat-tls") / sp("socat-tcp"), xs("socat-tls") / xs("socat-tcp")))
PY
