#!/usr/bin/env bash
# The installed package as a command author meets it. A release build is
# installed into a temporary prefix and moved elsewhere (it must be
# relocatable); then:
# - the guides and the HTML reference are installed under share/doc, the
#   reference's main page linking guides that are there;
# - each include folder holds only public headers (none from an internal/
#   folder), each compiles on its own, and all of them compile before and
#   after another SDK's `typedef long long __int64;`;
# - each component (ObjectRuntime, Framework, MecModUIUseItf,
#   ServicesRecorder) is built and run through the CMake package and through
#   its pkg-config file, which asks for no language standard (the headers
#   refuse one older than C++20 with a message);
# - the installed example consumer is built both ways and run;
# - a prefix without the ServicesRecorder component makes
#   find_package(... COMPONENTS ServicesRecorder) fail, saying why;
# - an install under umask 000 leaves no folder or file writable by others,
#   and no pkg-config file hands its consumers a run path;
# - the installed host runs its bundled scenario (loading the module, the
#   modeler and the scenario commands by name), and loads a part file through
#   the modeler's reader program in libexec;
# - a command author's project (scripts/checks/package/host-test) keeps a
#   recorded session as a CTest test through the imported target
#   VOK::vokhost, which passes, and fails once the record differs; a prefix
#   without the Host component makes find_package(... COMPONENTS Host) fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/common.sh
root=$(pwd)
build=build/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
components=(ObjectRuntime Framework MecModUIUseItf ServicesRecorder)
declare -A pcname=([ObjectRuntime]=VOKObjectRuntime [Framework]=VOKInteractiveFramework
                   [MecModUIUseItf]=VOKMecModUIUseItf [ServicesRecorder]=VOKServicesRecorder)
fail() { echo "package: FAILED: $*" >&2; exit 1; }
# Runs a command quietly; on failure shows what it printed.
quiet() {
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; fail "$*"; }
}

vok_release_install "$build" "$work/staged"
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
version=$(pkg-config --modversion VOKMecModUIUseItf)
cxx=${CXX:-c++}

echo "--- installed files"
for c in "${components[@]}"; do
  [ -d "$prefix/include/${pcname[$c]}" ] || fail "no include folder include/${pcname[$c]}"
done
[ -f "$prefix/share/doc/VOKMecModUIUseItf/LICENSE" ] || fail "no licence installed"
[ -f "$prefix/share/doc/VOKMecModUIUseItf/CHANGELOG.md" ] || fail "no change log installed"
doc=$prefix/share/doc/VOKMecModUIUseItf
for guide in command-authors.md extension-points.md services-implementers.md architecture.md html/index.html; do
  [ -f "$doc/$guide" ] || fail "no $guide installed under share/doc/VOKMecModUIUseItf"
done
for link in $(grep -o 'href="\.\./[^"]*"' "$doc/html/index.html" | sed 's/^href="\.\.\///; s/"$//'); do
  [ -f "$doc/$link" ] || fail "the installed reference's main page links $link, which is not installed"
done
if ls "$doc/html" | grep -qE '^(class|struct|namespace)(qel|vok)_1_1|VOKInjectedFault'; then
  fail "the installed reference lists internal names"
fi
echo "guides and the HTML reference installed under share/doc/VOKMecModUIUseItf"
internal=$(cd "$root" && find . -path ./build -prune -o -path '*/internal/*.h' -print | xargs -r -n1 basename | sort -u)
for h in $internal; do
  if find "$prefix/include" -name "$h" | grep -q .; then fail "internal header $h is installed"; fi
done
headers=$(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort)
echo "$(echo "$headers" | wc -l) headers in $(ls "$prefix/include" | tr '\n' ' ')"

echo "--- permissions and run paths"
(umask 000 && cmake --install "$build" --prefix "$work/umask000" >/dev/null)
writable=$(find "$work/umask000" -perm -0002 ! -type l)
[ -z "$writable" ] || { echo "$writable" >&2; fail "an install under umask 000 leaves these writable by others"; }
echo "an install under umask 000 leaves nothing writable by others"
for c in "${components[@]}"; do
  case " $(pkg-config --libs "${pcname[$c]}") " in
    *rpath*) fail "${pcname[$c]}.pc puts a run path into its consumers: $(pkg-config --libs "${pcname[$c]}")" ;;
  esac
done
echo "no pkg-config file adds a run path"
# Programs built through pkg-config find the libraries as a consumer's would
# from a folder outside the loader's: through the loader's path.
export LD_LIBRARY_PATH=$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

echo "--- headers"
cflags=$(pkg-config --cflags VOKServicesRecorder)
case " $cflags $(pkg-config --libs VOKServicesRecorder) " in
  *" -std="*) fail "a pkg-config file forces a language standard" ;;
esac
# shellcheck disable=SC2086  # the flags are several words
# One translation unit per header, holding only its #include.
echo "$headers" | CXX="$cxx" CFLAGS="$cflags" xargs -P "$vok_jobs" -I{} sh -c \
  'echo "#include \"$1\"" | $CXX -std=c++20 -fsyntax-only -Wall -Wextra -Werror $CFLAGS -x c++ - ||
   { echo "package: $1 does not compile on its own" >&2; exit 1; }' sh "$prefix/include/{}" ||
  fail "a header does not compile on its own"
