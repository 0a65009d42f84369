#!/bin/sh
# Script speed with built-in functions: one loop body of integer arithmetic and the text
# functions \fupper, \fsubstring, \flength and \freplace, run STEPS times (default
# 1000000) three ways: a FOR loop computing with ".x ::=", the same loop computing with
# S-expressions, and bash ($(( )) and parameter expansions).  All three must print the
# same final values ("same" below).  Whole-process wall and CPU time, as a user runs a
# script (`tolvex FILE -Y -H`, the script ending in EXIT).
#
# Each case runs REPEAT times (default 3), interleaved; the fastest and the median wall
# time are shown, with the CPU time and the speed ratio to bash (above 1: ours is faster).
#
#   sh bench/script_functions.sh BUILD_DIR [REPEAT]      (STEPS in the environment)
set -eu

repeat=${2:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" bash python3

python3 - "$prog" "$repeat" "$work" <<'PY'
import os, statistics, sys, benchlib
prog, repeat, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
N = int(os.environ.get("STEPS", "1000000"))

# x runs through (x * 31 + i) mod 65521; t is three letters of s from position i mod 5 + 1
# in upper case; n adds up the length of t with its C doubled.
EXPR = (".x = 0\n.n = 0\n.s = abcdefghij\n"
        "for \\%%i 1 %d 1 {\n"
        "  .x ::= (\\m(x) * 31 + \\%%i) %% 65521\n"
        "  .t := \\fupper(\\fsubstring(\\m(s),\\%%i %% 5 + 1,3))\n"
        "  .n ::= \\m(n) + \\flength(\\freplace(\\m(t),C,CC))\n"
        "}\n"
        "echo \\m(x) \\m(n) \\m(t)\nexit\n" % N)
SEXP = (".x = 0\n.n = 0\n.s = abcdefghij\n"
        "for \\%%i 1 %d 1 {\n"
        "  (setq x (%% (+ (* x 31) \\%%i) 65521))\n"
        "  .t := \\fupper(\\fsubstring(\\m(s),\\fsexpression(+ (%% \\%%i 5) 1),3))\n"
        "  (setq n (+ n \\flength(\\freplace(\\m(t),C,CC))))\n"
        "}\n"
        "echo \\m(x) \\m(n) \\m(t)\nexit\n" % N)
BASH = ("x=0; n=0; s=abcdefghij; t=\n"
        "for ((i=1; i<=%d; i++)); do\n"
        "  x=$(( (x * 31 + i) %% 65521 ))\n"
        "  t=${s:$(( i %% 5 )):3}; t=${t^^}\n"
        "  r=${t//C/CC}; n=$(( n + ${#r} ))\n"
        "done\n"
        "echo $x $n $t\n" % N)
CASES = [("FOR, .x ::= and functions", EXPR), ("FOR, S-expressions and functions", SEXP)]

env = dict(os.environ, HOME=work)
def timed(argv):
    return benchlib.timed(argv, cwd=work, env=env)

results = {}
for rep in range(repeat):
    for i, (name, script) in enumerate(CASES):
        path = os.path.join(work, "case%d.tv" % i)
        with open(path, "w") as f: f.write(script)
        results.setdefault(i, []).append(timed([prog, path, "-Y", "-H"]))
    results.setdefault("bash", []).append(timed(["bash", "-c", BASH]))

theirs = results["bash"]
print("%-34s %8s %8s %7s %6s  %s" % ("case (%d steps)" % N, "wall s", "(med)", "CPU s",
                                     "speed", "result"))
for i, (name, script) in enumerate(CASES):
    ours = results[i]
    same = "same" if ours[0][2] == theirs[0][2] else "DIFFERS: %r / %r" % (ours[0][2][:60],
                                                                          theirs[0][2][:60])
    if any(r[3] for r in ours): same += " (failed)"
    print("%-34s %8.3f %8.3f %7.3f %6.2f  %s" % (
        name, min(r[0] for r in ours), statistics.median(r[0] for r in ours),
        min(r[1] for r in ours), min(r[0] for r in theirs) / min(r[0] for r in ours), same))
print("%-34s %8.3f %8.3f %7.3f %6s  %s" % (
    "bash", min(r[0] for r in theirs), statistics.median(r[0] for r in theirs),
    min(r[1] for r in theirs), "", theirs[0][2].decode()))
PY
