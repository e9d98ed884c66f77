#!/bin/sh
# Runs the deliberately broken tests (BrokenScripts.cpp, outside the suite's
# list) and checks that each failed as a test (exit status 1) with its rule's
# message, at the test's own line, instead of crashing.
set -u
out=$("$1" 2>&1)
status=$?
printf '%s\n' "$out"
if [ "$status" -ne 1 ]; then
  echo "expected exit status 1 (failed tests), got $status" >&2
  exit 1
fi
for rule in 'DecodePath: the result carries one reference for the caller; Out::Given hands over none' \
            "DecodePath: the result carries one reference for the caller; the mock's action wrote the given path"; do
  case "$out" in
    *"$rule"*) ;;
    *) echo "the failure does not name the rule: $rule" >&2; exit 1 ;;
  esac
done
case "$out" in
  *"2 FAILED TESTS"*) ;;
  *) echo "expected exactly two failed tests" >&2; exit 1 ;;
esac
case "$out" in
  *"BrokenScripts.cpp:"*": Failure"*) ;;
  *) echo "the failures are not reported in the test's own file" >&2; exit 1 ;;
esac
