#!/usr/bin/env bash
# Benchmarks dovo side by side with the peer jscpd 5.3.2 on the CPython 3.13
# standard library without site-packages, and shows how dovo's time and
# memory grow with its input.
#
#   scripts/bench_peer.sh [--runs N] [--reference DOVO] [--reference-stages TOOL]
#                         [--skip PART]...
#
# Parts, in order (each can be skipped with --skip NAME):
#   peer     dovo --json --keep-going --no-config --workers 2 and
#            jscpd --format python --min-lines 4 --min-tokens 20 --mode weak
#            --reporters json --output DIR --no-colors, taking turns, N runs
#            each (default 3): median wall times, their ratio, peak RSS.
#   digests  SHA-256 of dovo's JSON with 1, 2 and 4 workers, which must be
#            identical; with --reference, also that of another dovo binary
#            (say, a build of the main branch), which must match too.
#   stages   the stage timings of dovo_stages with 1 and 2 workers, N runs
#            each taking turns, and the medians of: the preparation rate on
#            one worker, the gain from a second worker on preparation and
#            corpus together, and the sum of the stages after preparation
#            with two workers. The gain is the median of the paired runs'
#            gains (each two-worker run against the one-worker run just
#            before it), as the machine's speed moves between pairs more
#            than within one; the ratio of the two medians is shown too. With --reference-stages, also that
#            sum from the stage tool of an earlier build, run here in turn,
#            and the ratio of the two.
#   copies   1, 2, 4 and 8 hard-linked copies of the corpus: time (the
#            median of three scans) and peak RSS.
#   worst    one line repeated, many identical small files, one long line and
#            lines nested to the parser's limits, each at four sizes that
#            double: time (the median of three scans) and peak RSS.
#   ansible  the output-heavy tree of Debian's ansible 7.7.0 (fetched with
#            apt-get download into build/tools/ansible the first time):
#            the JSON scan and --summary-only, time, peak RSS and output size.
#
# Ends with the targets and whether this run met each.
#
# Builds the release binaries, installs jscpd into build/tools/jscpd with npm
# when it is not there, and works in a temporary folder that it removes. Wall
# times on a shared machine vary: compare figures from one run of this script.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

runs=3
reference=""
reference_stages=""
declare -A skip=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --reference) reference=$(realpath "$2"); shift 2 ;;
    --reference-stages) reference_stages=$(realpath "$2"); shift 2 ;;
    --skip) skip[$2]=1; shift 2 ;;
    *)
      sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
      exit 2
      ;;
  esac
done
wanted() { [ -z "${skip[$1]:-}" ]; }

stdlib=$(PYENV_VERSION=3.13.0 python3.13 -c "import sysconfig;print(sysconfig.get_paths()['stdlib'])")
if [ ! -d "$stdlib" ]; then
  echo "bench_peer: no standard library folder found for python3.13" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench_peer: /usr/bin/time is missing; install it with: apt-get install time" >&2
    exit 1
  fi
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time; } >/dev/null
fi

