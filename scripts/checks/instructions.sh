#!/usr/bin/env bash
# The benchmark rows counted in instructions (callgrind): the agent's
# forwarding calls against the design's floor, the list valuation per path at
# 100 000 against 1 000 paths, and the module's load + unload with its
# registration walk. Instruction counts do not depend on the machine's load
# or size, so this runs in CI where the wall-clock benchmarks cannot.
# Builds the release preset's benchmark targets. Fails on a missed goal,
# except the goals listed in benchmarks/known-misses.txt, which may stay
# missed but must not get worse (and must be delisted once met).
# `scripts/bench.sh --instructions-only --check` gives the plain verdict.
set -euo pipefail
cd "$(dirname "$0")/../.."
VOK_KNOWN_MISSES=benchmarks/known-misses.txt exec scripts/bench.sh --instructions-only --check
