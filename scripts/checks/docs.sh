#!/usr/bin/env bash
# The API reference builds with no Doxygen warning: every public class and
# member of the installed headers is documented and every comment parses.
# Then proves the check can fail: a copy of the tree in which one public
# member has lost its comment must give a warning naming that member.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/docs.sh --strict

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$work/tree"
header=$work/tree/agents/VOKFeatureAgent.h
# The comment directly above SetValueToSelect goes (the lines from the comment
# block's start up to the declaration).
python3 - "$header" <<'PY'
import sys
path = sys.argv[1]
lines = open(path).read().split('\n')
i = next(k for k, l in enumerate(lines) if 'int SetValueToSelect(' in l)
j = i
while j > 0 and lines[j - 1].strip().startswith('//'):
    j -= 1
if j == i:
    sys.exit('docs check: SetValueToSelect has no comment to remove')
del lines[j:i]
open(path, 'w').write('\n'.join(lines))
PY
if (cd "$work/tree" && VOK_DOCS_OUT="$work/out" scripts/docs.sh --strict) >"$work/log" 2>&1; then
  echo "docs check: removing a member's comment gave no warning" >&2
  exit 1
fi
grep -q 'SetValueToSelect' "$work/out/warnings.log" || {
  echo "docs check: the warning does not name the member whose comment was removed" >&2
  cat "$work/log" >&2
  exit 1
}
echo "docs check passed"
