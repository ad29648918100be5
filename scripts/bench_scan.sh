#!/usr/bin/env bash
# Times a full scan of the CPython 3.13 standard library.
#
#   scripts/bench_scan.sh [RUNS]
#
# Builds the release binary and the stage tool, then runs
# "dovo --json --keep-going --workers W" over the standard library for W = 1
# and 2, RUNS times each (default 3), and prints the best wall time and the
# largest peak resident memory of each worker count. The two JSON reports
# must be byte-identical. Finally prints the stage timings of dovo_stages.
# Timings on a shared machine vary; compare figures from one run of this
# script rather than across runs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
runs=${1:-3}

stdlib=$(PYENV_VERSION=3.13.0 python3.13 -c "import sysconfig;print(sysconfig.get_paths()['stdlib'])")
if [ ! -d "$stdlib" ]; then
  echo "bench_scan: no standard library folder found for python3.13" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  echo "bench_scan: /usr/bin/time is missing; install it with: apt-get install time" >&2
  exit 1
fi

scripts/bootstrap
{ cmake --preset release -DDOVO_TESTS=OFF && cmake --build --preset release --target dovo dovo_stages; } >/dev/null
dovo="$top/build/release/dovo"
stages="$top/build/release/dovo_stages"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed scan: wall seconds and peak resident kilobytes on one line.
timed_scan() {
  local workers=$1 out=$2
  local start end status=0
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$dovo" --json --keep-going --workers "$workers" "$stdlib" \
    >"$out" 2>"$work/stderr.txt" || status=$?
  end=$(date +%s%N)
  # 2 is an incomplete scan: the standard library holds a few files that do
  # not parse or are not UTF-8. Anything else, or no report, is a failure.
  if [ "$status" -gt 2 ] || [ "$(head -c 1 "$out")" != "{" ]; then
    echo "bench_scan: dovo exited with status $status" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  local rss
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  awk -v ns=$((end - start)) -v rss="$rss" 'BEGIN { printf "%.3f %d\n", ns / 1e9, rss }'
}

echo "standard library: $stdlib"
echo "scan: dovo --json --keep-going --workers W (best of $runs)"
declare -A best_wall
for workers in 1 2; do
  best="" peak=0
  for ((i = 0; i < runs; i++)); do
    timed_scan "$workers" "$work/report-$workers.json" >"$work/run.txt"
    read -r wall rss <"$work/run.txt"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
  done
  best_wall[$workers]=$best
  printf "  workers %d: %8.3f s, peak %7.1f MiB\n" "$workers" "$best" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
done
awk -v one="${best_wall[1]}" -v two="${best_wall[2]}" \
  'BEGIN { printf "  speed-up with 2 workers: %.2fx\n", one / two }'

if cmp -s "$work/report-1.json" "$work/report-2.json"; then
  echo "  reports identical ($(wc -c <"$work/report-1.json") bytes)"
else
  echo "bench_scan: the reports of 1 and 2 workers differ" >&2
  exit 1
fi

echo
"$stages" --workers 1 "$stdlib"
"$stages" --workers 2 "$stdlib"
