#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine, headless, in a prefix of its own.
# Usage: wine-run.sh PREFIX-DIR PROGRAM [ARGS...]
set -u
prefix=$1; shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# The prefix is created once, under a lock, so that parallel runs do not race.
if [ ! -f "$prefix/.qelkit-ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.qelkit-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1 || true
      touch "$prefix/.qelkit-ready"
    fi
  ) 9>"$prefix.lock"
fi
# Keep the server up between the many short test processes; it leaves by itself.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
# Wine's background processes (services, device manager) outlive the program
# and would hold our standard output open until the server leaves, so the
# program writes to a file that is copied out when it ends.
out=$(mktemp "${TMPDIR:-/tmp}/qelkit-wine.XXXXXX")
trap 'rm -f "$out"' EXIT
wine "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
exit $rc
