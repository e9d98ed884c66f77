# Settings and steps shared by the scripts; sourced, never run.
#
# VOK_JOBS: how many compile jobs and test processes the scripts start
# (default: every core, $(nproc)).

vok_jobs=${VOK_JOBS:-$(nproc)}
if ! [[ "$vok_jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "VOK_JOBS must be a whole number of at least 1, not '$vok_jobs'" >&2
  exit 2
fi
# Builds and test runs that a script starts without -j (and the scripts it
# runs) take the same figure.
export VOK_JOBS=$vok_jobs CMAKE_BUILD_PARALLEL_LEVEL=$vok_jobs CTEST_PARALLEL_LEVEL=$vok_jobs

# vok_release_install <build folder> <prefix> [<build type>]: the release
# build (or the given type) of what is installed (no tests, no benchmarks),
# installed into <prefix>.
vok_release_install() {
  local build=$1 prefix=$2 type=${3:-Release}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVOK_BUILD_TESTS=OFF \
    -DVOK_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j "$vok_jobs" >/dev/null
  cmake --install "$build" --prefix "$prefix" >/dev/null
}

# vok_is_elf <file>: true for an ELF file (object, library, program).
vok_is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ]; }
