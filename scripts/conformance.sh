#!/usr/bin/env bash
# Compares the project's parser with python3.13's ast.parse, file by file,
# over the local CPython standard library: both must accept and reject the
# same files (each file's text read as UTF-8, as dovo reads it). Not part of
# CI. Usage: scripts/conformance.sh [PYPARSE_CHECK] (default:
# build/release/pyparse_check, built by "cmake --build --preset release").
# Prints every disagreement and the counts; then compares, for every file
# both accept, the statement dump with the statements of Python's ast
# (kinds, byte ranges, nesting, plain strings). Then it judges generated
# modules at Python's nesting limits (one level below and one above), and
# the future-import and encoding cases (with PYODIDE=DIR, a folder holding
# the npm package pyodide, the future imports are judged afresh by CPython
# 3.15). With MUTANTS=N in the environment it also judges N mutated modules
# (one token deleted, duplicated, swapped or replaced), which tests the
# reject side. Exits 1 when anything disagrees.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
checker=${1:-build/release/pyparse_check}
python=(env PYENV_VERSION=3.13.0 python3.13)
stdlib=$("${python[@]}" -c "import sysconfig; print(sysconfig.get_paths()['stdlib'])")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

verdicts() {  # DIRECTORY LABEL: accept/reject agreement over DIRECTORY
    "${python[@]}" scripts/conformance_oracle.py "$1" | sort -k2 >"$work/oracle"
    # The tool prints "OK path" or "ERR path: message at ..."; keep verdict and path.
    "$checker" "$1" >"$work/raw" || true
    grep -E '^(OK|ERR) ' "$work/raw" | sed -E 's/^(ERR [^:]*\.py): .*/\1/' | sort -k2 >"$work/ours"
    join -1 2 -2 2 "$work/oracle" "$work/ours" >"$work/joined"
    awk '$2 != $3 { print "DISAGREE " $1 ": ast.parse " $2 ", ours " $3 }' "$work/joined"
    echo "$2: $(tail -n 1 "$work/raw")"
    awk -v label="$2" '
        { total++ }
        $2 == $3 { agree++ }
        $2 == "OK" && $3 == "OK" { both_ok++ }
        $2 == "ERR" && $3 == "ERR" { both_err++ }
        $2 == "OK" && $3 == "ERR" { we_reject++ }
        $2 == "ERR" && $3 == "OK" { we_accept++ }
        END {
            printf "%s: %d files: %d agree (%d accepted by both, %d rejected by both), %d disagree (%d rejected only by us, %d accepted only by us)\n",
                label, total, agree, both_ok, both_err, total - agree, we_reject, we_accept
            exit (total == agree) ? 0 : 1
        }' "$work/joined"
}

status=0
verdicts "$stdlib" "standard library" || status=1
"${python[@]}" scripts/conformance_structure.py "$checker" "$stdlib" || status=1
"${python[@]}" scripts/conformance_depth.py "$work/depth"
verdicts "$work/depth" "nesting limits" || status=1
"${python[@]}" scripts/conformance_cases.py "$checker" ${PYODIDE:+--pyodide "$PYODIDE"} || status=1
if [[ -n "${MUTANTS:-}" ]]; then
    "${python[@]}" scripts/conformance_mutants.py "$stdlib" "$work/mutants" "$MUTANTS" "${SEED:-1}"
    verdicts "$work/mutants" "mutants" || status=1
fi
exit $status
