#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine, headless, in a prefix of its own.
# Usage: wine-run.sh PREFIX-DIR PROGRAM [ARGS...]
#        wine-run.sh PREFIX-DIR --shutdown   ends the prefix's server and all it runs
set -u
prefix=$1; shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ "${1:-}" = "--shutdown" ]; then
  # What the shell opened for the fatal-error report (ERROR_TEMP.txt) keeps
  # running without a display; the end of a test run takes it down.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  exit 0
fi
# The prefix is created once, under a lock, so that parallel runs do not race.
if [ ! -f "$prefix/.qelkit-ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.qelkit-ready" ]; then
      # The lock's descriptor must not be inherited by the server and the
      # background processes that wineboot starts: they outlive this block.
      wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
      touch "$prefix/.qelkit-ready"
    fi
  ) 9>"$prefix.lock"
fi
# Keep the server up between the many short test processes; it leaves by itself.
wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
# Wine's background processes (services, device manager) outlive the program
# and would hold our standard output open until the server leaves, so the
# program writes to a file that is copied out when it ends.
out=$(mktemp "${TMPDIR:-/tmp}/qelkit-wine.XXXXXX")
trap 'rm -f "$out"' EXIT
wine "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
exit $rc
