#!/bin/sh
# Fails when a library exports an instance of a standard library template (a
# function, a member, a virtual table or type information of a std:: class):
# such instances take the visibility of the exported classes they are made
# on, and each library's version script keeps them local.
#   sh check-no-standard-exports.sh <lib>...
set -eu
if [ $# -eq 0 ]; then
  echo "check-no-standard-exports.sh: no library to check" >&2
  exit 2
fi
status=0
for lib in "$@"; do
  found=$(nm -D --defined-only -C "$lib" | cut -c20- |
          grep -E '^((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?std::|^[^(]*[ *&]std::[^(]*\(' || true)
  if [ -n "$found" ]; then
    echo "$lib exports standard library template instances:" >&2
    echo "$found" >&2
    status=1
  fi
  echo "$lib: $(nm -D --defined-only "$lib" | wc -l) exported symbols"
done
exit $status
