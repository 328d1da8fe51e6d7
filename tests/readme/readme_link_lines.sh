#!/usr/bin/env bash
# Runs the README's link lines as written: every indented block of README.md
# that builds app.c, the POSIX blocks for the native build and the mingw-w64
# ones for win32. Each block runs in a fresh folder that looks like the source
# folder (include/, build/<preset>/ pointing at this build, tests/readme/app.c
# as app.c); "wine" is the test suite's headless Wine. The program must print ok,
# and the block must write nothing but its scratch/ folder.
# Usage: readme_link_lines.sh SOURCE-DIR BINARY-DIR native|win32 [WINE-RUNNER PREFIX]
set -u
src=$1 bin=$2 target=$3
runner=${4:-} prefix=${5:-}

blocks=()
current=""
flush() {
  if [ -n "$current" ] && grep -q 'app\.c' <<<"$current"; then
    if grep -q '^i686-w64-mingw32-' <<<"$current"; then kind=win32; else kind=native; fi
    [ "$kind" = "$target" ] && blocks+=("$current")
  fi
  current=""
}
while IFS= read -r line || [ -n "$line" ]; do
  if [[ "$line" == "    "* ]]; then
    current+="${line#    }"$'\n'
  else
    flush
  fi
done <"$src/README.md"
flush

if [ ${#blocks[@]} -eq 0 ]; then
  echo "README.md has no $target block that builds app.c"
  exit 1
fi

status=0
for block in "${blocks[@]}"; do
  work=$(mktemp -d "$bin/readme-link.XXXXXX")
  mkdir -p "$work/build"
  ln -s "$src/include" "$work/include"
  ln -s "$bin" "$work/build/$target"
  cp "$src/tests/readme/app.c" "$work/app.c"
  echo "---- in a copy of the source folder:"
  printf '%s' "$block"
  script=$block
  if [ "$target" = win32 ]; then
    script=$(sed -E "s#(^|&& )wine #\1\"$runner\" \"$prefix\" #" <<<"$block")
  fi
  out=$(cd "$work" && bash -euo pipefail -c "$script" 2>&1)
  rc=$?
  printf '%s\n' "$out"
  if [ $rc -ne 0 ] || ! grep -qx $'ok\r\\?' <<<"$out"; then
    echo "---- FAILED"
    status=1
  fi
  # What a block builds stays in its scratch folder, out of the source tree.
  stray=$(cd "$work" && ls -A | grep -vxE 'include|build|app\.c|scratch')
  if [ -n "$stray" ]; then
    echo "---- FAILED: written beside the sources: $stray"
    status=1
  fi
  rm -rf "$work"
done
exit $status
