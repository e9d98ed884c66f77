#!/usr/bin/env bash
# Builds the API reference from the installed headers of the module, the
# platform and the test kit (docs/Doxyfile) into build/docs/html.
#
#   scripts/docs.sh            build it; Doxygen's warnings are printed and
#                              kept in build/docs/warnings.log
#   scripts/docs.sh --strict   the same, and fail (status 1) on any warning
#
# Open build/docs/html/index.html. The guides are the Markdown files of docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
strict=0
case "${1:-}" in
  "") ;;
  --strict) strict=1 ;;
  *) echo "usage: $0 [--strict]" >&2; exit 2 ;;
esac
command -v doxygen >/dev/null || { echo "docs: doxygen is not installed (Debian package doxygen)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "docs: python3 is needed for docs/doxygen-filter.py" >&2; exit 2; }

# The filter that presents the headers' comments to Doxygen must work on every
# header: Doxygen would take a failing filter's empty output without a word.
for header in interfaces/*.h services/*.h agents/*.h commands/*.h registration/*.h \
              platform/runtime/*.h platform/framework/*.h testkit/*.h; do
  [ -e "$header" ] || continue
  python3 docs/doxygen-filter.py "$header" >/dev/null || {
    echo "docs: docs/doxygen-filter.py fails on $header" >&2
    exit 1
  }
done

out=${VOK_DOCS_OUT:-build/docs}
rm -rf "$out/html"
mkdir -p "$out"
version=$(sed -n 's/^project(VOKMecModUIUseItf VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# Doxygen reads a copy of its inputs in a folder whose path has the same
# length on every run, and writes into another such folder (the headers that
# the build generates, documented as installed, are made here from their
# templates with this version, in a third), with only the environment it
# needs: what it writes follows the layout of its memory, which follows the
# lengths of the paths it reads and of its environment, so that read where the
# tree lies, two checkouts of the same sources would give two references.
out=$(realpath -m "$out")
root=$(pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/vok-docs.XXXXXXXXXX")
generated=$(mktemp -d "${TMPDIR:-/tmp}/vok-docs.XXXXXXXXXX")
written=$(mktemp -d "${TMPDIR:-/tmp}/vok-docs.XXXXXXXXXX")
trap 'rm -rf "$stage" "$generated" "$written"' EXIT
for folder in interfaces services agents commands registration platform/runtime platform/framework testkit; do
  mkdir -p "$stage/$folder"
  for header in "$folder"/*.h; do
    [ -e "$header" ] && cp "$header" "$stage/$folder/"
  done
done
mkdir -p "$stage/docs"
cp docs/Doxyfile docs/reference.md docs/doxygen-filter.py "$stage/docs/"
extra=
for template in cmake/*.h.in; do
  [ -e "$template" ] || continue
  header=$generated/$(basename "$template" .in)
  IFS=. read -r major minor patch <<<"$version"
  sed -e "s/@PROJECT_VERSION_MAJOR@/$major/g" -e "s/@PROJECT_VERSION_MINOR@/$minor/g" \
      -e "s/@PROJECT_VERSION_PATCH@/$patch/g" -e "s/@PROJECT_VERSION@/$version/g" "$template" >"$header"
  extra="$extra $header"
done
(cd "$stage" && env -i PATH="$PATH" VOK_DOCS_OUT="$written" VOK_DOCS_VERSION="$version" \
   VOK_DOCS_GENERATED="$extra" VOK_DOCS_GENERATED_DIR="$generated" doxygen docs/Doxyfile)
mv "$written/html" "$out/html"
# Warnings name the files as they are in the tree.
sed -e "s|$stage/||g" -e "s|$generated/|cmake/|g" "$written/warnings.log" >"$out/warnings.log"
# The guides beside the html folder, as installed: the main page links them.
cp docs/command-authors.md docs/extension-points.md docs/services-implementers.md docs/architecture.md "$out/"

# The reference holds the module's classes (a run that read nothing would
# also have no warning).
for page in classVOKFeatureAgent classVOKFeatureImportAgent classVOKPrtUpdateCom \
            classVOKIMmiUseFeatureAgentServices classVOKIMmiUseUpdateComServices; do
  [ -f "$out/html/$page.html" ] || { echo "docs: $out/html/$page.html was not made" >&2; exit 1; }
done

# Names internal to the libraries stay out of the class list: the runtime's
# qel:: and vok:: namespaces (the test kit's vok::testkit::detail among them)
# and the fault-injection types.
internal=$(cd "$out/html" && ls | grep -E '^(class|struct|namespace)(qel|vok)_1_1|VOKInjectedFault' || true)
if [ -n "$internal" ]; then
  echo "$internal" >&2
  echo "docs: internal names are in the reference's class list" >&2
  exit 1
fi

# Every guide the main page links is there.
for guide in $(grep -o 'href="\.\./[^"]*\.md"' "$out/html/index.html" | sed 's/^href="\.\.\///; s/"$//'); do
  [ -f "$out/$guide" ] || { echo "docs: the main page links $guide, which is not beside html/" >&2; exit 1; }
done
grep -q 'href="\.\./extension-points\.md"' "$out/html/index.html" ||
  { echo "docs: the main page does not link the extension points" >&2; exit 1; }

# One line per warning (Doxygen repeats a warning for every class that
# inherits the member).
sort -u "$out/warnings.log" -o "$out/warnings.log"
count=$(grep -c . "$out/warnings.log" || true)
if [ "$count" -ne 0 ]; then
  cat "$out/warnings.log" >&2
  echo "docs: $count warning(s), listed in $out/warnings.log" >&2
  [ "$strict" -eq 0 ] || exit 1
fi
echo "docs: $out/html/index.html"
