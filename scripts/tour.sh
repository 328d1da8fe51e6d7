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
  # the README's link lines name is there afterwards (on win32 the MSVC-style
  # ones too, where lld-link is installed).
  targets=(tour qelkit_tool qelkit_cDLL qelkit_cDLLMT qelkit3 qelkit_c_static)
  if [ "$preset" = win32 ] && grep -q '^QELKIT_LLD_LINK:FILEPATH=/' build/win32/CMakeCache.txt; then
    targets+=(qelkit_cDLL_msvc_lib qelkit_cDLLMT_msvc_lib qelkit3_msvc_lib)
  fi
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
done

echo "######## native: build/native/bin/tour against libqelkit_c.so.1"
mkdir -p "$work/native"
build/native/bin/tour "$work/native"

echo
echo "######## win32: build/win32/bin/tour.exe against qelkit_cDLL.dll, under Wine"
mkdir -p "$work/win32"
(cd build/win32/bin && ../../../cmake/wine-run.sh "$PWD/../wineprefix" tour.exe "$work/win32")

echo
echo "######## the qelkit tool on a sample file (build/native/bin/qelkit)"
tool() { echo "\$ qelkit $*"; build/native/bin/qelkit "$@"; }
sample=$work/sample.txt
for i in $(seq 1 2000); do echo "line $i of a sample file for the qelkit tool"; done >"$sample"
printf 'tour password' >"$work/password"
printf 'tour signing key' >"$work/key"
printf 'not the password' >"$work/wrong"
tool hash -a sha256 "$sample"
echo "(sha256sum says: $(sha256sum "$sample" | cut -d' ' -f1))"
build/native/bin/qelkit hash -a sha256 "$sample" >"$work/sample.sha256"
tool hash --check "$work/sample.sha256"
tool crc --model crc32 "$sample"
tool encrypt --quiet --password-file "$work/password" "$sample" "$work/sample.dcf"
tool info "$work/sample.dcf"
tool check --password-file "$work/password" "$work/sample.dcf"
tool check --password-file "$work/wrong" "$work/sample.dcf" || echo "(exit status $?: wrong password)"
tool decrypt --quiet --password-file "$work/password" "$work/sample.dcf" "$work/sample.out"
cmp "$sample" "$work/sample.out" && echo "(decrypted file equals the sample)"
tool sign --key-file "$work/key" "$sample" "$work/sample.signed"
tool verify --key-file "$work/key" "$work/sample.signed"
tool compress --quiet -m lzss "$sample" "$work/sample.qelz"
echo "(sample $(wc -c <"$sample") bytes, compressed $(wc -c <"$work/sample.qelz") bytes)"
tool decompress --quiet "$work/sample.qelz" "$work/sample.unpacked"
cmp "$sample" "$work/sample.unpacked" && echo "(decompressed file equals the sample)"
