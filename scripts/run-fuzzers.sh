#!/bin/sh
# Runs every fuzz target in build dir $1 from its seed corpus, sharing $2 seconds between them
# (each gets an equal share, at least 10 s).
set -e
dir=$1; total=${2:-480}
n=0
for f in "$dir"/fuzz_*; do [ -x "$f" ] && n=$((n + 1)); done
[ $n -gt 0 ] || { echo "no fuzz targets"; exit 0; }
secs=$((total / n)); [ $secs -ge 10 ] || secs=10
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f" | sed 's/^fuzz_//')
  seeds=tests/fuzz/corpus/$name
  work=$dir/corpus-$name
  mkdir -p "$work"
  echo "== fuzz $name for ${secs}s"
  if [ -d "$seeds" ]; then
    "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 "$work" "$seeds"
  else
    "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 "$work"
  fi
done
