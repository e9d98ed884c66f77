#!/usr/bin/env bash
# Rewrites the host program's expected outputs (tests/host/expected/) from
# what the current code prints. Run it after an intended change of the output,
# then review the difference before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug --target HostTests
VOK_REFRESH_EXPECTED=1 build/debug/bin/HostTests --gtest_filter='Scenarios/HostOutput.*'
git --no-pager diff --stat -- tests/host/expected
