#!/bin/sh
# Script speed: loops of the command language beside the same loop in bash and in
# python3, and the program's start-up beside a shell's (bash and sh, each running EXIT).
# Whole-process wall and CPU time, as a user runs a script (`tolvex FILE -Y -H`, the script ending in EXIT).
#
# The loops, each at every step count of STEPS (default "100000 1000000"): a FOR loop
# adding with an integer expression (.\%s ::= \%s + \%i), the same loop with INCREMENT,
# and a WHILE loop with a string function per step (\flength).  Each case runs REPEAT
# times (default 3), interleaved with the others; the fastest and the median are shown,
# with the speed ratio of each peer to ours (above 1: ours is faster) and "same" when all
# printed the same result (the sums keep 32 bits here: the peers' are compared as such).
#
#   sh bench/script.sh BUILD_DIR [REPEAT]      (STEPS in the environment)
set -eu

repeat=${2:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" bash python3

python3 - "$prog" "$repeat" "$work" <<'PY'
import os, statistics, sys, benchlib
prog, repeat, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
steps = [int(n) for n in os.environ.get("STEPS", "100000 1000000").split()]
def int32(v):
    return str((int(v) + 2**31) % 2**32 - 2**31).encode()
LOOPS = [
    ("FOR, .s ::= s + i",
     "define \\%%s 0\nfor \\%%i 1 %d 1 { .\\%%s ::= \\%%s + \\%%i }\necho \\%%s\nexit\n",
     "s=0; for ((i=1; i<=%d; i++)); do s=$((s + i)); done; echo $s",
     "s = 0\nfor i in range(1, %d + 1):\n    s = s + i\nprint(s)", int32),
    ("FOR, INCREMENT s i",
     "define \\%%s 0\nfor \\%%i 1 %d 1 { increment \\%%s \\%%i }\necho \\%%s\nexit\n",
     "s=0; for ((i=1; i<=%d; i++)); do s=$((s + i)); done; echo $s",
     "s = 0\nfor i in range(1, %d + 1):\n    s += i\nprint(s)", int32),
    ("WHILE, \\flength per step",
     "define \\%%i 0\ndefine \\%%n 0\nwhile < \\%%i %d { increment \\%%i, increment \\%%n \\flength(\\%%i) }\n"
     "echo \\%%n\nexit\n",
     "i=0; n=0; while ((i < %d)); do i=$((i + 1)); n=$((n + ${#i})); done; echo $n",
     "i = n = 0\nwhile i < %d:\n    i += 1\n    n += len(str(i))\nprint(n)", None),
]
CASES = []   # name, runs per timing, our argv, the peers' argvs, the peers' result filter
for n in steps:
    for name, ours, bash, py, filt in LOOPS:
        path = os.path.join(work, "case%d.tv" % len(CASES))
        with open(path, "w") as f: f.write(ours % n)
        CASES.append(("%s, %d" % (name, n), 1, [prog, path, "-Y", "-H"],
                      [["bash", "-c", bash % n], ["python3", "-c", py % n]], filt))
CASES.append(("start-up and EXIT, 100 runs", 100, [prog, "-H", "-C", "exit"],
              [["bash", "-c", "exit"], ["sh", "-c", "exit"]], None))

env = dict(os.environ, HOME=work)
runs = [(i, who) for i in range(len(CASES)) for who in range(1 + len(CASES[i][3]))]
def run(key):
    i, who = key
    name, count, ours, peers, filt = CASES[i]
    return benchlib.timed(ours if who == 0 else peers[who - 1], count, cwd=work, env=env)
results = benchlib.interleaved(repeat, runs, run)

print(benchlib.loadavg())
print("%-34s %-8s %8s %8s %7s %6s  %s" % ("case", "who", "wall s", "(med)", "CPU s", "speed",
                                          "result"))
for i, (name, count, ours, peers, filt) in enumerate(CASES):
    mine = results[(i, 0)]
    fastest = min([r[0] for r in mine if r[3] == 0] or [float("nan")])
    same, bad = "same", []
    for who in range(len(peers) + 1):
        rs = results[(i, who)]
        got = rs[0][2] if who == 0 or not filt else filt(rs[0][2])
        if got != mine[0][2]: same = "DIFFERS: %r / %r" % (mine[0][2][:40], got[:40])
        if any(r[3] for r in rs): bad.append("ours" if who == 0 else os.path.basename(peers[who - 1][0]))
    if bad: same += " (failed: %s)" % " ".join(bad)
    for who in range(len(peers) + 1):
        rs = [r for r in results[(i, who)] if r[3] == 0]   # a failed run is never counted
        if not rs:
            print("%-34s %-8s %8s  FAILED" % (name if who == 0 else "", "ours" if who == 0 else
                                              os.path.basename(peers[who - 1][0])))
            continue
        wall, med = benchlib.best([r[0] for r in rs])
        speed = "%6s" % "" if who == 0 else "%6.2f" % (wall / fastest)
        print("%-34s %-8s %8.3f %8.3f %7.3f %s  %s" % (
            name if who == 0 else "", "ours" if who == 0 else os.path.basename(peers[who - 1][0]),
            wall, med, min(r[1] for r in rs), speed, same if who == 0 else ""))
PY
