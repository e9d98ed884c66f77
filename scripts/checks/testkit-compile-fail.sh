#!/usr/bin/env bash
# The recorder's operations are typed: a misspelt operation, or the name as a
# text, must not compile. Compiles the same snippet three ways against the
# kit's headers: the right spelling must compile (so that the check cannot
# pass on a snippet that is broken anyway), the misspelt one and the text one
# must fail (the misspelt one with the compiler naming it).
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=${CXX:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

includes=()
for d in testkit interfaces services agents commands platform/runtime platform/framework; do
  includes+=(-I "$d")
done

# compile <operation expression> <file>: 0 when it compiles.
compile() {
  cat > "$work/snippet.cpp" <<SNIPPET
#include "VOKServicesRecorder.h"
void Script(VOKServicesRecorder& services) { services.On($1).throws = true; }
SNIPPET
  "$cxx" -std=c++20 -fsyntax-only "${includes[@]}" "$work/snippet.cpp" > "$2" 2>&1
}

if ! compile 'VOKServicesRecorder::Op::ProcessPath' "$work/right.log"; then
  cat "$work/right.log"
  echo "testkit-compile-fail: the correct spelling does not compile" >&2
  exit 1
fi
if compile 'VOKServicesRecorder::Op::ProcesPath' "$work/misspelt.log"; then
  echo "testkit-compile-fail: a misspelt operation compiled" >&2
  exit 1
fi
if ! grep -q "ProcesPath" "$work/misspelt.log"; then
  cat "$work/misspelt.log"
  echo "testkit-compile-fail: the compiler's error does not name the misspelt operation" >&2
  exit 1
fi
if compile '"ProcessPath"' "$work/text.log"; then
  echo "testkit-compile-fail: an operation given as a text compiled" >&2
  exit 1
fi
echo "testkit-compile-fail: the right spelling compiles; a misspelt one and a text one do not"
