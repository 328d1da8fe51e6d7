#!/usr/bin/env bash
# Builds the runner natively and for 32-bit Windows against the static
# libraries of build/native and build/win32 (configuring a preset that is not
# yet, and bringing each library up to date), runs the two alternately on
# this machine (the Windows one under Wine) and prints the table of win32 /
# native throughput; --write puts it into docs/performance.md in place of the
# section it wrote before. The native build's `win32-ratios` target runs it
# with --write.
#
#   bash bench/win32_runner/run.sh [--write] [--runs N] [--filter TEXT] [--dcf MIB]
#
# --dcf MIB times the whole-file DCF conversions on a file of that size in
# $TMPDIR (1024 for the figures in the docs) instead of the in-memory rows.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
write=0 runs=3 filter= dcf= presets="native win32" native=$root/build/native
while [ $# -gt 0 ]; do
  case $1 in
    --write) write=1 ;;
    --runs) runs=$2; shift ;;
    --filter) filter=$2; shift ;;
    --dcf) dcf=$2; shift ;;
    # From the native build's target: that tree, which it has brought up to date.
    --native-built) native=$2; presets=win32; shift ;;
    *) echo "usage: $0 [--write] [--runs N] [--filter TEXT] [--dcf MIB]" >&2; exit 2 ;;
  esac
  shift
done

build() {  # build directory, library tree, extra configure arguments
  cmake -S "$root/bench/win32_runner" -B "$1" -G Ninja -DQELKIT_BUILD_DIR="$2" "${@:3}" >/dev/null
  cmake --build "$1" >/dev/null
}
for preset in $presets; do
  [ -f "$root/build/$preset/CMakeCache.txt" ] || (cd "$root" && cmake --preset "$preset" >/dev/null)
  cmake --build "$root/build/$preset" --target qelkit_static >/dev/null
done
build "$root/build/runner-native" "$native"
build "$root/build/runner-win32" "$root/build/win32" --toolchain "$root/cmake/mingw32.toolchain.cmake"

work=$(mktemp -d "${TMPDIR:-/tmp}/qelkit-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
args=()
[ -n "$filter" ] && args+=(--filter "$filter")
# Wine reaches the same directory by its Unix path.
[ -n "$dcf" ] && args=(--dcf "$work" "$dcf")
native() { "$root/build/runner-native/win32_runner" "$@"; }
win32() {
  "$root/cmake/wine-run.sh" "$root/build/win32/wineprefix" "$root/build/runner-win32/win32_runner.exe" "$@" | tr -d '\r'
}
# The two builds take turns group by group (each with only its own inputs
# set up), so that a change in the machine's load between turns moves both
# sides of few rows rather than one side of all.
groups=$(native --groups)
[ -n "$dcf" ] && groups=all
for ((i = 0; i < runs; ++i)); do
  for group in $groups; do
    which=()
    [ "$group" != all ] && which=(--group "$group")
    native "${which[@]}" "${args[@]}" >>"$work/native"
    win32 "${which[@]}" "${args[@]}" >>"$work/win32"
  done
done

# The median of each row over the runs, both sides; the zlib rows, also
# shown as ratios of ours to zlib on each target beside each other.
table=$(awk -F'\t' '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((n + 1) / 2)]
  }
  FNR == 1 { side++ }
  { if (!($1 in seen)) { seen[$1] = 1; order[++rows] = $1 }; all[side, $1] = all[side, $1] " " $2 }
  END {
    print "| operation/size | native MB/s | win32 MB/s | win32 / native |"
    print "|---|---:|---:|---:|"
    for (r = 1; r <= rows; ++r) {
      name = order[r]
      nat[name] = median(all[1, name]); win[name] = median(all[2, name])
      printf "| %s | %.1f | %.1f | %.2f |\n", name, nat[name] / 1e6, win[name] / 1e6, win[name] / nat[name]
    }
    peers = ""
    for (r = 1; r <= rows; ++r) {
      name = order[r]
      if (name !~ /^zlib /) continue
      what = substr(name, 6)
      split(what, parts, "/")
      for (o = 1; o <= rows; ++o) {
        ours = order[o]
        if (ours ~ /^zlib /) continue
        if ((parts[1] == "crc32" && ours == "crc32/" parts[2]) ||
            (parts[1] == "compress" && ours ~ /-encode/ && ours ~ ("/" parts[2] "$")) ||
            (parts[1] == "uncompress" && ours ~ /-decode/ && ours ~ ("/" parts[2] "$")))
          peers = peers sprintf("| %s ~zlib %s | %.2f | %.2f |\n", ours, parts[1], nat[ours] / nat[name], win[ours] / win[name])
      }
    }
    if (peers != "") {
      print ""
      print "Beside zlib built for the same target (libz-mingw-w64-dev on win32), ours / zlib:"
      print ""
      print "| operation/size | native ours / zlib | win32 ours / zlib |"
      print "|---|---:|---:|"
      printf "%s", peers
    }
  }' "$work/native" "$work/win32")

echo "$table"
if [ "$write" = 1 ]; then
  doc="$root/docs/performance.md"
  begin='<!-- win32 runner: begin -->'
  end='<!-- win32 runner: end -->'
  section=$(printf '%s\n\n%s\n\n%s\n\n%s\n' "$begin" \
    "## 32-bit Windows beside native

The library's side of the pairs above, built natively and for 32-bit Windows (mingw-w64) and run on
the same machine, the Windows build under Wine, the two taking turns group by group, $runs times
each, medians (\`cmake --build --preset native --target win32-ratios\`, which runs
\`bash bench/win32_runner/run.sh --write\`; Google Benchmark has no mingw build). Wine runs the
processor-bound code at native speed; the C run time and the system calls are Wine's.

- machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
- compilers: $(g++ -dumpfullversion) (native), $(i686-w64-mingw32-g++-posix -dumpfullversion) (mingw-w64,
  $(sed -n 's/^set(QELKIT_WIN32_BASELINE "\(.*\)")$/\1/p' "$root/cmake/mingw32.toolchain.cmake"))
- date: $(date -u +%Y-%m-%d)" "$table" "$end")
  if grep -qF "$begin" "$doc"; then
    awk -v b="$begin" -v e="$end" -v s="$section" '
      $0 == b { print s; skip = 1; next }
      $0 == e { skip = 0; next }
      !skip' "$doc" >"$work/doc"
  else
    { cat "$doc"; printf '\n%s\n' "$section"; } >"$work/doc"
  fi
  cp "$work/doc" "$doc"
fi
