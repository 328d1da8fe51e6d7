#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ and runs each for a while.
#   scripts/fuzz.sh [SECONDS] [NAME...]     default 30 seconds, every harness
# Each run starts from the seeds in fuzz/corpus/NAME and keeps what it finds in
# build/fuzz/corpus/NAME; a crash leaves its input in build/fuzz/findings/NAME.
# Harnesses run side by side, one per core. Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do [ -e "$f" ] && names+=("$(basename "$f" .cpp)"); done
fi
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no harnesses"
  exit 0
fi

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" || exit 1

run_one() {
  local name=$1 seconds=$2
  local corpus=build/fuzz/corpus/$name findings=build/fuzz/findings/$name
  mkdir -p "$corpus" "$findings" "fuzz/corpus/$name"
  local log=build/fuzz/$name.log
  if build/fuzz/bin/fuzz_"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $name: FINDING (see $log and $findings)"
    tail -40 "$log"
    return 1
  fi
}
export -f run_one

printf '%s\n' "${names[@]}" |
  xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} bash -c "run_one {} $seconds"
