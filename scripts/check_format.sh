#!/usr/bin/env bash
# Fails when a tracked C++ file under src, tests, tools or bench differs from
# what clang-format makes of it with the repository's .clang-format, and lists
# those files. Fix them with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap --format

status=0
output=$(git ls-files -z -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'tools/*.h' \
  'tools/*.cpp' 'bench/*.h' 'bench/*.cpp' | xargs -0 clang-format --dry-run -Werror 2>&1) ||
  status=$?
rejected=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
  <<<"$output" | sort -u)

if [ -n "$rejected" ]; then
  echo "check_format: these files need clang-format -i:" >&2
  sed 's/^/  /' <<<"$rejected" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "$output" >&2
  exit "$status"
fi
echo "check_format: every C++ file is formatted"
