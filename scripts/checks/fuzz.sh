#!/usr/bin/env bash
# Fuzzes the host's scenario reader (host/scenario), then the workbench's
# reading of the page's messages (host/workbench), then the modeler's
# reading of part files through its reader program (modeler), with libFuzzer
# under ASan+UBSan for a bounded number of inputs of up to 1 MiB, starting from
# the committed corpus tests/fuzz/corpus/scenario (which holds every input that
# once broke the reader) and from generated seeds with long lines and large
# scenarios; new inputs go to a scratch folder.
#   scripts/checks/fuzz.sh                 20000 inputs or 120 s, whichever comes first
#   VOK_FUZZ_RUNS=-1 VOK_FUZZ_SECONDS=3600 scripts/checks/fuzz.sh   a long run: one hour
#   build/fuzz/bin/scenario-reader-fuzz FILE   replays one input, e.g. a crash file
# The target is built through CMake (tests/fuzz/CMakeLists.txt, VOK_BUILD_FUZZ=ON,
# clang). A failing input is written to build/fuzz/ (crash-*, leak-*, ...): add
# it to the corpus together with the fix.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DVOK_BUILD_FUZZ=ON -DVOK_SANITIZE= >/dev/null
cmake --build "$out" --target scenario-reader-fuzz workbench-message-fuzz part-file-fuzz -j "${VOK_JOBS:-6}" >/dev/null
fuzzer=$out/bin/scenario-reader-fuzz

scratch=$(mktemp -d)
seeds=$(mktemp -d)
trap 'rm -rf "$scratch" "$seeds"' EXIT
# Seeds that the mutations alone would take long to reach: a line of a
# million names, a long list, a large scenario, CR-only line ends.
{ printf 'part P\nedit '; head -c 1000000 /dev/zero | tr '\0' '/'; printf '\n'; } >"$seeds/long-path.vok"
{ printf 'part P\nbody P/B\nfeature P/B/F 9 9\nagent a feature\nselect-list a'
  for _ in $(seq 5000); do printf ' P/B/F/Face.9'; done; printf '\n'; } >"$seeds/long-list.vok"
{ printf 'part P\nbody P/B\nfeature P/B/F0 1 1\n'
  for i in $(seq 1 2000); do printf 'feature P/B/F%d 1 1 F%d\n' "$i" "$((i - 1))"; done; } >"$seeds/chain.vok"
printf '\xef\xbb\xbfpart P\rbody P/B\rfeature P/B/F 1000 1000\rcommand C P\rpick C.a P/B/F/Edge.1000\r' \
  >"$seeds/cr-only.vok"

runs=${VOK_FUZZ_RUNS:-20000}
seconds=${VOK_FUZZ_SECONDS:-120}
limit=(-runs="$runs" -max_total_time="$seconds")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$out/fuzz.log
if ! "$fuzzer" "${limit[@]}" -max_len=1048576 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
     -dict=tests/fuzz/scenario.dict -artifact_prefix="$out/" "$scratch" "$seeds" tests/fuzz/corpus/scenario \
     >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "fuzz: the scenario reader failed on an input; see $log and $out/" >&2
  exit 1
fi
grep -E "^(INFO: Seed|Done|stat::number_of_executed_units)" "$log" || true
echo "fuzz: $(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?') inputs (limits: $runs inputs, $seconds s), no failure"

# The workbench's reading of the page's messages: inputs up to a WebSocket
# message's 64 KiB, from the committed seeds in tests/fuzz/corpus/message.
wbfuzzer=$out/bin/workbench-message-fuzz
wbscratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$seeds" "$wbscratch"' EXIT
wblog=$out/fuzz-message.log
if ! "$wbfuzzer" -runs="$runs" -max_total_time="$((seconds / 2))" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
     -print_final_stats=1 -artifact_prefix="$out/" "$wbscratch" tests/fuzz/corpus/message >"$wblog" 2>&1; then
  tail -n 60 "$wblog"
  echo "fuzz: the workbench's message reader failed on an input; see $wblog and $out/" >&2
  exit 1
fi
echo "fuzz: $(grep -oE '^stat::number_of_executed_units: [0-9]+' "$wblog" | grep -oE '[0-9]+$' || echo '?') page messages, no failure"

# The modeler's reading of STEP, IGES and BREP files (the first byte picks
# the kind) through the reader program, from the committed truncations of
# small occt-misc samples in tests/fuzz/corpus/partfile. Each input costs a
# worker process (an endless one its 1 s of CPU time), hence the shorter run.
pffuzzer=$out/bin/part-file-fuzz
pfscratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$seeds" "$wbscratch" "$pfscratch"' EXIT
pflog=$out/fuzz-partfile.log
if ! "$pffuzzer" -runs="${VOK_FUZZ_PART_RUNS:-2000}" -max_total_time="${VOK_FUZZ_PART_SECONDS:-30}" -max_len=262144 \
     -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$out/" "$pfscratch" \
     tests/fuzz/corpus/partfile >"$pflog" 2>&1; then
  tail -n 60 "$pflog"
  echo "fuzz: the modeler's reading of part files failed on an input; see $pflog and $out/" >&2
  exit 1
fi
echo "fuzz: $(grep -oE '^stat::number_of_executed_units: [0-9]+' "$pflog" | grep -oE '[0-9]+$' || echo '?') part files, no failure"
