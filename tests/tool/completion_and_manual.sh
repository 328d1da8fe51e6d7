#!/bin/bash
# The bash completion offers commands, options, algorithms and models, and
# the manual page formats without warnings. Usage: SCRIPT SOURCE_DIR TOOL
set -u
src=$1
tool=$2
status=0
expect() {  # expect WORDS... -- WANTED...
    local words=() wanted=()
    while [[ $1 != -- ]]; do words+=("$1"); shift; done
    shift
    wanted=("$@")
    local got
    got=$(bash -c '
        source /usr/share/bash-completion/bash_completion 2>/dev/null || exit 77
        source "$0"
        COMP_WORDS=("${@}")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _qelkit
        printf "%s\n" "${COMPREPLY[@]}"' "$src/tools/qelkit/qelkit.bash" "${words[@]}")
    local rc=$?
    [[ $rc == 77 ]] && { echo "bash-completion is not installed"; exit 77; }
    for w in "${wanted[@]}"; do
        if ! grep -qxF -- "$w" <<<"$got"; then
            echo "completing '${words[*]}': '$w' missing (got: $(echo $got))"
            status=1
        fi
    done
}
expect qelkit "" -- encrypt decrypt hash crc test compress
expect qelkit de -- decrypt decompress
expect qelkit hash -a "" -- sha256 md5 md2
expect qelkit hash --s -- --status --strict
expect qelkit crc -m crc-16/ -- crc-16/arc crc-16/modbus crc-16/ibm-3740
expect qelkit crc --w -- --width
expect qelkit compress -m "" -- lzss lzw packbits
expect qelkit encrypt --pa -- --password-file --password-fd
expect qelkit decrypt - -- -f --force --sync --help
expect qelkit -q "" -- encrypt

# Every command the tool has is offered.
for cmd in $("$tool" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF {print $1}'); do
    expect qelkit "" -- "$cmd"
done

if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$src/tools/qelkit/qelkit.1" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "manual page: $warnings"
        status=1
    fi
fi
exit $status
