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

# bench_files MIB: src/random.bin (random bytes) and src/text.txt (words), MIB MiB each.
bench_files() {
    head -c $(($1 * 1048576)) /dev/urandom > "$work/src/random.bin"
    python3 -c 'import benchlib, sys; benchlib.words_text(sys.argv[1], sys.argv[2])' \
        "$work/src/text.txt" "$1"
}

# tcp_run WHO FILE "RECEIVER" "SENDER": one benchlib.tcp_pair run of FILE, its result line
# ("WHO FILE wall cpu status ok|DIFFERS") appended to $results.
tcp_run() {
    rm -f "$work/dst/$2"
    out=$(python3 -c 'import benchlib, sys; benchlib.tcp_pair(*sys.argv[1:])' "$3" "$4" "$2")
    if cmp -s "$work/src/$2" "$work/dst/$2"; then ok=ok; else ok=DIFFERS; fi
    echo "$1 $2 $out $ok" >> "$results"
}
