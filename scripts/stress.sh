#!/bin/sh
# The suite under load: RUNS runs of the whole suite in build directory $1, each while a
# second copy runs at the same time from build directory $2, both with twice as many
# parallel tests as the machine has cores.  Every test that failed even once, in either
# copy, is named at the end, and then the script fails.
set -u
one=$1
two=$2
runs=${3:-5}
jobs=$(( $(nproc) * 2 ))
failed=""
for i in $(seq 1 "$runs"); do
  echo "== run $i of $runs: $one and $two, ctest -j $jobs each"
  (cd "$one" && ctest -j "$jobs" --timeout 600 --output-on-failure >"stress-$i.log" 2>&1) &
  a=$!
  (cd "$two" && ctest -j "$jobs" --timeout 600 --output-on-failure >"stress-$i.log" 2>&1) &
  b=$!
  wait $a
  wait $b
  for d in "$one" "$two"; do
    f=$(sed -n '/^The following tests FAILED:/,$p' "$d/stress-$i.log" | grep -E '^[[:space:]]+[0-9]+ - ' |
        sed 's/^[[:space:]]*[0-9]* - //')
    if [ -n "$f" ]; then
      echo "$f" | sed "s|^|   failed in $d (run $i): |"
      failed="$failed
$f"
    elif ! grep -q '^100% tests passed' "$d/stress-$i.log"; then
      echo "   $d (run $i): ctest did not finish; see $d/stress-$i.log"
      failed="$failed
(ctest in $d, run $i)"
    fi
  done
done
if [ -n "$failed" ]; then
  echo "== tests that failed at least once:"
  echo "$failed" | sed '/^$/d' | sort | uniq -c
  exit 1
fi
echo "== every test passed in all $runs runs of both copies"
