#!/usr/bin/env bash
# Builds and runs the whole test suite: native, win32 (under Wine) and the
# sanitizer build. Exits non-zero if any test of any target fails.
# QELKIT_PRESETS="native" limits the run to some of the targets.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
# The project's own check builds with warnings as errors (QELKIT_WERROR=OFF
# turns that off); a user's build does not.
werror=${QELKIT_WERROR:-ON}
failed=()
for preset in ${QELKIT_PRESETS:-native win32 asan}; do
  echo "==== $preset"
  if cmake --preset "$preset" -DQELKIT_WERROR="$werror" >/dev/null &&
     cmake --build --preset "$preset" -j "$jobs" &&
     ctest --preset "$preset" -j "$jobs"; then
    echo "==== $preset: passed"
  else
    echo "==== $preset: FAILED"
    failed+=("$preset")
  fi
done
# A short run of every fuzzing harness, so a regression in a decoder or parser
# shows on the next landing. QELKIT_FUZZ_SECONDS=0 leaves it out.
if [ "${QELKIT_FUZZ_SECONDS:-30}" != 0 ] && [ -z "${QELKIT_PRESETS:-}" ]; then
  echo "==== fuzz"
  if bash scripts/fuzz.sh "${QELKIT_FUZZ_SECONDS:-30}"; then
    echo "==== fuzz: passed"
  else
    echo "==== fuzz: FAILED"
    failed+=(fuzz)
  fi
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
