#!/usr/bin/env bash
# Checks that the SARIF logs dovo prints are accepted by a real SARIF
# consumer: validates the golden SARIF outputs of the end-to-end report tests
# (tests/e2e/golden/reports/*.sarif) with scripts/validate_sarif.sh, which
# installs the pinned SARIF Multitool with npm into the build tree. The
# end-to-end tests compare the binary's SARIF output with these files byte for
# byte, so together they show that what the binary prints validates.
#
#   scripts/check_sarif_golden.sh
#
# The golden files write the fixture's root folder as "{root}"; each is
# validated as a copy with a real absolute folder in its place. Any error of
# the validator fails the script; so does a missing npm, with a message that
# says how to install it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
golden=$root/tests/e2e/golden/reports

die() {
  echo "check_sarif_golden.sh: $*" >&2
  exit 1
}

if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  die "npm and node are needed to install and run the SARIF validator, and are missing;" \
    "install them (Debian: apt-get install npm) and run this script again"
fi

shopt -s nullglob
originals=("$golden"/*.sarif)
((${#originals[@]} > 0)) || die "no golden SARIF files in $golden"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture_root=$work/project
copies=()
for original in "${originals[@]}"; do
  copy=$work/$(basename "$original")
  content=$(<"$original")
  # The quoted replacement keeps "&" and "\" in the folder name literal.
  printf '%s\n' "${content//"{root}"/"$fixture_root"}" >"$copy"
  copies+=("$copy")
done

"$root/scripts/validate_sarif.sh" "${copies[@]}"