echo "each header compiles on its own"
# shellcheck disable=SC2086
if $cxx -std=c++17 -fsyntax-only $cflags -x c++ "$prefix/include/VOKObjectRuntime/VOKTypes.h" 2>"$work/old.err"; then
  fail "the headers compile as C++17; they were meant to refuse it"
fi
grep -q "need C++20" "$work/old.err" || { cat "$work/old.err"; fail "no clear message for an older standard"; }
echo "$headers" | sed 's|.*/||; s|.*|#include "&"|' >"$work/all.h"
for order in "" -DVOK_TYPEDEF_FIRST; do
  # shellcheck disable=SC2086
  $cxx -std=c++20 -fsyntax-only -Wall -Wextra -Werror $cflags $order -DVOK_ALL_HEADERS="\"$work/all.h\"" \
    scripts/checks/package/SdkTypedef.cpp || fail "our headers and typedef long long __int64 clash ($order)"
done
echo "all headers compile with another SDK's __int64 typedef after and before them"

echo "--- components"
for c in "${components[@]}"; do
  quiet cmake -S scripts/checks/package -B "$work/cmake-$c" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCOMPONENT="$c"
  quiet cmake --build "$work/cmake-$c"
  printf 'cmake      '; "$work/cmake-$c/component-check"
  # shellcheck disable=SC2046  # the flags are several words
  $cxx -std=c++20 -DVOK_COMPONENT_"$c" -DVOK_EXPECTED_VERSION="\"$version\"" scripts/checks/package/ComponentCheck.cpp \
    $(pkg-config --cflags --libs "${pcname[$c]}") -o "$work/pc-$c"
  printf 'pkg-config '; "$work/pc-$c"
done

echo "--- installed example, CMake package"
examples=$prefix/share/VOKMecModUIUseItf/examples
quiet cmake -S "$examples/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/consumer"
"$work/consumer/vokconsumer" | tail -n 1
echo "--- installed example, pkg-config"
# shellcheck disable=SC2046
$cxx -std=c++20 "$examples/consumer/PkgConfigCheck.cpp" $(pkg-config --cflags --libs VOKMecModUIUseItf) \
  -o "$work/pkgconfig-check"
"$work/pkgconfig-check"

echo "--- a component that is not installed"
for c in ObjectRuntime Framework MecModUIUseItf; do
  cmake --install "$build" --prefix "$work/partial" --component "$c" >/dev/null
done
quiet cmake -S scripts/checks/package -B "$work/partial-ok" -G Ninja -DCMAKE_PREFIX_PATH="$work/partial" \
  -DCOMPONENT=MecModUIUseItf
if cmake -S scripts/checks/package -B "$work/partial-missing" -G Ninja -DCMAKE_PREFIX_PATH="$work/partial" \
     -DCOMPONENT=ServicesRecorder >"$work/missing.log" 2>&1; then
  fail "find_package succeeded without the ServicesRecorder component"
fi
grep -q "component ServicesRecorder is not available" "$work/missing.log" &&
  grep -q "it is not installed" "$work/missing.log" || { cat "$work/missing.log"; fail "no clear reason given"; }
grep -A3 "component ServicesRecorder" "$work/missing.log" | sed 's/^ *//' | head -n 4
if cmake -S scripts/checks/package/host-test -B "$work/partial-host" -G Ninja -DCMAKE_PREFIX_PATH="$work/partial" \
     >"$work/missing-host.log" 2>&1; then
  fail "find_package succeeded without the Host component"
fi
grep -q "component Host is not available" "$work/missing-host.log" ||
  { cat "$work/missing-host.log"; fail "no clear reason given for the missing Host component"; }
echo "without the Host component: find_package(... COMPONENTS Host) fails, saying so"

echo "--- installed host"
"$prefix/bin/vokhost" >"$work/host.out"
tail -n 2 "$work/host.out"
grep -qx "objects alive: 0" "$work/host.out" || fail "the installed host left objects alive"
# A part file read back through the installed reader program (libexec).
printf 'part P\nbody P/B\npad P/B/Pad.1 sketch=rect:40,20 on=XY length=10\nedit P\nupdate\nexport P p.step\nload Q p.step\n' \
  >"$work/load.vok"
(cd "$work" && "$prefix/bin/vokhost" load.vok >"$work/load.out" 2>&1) || { cat "$work/load.out"; fail "the installed host cannot load a part file"; }
grep -q "part Q loaded from p.step" "$work/load.out" || { cat "$work/load.out"; fail "no part loaded through the installed reader"; }

echo "--- the host as an imported target in an author's CTest"
cp -r scripts/checks/package/host-test "$work/host-test"
quiet cmake -S "$work/host-test" -B "$work/host-test-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quiet ctest --test-dir "$work/host-test-build" --output-on-failure
grep -q "$prefix/bin/vokhost" "$work/host-test-build/CTestTestfile.cmake" ||
  fail "the test does not run the installed host"
echo "add_test(... COMMAND VOK::vokhost --check plate-session.vok) runs the installed host and passes"
# The test is real: a record whose output differs fails it.
sed -i 's/featurized 1$/featurized 0/' "$work/host-test/plate-session.vok"
if ctest --test-dir "$work/host-test-build" >"$work/host-test.log" 2>&1; then
  fail "the session test passed with a record that differs"
fi
echo "and fails once the record differs"
echo "package check passed ($version)"
