#!/usr/bin/env bash
# The guides' code compiles and runs: every C++ block of docs/*.md shows a
# marked snippet of examples/guides, examples/minimal-services or
# examples/commandmodule, unchanged, headed by the includes it needs; those
# sources build (debug preset; the command module in example-module.sh) and
# their programs and tests pass.
#
#   scripts/checks/guides.sh          check
#   scripts/checks/guides.sh --write  rewrite the guides' blocks from the
#                                     sources after an intended change
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib/common.sh
. scripts/lib/common.sh
guides=(docs/*.md)
if [ "${1:-}" = "--write" ]; then
  python3 docs/snippets.py write "${guides[@]}"
  echo "guides: blocks rewritten from their sources"
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--write]" >&2; exit 2; }

python3 docs/snippets.py check "${guides[@]}"

# The comparison can fail: a guide whose source changed under it must be refused.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs"
cp -r examples interfaces services agents commands registration platform testkit "$work/"
cp docs/*.md docs/snippets.py "$work/docs/"
sed -i 's/SetValueToSelect(edge)/SetValueToSelect(nullptr)/' "$work/examples/guides/VOKGuideCommands.cpp"
if python3 "$work/docs/snippets.py" check "$work"/docs/*.md 2>/dev/null; then
  echo "guides check: a changed snippet source went unnoticed" >&2
  exit 1
fi
# So can the includes: a snippet that uses VOKSO without showing VOKSO.h.
cp examples/guides/VOKGuideCommands.cpp "$work/examples/guides/"
sed -i 's/^\(  \/\/ snippet-begin: valuation includes: .*\) VOKSO\.h$/\1/' "$work/examples/guides/VOKGuideCommands.cpp"
python3 "$work/docs/snippets.py" write "$work"/docs/*.md 2>/dev/null || true
if python3 "$work/docs/snippets.py" check "$work"/docs/*.md 2>/dev/null; then
  echo "guides check: a snippet whose includes leave one out went unnoticed" >&2
  exit 1
fi
[ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
cmake --build --preset debug -j "$vok_jobs" --target vok_guide_commands vok_guide_kit vok_minimal_services
for program in vok_guide_commands vok_minimal_services vok_guide_kit; do
  echo "--- $program"
  build/debug/bin/$program
done
echo "guides check passed"
