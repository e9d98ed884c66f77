#!/usr/bin/env bash
# The example command module as a command author builds it: a release build
# is installed into a temporary prefix; the example (examples/commandmodule)
# is configured, built and tested against that prefix alone; then the
# installed host loads the example's module by name and runs the example's
# scenario, which picks on the command's dialog agents.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/example-module
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${VOK_JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix

echo "--- the example against the installed package"
cmake -S examples/commandmodule -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" -j "$jobs"
ctest --test-dir "$work/example" --output-on-failure -j "$jobs"

echo "--- the example's module in the installed host"
status=0
VOK_MODULE_PATH=$work/example "$prefix/bin/vokhost" --module VOKExampleCommands \
  examples/commandmodule/copy-feature.vok > "$work/host.out" 2>&1 || status=$?
cat "$work/host.out"
if [ "$status" -ne 0 ]; then
  echo "example-module: vokhost exited with status $status" >&2
  exit 1
fi
# The module registered its factory, the command was made by name, the picks
# on its agents ran, and the run ended clean.
grep -q "VOKExmCopyFeatureCom" "$work/host.out"
grep -q "^line [0-9]*: pick VOKExmCopyFeatureCom.Feature" "$work/host.out"
grep -q "^line [0-9]*: pick VOKExmCopyFeatureCom.Import" "$work/host.out"
if [ "$(grep -c '^   accepted' "$work/host.out")" -ne 2 ]; then
  echo "example-module: the two picks on the command's agents were not both accepted" >&2
  exit 1
fi
# The command finished from the pick of its feature, not from a drop.
if ! grep -A40 "^line [0-9]*: pick VOKExmCopyFeatureCom.Feature" "$work/host.out" | grep -q "command VOKExmCopyFeatureCom ended"; then
  echo "example-module: the command did not end in the pick of its feature" >&2
  exit 1
fi
grep -q "services contexts: .* 0 alive" "$work/host.out"
grep -qx "objects alive: 0" "$work/host.out"
echo "example-module check passed"
