#!/bin/sh
# Script speed: loops of the command language beside the same loop in bash, and the
# program's start-up beside /bin/true.  Whole-process wall and CPU time, as a user runs
# a script (`tolvex FILE -Y -H`, the script ending in EXIT).
#
# Each case runs REPEAT times (default 3), interleaved with the others; the fastest and
# the median are shown, with the speed ratio to the peer (above 1: ours is faster) and
# "same" when both printed the same result.  A case is one entry of CASES below: a name,
# how many process runs make one timing, our script (None: our arguments alone), our
# arguments, and the peer's command.
#
#   sh bench/script.sh BUILD_DIR [REPEAT]      (STEPS in the environment: loop steps)
set -eu

build=$(cd "${1:-build}" && pwd)
repeat=${2:-3}
[ -x "$build/tolvex" ] || { echo "no $build/tolvex" >&2; exit 1; }
command -v bash >/dev/null || { echo "needs bash" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

python3 - "$build/tolvex" "$repeat" "$work" <<'PY'
import os, resource, statistics, subprocess, sys, time
prog, repeat, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
N = int(os.environ.get("STEPS", "1000000"))
CASES = [
    ("FOR, INCREMENT", 1,
     "define \\%%s 0\nfor \\%%i 1 %d 1 { increment \\%%s 3 }\necho \\%%s\nexit\n" % N, [],
     ["bash", "-c", "s=0; for ((i=1; i<=%d; i++)); do s=$((s + 3)); done; echo $s" % N]),
    ("FOR, integer expression", 1,
     "define \\%%s 0\nfor \\%%i 1 %d 1 { .\\%%s ::= (\\%%s + \\%%i * 7) %% 1000003 }\n"
     "echo \\%%s\nexit\n" % N, [],
     ["bash", "-c", "s=0; for ((i=1; i<=%d; i++)); do s=$(( (s + i * 7) %% 1000003 )); done;"
                    " echo $s" % N]),
    ("WHILE, integer condition", 1,
     "define \\%%i 0\nwhile < \\%%i %d { increment \\%%i }\necho \\%%i\nexit\n" % N, [],
     ["bash", "-c", "i=0; while ((i < %d)); do i=$((i + 1)); done; echo $i" % N]),
    ("start-up and EXIT, 100 runs", 100, None, ["-H", "-C", "exit"], ["/bin/true"]),
]

env = dict(os.environ, HOME=work)
def timed(argv, runs):
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.time()
    out = b""
    for _ in range(runs):
        p = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out, status = p.stdout, p.returncode
    wall = time.time() - t0
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime
    return wall, cpu, out.strip(), status

results = {}
for rep in range(repeat):
    for i, (name, runs, script, args, peer) in enumerate(CASES):
        argv = [prog] + args
        if script is not None:
            path = os.path.join(work, "case%d.tv" % i)
            with open(path, "w") as f: f.write(script)
            argv = [prog, path, "-Y", "-H"] + args
        for who, cmd in (("ours", argv), ("peer", peer)):
            results.setdefault((i, who), []).append(timed(cmd, runs))

print("%-32s %-9s %8s %8s %7s %6s  %s" % ("case", "who", "wall s", "(med)", "CPU s", "speed",
                                          "result"))
for i, (name, runs, script, args, peer) in enumerate(CASES):
    ours, theirs = results[(i, "ours")], results[(i, "peer")]
    same = "same" if ours[0][2] == theirs[0][2] else "DIFFERS: %r / %r" % (ours[0][2][:40],
                                                                          theirs[0][2][:40])
    bad = [who for who, rs in (("ours", ours), ("peer", theirs)) if any(r[3] for r in rs)]
    if bad: same += " (failed: %s)" % " ".join(bad)
    speed = "%6.2f" % (min(r[0] for r in theirs) / min(r[0] for r in ours))
    for who, rs in (("ours", ours), (os.path.basename(peer[0]), theirs)):
        wall = min(r[0] for r in rs)
        if who != "ours": speed = "%6s" % ""
        print("%-32s %-9s %8.3f %8.3f %7.3f %s  %s" % (
            name if who == "ours" else "", who, wall, statistics.median(r[0] for r in rs),
            min(r[1] for r in rs), speed, same if who == "ours" else ""))
PY
