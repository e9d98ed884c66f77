#!/usr/bin/env bash
# Builds the benchmarks of the release preset, runs them and prints the table
# of ratios against the baselines measured in the same run, with the goals.
#
#   scripts/bench.sh [--check] [--markdown] [--instructions-only]
#                    [--no-instructions] [--no-host] [--no-modeler]
#     --check              exit 1 when a goal is missed (2: a result missing)
#     --markdown           print the tables as Markdown
#     --instructions-only  only the rows counted in instructions (callgrind):
#                          the same verdict on a busy or a small machine
#     --no-instructions    leave out the instruction counts
#     --no-host            leave out the host rows (vokhost on N and 2N lines)
#     --no-modeler         leave out the part modeler's rows (against Open
#                          CASCADE alone; about two minutes of the run)
#   VOK_BENCH_REPETITIONS (default 12) and VOK_BENCH_MIN_TIME (seconds per
#   repetition, default 0.1) trade time for steadier medians;
#   VOK_HOST_REPETITIONS (default 5) the runs of each host scenario.
#
# Each wall-clock benchmark runs VOK_BENCH_REPETITIONS times, the repetitions
# of all benchmarks of a program in random order, so that a subject and its
# baseline alternate; the ratios are taken between medians. The raw results
# stay in build/release/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."

report_args=()
wall=1 instructions=1 host=1 modeler=1
for arg in "$@"; do
  case "$arg" in
    --check | --markdown) report_args+=("$arg") ;;
    --instructions-only) wall=0 host=0 ;;
    --no-instructions) instructions=0 ;;
    --no-host) host=0 ;;
    --no-modeler) modeler=0 ;;
    -h | --help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

reps=${VOK_BENCH_REPETITIONS:-12}
min_time=${VOK_BENCH_MIN_TIME:-0.1}
jobs=${VOK_JOBS:-${VOK_BUILD_JOBS:-$(nproc)}}

cmake --preset release >/dev/null
# Only what the benchmarks need: the rest of the release build is not theirs.
targets=(vok_benchmarks)
[ "$host" = 1 ] && targets+=(vokhost)
cmake --build --preset release --target "${targets[@]}" -j "$jobs" >/dev/null

bin=build/release/bin
out=build/release/bench
mkdir -p "$out"
inputs=()
if [ "$wall" = 1 ]; then
  run() {
    local program=$1 result=$2
    shift 2
    "$bin/$program" "$@" \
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
  run vok_bench_ledger ledger-before.json
  run vok_bench_ledger ledger-after.json --after-load
  inputs+=("$out/module.json" "$out/load.json" "$out/ledger-before.json" "$out/ledger-after.json")
  if [ "$modeler" = 1 ]; then
    run vok_bench_modeler modeler.json
    inputs+=(--modeler "$out/modeler.json")
  fi
fi
if [ "$instructions" = 1 ]; then
  command -v valgrind >/dev/null || { echo "valgrind is needed for the instruction counts" >&2; exit 2; }
  echo "counting instructions under callgrind..." >&2
  python3 benchmarks/count_instructions.py "$bin" "$out/instructions.json"
  inputs+=(--instructions "$out/instructions.json")
fi
if [ "$host" = 1 ]; then
  echo "running vokhost on N and 2N scenario lines..." >&2
  python3 benchmarks/host_scaling.py "$bin/vokhost" "$out/host.json"
  inputs+=(--host "$out/host.json")
fi

# VOK_KNOWN_MISSES (set by scripts/checks/instructions.sh): goals that may stay
# missed, each no worse than the figure the file records.
[ -n "${VOK_KNOWN_MISSES:-}" ] && report_args+=(--known-misses "$VOK_KNOWN_MISSES")
exec python3 benchmarks/bench_report.py "${report_args[@]}" "${inputs[@]}"
