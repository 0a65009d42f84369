# What the benchmark scripts share, sourced after `set -eu`:
#   bench_init BUILD_DIR TOOL...
# sets build (absolute), prog (the program, which must be there), work (a fresh directory
# holding src, dst and home, removed when the script ends) and exports BENCH (this
# directory) and WORK, with PYTHONPATH such that python3 finds benchlib; it stops when a
# TOOL is missing.

bench_init() {
    build=$(cd "${1:-build}" && pwd)
    shift
    prog=$build/tolvex
    [ -x "$prog" ] || { echo "no $prog" >&2; exit 1; }
    for c in "$@"; do
        command -v "$c" >/dev/null || { echo "needs $c (of: $*)" >&2; exit 1; }
    done
    work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
    mkdir -p "$work/src" "$work/dst" "$work/home"
    BENCH=$(cd "$(dirname "$0")" && pwd)
    WORK=$work
    PYTHONPATH="$BENCH${PYTHONPATH:+:$PYTHONPATH}"
    export BENCH WORK PYTHONPATH
}
