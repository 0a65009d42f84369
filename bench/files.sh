#!/bin/sh
# The local file commands beside the system's own tools (LC_ALL=C), warm cache, each case
# run REPEAT times (default 3) interleaved with its peer, the fastest wall time shown:
#   DIRECTORY /RECURSIVE       ls -lR (both sorted)              (FILES files in 100 directories)
#   GREP /COUNT literal        grep -c -F
#   GREP literal (printing)    grep -F
#   GREP /NOCASE /COUNT        grep -i -c -F
#   GREP /COUNT wildcard       grep -c (the same pattern as a regular expression)
#   GREP /RECURSIVE /COUNT     grep -r -c -F
#   TYPE to a file             cat > file
#   TYPE to a pipe             cat | cat > file
#   TYPE Latin-1 to UTF-8      iconv -f latin1 -t utf-8 > file
# Output always goes to a file (grep stops at its first match on the null device).
# Speed is the peer's time over ours: above 1, ours is faster.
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

bdir=$(cd "$(dirname "$0")" && pwd)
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

# Each case runs REPEAT times interleaved with its peer; the fastest and median of the
# good runs are shown with the speed (the peer's time over ours, above 1: ours is
# faster).  A run is good when it exited with 0 (grep: 0 or 1) and its output is what the
# peer's is: the same bytes for GREP and TYPE, the same counts, and for DIRECTORY the same
# file names.  A failed run is never counted and marks the case FAILED.
tvx="$prog -Y -q -C"
export tvx
PYTHONPATH="$bdir${PYTHONPATH:+:$PYTHONPATH}" python3 - "$repeat" <<'PY'
import os, re, subprocess, sys, benchlib
repeat = int(sys.argv[1])
tvx = os.environ["tvx"]
def names_sizes(path, ours):
    """The (name, size) of each file a listing shows."""
    got = set()
    for line in open(path, "rb"):
        f = line.split()
        if not f: continue
        name = f[-1].rsplit(b"/", 1)[-1]
        if not re.match(rb"f\d{6}\.txt$", name): continue
        size = next((x for x in f if x.isdigit() and int(x) < 1 << 40 and x != name), None)
        got.add((name, f[4] if not ours and len(f) > 4 else size))
    return got
def same(kind, o, p):
    if kind == "dir":
        a, b = names_sizes(o, True), names_sizes(p, False)
        return True if a and {n for n, _ in a} == {n for n, _ in b} else \
            "listed %d files, the peer %d" % (len(a), len(b))
    if kind == "count":   # ours may word the counts its own way: the numbers must agree
        num = lambda f: re.findall(rb"\d+", open(f, "rb").read())
        return True if num(o)[-1:] == num(p)[-1:] else "count differs"
    return True if open(o, "rb").read() == open(p, "rb").read() else "output differs"
CASES = [
    ("DIRECTORY /RECURSIVE", "dir", "cd tree && %s 'set file stringspace 16000000, directory /recursive /output:../o1, exit'" % tvx,
     "cd tree && ls -lR > ../p1", "o1", "p1"),
    ("GREP /COUNT literal", "count", "%s 'grep /count /output:o2 needle text.txt, exit'" % tvx, "grep -c -F needle text.txt > p2", "o2", "p2"),
    ("GREP literal", "same", "%s 'grep /output:o3 Needle text.txt, exit'" % tvx, "grep -F Needle text.txt > p3", "o3", "p3"),
    ("GREP /NOCASE /COUNT", "count", "%s 'grep /nocase /count /output:o4 needle text.txt, exit'" % tvx,
     "grep -i -c -F needle text.txt > p4", "o4", "p4"),
    ("GREP /COUNT wildcard", "count", "%s 'grep /count /output:o5 {gam*del} text.txt, exit'" % tvx,
     "grep -c 'gam.*del' text.txt > p5", "o5", "p5"),
    ("GREP /RECURSIVE /COUNT", "lines", "cd tree && %s 'set file stringspace 16000000, grep /recursive /count /output:../o6 needle *, exit'" % tvx,
     "cd tree && grep -r -c -F needle . > ../p6", "o6", "p6"),
    ("TYPE to a file", "same", "%s 'type /transparent /output:o7 text.txt, exit'" % tvx, "cat text.txt > p7", "o7", "p7"),
    ("TYPE to a pipe", "same", "%s 'type /transparent text.txt, exit' | cat > o8" % tvx, "cat text.txt | cat > p8", "o8", "p8"),
    ("TYPE Latin-1 to UTF-8", "same", "%s 'type /character-set:latin1-iso /translate-to:utf8 /output:o9 text.txt, exit'" % tvx,
     "iconv -f latin1 -t utf-8 text.txt > p9", "o9", "p9"),
]
def run(key):
    i, who = key
    name, kind, ours, peer, o, p = CASES[i]
    wall, cpu, _, st = benchlib.timed(["sh", "-c", ours if who == "ours" else peer],
                                      stdout=subprocess.DEVNULL)
    ok = st == 0 or (st == 1 and name.startswith("GREP"))
    return wall, cpu, True if ok else "status %d" % st
res = {}
for i, c in enumerate(CASES):
    if c[1] == "lines":   # the recursive counts: ours names files its own way, the sum agrees
        pass
    r = benchlib.interleaved(repeat, [(i, "ours"), (i, "peer")], run)
    name, kind, _, _, o, p = c
    if kind == "lines":
        tot = lambda f: sum(int(x) for x in re.findall(rb":\s*(\d+)\s*$", open(f, "rb").read(), re.M))
        check = True if tot(o) == tot(p) else "counts differ"
    else:
        check = same(kind, o, p)
    if check is not True:   # the output of the last run: every run of ours is suspect
        r[(i, "ours")] = [(w, c2, check) for w, c2, _ in r[(i, "ours")]]
    res[i] = [("ours", benchlib.summary(r[(i, "ours")])), ("peer", benchlib.summary(r[(i, "peer")]))]
print("local file commands, %d runs each (%s)" % (repeat, benchlib.loadavg()))
print("%-24s %9s %9s %9s %9s %7s %7s  %s" % ("case", "ours s", "(med)", "peer s", "(med)",
                                             "speed", "(med)", "check"))
for i, c in enumerate(CASES):
    o, p = res[i][0][1], res[i][1][1]
    f = lambda v: "%9.3f" % v if v is not None else "%9s" % "-"
    print("%-24s %s %s %s %s %7s %7s  %s" % (c[0], f(o["fast"]), f(o["med"]), f(p["fast"]),
          f(p["med"]), benchlib.speed(p, o, "fast"), benchlib.speed(p, o), o["check"]))
PY
