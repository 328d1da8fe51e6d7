#!/usr/bin/env bash
# Installs what the two builds need, and nothing that is already there.
# Safe to run any number of times; needs root (or sudo) only when something is missing.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for p in cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev libglib2.0-dev \
         libssl-dev zlib1g-dev g++-mingw-w64-i686 binutils-mingw-w64-i686 \
         wine wine32:i386 \
         clang libclang-rt-14-dev lld llvm \
         doxygen pkg-config \
         libcrypto++-dev libre2-dev libdivsufsort-dev libcli11-dev \
         libpcre2-dev \
         locales; do
  have_pkg "$p" || need+=("$p")
done

[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if printf '%s\n' "${need[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
