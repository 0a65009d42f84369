#!/bin/sh
# FILE channel speed: copying a 200,000-line text (about 11 MB) line by line with FILE READ
# and FILE WRITE in a WHILE loop, and with \f_getline and \f_putline, beside a bash read loop
# and python3's line iteration (shown as the floor); then FILE COUNT /LINES and FILE SEEK
# /LINE LAST on a 200 MB text beside wc -l.  Every copy is checked against its source with
# cmp, every count against wc's.  Cases run REPEAT times (default 3), interleaved; the
# fastest and the median are shown, with each peer's time over ours (above 1: ours faster).
#
#   sh bench/filechan.sh BUILD_DIR [REPEAT]
set -eu

repeat=${2:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" bash python3 wc cmp

python3 - "$prog" "$repeat" "$work" <<'PY'
import os, random, subprocess, sys, benchlib
prog, repeat, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
src = os.path.join(work, "src", "in.txt")
big = os.path.join(work, "src", "big.txt")
rnd = random.Random(7)
words = ("the quick brown fox jumps over the lazy dog while five boxing wizards "
         "jump quickly and pack my box with liquor jugs").split()
with open(src, "w") as f:
    for _ in range(200000):
        f.write(" ".join(rnd.choice(words) for _ in range(rnd.randint(6, 14))) + "\n")
with open(src, "rb") as f:
    chunk = f.read()
with open(big, "wb") as f:
    while f.tell() < 200 * 1048576:
        f.write(chunk)
lines = int(subprocess.run(["wc", "-l", big], capture_output=True).stdout.split()[0])

def script(name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return [prog, path, "-Y", "-H"]

def out(who):
    return os.path.join(work, "dst", who + ".txt")

COPIES = [
    ("FILE READ/WRITE", script("rw.tv",
        "file open \\%%i %s\nfile open /write \\%%o %s\n"
        "while true {\n    file read \\%%i \\%%l\n    if fail break\n"
        "    file write \\%%o {\\%%l}\n}\nfile close all\nexit\n" % (src, out("rw")))),
    ("\\f_getline/putline", script("fn.tv",
        "file open \\%%i %s\nfile open /write \\%%o %s\n"
        "while = \\f_eof(\\%%i) 0 {\n    void \\f_putline(\\%%o,\\f_getline(\\%%i))\n}\n"
        "file close all\nexit\n" % (src, out("fn")))),
    ("bash read loop", ["bash", "-c", "while IFS= read -r l; do printf '%%s\\n' \"$l\"; done "
                        "< %s > %s" % (src, out("bash"))]),
    ("python3 for line", ["python3", "-c", "import sys\nwith open(%r) as f, open(%r, 'w') as o:\n"
                          "    for line in f: o.write(line)" % (src, out("python3"))]),
]
COUNTS = [
    ("FILE COUNT /LINES", script("count.tv",
        "file open \\%%i %s\nfile count /lines \\%%i\necho \\v(f_count)\nexit\n" % big)),
    ("FILE SEEK /LINE LAST", script("seek.tv",
        "file open \\%%i %s\nfile seek /line \\%%i last\necho \\fevaluate(\\f_line(\\%%i)+1)\n"
        "exit\n" % big)),
    ("wc -l", ["sh", "-c", "wc -l < %s" % big]),
]
CASES = COPIES + COUNTS
env = dict(os.environ, HOME=os.path.join(work, "home"))
results = benchlib.interleaved(repeat, range(len(CASES)),
                               lambda i: benchlib.timed(CASES[i][1], cwd=work, env=env))

def check(i):
    name = CASES[i][0]
    if i < len(COPIES):
        who = ["rw", "fn", "bash", "python3"][i]
        same = subprocess.run(["cmp", "-s", src, out(who)]).returncode == 0
        return "same as source" if same else "DIFFERS from source"
    got = results[i][0][2].decode().strip()
    return "%s lines%s" % (got, "" if got == str(lines) else " (wc: %d)" % lines)

def table(title, rows):
    print(title)
    print("  %-24s %8s %8s %7s  %s" % ("case", "wall s", "(med)", "CPU s", "result"))
    for i in rows:
        best, med = benchlib.best([r[0] for r in results[i]])
        bad = any(r[3] for r in results[i])
        print("  %-24s %8.3f %8.3f %7.3f  %s%s" % (CASES[i][0], best, med,
              min(r[1] for r in results[i]), check(i), " (failed)" if bad else ""))

table("Copying 200000 lines, %d bytes" % os.path.getsize(src), range(len(COPIES)))
table("Counting %d lines, %d bytes" % (lines, os.path.getsize(big)),
      range(len(COPIES), len(CASES)))
def wall(i): return min(r[0] for r in results[i])
print("Ratios from this run (peer's time over ours; above 1: ours is faster):")
for i in (0, 1):
    print("  %-24s bash %5.2f   python3 %5.2f" % (CASES[i][0], wall(2) / wall(i), wall(3) / wall(i)))
for i in (4, 5):
    print("  %-24s wc -l %5.2f" % (CASES[i][0], wall(6) / wall(i)))
PY
