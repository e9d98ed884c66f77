#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, the same under
# AddressSanitizer + UndefinedBehaviorSanitizer (leaks on), the concurrency
# tests under ThreadSanitizer, a clang build, then every check in
# scripts/checks/.
#   VOK_JOBS=N scripts/test.sh    at most N compile jobs and N test processes
#                                 (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/common.sh
step() { printf '\n=== %s ===\n' "$*"; }
started=$SECONDS

for preset in debug asan tsan clang; do
  step "$preset: configure and build"
  t=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$vok_jobs"
  step "$preset: tests"
  ctest --preset "$preset" -j "$vok_jobs"
  echo "$preset took $((SECONDS - t))s"
done

# Every check runs even when an earlier one failed, so that one run shows all
# that is wrong; the run fails if any did.
failed=()
for extra in scripts/checks/*.sh; do
  [ -e "$extra" ] || continue
  name=$(basename "$extra" .sh)
  step "$name"
  t=$SECONDS
  if "$extra"; then
    echo "$name took $((SECONDS - t))s"
  else
    echo "$name FAILED (status $?) after $((SECONDS - t))s"
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "checks failed: ${failed[*]} ($((SECONDS - started))s)"
  exit 1
fi
echo "all tests passed in $((SECONDS - started))s"
