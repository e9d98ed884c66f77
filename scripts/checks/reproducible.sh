#!/usr/bin/env bash
# Two clean optimised builds with debug information (RelWithDebInfo: the
# debug information is where build paths would show) of the same sources, in two different folders
# (different depths, the build folder placed differently relative to the
# sources), install byte-identical trees.
#
#   scripts/checks/reproducible.sh     the files git knows of in this checkout
# On a difference it lists the files and keeps both trees in build/reproducible/.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/common.sh
root=$(pwd)
out=$root/build/reproducible
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tracked and the new, not ignored, files: what a commit of this tree holds.
copy_sources() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

build_in() {  # <source copy> <build folder> <prefix>
  (cd "$1" && vok_release_install "$2" "$3" RelWithDebInfo)
}

copy_sources "$work/a"
copy_sources "$work/second/checkout/of/the/tree"
echo "reproducible: building in $work/a"
build_in "$work/a" "$work/a/build/release" "$out/first"
echo "reproducible: building in $work/second/checkout/of/the/tree"
build_in "$work/second/checkout/of/the/tree" "$work/elsewhere" "$out/second"

if diff -r --no-dereference "$out/first" "$out/second" >"$out/diff.txt" 2>&1; then
  count=$(find "$out/first" -type f | wc -l)
  echo "reproducible: $count installed files identical"
  rm -rf "$out"
  exit 0
fi
cat "$out/diff.txt"
echo "reproducible: FAILED: the two installed trees differ (kept in $out)" >&2
exit 1
