#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, the same under
# AddressSanitizer + UndefinedBehaviorSanitizer (leaks on), the concurrency
# tests under ThreadSanitizer, and a clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
step() { printf '\n=== %s ===\n' "$*"; }
started=$SECONDS

for preset in debug asan tsan clang; do
  step "$preset: configure and build"
  t=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  step "$preset: tests"
  ctest --preset "$preset" -j "$jobs"
  echo "$preset took $((SECONDS - t))s"
done

for extra in scripts/checks/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra" .sh)"
  "$extra"
done
echo "all tests passed in $((SECONDS - started))s"
