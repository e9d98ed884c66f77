#!/bin/sh
# Compares the module's exported dynamic symbols (defined ones, demangled,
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
if ! diff -u "$list" "$actual"; then
  echo "exported symbols differ from $list (- expected, + actual)" >&2
  status=1
fi
exit $status
