# bash completion for qelkit: commands, options, algorithms and CRC models.

_qelkit() {
    local cur prev words cword
    _init_completion || return

    local commands="encrypt decrypt check info sign verify extract hash hmac crc compress decompress test"
    local global="-q --no-progress --help --version"
    local outputs="-f --force --sync"
    local password="--password-file --password-fd"

    local cmd="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            cmd=${words[i]}
            break
        fi
    done

    case $prev in
        --password-file | --key-file)
            _filedir
            return
            ;;
        --password-fd | --width | --poly | --init | --xorout)
            return
            ;;
        --refin | --refout)
            COMPREPLY=($(compgen -W "true false" -- "$cur"))
            return
            ;;
        -a | --algorithm)
            COMPREPLY=($(compgen -W "md5 sha1 sha256 sha384 sha512 md4 md2" -- "$cur"))
            return
            ;;
        -m | --model | --method)
            if [[ $cmd == crc ]]; then
                COMPREPLY=($(compgen -W "crc-32/iso-hdlc crc-16/arc crc-16/ibm-3740 crc-16/modbus crc32
                    crc16-arc crc16-ibm-3740 crc16-modbus crc32-left crc16-arc-right crc16-xmodem-reflected" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "lzss lzw packbits" -- "$cur"))
            fi
            return
            ;;
    esac

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local opts="--help"
        case $cmd in
            encrypt | decrypt) opts+=" $password $outputs" ;;
            check) opts+=" $password" ;;
            sign | extract) opts+=" --key-file $outputs" ;;
            verify) opts+=" --key-file" ;;
            hash) opts+=" -a --algorithm -c --check --tag -b --binary -t --text -z --zero --quiet --ok-quiet
                    --status -w --warn --strict --ignore-missing" ;;
            hmac) opts+=" -a --algorithm --key-file" ;;
            crc) opts+=" -m --model --width --poly --init --refin --refout --xorout --list" ;;
            compress) opts+=" -m --method $outputs" ;;
            decompress) opts+=" $outputs" ;;
            test) opts+=" $password --key-file" ;;
        esac
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi
    _filedir
}
complete -F _qelkit qelkit
