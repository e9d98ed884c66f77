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

for extra in scripts/checks/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra" .sh)"
  t=$SECONDS
  "$extra"
  echo "$(basename "$extra" .sh) took $((SECONDS - t))s"
done
echo "all tests passed in $((SECONDS - started))s"
