#!/usr/bin/env bash
# Rewrites the host program's expected outputs (tests/host/expected/: outputs
# and sequence diagrams) and the diagram of docs/bracket-sequence.md from what
# the current code prints. Run it after an intended change of the output,
# then review the difference before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug --target HostTests VOKHostTestCommands
# The page is rewritten from the diagram files, so those go first.
VOK_REFRESH_EXPECTED=1 build/debug/bin/HostTests --gtest_filter='Scenarios/Host*:HostShapes.TheGeometricScenarioMatchesTheExpectedFile'
VOK_REFRESH_EXPECTED=1 build/debug/bin/HostTests --gtest_filter='HostSequence.TheDocumentedDiagramIsTheBundledRun'
git --no-pager diff --stat -- tests/host/expected docs/bracket-sequence.md
