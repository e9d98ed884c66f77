#!/bin/sh
# Checks how the module binds its own symbols, and compares its exported dynamic symbols (defined ones, demangled,
# sorted, each name once: compilers differ in which of the constructor forms
# they emit, e.g. clang emits no complete-object constructor for an abstract
# class) with the reviewed list. To regenerate after a reviewed
# change of the exports:  sh check-exported-symbols.sh <lib> <list> --write
set -eu
lib=$1
list=$2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# nm -D prints "<16 hex digits> <type> <name>"; only the name is compared.
nm -D --defined-only -C "$lib" | cut -c20- | LC_ALL=C sort -u > "$actual"
if [ "${3:-}" = "--write" ]; then
  cp "$actual" "$list"
  exit 0
fi
status=0
# What must never be exported, whatever the list says.
if grep -E '__start_qelom|__stop_qelom|RegisterInterface|RegisterUpdateCommandFactory|kRegistrationTable|g_module' "$actual"; then
  echo "registration internals are exported" >&2
  status=1
fi
# Self-binding: of the symbols the module defines, only the interface
# identifiers and the factory stay interposable (looked up at load); every
# other reference of the module is bound to itself at link time. Nor may the
# module be linked -Bsymbolic (DT_SYMBOLIC binds the identifiers too).
relocs=$(mktemp)
defined=$(mktemp)
trap 'rm -f "$actual" "$relocs" "$defined"' EXIT
readelf -rW "$lib" | awk 'NF >= 5 && $1 ~ /^[0-9a-f]+$/ { sub(/@.*/, "", $5); print $5 }' | LC_ALL=C sort -u > "$relocs"
nm -D --defined-only "$lib" | awk '{ print $3 }' | LC_ALL=C sort -u > "$defined"
if LC_ALL=C comm -12 "$relocs" "$defined" | grep -Ev '^(IID_VOKI[A-Za-z0-9]+|fctCreateVOKPrtUpdateCom)$'; then
  echo "the module's own symbols above are looked up at load instead of bound to the module" >&2
  status=1
fi
if readelf -dW "$lib" | grep -E '\(SYMBOLIC\)|FLAGS.*SYMBOLIC'; then
  echo "the module is linked -Bsymbolic: its identifiers would not be the program's" >&2
  status=1
fi
if ! diff -u "$list" "$actual"; then
  echo "exported symbols differ from $list (- expected, + actual)" >&2
  status=1
fi
exit $status
