#!/usr/bin/env bash
# The workbench's figures in headless Chromium (benchmarks/workbench/bench.mjs)
# on a release vokhost: first frame, click to verdict, bytes resent by an
# update of one feature, for the bundled scenario (the bracket and the plate),
# the workbench tests' bracket (13 faces), for a
# 323-face part, and for a part read from 5.0 MB of STEP.
#   scripts/bench-workbench.sh [runs]      (default 7 runs; medians)
# The large parts come from Debian's sample parts (occt-misc): Bottom.brep
# (323 faces), and benchmarks/workbench/large-part.vok, which makes one part
# of Top.brep and Bottom.brep and writes it as STEP (5.0 MB), then loaded.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/common.sh
runs=${1:-7}
build=build/main
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$vok_jobs" --target vokhost >/dev/null
export VOK_NPM_DIR=$PWD/$build/workbench-npm
export VOK_PAGE_TEST_BUNDLE=$PWD/$build/host/workbench/workbench-test.js
host=$PWD/$build/bin/vokhost

echo "bundled scenario: $(node benchmarks/workbench/bench.mjs "$host" host/scenarios/bracket.vok \
  'Bracket/PartBody/Hole.1 diameter 5' "$runs")"
echo "bracket: $(node benchmarks/workbench/bench.mjs "$host" tests/workbench/scenarios/workbench.vok \
  'Bracket/PartBody/Hole.1 diameter 5' "$runs")"
samples=/usr/share/opencascade/data/occ
[ -f "$samples/Bottom.brep" ] || { echo "bench-workbench: $samples/Bottom.brep is missing (apt-get install occt-misc)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'load Bottom %s/Bottom.brep\nedit Bottom\nagent sel feature\n' "$samples" >"$work/bottom.vok"
echo "323 faces: $(node benchmarks/workbench/bench.mjs "$host" "$work/bottom.vok" none "$runs")"
cp benchmarks/workbench/large-part.vok "$work/"
"$host" "$work/large-part.vok" >/dev/null
printf 'load Big large-part.step\nedit Big\nagent sel feature\n' >"$work/step.vok"
echo "one part from $(wc -c <"$work/large-part.step") bytes of STEP: $(node benchmarks/workbench/bench.mjs "$host" \
  "$work/step.vok" none "$runs")"
