#!/usr/bin/env bash
# Prints one line per output form of a whole scan of the CPython 3.13
# standard library: the form, the exit status and the SHA-256 of standard
# output and of standard error. Run it with two builds and diff the results
# to show that a change leaves every byte of every output as it was.
#
#   scripts/output_digests.sh [DOVO_BINARY]   (default: build/release/dovo)
#
# The elapsed time of the text report's "Total time" line is masked; every
# other byte counts.
set -euo pipefail
cd "$(dirname "$0")/.."
dovo=$(realpath "${1:-build/release/dovo}")
stdlib=$(PYENV_VERSION=3.13.0 python3.13 -c "import sysconfig;print(sysconfig.get_paths()['stdlib'])")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

forms=(
  "json|--json --keep-going"
  "json-strict|--json"
  "text|--keep-going --color never"
  "text-color|--keep-going --color always"
  "text-source|--keep-going --show-source --color always"
  "summary-text|--keep-going --summary-only --color never"
  "summary-json|--keep-going --summary-only --json"
  "json-workers-1|--json --keep-going --workers 1"
  "json-min-lines-8|--json --keep-going --min-lines 8 --same-file"
  "json-keep-all|--json --keep-going --no-ignore-comments --no-ignore-docstrings --no-ignore-imports --no-ignore-signatures"
  "list-files|--list-files"
  "list-files-json|--list-files --json"
  "show-config|--show-config"
  "show-config-json|--show-config --json"
  "capabilities-extra|--capabilities"
  "usage-error|--min-lines 0"
  "config-error-json|--json --config /nonexistent/pyproject.toml"
)
for entry in "${forms[@]}"; do
  name=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  status=0
  (cd "$stdlib" && "$dovo" "${args[@]}" .) >"$work/out" 2>"$work/err" || status=$?
  sed -i -E 's/^(Total time: ).*/\1{elapsed}/' "$work/out"
  printf '%-18s status %d  stdout %s  stderr %s\n' "$name" "$status" \
    "$(sha256sum <"$work/out" | cut -c1-16)" "$(sha256sum <"$work/err" | cut -c1-16)"
done
status=0
"$dovo" --capabilities >"$work/out" 2>"$work/err" || status=$?
printf '%-18s status %d  stdout %s  stderr %s\n' capabilities "$status" \
  "$(sha256sum <"$work/out" | cut -c1-16)" "$(sha256sum <"$work/err" | cut -c1-16)"
