#!/usr/bin/env bash
# Fuzzes the host's scenario reader (programs/scenario) with libFuzzer under
# ASan+UBSan for a bounded number of inputs, starting from the committed
# corpus fuzz/corpus/scenario (which holds every input that once broke the
# reader; the corpus is read only here, new inputs go to a scratch folder).
#   scripts/checks/fuzz.sh                 20000 inputs (VOK_FUZZ_RUNS to change)
#   build/fuzz/scenario-reader-fuzz FILE   replays one input, e.g. a crash file
# A failing input is written to build/fuzz/ (crash-*, leak-*, ...): add it to
# the corpus together with the fix.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz
fuzzer=$out/scenario-reader-fuzz
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -Wall -Wextra -Werror -Iprograms/scenario \
  programs/scenario/VOKScenario.cpp fuzz/ScenarioReaderFuzz.cpp -o "$fuzzer"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
runs=${VOK_FUZZ_RUNS:-20000}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$out/fuzz.log
if ! "$fuzzer" -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -dict=fuzz/scenario.dict -artifact_prefix="$out/" "$scratch" fuzz/corpus/scenario >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "fuzz: the scenario reader failed on an input; see $log and $out/" >&2
  exit 1
fi
grep -E "^(INFO: Seed|Done|stat::number_of_executed_units)" "$log" || true
echo "fuzz: $runs inputs, no failure"
