#!/usr/bin/env bash
# The main job: builds the host program vokhost (with the module, the part
# modeler and the scenario commands it loads) and runs it on its bundled
# scenario. Arguments go to the host:
#   scripts/main.sh --trace              the bundled scenario, every services call shown
#   scripts/main.sh my-scenario.vok      a scenario of your own
# VOK_JOBS=N limits the build to N compile jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/common.sh"
build=$root/build/main
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "main.sh: building vokhost (release, $vok_jobs jobs) in $build" >&2
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOK_BUILD_TESTS=OFF &&
       cmake --build "$build" -j "$vok_jobs" --target vokhost; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "main.sh: the build failed" >&2
  exit 1
fi
"$build/bin/vokhost" "$@"
