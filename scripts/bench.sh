#!/usr/bin/env bash
# Builds the benchmarks of the release preset, runs them and prints the table
# of ratios against the baselines measured in the same run.
#
#   scripts/bench.sh [--check] [--markdown]
#     --check     exit non-zero when a goal is missed
#     --markdown  print the tables as Markdown
#   VOK_BENCH_REPETITIONS (default 12) and VOK_BENCH_MIN_TIME (seconds per
#   repetition, default 0.1) trade time for steadier medians.
#
# Each benchmark runs VOK_BENCH_REPETITIONS times, the repetitions of all
# benchmarks of a program in random order, so that a subject and its
# baseline alternate; the ratios are taken between medians. The raw results
# stay in build/release/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."

report_args=()
for arg in "$@"; do
  case "$arg" in
    --check | --markdown) report_args+=("$arg") ;;
    -h | --help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

reps=${VOK_BENCH_REPETITIONS:-12}
min_time=${VOK_BENCH_MIN_TIME:-0.1}

cmake --preset release >/dev/null
# Only what the benchmarks need: the rest of the release build is not theirs.
cmake --build --preset release --target vok_benchmarks -j "$(nproc)" >/dev/null

bin=build/release/bin
out=build/release/bench
mkdir -p "$out"
run() {
  local program=$1 result=$2
  "$bin/$program" \
    --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    --benchmark_format=json \
    --benchmark_out="$out/$result" --benchmark_out_format=json >/dev/null
}
echo "running the benchmarks ($reps repetitions each; machine: $(nproc) cores)..." >&2
if [ "$(nproc)" -lt 15 ]; then
  echo "note: the 14-thread row needs 15 cores to mean anything; this machine has $(nproc)" >&2
fi
run vok_bench module.json
run vok_bench_load load.json

exec python3 benchmarks/bench_report.py "${report_args[@]}" "$out/module.json" "$out/load.json"
