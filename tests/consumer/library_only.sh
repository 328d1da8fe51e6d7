#!/usr/bin/env bash
# The library alone, configured as a user's first plain configure would be
# (no preset, no build type) with CLI11, GoogleTest and Google Benchmark out
# of sight: it configures and builds, and builds optimised (Release). The
# same configure asking for the tool or the tests fails, which shows that the
# packages really are out of sight.
# Usage: library_only.sh SOURCE-DIR WORK-DIR
set -euo pipefail
src=$1 work=$2
packages=(/usr/include/CLI /usr/share/cmake/CLI11 /usr/src/googletest /usr/src/gtest /usr/include/gtest
          /usr/include/gmock /usr/include/benchmark /usr/lib/x86_64-linux-gnu/cmake/GTest
          /usr/lib/x86_64-linux-gnu/cmake/benchmark)

if [ "${QELKIT_MASKED:-}" != 1 ]; then
  # A mount namespace of our own lays an empty folder over each package's
  # folders for this run only; without one, CMake is told to ignore them,
  # which hides them from its searches but not from add_subdirectory.
  mkdir -p "$work/empty"
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(-r)
  if unshare "${as_root[@]}" -m true 2>/dev/null; then
    exec unshare "${as_root[@]}" -m env QELKIT_MASKED=1 bash "$0" "$@"
  fi
  echo "no mount namespace here: the packages are hidden from CMake's searches only"
  export QELKIT_MASKED=0
fi
ignore=()
if [ "$QELKIT_MASKED" = 1 ]; then
  for p in "${packages[@]}"; do
    [ -e "$p" ] && mount --bind "$work/empty" "$p"
  done
  for f in /usr/include/CLI/CLI.hpp /usr/src/googletest/CMakeLists.txt /usr/include/benchmark/benchmark.h; do
    if [ -e "$f" ]; then echo "still visible: $f"; exit 1; fi
  done
  echo "CLI11, GoogleTest and Google Benchmark are out of sight"
else
  ignore=("-DCMAKE_IGNORE_PATH=$(IFS=';'; echo "${packages[*]};/usr/include")"
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON)
fi

off=(-DQELKIT_TESTS=OFF -DQELKIT_TOOL=OFF -DQELKIT_EXAMPLES=OFF -DQELKIT_DOCS=OFF)
[ -n "${QELKIT_WERROR:-}" ] && off+=(-DQELKIT_WERROR="$QELKIT_WERROR")

# The controls: each package is wanted by one option, and the configure with
# that option fails for want of it.
controls=("-DQELKIT_TOOL=ON|CLI" "-DQELKIT_BENCH=ON|benchmark")
[ "$QELKIT_MASKED" = 1 ] && controls+=("-DQELKIT_TESTS=ON|googletest")
for control in "${controls[@]}"; do
  on=${control%|*} word=${control#*|}
  if cmake -S "$src" -B "$work/control" -G Ninja "${off[@]}" "$on" "${ignore[@]}" --fresh >"$work/control.log" 2>&1 ||
     ! grep -q "$word" "$work/control.log"; then
    cat "$work/control.log"
    echo "the configure with $on did not fail for want of $word: the package is not out of sight"
    exit 1
  fi
  echo "with $on the configure fails for want of $word"
done
rm -rf "$work/control"

# The library-only tree: its cached build type is dropped before each
# configure, so that none is given, and the build is incremental.
cmake -S "$src" -B "$work/build" -G Ninja "${off[@]}" "${ignore[@]}" -UCMAKE_BUILD_TYPE >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$work/build/CMakeCache.txt")
echo "build type with none given: ${type:-(none)}"
[ "$type" = Release ]
cmake --build "$work/build" -j 4
# The library's objects are compiled with the Release flags.
flags=$(cd "$work/build" && ninja -t commands qelkit_cDLL | grep -m1 'qelRijndael_x86.cpp')
grep -q -- '-O3 -DNDEBUG' <<<"$flags" || { echo "not optimised: $flags"; exit 1; }
for t in qelkit_tool test_core qelkit_bench tour; do
  if (cd "$work/build" && ninja -t query "$t" >/dev/null 2>&1); then echo "built $t"; exit 1; fi
done
echo "the library alone builds, optimised"
