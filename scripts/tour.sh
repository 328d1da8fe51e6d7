#!/usr/bin/env bash
# Builds the library for both targets and runs the examples tour against the
# native shared library and against the DLL under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/qelkit-tour.XXXXXX")
trap 'rm -rf "$work"' EXIT

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  # The tour and every deliverable, so that each library and import library
  # the README's link lines name is there afterwards.
  cmake --build --preset "$preset" -j "$jobs" --target tour qelkit_cDLL qelkit_cDLLMT qelkit3
done

echo "######## native: build/native/bin/tour against libqelkit_c.so"
mkdir -p "$work/native"
build/native/bin/tour "$work/native"

echo
echo "######## win32: build/win32/bin/tour.exe against qelkit_cDLL.dll, under Wine"
mkdir -p "$work/win32"
(cd build/win32/bin && ../../../cmake/wine-run.sh "$PWD/../wineprefix" tour.exe "$work/win32")
