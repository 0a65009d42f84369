#!/bin/sh
# Runs every fuzz target in build dir $1 for $2 seconds from its seed corpus.
set -e
dir=$1; secs=${2:-60}
found=0
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  found=1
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
[ $found = 1 ] || echo "no fuzz targets"
