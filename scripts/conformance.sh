#!/usr/bin/env bash
# Compares the project's parser with python3.13's ast.parse, file by file,
# over the local CPython standard library: both must accept and reject the
# same files. Not part of CI. Usage: scripts/conformance.sh [PYPARSE_CHECK]
# (default: build/parser/pyparse_check). Prints every disagreement and the
# counts; exits 1 when any file disagrees.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
checker=${1:-build/parser/pyparse_check}
python=(env PYENV_VERSION=3.13.0 python3.13)
stdlib=$("${python[@]}" -c "import sysconfig; print(sysconfig.get_paths()['stdlib'])")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${python[@]}" scripts/conformance_oracle.py "$stdlib" | sort -k2 >"$work/oracle"
# The tool prints "OK path" or "ERR path: message at ..."; keep verdict and path.
"$checker" "$stdlib" >"$work/raw" || true
grep -E '^(OK|ERR) ' "$work/raw" | sed -E 's/^(ERR [^:]*\.py): .*/\1/' | sort -k2 >"$work/ours"

join -1 2 -2 2 "$work/oracle" "$work/ours" >"$work/joined"
awk '$2 != $3 { print "DISAGREE " $1 ": ast.parse " $2 ", ours " $3 }' "$work/joined"
tail -n 1 "$work/raw"
awk '
    { total++ }
    $2 == $3 { agree++ }
    $2 == "OK" && $3 == "OK" { both_ok++ }
    $2 == "ERR" && $3 == "ERR" { both_err++ }
    $2 == "OK" && $3 == "ERR" { we_reject++ }
    $2 == "ERR" && $3 == "OK" { we_accept++ }
    END {
        printf "%d files: %d agree (%d accepted by both, %d rejected by both), %d disagree (%d rejected only by us, %d accepted only by us)\n",
            total, agree, both_ok, both_err, total - agree, we_reject, we_accept
        exit (total == agree) ? 0 : 1
    }' "$work/joined"
