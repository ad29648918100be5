#!/usr/bin/env bash
# Checks SARIF logs with the SARIF Multitool's validate verb: the SARIF 2.1.0
# schema and the format's own rules. Any error fails the script; warnings
# (such as optional members left out) are printed and accepted.
#
#   scripts/validate_sarif.sh [FILE.sarif...]
#
# Without files it validates the sample logs of the dovo_sarif_sample tool
# (clean, findings, findings with source snippets) from build/release, or
# from $DOVO_BUILD_DIR.
#
# The validator is pinned and installed with npm into build/tools/sarif (or
# $DOVO_SARIF_TOOL_DIR) on first use, never globally. It ships a Linux x64
# binary inside its npm package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=5.7.0
tool_dir=${DOVO_SARIF_TOOL_DIR:-$root/build/tools/sarif}
package_dir=$tool_dir/node_modules/@microsoft/sarif-multitool-linux
binary=$package_dir/Sarif.Multitool

die() {
  echo "validate_sarif.sh: $*" >&2
  exit 1
}

if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  die "npm and node are needed to install and run the SARIF validator;" \
    "install them (Debian: apt-get install npm) and run this script again"
fi
[[ $(uname -s) == Linux ]] || die "the pinned validator runs on Linux only"

installed_version() {
  node -p "require(process.argv[1]).version" "$package_dir/package.json" 2>/dev/null || true
}

if [[ ! -f $binary || $(installed_version) != "$version" ]]; then
  echo "Installing the SARIF Multitool $version into $tool_dir" >&2
  mkdir -p "$tool_dir"
  # The platform package is pinned too: the main package accepts any 5.x.
  npm install --exact --prefix "$tool_dir" --no-audit --no-fund --loglevel=error \
    "@microsoft/sarif-multitool@$version" "@microsoft/sarif-multitool-linux@$version" >&2 ||
    die "npm could not install @microsoft/sarif-multitool@$version"
fi
# npm may leave the binary without its run bit when install scripts are off.
chmod +x "$binary"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$@")
if ((${#files[@]} == 0)); then
  sample=${DOVO_BUILD_DIR:-$root/build/release}/dovo_sarif_sample
  [[ -x $sample ]] || die "no files given and $sample is not built"
  for mode in clean findings source; do
    "$sample" "$mode" >"$work/$mode.sarif"
    files+=("$work/$mode.sarif")
  done
fi

# Counts the errors in the validator's own log: results and tool
# notifications at level "error", and a run that did not complete.
count_errors() {
  node -e '
    const log = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    let errors = 0;
    for (const run of log.runs || []) {
      errors += (run.results || []).filter((r) => r.level === "error").length;
      for (const invocation of run.invocations || []) {
        if (invocation.executionSuccessful === false) errors += 1;
        for (const list of [invocation.toolExecutionNotifications, invocation.toolConfigurationNotifications])
          errors += (list || []).filter((n) => n.level === "error").length;
      }
    }
    console.log(errors);
  ' "$1"
}

failed=0
index=0
for file in "${files[@]}"; do
  [[ -f $file ]] || die "no such file: $file"
  index=$((index + 1))
  out=$work/result-$index.sarif
  echo "== $file" >&2
  status=0
  # Logs of whole-project scans run to tens of megabytes; the default limit is 10 MB.
  "$binary" validate "$file" --output "$out" --log ForceOverwrite --max-file-size-in-kb 4194304 >&2 ||
    status=$?
  if ((status != 0)) || [[ ! -s $out ]]; then
    echo "validator failed on $file (status $status)" >&2
    failed=1
    continue
  fi
  errors=$(count_errors "$out")
  if ((errors > 0)); then
    echo "$file: $errors error(s)" >&2
    failed=1
  fi
done

((failed == 0)) || die "SARIF validation failed"
echo "SARIF validation passed: ${#files[@]} file(s), no errors"
