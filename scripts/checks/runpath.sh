#!/usr/bin/env bash
# Every run path of every ELF file of a build tree and of its installed tree
# is an absolute folder or a $ORIGIN form. An empty entry means the current
# folder to the dynamic loader, a relative one a folder below it: either lets
# a library planted where a program is started be loaded before the system's.
#
#   scripts/checks/runpath.sh            the debug build (built if needed) and its install
#   scripts/checks/runpath.sh DIR...     the ELF files below the given folders
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/common.sh

# Prints one line per offending entry of one file; no output when it is sound.
check_file() {
  local file=$1 tag list
  while read -r tag list; do
    awk -v file="$file" -v tag="$tag" -v list="$list" 'BEGIN {
      n = split(list, entries, ":")
      if (n == 0) n = 1  # an empty list is one empty entry
      empty = 0; relative = ""
      for (i = 1; i <= n; i++) {
        e = entries[i]
        if (e == "") empty++
        else if (e !~ /^\// && e !~ /^\$ORIGIN(\/|$)/ && e !~ /^\$\{ORIGIN\}(\/|$)/) relative = relative " \"" e "\""
      }
      if (empty) print file ": " tag " [" list "]: " empty " empty entries"
      if (relative != "") print file ": " tag " [" list "]: relative entries" relative
    }'
  done < <(LC_ALL=C readelf -d "$file" 2>/dev/null |
           sed -n 's/.*(\(RUNPATH\|RPATH\)) *Library r[a-z]*path: \[\(.*\)\]$/\1 \2/p')
}

scan() {
  local dir=$1 bad=0 files=0 f out
  while IFS= read -r -d '' f; do
    vok_is_elf "$f" || continue
    files=$((files + 1))
    out=$(check_file "$f")
    if [ -n "$out" ]; then printf '%s\n' "$out"; bad=1; fi
  done < <(find "$dir" -type f -print0)
  echo "runpath: $files ELF files below $dir"
  return "$bad"
}

if [ $# -eq 0 ]; then
  [ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
  cmake --build --preset debug -j "$vok_jobs" >/dev/null
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install build/debug --prefix "$prefix" >/dev/null
  set -- build/debug "$prefix"
fi

status=0
for dir in "$@"; do
  scan "$dir" || status=1
done
if [ "$status" -ne 0 ]; then
  echo "runpath: FAILED: empty or relative run path entries (the loader would search the current folder)" >&2
  exit 1
fi
echo "runpath: every entry absolute or \$ORIGIN-based"
