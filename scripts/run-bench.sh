#!/bin/sh
# Runs every benchmark: bench/*.sh scripts (not the library they source) and the bench_*
# programs in build dir $1.
set -e
dir=$1
for s in bench/*.sh; do
  [ -f "$s" ] || continue
  [ "$s" = bench/benchlib.sh ] && continue
  echo "== $s"; sh "$s" "$dir"
done
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"; "$b"
done