scripts/bootstrap
{ cmake --preset release -DDOVO_TESTS=OFF && cmake --build --preset release --target dovo dovo_stages; } >/dev/null
dovo="$top/build/release/dovo"
stages="$top/build/release/dovo_stages"
jscpd="$top/build/tools/jscpd/node_modules/.bin/jscpd"
if wanted peer && [ ! -x "$jscpd" ]; then
  # npm writes its package files into the tool folder, not the repository.
  npm i -E jscpd@5.3.2 --prefix "$top/build/tools/jscpd" --no-audit --no-fund >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus: the standard library less site-packages, as hard links (a copy
# when the temporary folder is on another file system).
corpus="$work/stdlib"
mkdir -p "$corpus"
for entry in "$stdlib"/*; do
  [ "$(basename "$entry")" = site-packages ] && continue
  cp -al "$entry" "$corpus/" 2>/dev/null || cp -a "$entry" "$corpus/"
done
py_files=$(find "$corpus" -name '*.py' | wc -l)
py_bytes=$(find "$corpus" -name '*.py' -printf '%s\n' | awk '{ s += $1 } END { print s }')

# Runs a command once: prints "wall-seconds peak-kilobytes status". Its
# standard output goes to $1, its standard error to $work/stderr.
measure() {
  local out=$1 start end status=0
  shift
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >"$out" 2>"$work/stderr" || status=$?
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v kb="$(tail -n 1 "$work/rss")" -v status="$status" \
    'BEGIN { printf "%.3f %d %d\n", ns / 1e9, kb, status }'
}

# dovo's statuses: 0 clean, 1 findings, 2 an incomplete scan (the standard
# library holds a few files that do not parse). A report must exist.
check_dovo() {
  local status=$1 report=$2
  if [ "$status" -gt 2 ] || [ "$(head -c 1 "$report")" != "{" ]; then
    echo "bench_peer: dovo exited with status $status" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The targets this run measured, each as "met" or "MISSED" and a description;
# printed at the end. `check` records one: DESCRIPTION and an awk condition
# over the variables given after it as NAME=VALUE.
targets=()
check() {
  local description=$1 condition=$2
  shift 2
  local assignments=()
  for pair in "$@"; do assignments+=(-v "$pair"); done
  if awk "${assignments[@]}" "BEGIN { exit !($condition) }"; then
    targets+=("  met     $description")
  else
    targets+=("  MISSED  $description")
  fi
}
mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
digest() { sha256sum "$1" | cut -c1-16; }

echo "corpus: $stdlib without site-packages: $py_files files, $(mib $((py_bytes / 1024))) MiB"

if wanted peer; then
  echo
  echo "side by side, $runs runs each, taking turns:"
  echo "  dovo  --json --keep-going --no-config --workers 2"
  echo "  jscpd --format python --min-lines 4 --min-tokens 20 --mode weak --reporters json --no-colors"
  : >"$work/dovo-times"
  : >"$work/jscpd-times"
  dovo_rss=0 jscpd_rss=0
  for ((i = 1; i <= runs; i++)); do
    read -r wall rss status < <(measure "$work/peer.json" \
      "$dovo" --json --keep-going --no-config --workers 2 "$corpus")
    check_dovo "$status" "$work/peer.json"
    echo "$wall" >>"$work/dovo-times"
    [ "$rss" -gt "$dovo_rss" ] && dovo_rss=$rss
    rm -rf "$work/jscpd-out"
    read -r wall rss status < <(measure "$work/jscpd.log" "$jscpd" --format python \
      --min-lines 4 --min-tokens 20 --mode weak --reporters json --output "$work/jscpd-out" \
      --no-colors "$corpus")
    if [ "$status" -ne 0 ] || [ ! -s "$work/jscpd-out/jscpd-report.json" ]; then
      echo "bench_peer: jscpd exited with status $status" >&2
      cat "$work/stderr" "$work/jscpd.log" >&2
      exit 1
    fi
    echo "$wall" >>"$work/jscpd-times"
    [ "$rss" -gt "$jscpd_rss" ] && jscpd_rss=$rss
  done
  dovo_median=$(median <"$work/dovo-times")
  jscpd_median=$(median <"$work/jscpd-times")
  printf "  dovo   median %7.3f s  (runs: %s)  peak %7s MiB\n" "$dovo_median" \
    "$(paste -sd ' ' "$work/dovo-times")" "$(mib "$dovo_rss")"
  printf "  jscpd  median %7.3f s  (runs: %s)  peak %7s MiB\n" "$jscpd_median" \
    "$(paste -sd ' ' "$work/jscpd-times")" "$(mib "$jscpd_rss")"
  awk -v d="$dovo_median" -v j="$jscpd_median" -v dr="$dovo_rss" -v jr="$jscpd_rss" \
    'BEGIN { printf "  dovo is %.1f times faster and uses %.1f times less memory\n", j / d, jr / dr }'
  check "$(awk -v d="$dovo_median" -v j="$jscpd_median" \
    'BEGIN { printf "dovo at least 15 times faster than jscpd: %.1f times", j / d }')" \
    "j / d >= 15" d="$dovo_median" j="$jscpd_median"
fi

if wanted digests; then
  echo
  echo "dovo JSON digests (--json --keep-going --no-config):"
  for workers in 1 2 4; do
    read -r _ _ status < <(measure "$work/workers-$workers.json" \
      "$dovo" --json --keep-going --no-config --workers "$workers" "$corpus")
    check_dovo "$status" "$work/workers-$workers.json"
    printf "  workers %d  %s  %d bytes\n" "$workers" "$(digest "$work/workers-$workers.json")" \
      "$(wc -c <"$work/workers-$workers.json")"
  done
  if ! cmp -s "$work/workers-1.json" "$work/workers-2.json" ||
    ! cmp -s "$work/workers-1.json" "$work/workers-4.json"; then
    echo "bench_peer: the JSON reports of 1, 2 and 4 workers differ" >&2
    exit 1
  fi
  echo "  identical for 1, 2 and 4 workers"
  if [ -n "$reference" ]; then
    read -r _ _ status < <(measure "$work/reference.json" \
      "$reference" --json --keep-going --no-config --workers 2 "$corpus")
    check_dovo "$status" "$work/reference.json"
    printf "  reference %s  %s\n" "$(digest "$work/reference.json")" "$reference"
    if ! cmp -s "$work/workers-1.json" "$work/reference.json"; then
      echo "bench_peer: the JSON report differs from the reference binary's" >&2
      exit 1
    fi
    echo "  identical to the reference"
  fi
fi

if wanted stages; then
  echo
  prep() { awk '$1 == "preparation" { print $2 }' "$1"; }
  # With a pool of workers the corpus is built while preparation runs, and
  # with one worker after it: the gain from a second worker compares the two
  # stages together, the same work either way.
  prep_corpus() { awk '$1 == "preparation" || $1 == "corpus" { s += $2 } END { print s }' "$1"; }
  # The stages after preparation, up to the total: whatever an earlier
  # build's tool called them.
  sequential() {
    awk '$1 == "total" { on = 0 } on { s += $(NF - 1) } $1 == "preparation" { on = 1 }
         END { print s }' "$1"
  }
  # N runs of each, taking turns; the median of each figure.
  : >"$work/prep-1" && : >"$work/both-1" && : >"$work/both-2" && : >"$work/gain"
  : >"$work/rest-2" && : >"$work/rest-reference"
  for ((i = 1; i <= runs; i++)); do
    "$stages" --workers 1 "$corpus" >"$work/stages-1.txt"
    "$stages" --workers 2 "$corpus" >"$work/stages-2.txt"
    prep "$work/stages-1.txt" >>"$work/prep-1"
    prep_corpus "$work/stages-1.txt" >>"$work/both-1"
    prep_corpus "$work/stages-2.txt" >>"$work/both-2"
    awk -v a="$(prep_corpus "$work/stages-1.txt")" -v b="$(prep_corpus "$work/stages-2.txt")" \
      'BEGIN { printf "%.2f\n", a / b }' >>"$work/gain"
    sequential "$work/stages-2.txt" >>"$work/rest-2"
    if [ -n "$reference_stages" ]; then
      "$reference_stages" --workers 2 "$corpus" >"$work/stages-reference.txt"
      sequential "$work/stages-reference.txt" >>"$work/rest-reference"
    fi
  done
  echo "the last of $runs stage runs of each, taking turns:"
  cat "$work/stages-1.txt" "$work/stages-2.txt"
  [ -n "$reference_stages" ] && cat "$work/stages-reference.txt"
  one=$(median <"$work/prep-1") rest=$(median <"$work/rest-2")
  both_one=$(median <"$work/both-1") both_two=$(median <"$work/both-2")
  gain=$(median <"$work/gain")
  awk -v one="$one" -v a="$both_one" -v b="$both_two" -v bytes="$py_bytes" -v rest="$rest" 'BEGIN {
      printf "medians: preparation %.1f MB/s on one worker; preparation and corpus %.1f ms on one,",
        bytes / 1e6 / (one / 1e3), a
      printf " %.1f ms on two (%.2f times); stages after preparation, two workers: %.1f ms\n",
        b, a / b, rest }'
  echo "gain from a second worker on preparation and corpus, run by run: $(tr '\n' ' ' <"$work/gain")"
  check "$(awk -v one="$one" -v bytes="$py_bytes" \
    'BEGIN { printf "preparation at least 120 MB/s on one worker: %.1f MB/s", bytes / 1e6 / (one / 1e3) }')" \
    "bytes / 1e6 / (one / 1e3) >= 120" one="$one" bytes="$py_bytes"
  check "$(awk -v g="$gain" \
    'BEGIN { printf "two workers at least 1.8 times one on preparation and corpus: %.2f times (median of the pairs)", g }')" \
    "g >= 1.8" g="$gain"
  if [ -n "$reference_stages" ]; then
    before=$(median <"$work/rest-reference")
    echo "medians: the same stages with $reference_stages: $before ms"
    check "$(awk -v a="$rest" -v b="$before" \
      'BEGIN { printf "stages after preparation at most a quarter of the earlier build'"'"'s: %.2f of it", a / b }')" \
      "a / b <= 0.25" a="$rest" b="$before"
  fi
fi

# Dovo's scans of a folder as one line of a table: the size, time, peak
# memory and the growth of both over the previous line.
previous_wall="" previous_rss=""
scale_row() {
  local label=$1 folder=$2 wall rss status i
  # The median of three scans: one scan held up by the machine's other work
  # would otherwise make a doubling look superlinear. The peak is the same
  # each time; the last one's is kept.
  : >"$work/scale-walls"
  for i in 1 2 3; do
    read -r wall rss status < <(measure "$work/scale.json" \
      "$dovo" --json --keep-going --no-config --workers 2 "$folder")
    check_dovo "$status" "$work/scale.json"
    echo "$wall" >>"$work/scale-walls"
  done
  wall=$(median <"$work/scale-walls")
  if [ -n "$previous_wall" ]; then
    awk -v l="$label" -v w="$wall" -v r="$rss" -v pw="$previous_wall" -v pr="$previous_rss" \
      'BEGIN { printf "  %-22s %8.3f s %9.1f MiB   x%.2f time, x%.2f memory\n",
               l, w, r / 1024, w / (pw > 0.001 ? pw : 0.001), r / pr }'
  else
    awk -v l="$label" -v w="$wall" -v r="$rss" \
      'BEGIN { printf "  %-22s %8.3f s %9.1f MiB\n", l, w, r / 1024 }'
  fi
  if [ -n "$previous_wall" ]; then
    time_growth=$(awk -v w="$wall" -v pw="$previous_wall" 'BEGIN { print w / (pw > 0.001 ? pw : 0.001) }')
    memory_growth=$(awk -v r="$rss" -v pr="$previous_rss" 'BEGIN { print r / pr }')
  fi
  previous_wall=$wall previous_rss=$rss last_rss=$rss
}

# After a series of doublings: its last step grew time and memory at most
# 2.5 times (a little above 2 for the noise of a shared machine).
check_growth() {
  check "$(printf '%s near-linear: the last doubling took x%.2f time, x%.2f memory' \
    "$1" "$time_growth" "$memory_growth")" "t <= 2.5 && m <= 2.5" \
    t="$time_growth" m="$memory_growth"
}

if wanted copies; then
  echo
  echo "copies of the corpus (hard links), dovo --json --keep-going --no-config --workers 2:"
  previous_wall="" previous_rss=""
  mkdir -p "$work/copies"
  made=0
  for count in 1 2 4 8; do
    for ((; made < count; made++)); do cp -al "$corpus" "$work/copies/copy$made"; done
    scale_row "$count cop$([ "$count" = 1 ] && echo y || echo ies)" "$work/copies"
  done
  rm -rf "$work/copies"
  check "$(printf 'peak memory at 8 copies at most 500 MiB: %s MiB' "$(mib "$last_rss")")" \
    "kb <= 500 * 1024" kb="$last_rss"
  check_growth "copies"
fi

# One worst case at four sizes that double: `maker DIR SIZE` writes its tree
# into DIR, which is scanned and removed.
worst_series() {
  local name=$1 unit=$2 maker=$3 size
  shift 3
  echo " $name:"
  previous_wall="" previous_rss=""
  for size in "$@"; do
    mkdir -p "$work/worst"
    "$maker" "$work/worst" "$size"
    scale_row "$size $unit" "$work/worst"
    rm -rf "$work/worst"
  done
  check_growth "$name"
}

make_repeated() {
  awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) print "total += 1" }' >"$1/lines.py"
}

make_identical() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
text = ("def step(state):\n"
        + "".join(f"    state.value_{i} = state.value_{i} + {i}\n" for i in range(6))
        + "    return state\n")
# A real file per folder of 1,000 and hard links to it: a file system caps
# the links of one file.
for i in range(count):
    folder = os.path.join(root, f"d{i // 1000}")
    if i % 1000 == 0:
        os.makedirs(folder)
        first = os.path.join(folder, f"m{i}.py")
        with open(first, "w") as f:
            f.write(text)
    else:
        os.link(first, os.path.join(folder, f"m{i}.py"))
EOF
}

# A list of numbers on one line.
make_long() {
  python3 - "$1/line.py" "$2" <<'EOF'
import sys
path, megabytes = sys.argv[1], float(sys.argv[2])
items = int(megabytes * 1e6 / 3)
with open(path, "w") as f:
    f.write("values = [" + "0, " * items + "]\n")
EOF
}

# Blocks one level short of the indentation limit, with an expression one
# level short of the bracket limit at the bottom, repeated.
make_nested() {
  python3 - "$1/deep.py" "$2" <<'EOF'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    for n in range(count):
        for depth in range(99):
            f.write(" " * depth + f"if v{n}_{depth}:\n")
        f.write(" " * 99 + "x = " + "(" * 190 + str(n) + ")" * 190 + "\n")
EOF
}

if wanted worst; then
  echo
  echo "worst cases, dovo --json --keep-going --no-config --workers 2:"
  worst_series "one line repeated" lines make_repeated 250000 500000 1000000 2000000
  worst_series "identical small files" files make_identical 12500 25000 50000 100000
  worst_series "one long line" MB make_long 12.5 25 50 100
  worst_series "deep nesting" nests make_nested 500 1000 2000 4000
fi

if wanted ansible; then
  echo
  # The package of Debian 12, 6.07 M lines of Python, mostly generated
  # tables: a report of several gigabytes.
  tree="$top/build/tools/ansible/tree"
  if [ ! -d "$tree" ]; then
    mkdir -p "$top/build/tools/ansible"
    (cd "$top/build/tools/ansible" && apt-get download ansible >/dev/null 2>&1)
    deb=$(ls "$top"/build/tools/ansible/ansible_*.deb)
    if [ "$(dpkg-deb -f "$deb" Version | cut -d+ -f1)" != 7.7.0 ]; then
      echo "bench_peer: apt-get download ansible gave $(dpkg-deb -f "$deb" Version), not 7.7.0" >&2
      exit 1
    fi
    dpkg-deb -x "$deb" "$tree"
  fi
  echo "ansible 7.7.0: $(find "$tree" -name '*.py' | wc -l) files, dovo --keep-going --no-config --workers 2:"
  read -r wall rss status < <(measure "$work/ansible.json" \
    "$dovo" --json --keep-going --no-config --workers 2 "$tree")
  check_dovo "$status" "$work/ansible.json"
  bytes=$(wc -c <"$work/ansible.json")
  rm -f "$work/ansible.json"
  printf "  --json          %8.3f s %9.1f MiB peak, %.1f MiB of output, peak %.2f times the output\n" \
    "$wall" "$(mib "$rss")" "$(mib $((bytes / 1024)))" \
    "$(awk -v r="$rss" -v b="$bytes" 'BEGIN { print r * 1024 / b }')"
  check "$(printf 'ansible JSON in at most 25 s: %.1f s' "$wall")" "w <= 25" w="$wall"
  check "$(awk -v r="$rss" -v b="$bytes" \
    'BEGIN { printf "ansible JSON peak at most 1.5 times its output: %.2f times", r * 1024 / b }')" \
    "r * 1024 <= 1.5 * b" r="$rss" b="$bytes"
  read -r wall rss status < <(measure "$work/ansible.txt" \
    "$dovo" --summary-only --keep-going --no-config --workers 2 "$tree")
  if [ "$status" -gt 1 ]; then
    echo "bench_peer: dovo --summary-only exited with status $status" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  printf "  --summary-only  %8.3f s %9.1f MiB peak\n" "$wall" "$(mib "$rss")"
  check "$(printf 'ansible --summary-only in at most 10 s: %.1f s' "$wall")" "w <= 10" w="$wall"
  check "$(printf 'ansible --summary-only peak at most 1 GB: %s MiB' "$(mib "$rss")")" \
    "r * 1024 <= 1e9" r="$rss"
fi

if [ ${#targets[@]} -gt 0 ]; then
  echo
  echo "targets:"
  printf '%s\n' "${targets[@]}"
fi
