#!/bin/sh
# A tree of small files fetched whole from the scripted pyftpdlib server (tests/tools/
# ftppeer.py, MLSD) on 127.0.0.1, client files on a tmpfs (/dev/shm): 20 directories of
# 50 files, each with a directory of 50 more below (2000 files), by ours (FTP MGET
# /RECURSIVE, display off), wget -r, and lftp mirror when installed.  Each copy is compared
# with the server's tree (diff -r).
#
# Each case runs REPEAT times (default 3), interleaved; the fastest run is shown: wall
# seconds, files/s, client CPU seconds (user + system), and the ratio of our rate to each
# peer's (above 1: ours is faster).
#
#   sh bench/ftp_tree.sh BUILD_DIR [REPEAT]
set -eu

repeat=${2:-3}
. "$(dirname "$0")/benchlib.sh"
TMPDIR=/dev/shm bench_init "${1:-build}" python3 wget diff
src=$(dirname "$BENCH")
cleanup() {
    [ -n "${ppid_:-}" ] && kill "$ppid_" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
[ -n "${FTPBENCH_DEBUG:-}" ] && set -x

home=$work/home
python3 - "$home" <<'PY'
import os, random, sys
root, r = sys.argv[1], random.Random(7)
n = 0
for d in range(20):
    top = os.path.join(root, "d%02d" % d)
    below = os.path.join(top, "sub")
    os.makedirs(below)
    for where in (top, below):
        for i in range(50):
            with open(os.path.join(where, "f%02d.dat" % i), "wb") as f:
                f.write(os.urandom(r.randint(1024, 8192)))
            n += 1
assert n == 2000
PY
/usr/bin/python3 "$src/tests/tools/ftppeer.py" --log "$work/peer.log" --user "bench:Bench-pw:$home" \
    > "$work/peer.out" 2>&1 &
ppid_=$!
for i in $(seq 1 100); do
    grep -q '^PORT ' "$work/peer.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^PORT //p' "$work/peer.out")
[ -n "$port" ] || { echo "ftppeer.py did not start" >&2; cat "$work/peer.out" >&2; exit 1; }

# Runs a command; prints "wall cpu" (seconds).
timed() {
    python3 - "$@" <<'PY'
import os, subprocess, sys, benchlib
out = None if os.environ.get("FTPBENCH_DEBUG") else subprocess.DEVNULL
wall, cpu, _, _ = benchlib.timed(sys.argv[1:], stdout=out, stderr=out)
print("%.3f %.3f" % (wall, cpu))
PY
}

fresh() { rm -rf "$work/dst/$1" && mkdir -p "$work/dst/$1" && cd "$work/dst/$1"; }
login="set ftp autologin off, set transfer display none, ftp open 127.0.0.1 $port, ftp user bench Bench-pw"
ours() { fresh ours && timed "$prog" -Y -C "$login, ftp mget /recursive /binary *, exit"; }
wget_r() { fresh wget && timed wget -q -r -nH "ftp://bench:Bench-pw@127.0.0.1:$port/"; }
lftp_m() { fresh lftp && timed lftp -u bench,Bench-pw -p "$port" -e "set ftp:passive-mode on; mirror / .; quit" 127.0.0.1; }

peers="wget_r"
command -v lftp >/dev/null && peers="$peers lftp_m"
: > "$work/r"
for r in $(seq 1 "$repeat"); do
    echo "ours $(ours)" >> "$work/r"
    for c in $peers; do echo "$c $($c)" >> "$work/r"; done
done
for d in ours wget lftp; do
    [ -d "$work/dst/$d" ] || continue
    # wget leaves its .listing files behind.
    find "$work/dst/$d" -name .listing -delete
    diff -r "$home" "$work/dst/$d" >/dev/null && echo "$d: identical" || echo "$d: DIFFERS"
done

show() {   # case
    line=$(grep "^$1 " "$work/r" | sort -k2 -n | head -1)
    wall=$(echo "$line" | cut -d' ' -f2)
    cpu=$(echo "$line" | cut -d' ' -f3)
    rate=$(python3 -c "print('%.1f' % (2000 / $wall))")
    printf '%-8s wall %8.3f s  %8s files/s  cpu %7.3f s\n' "$1" "$wall" "$rate" "$cpu"
    eval "rate_$1=$rate"
}
echo "== 2000 files in 40 directories, MLSD"
show ours
for c in $peers; do show "$c"; done
for c in $peers; do
    eval "peer=\$rate_$c"
    python3 -c "print('ratio ours/$c %.2f' % ($rate_ours / $peer))"
done
command -v lftp >/dev/null || echo "lftp: not installed"
