#!/usr/bin/env bash
# Installs a release build into a temporary prefix, moves the installed tree
# elsewhere (it must be relocatable), then builds and runs the example
# consumer against it through the CMake package and through pkg-config, and
# runs the installed host program on its bundled scenario.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

echo "--- CMake package"
cmake -S examples/consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer"
"$work/consumer/vokconsumer"

echo "--- pkg-config"
pc_dir=$(dirname "$(find "$prefix" -name VOKMecModUIUseItf.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs VOKMecModUIUseItf)
# shellcheck disable=SC2086  # the flags are several words
c++ examples/consumer/PkgConfigCheck.cpp $flags -o "$work/pkgconfig-check"
"$work/pkgconfig-check"

echo "--- installed host"
"$prefix/bin/vokhost" > "$work/host.out"
tail -n 2 "$work/host.out"
grep -qx "objects alive: 0" "$work/host.out"
echo "package check passed"
