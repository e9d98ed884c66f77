#!/usr/bin/env bash
# The workbench's figures in headless Chromium (benchmarks/workbench/bench.mjs)
# on a release vokhost: first frame, click to verdict, bytes resent by an
# update of one feature, for the workbench tests' bracket (13 faces), for a
# 323-face part, and for two parts read from 5.0 MB of STEP.
#   scripts/bench-workbench.sh [runs]      (default 7 runs; medians)
# The large parts come from Debian's sample parts (occt-misc): Bottom.brep
# (323 faces) and Top.brep (324 faces), written as STEP by the host's
# `export` (2.3 and 2.7 MB), then loaded from those files.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/common.sh
runs=${1:-7}
build=build/main
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$vok_jobs" --target vokhost >/dev/null
export VOK_NPM_DIR=$PWD/$build/workbench-npm
host=$PWD/$build/bin/vokhost

echo "bracket: $(node benchmarks/workbench/bench.mjs "$host" tests/workbench/scenarios/workbench.vok \
  'Bracket/PartBody/Hole.1 diameter 5' "$runs")"
samples=/usr/share/opencascade/data/occ
[ -f "$samples/Bottom.brep" ] || { echo "bench-workbench: $samples/Bottom.brep is missing (apt-get install occt-misc)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'load Bottom %s/Bottom.brep\nedit Bottom\nagent sel feature\n' "$samples" >"$work/bottom.vok"
echo "323 faces: $(node benchmarks/workbench/bench.mjs "$host" "$work/bottom.vok" none "$runs")"
printf 'load B %s/Bottom.brep\nexport B bottom.step\nload T %s/Top.brep\nexport T top.step\n' "$samples" "$samples" \
  >"$work/make-step.vok"
"$host" "$work/make-step.vok" >/dev/null
printf 'load Bottom bottom.step\nload Top top.step\nedit Bottom\nagent sel feature\n' >"$work/step.vok"
echo "STEP, $(cat "$work/bottom.step" "$work/top.step" | wc -c) bytes: $(node benchmarks/workbench/bench.mjs "$host" \
  "$work/step.vok" none "$runs")"
