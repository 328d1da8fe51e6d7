#!/usr/bin/env bash
# Runs the suites with the large tests included (files above 4 GiB, gigabyte
# round trips): native and win32, or the presets named in QELKIT_PRESETS.
set -uo pipefail
cd "$(dirname "$0")/.."
export QELKIT_LARGE_TESTS=1
exec env QELKIT_FUZZ_SECONDS=0 QELKIT_PRESETS="${QELKIT_PRESETS:-native win32}" bash scripts/test.sh
