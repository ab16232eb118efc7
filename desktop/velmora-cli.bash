# bash completion for velmora-cli. The subcommands and their options are read from the
# program's own --help, so they are always those of the installed build; a workbook argument
# completes to workbooks, dump's to the game's list files, diff's and merge's to either.

_velmora_cli_help()
{
    "$1" "${@:2}" --help 2>/dev/null
}

_velmora_cli()
{
    local cur prev words cword
    _init_completion || return

    local program=${words[0]} sub= i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --engine) ((i++)) ;;
            -*) ;;
            *) sub=${words[i]} && break ;;
        esac
    done

    case $prev in
        --engine)
            COMPREPLY=($(compgen -W 'builtin libreoffice' -- "$cur"))
            return
            ;;
        --script)
            _filedir
            return
            ;;
        --output)
            case $sub in
                export-items) _filedir vkit ;;
                export-images) _filedir vkal ;;
                render-preview) _filedir png ;;
                *) _filedir ;;
            esac
            return
            ;;
        --sheet | --tab | --image | --draws | --columns)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        # CLI11 lists each option indented, its short form first: "  -h,--help", "  --sheet TEXT".
        COMPREPLY=($(compgen -W "$(_velmora_cli_help "$program" $sub |
            sed -nE 's/^ +(-[[:alnum:]],)?(--[[:alnum:]-]+).*/\2/p') ${sub:+--engine}" -- "$cur"))
        return
    fi
    if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "$(_velmora_cli_help "$program" |
            sed -nE '/^Subcommands:/,$s/^  ([[:alnum:]-]+) .*/\1/p')" -- "$cur"))
        return
    fi
    case $sub in
        dump) _filedir '@(vkit|vkls|vkal)' ;;
        diff | merge) _filedir '@(xlsx|xlsm|xls|ods|vkit|vkls|vkal)' ;;
        vcs-config) COMPREPLY=($(compgen -W 'git svn p4' -- "$cur")) ;;
        render-preview) ;;
        *) _filedir '@(xlsx|xlsm|xls|ods)' ;;
    esac
} &&
    complete -F _velmora_cli velmora-cli
