#!/usr/bin/env bash
# Runs the hook of .pre-commit-hooks.yaml through the pre-commit tool, as a
# project that uses it would: in a temporary git repository holding a small
# Python project, `pre-commit try-repo` against a clone of this repository's
# HEAD, with the built dovo on the PATH.
#
#   scripts/test_precommit.sh [DOVO_BINARY]   (default: build/release/dovo)
#
# The hook is read from the clone, so only committed changes to it are tested.
# Installs Debian's pre-commit package when it is missing (apt-get, as root);
# otherwise install it first, for instance with `sudo apt-get install pre-commit`.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
dovo=$(realpath "${1:-build/release/dovo}")
if [ ! -x "$dovo" ]; then
  echo "test_precommit: no dovo binary at $dovo; build it first (scripts/test or scripts/run)" >&2
  exit 1
fi

if ! command -v pre-commit >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "test_precommit: pre-commit is missing; install it with: sudo apt-get install pre-commit" >&2
    exit 1
  fi
  echo "test_precommit: installing pre-commit" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq pre-commit >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$dovo" "$work/bin/dovo"
export PATH="$work/bin:$PATH"
export PRE_COMMIT_HOME="$work/cache"
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid
git clone -q "$top" "$work/hooks"

project="$work/project"
mkdir -p "$project/shop"
cd "$project"
git init -q
cat >pyproject.toml <<'EOF'
[project]
name = "shop"
version = "0.1.0"

[tool.dovo]
min-lines = 4
EOF
cat >shop/orders.py <<'EOF'
def order_total(lines):
    total = 0
    for line in lines:
        price = line.unit_price * line.quantity
        if line.discount:
            price -= price * line.discount
        total += price
    return round(total, 2)
EOF
git add -A
git commit -q -m "orders"

passed=0
failed=0
# check NAME EXPECTED_STATUS TEXT...: runs the hook on what is staged; the
# status must match and the output must hold every TEXT.
check() {
  local name=$1 expected=$2 status=0 text
  shift 2
  pre-commit try-repo "$work/hooks" dovo --color never >"$work/out" 2>&1 || status=$?
  local ok=1
  [ "$status" -eq "$expected" ] || ok=0
  for text in "$@"; do grep -qF -- "$text" "$work/out" || ok=0; done
  if [ "$ok" -eq 1 ]; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name (status $status, expected $expected; wanted: $*)"
    sed 's/^/  | /' "$work/out"
  fi
}

# A staged copy of committed code: the hook scans the whole project, not only
# the staged file, so it finds the pair and fails with the report.
sed 's/order_total/invoice_total/' shop/orders.py >shop/invoices.py
git add shop/invoices.py
check "a duplicate fails the hook with the report" 1 \
  "Failed" "DUP001 7 duplicated lines" "shop/invoices.py:2-8" "shop/orders.py:2-8"

cat >shop/invoices.py <<'EOF'
def invoice_total(lines):
    return sum(line.amount for line in lines)
EOF
git add shop/invoices.py
check "a clean tree passes" 0 "Passed"

# The duplicate committed anyway; a commit that touches no Python file and no
# pyproject.toml does not run the hook.
sed 's/order_total/invoice_total/' shop/orders.py >shop/invoices.py
git add shop/invoices.py
git commit -q -m "invoices"
echo "notes" >NOTES.txt
git add NOTES.txt
check "a commit without Python files skips the hook" 0 "Skipped"

echo "precommit: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
