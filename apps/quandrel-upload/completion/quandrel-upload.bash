# bash completion for quandrel-upload                                 -*- shell-script -*-
# SPDX-License-Identifier: MIT

_quandrel_upload() {
    local cur prev words cword
    _init_completion || return

    local commands="init run plan schema call watch"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ " $commands " == *" ${words[i]} "* ]]; then
            command=${words[i]}
            break
        fi
    done

    case $prev in
        --database | --boxes | --log | --events | --config)
            _filedir
            return
            ;;
        --input)
            _filedir -d
            return
            ;;
        --only)
            _filedir xml
            return
            ;;
        --answer)
            if [[ $command == watch ]]; then
                COMPREPLY=($(compgen -W "yes no" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "yes no ask" -- "$cur"))
            fi
            return
            ;;
        --format)
            if [[ $command == schema ]]; then
                COMPREPLY=($(compgen -W "dot svg mermaid text" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "text json" -- "$cur"))
            fi
            return
            ;;
        --settle | --rescan)
            return
            ;;
    esac

    local options
    case $command in
        "") options="--help --version" ;;
        init) options="--database --help" ;;
        run) options="--config --database --input --only --answer --boxes --log --quiet --help" ;;
        plan) options="--config --database --input --only --format --help" ;;
        schema) options="--database --format --help" ;;
        call) options="--hex --answer --boxes --quiet --help" ;;
        watch)
            options="--config --database --input --answer --events --boxes --log --settle
                --rescan --quiet --help"
            ;;
    esac
    if [[ -z $command && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}
complete -F _quandrel_upload quandrel-upload
