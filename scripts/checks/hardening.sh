#!/usr/bin/env bash
# The hardening a distribution applies, on what we install and on every
# object we compile.
#
# 1. Every compile command of the release build (and of the debug, asan,
#    tsan and clang builds present in build/) carries the hardening flags;
#    _FORTIFY_SOURCE=2 in the optimised, unsanitized ones.
# 2. hardening-check (devscripts) on every ELF file of the installed release
#    build: any "no" fails. Two lines are judged by exact tests instead of
#    its heuristics, each said in the output when it applies:
#    - "Fortify Source functions: no, only unprotected functions found" means
#      that no call was rewritten to a checked one, which is also the case
#      when every length is either proved in bounds at compile time or
#      unknown to the compiler; it is accepted when every compile command of
#      that build had _FORTIFY_SOURCE=2 at -O2 or more (step 1).
#    - "Control flow integrity" needs the IBT/SHSTK note in every object a
#      link uses; when the C library's start files (crti.o) lack it, no
#      program or library linked here can have it: then every object file we
#      compiled must carry the note instead.
#
#   scripts/checks/hardening.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/common.sh
command -v hardening-check >/dev/null || { echo "hardening: hardening-check (package devscripts) is missing" >&2; exit 1; }

build=build/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vok_release_install "$build" "$work/prefix"
status=0

# --- 1. flags of every compile command -----------------------------------------
flags_of() {  # <build folder> <need fortify: 0|1>
  python3 - "$1" "$2" <<'PY'
import json, shlex, sys
build, fortify = sys.argv[1], sys.argv[2] == "1"
need = ["-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection=full"]
bad = 0
entries = json.load(open(build + "/compile_commands.json"))
for e in entries:
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    missing = [f for f in need if f not in args]
    if fortify:
        if "-D_FORTIFY_SOURCE=2" not in args:
            missing.append("-D_FORTIFY_SOURCE=2")
        opt = [a for a in args if a.startswith("-O")]
        if not opt or opt[-1] in ("-O0", "-O1", "-Og"):
            missing.append("-O2 or more")
    if missing:
        bad += 1
        print(f"hardening: {build}: {e['file']}: missing {' '.join(missing)}")
print(f"hardening: {build}: {len(entries)} compile commands checked")
sys.exit(1 if bad else 0)
PY
}
flags_of "$build" 1 || status=1
for preset in debug asan tsan clang; do
  [ -f "build/$preset/compile_commands.json" ] && { flags_of "build/$preset" 0 || status=1; }
done

# --- 2. hardening-check on the installed files -----------------------------------
options=()
crti=$(c++ -print-file-name=crti.o)
if ! readelf -n "$crti" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
  echo "hardening: $crti has no IBT/SHSTK note, so no linked file can: checking our objects' notes instead"
  options+=(--nocfprotection)
  objects=0
  while IFS= read -r -d '' o; do
    objects=$((objects + 1))
    if ! readelf -n "$o" | grep -q 'x86 feature: IBT, SHSTK'; then
      echo "hardening: $o: no IBT/SHSTK note"
      status=1
    fi
  done < <(find "$build" -name '*.o' -print0)
  [ "$objects" -gt 0 ] || { echo "hardening: no object files in $build" >&2; status=1; }
  echo "hardening: $objects object files checked for the IBT/SHSTK note"
fi

files=0
while IFS= read -r -d '' f; do
  vok_is_elf "$f" || continue
  files=$((files + 1))
  report=$(hardening-check "${options[@]}" "$f" 2>&1 || true)
  # Every "no" fails, but for a shared library's PIE line (ignored by the
  # tool) and the fortify heuristic judged by step 1.
  failures=$(printf '%s\n' "$report" | grep -E ': no\b' |
             grep -v 'regular shared library (ignored)' |
             grep -v 'Fortify Source functions: no, only unprotected functions found!' |
             grep -v 'Control flow integrity: no' || true)
  if printf '%s\n' "$report" | grep -q 'Control flow integrity: no' && [ ${#options[@]} -eq 0 ]; then
    failures+=$'\n Control flow integrity: no'
  fi
  if [ -n "${failures//[$'\n ']/}" ]; then
    printf '%s\n' "$report"
    status=1
  fi
done < <(find "$work/prefix" -type f -print0)
[ "$files" -gt 0 ] || { echo "hardening: nothing installed" >&2; exit 1; }
echo "hardening: $files installed ELF files checked with hardening-check ${options[*]}"

if [ "$status" -ne 0 ]; then
  echo "hardening: FAILED" >&2
  exit 1
fi
echo "hardening: passed"
