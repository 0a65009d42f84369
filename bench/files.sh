#!/bin/sh
# The local file commands beside the system's own tools (LC_ALL=C), warm cache, each case
# run REPEAT times (default 3) interleaved with its peer, the fastest wall time shown:
#   DIRECTORY /RECURSIVE       ls -lR               (FILES files in 100 directories)
#   GREP /COUNT literal        grep -c -F
#   GREP literal (printing)    grep -F
#   GREP /NOCASE /COUNT        grep -i -c -F
#   GREP /COUNT wildcard       grep -c (the same pattern as a regular expression)
#   GREP /RECURSIVE /COUNT     grep -r -c -F
#   TYPE to a file             cat > file
#   TYPE to a pipe             cat | cat > file
#   TYPE Latin-1 to UTF-8      iconv -f latin1 -t utf-8 > file
# Output always goes to a file (grep stops at its first match on the null device).
#
#   sh bench/files.sh BUILD_DIR [FILES [TEXT_MIB [REPEAT]]]
set -eu

build=$(cd "${1:-build}" && pwd)
files=${2:-100000}
mib=${3:-200}
repeat=${4:-3}
prog=$build/tolvex
[ -x "$prog" ] || { echo "no $prog" >&2; exit 1; }
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
mkdir tree
python3 - "$files" "$mib" <<'PY'
import os, random, sys
files, mib = int(sys.argv[1]), int(sys.argv[2])
for d in range(100):
    os.mkdir("tree/d%02d" % d)
for i in range(files):
    with open("tree/d%02d/f%06d.txt" % (i % 100, i), "w") as f:
        f.write("file %d needle\n" % i if i % 7 == 0 else "file %d\n" % i)
random.seed(7)
words = [b"alpha", b"beta", b"gamma", b"Needle", b"caf\xe9", b"delta", b"epsilon"]
line = lambda: b" ".join(random.choice(words) for _ in range(10)) + b"\n"
block = b"".join(line() for _ in range(20000))
with open("text.txt", "wb") as f:
    for _ in range(mib * 1048576 // len(block) + 1):
        f.write(block)
PY
cat text.txt tree/d00/* > /dev/null

# The fastest of REPEAT runs of a command, in seconds.
best=""
timed() {
    s=$(date +%s.%N)
    rc=0
    sh -c "$1" > /dev/null 2>&1 || rc=$?
    [ "$rc" -le 1 ] || echo "failed ($rc): $1" >&2   # grep says 1 for no match
    e=$(date +%s.%N)
    echo "$e - $s" | bc
}
run() {
    name=$1 ours=$2 peer=$3
    bo=999999 bp=999999
    i=0
    while [ $i -lt "$repeat" ]; do
        t=$(timed "$ours"); bo=$(echo "if ($t < $bo) $t else $bo" | bc)
        t=$(timed "$peer"); bp=$(echo "if ($t < $bp) $t else $bp" | bc)
        i=$((i + 1))
    done
    printf '%-28s ours %8.3f s   peer %8.3f s   ratio %5.2f\n' "$name" "$bo" "$bp" \
        "$(echo "scale=3; $bo / $bp" | bc)"
}
tvx="$prog -Y -q -C"
run "DIRECTORY /RECURSIVE" "cd tree && $tvx 'set file stringspace 16000000, directory /recursive /nosort /output:../o1, exit'" \
    "cd tree && ls -lR > ../p1"
run "GREP /COUNT literal" "$tvx 'grep /count /output:o2 needle text.txt, exit'" "grep -c -F needle text.txt > p2"
run "GREP literal" "$tvx 'grep /output:o3 Needle text.txt, exit'" "grep -F Needle text.txt > p3"
run "GREP /NOCASE /COUNT" "$tvx 'grep /nocase /count /output:o4 needle text.txt, exit'" \
    "grep -i -c -F needle text.txt > p4"
run "GREP /COUNT wildcard" "$tvx 'grep /count /output:o5 {gam*del} text.txt, exit'" \
    "grep -c 'gam.*del' text.txt > p5"
run "GREP /RECURSIVE /COUNT" "cd tree && $tvx 'set file stringspace 16000000, grep /recursive /count /output:../o6 needle *, exit'" \
    "cd tree && grep -r -c -F needle . > ../p6"
run "TYPE to a file" "$tvx 'type /transparent /output:o7 text.txt, exit'" "cat text.txt > p7"
run "TYPE to a pipe" "$tvx 'type /transparent text.txt, exit' | cat > o8" "cat text.txt | cat > p8"
run "TYPE Latin-1 to UTF-8" \
    "$tvx 'type /character-set:latin1-iso /translate-to:utf8 /output:o9 text.txt, exit'" \
    "iconv -f latin1 -t utf-8 text.txt > p9"
