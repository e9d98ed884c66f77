#!/usr/bin/env bash
# The binary interface of libVOKMecModUIUseItf.so against its reviewed
# baseline abi/VOKMecModUIUseItf.abi (a libabigail dump of the debug build).
# Fails on any change, printing abidiff's report; abidiff's exit status has
# bit 4 set for a change of the ABI and bit 8 for an incompatible one.
#
#   scripts/checks/abi.sh            check the debug build (built if needed)
#   scripts/checks/abi.sh --refresh  rewrite the baseline from the debug build,
#                                    after a change of the interface made on
#                                    purpose; commit it with that change
set -euo pipefail
cd "$(dirname "$0")/../.."
baseline=abi/VOKMecModUIUseItf.abi
lib=build/debug/bin/libVOKMecModUIUseItf.so

[ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
cmake --build --preset debug --target VOKMecModUIUseItf >/dev/null

# No paths of this machine: the corpus, the compilation folder and source
# locations are left out (the module names its sources relative to the build
# folder), so the dump is the same in any clone.
dump() { abidw --no-corpus-path --no-comp-dir-path --no-show-locs --out-file "$1" "$lib"; }

if [ "${1:-}" = "--refresh" ]; then
  dump "$baseline"
  echo "abi: baseline $baseline rewritten from $lib"
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--refresh]" >&2; exit 2; }

fresh=$(mktemp)
report=$(mktemp)
trap 'rm -f "$fresh" "$report"' EXIT
dump "$fresh"
status=0
abidiff "$baseline" "$fresh" >"$report" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "abi: no change against $baseline"
  exit 0
fi
cat "$report"
if (( status & 8 )); then
  echo "abi: INCOMPATIBLE change against $baseline (abidiff status $status)"
elif (( status & 4 )); then
  echo "abi: change against $baseline (abidiff status $status)"
else
  echo "abi: abidiff failed (status $status)"
fi
echo "abi: if the change is intended, run scripts/checks/abi.sh --refresh and commit the new baseline"
exit 1
