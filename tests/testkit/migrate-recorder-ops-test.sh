#!/bin/sh
# testkit/migrate-recorder-ops.sh on awkward arguments: a file whose name
# starts with "-", a symbolic link (its target is edited, the link stays), a
# missing file, a folder and a file it cannot write (the script fails, naming them), and
# a second run that changes nothing.
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "migrate-recorder-ops: $*" >&2; exit 1; }
old='VOKRecordingServices rec; rec.On("CheckPath");'
new='VOKServicesRecorder rec; rec.On(Op::CheckPath);'

printf '%s\n' "$old" >-x.cpp
mkdir real && printf '#include "VOKServicesRecorder.h"\n%s\n' "$old" >real/target.cpp && ln -s real/target.cpp link.cpp
sh "$script" -x.cpp link.cpp >out.log 2>&1 || { cat out.log; fail "failed on a dash-named file and a link"; }
grep -qF "$new" -- -x.cpp || fail "the file named -x.cpp was not edited: $(cat -- -x.cpp)"
[ -L link.cpp ] || fail "the symbolic link was replaced by a regular file"
grep -qF "$new" real/target.cpp || fail "the link's target was not edited: $(cat real/target.cpp)"
grep -q 'using Op = VOKServicesRecorder::Op;' real/target.cpp || fail "no using declaration added"

cp real/target.cpp before.cpp
sh "$script" link.cpp >out.log 2>&1 || fail "a second run failed"
cmp -s before.cpp real/target.cpp || fail "a second run changed the file"

printf '%s\n' "$old" >kept.cpp
if sh "$script" missing.cpp kept.cpp >out.log 2>&1; then fail "a missing file gave status 0"; fi
grep -q 'missing.cpp' out.log || fail "the message does not name the missing file: $(cat out.log)"
grep -qF "$new" kept.cpp || fail "the file after a missing one was not edited"

if sh "$script" real >out.log 2>&1; then fail "a folder gave status 0"; fi

if [ "$(id -u)" -ne 0 ]; then
  printf '%s\n' "$old" >locked.cpp && chmod a-w locked.cpp && chmod a-w .
  if sh "$script" locked.cpp >out.log 2>&1; then chmod u+w .; fail "a file it cannot write gave status 0"; fi
  chmod u+w .
fi
echo "migrate-recorder-ops checks passed"
