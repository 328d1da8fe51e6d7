#!/usr/bin/env bash
# The reference pages look for Doxygen when they are built, not when the tree
# is configured: a build with Doxygen out of sight says so and makes no pages,
# and once Doxygen is there the next build makes them, with no new configure.
# Usage: docs_when_built.sh SOURCE-DIR WORK-DIR
set -euo pipefail
src=$1 work=$2
# A PATH like the present one, without Doxygen on it.
nodoxygen=$work/path
rm -rf "$nodoxygen" && mkdir -p "$nodoxygen"
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  for f in "$d"/*; do
    name=${f##*/}
    [ "$name" = doxygen ] || [ -e "$nodoxygen/$name" ] || ln -s "$f" "$nodoxygen/$name"
  done
done
if PATH=$nodoxygen command -v doxygen >/dev/null; then echo "doxygen still on the path"; exit 1; fi
command -v doxygen >/dev/null || { echo "this check needs Doxygen installed"; exit 1; }

tree=$work/build
PATH=$nodoxygen cmake -S "$src" -B "$tree" -G Ninja -DQELKIT_TESTS=OFF -DQELKIT_TOOL=OFF \
  -DQELKIT_EXAMPLES=OFF -DQELKIT_DOCS=ON >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
rm -rf "$tree/docs"
out=$(PATH=$nodoxygen cmake --build "$tree" --target docs 2>&1)
printf '%s\n' "$out"
grep -q 'Doxygen is not installed' <<<"$out" || { echo "no word that Doxygen is missing"; exit 1; }
[ ! -e "$tree/docs/html/index.html" ] || { echo "pages made without Doxygen"; exit 1; }

out=$(cmake --build "$tree" --target docs 2>&1)
printf '%s\n' "$out"
if grep -q 'Re-running CMake' <<<"$out"; then echo "the build configured again"; exit 1; fi
[ -e "$tree/docs/html/index.html" ] || { echo "no pages with Doxygen installed"; exit 1; }
echo "the pages are made once Doxygen is there"
