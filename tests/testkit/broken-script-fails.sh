#!/bin/sh
# Runs the deliberately broken test of TestKitTest and checks that it failed
# as a test (exit status 1) with the rule's message, instead of crashing.
set -u
out=$("$1" --gtest_also_run_disabled_tests --gtest_filter='RecorderContract.DISABLED_*' 2>&1)
status=$?
printf '%s\n' "$out"
rule='DecodePath: the result carries one reference for the caller; Out::Given hands over none'
if [ "$status" -ne 1 ]; then
  echo "expected exit status 1 (a failed test), got $status" >&2
  exit 1
fi
case "$out" in
  *"$rule"*) ;;
  *) echo "the failure does not name the rule: $rule" >&2; exit 1 ;;
esac
case "$out" in
  *"1 FAILED TEST"*) ;;
  *) echo "expected exactly one failed test" >&2; exit 1 ;;
esac
