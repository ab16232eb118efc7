#!/usr/bin/env bash
# velmora-cli's bash completion against the built program: what a TAB offers after each line.
# completion_test.sh VELMORA_CLI COMPLETION_FILE
set -u
cli=$1
completion=$2
source /usr/share/bash-completion/bash_completion || exit 1
source "$completion" || exit 1

bin=$(mktemp -d)
files=$(mktemp -d)
trap 'rm -rf "$bin" "$files"' EXIT
# As installed: the program by its bare name on PATH.
ln -s "$(readlink -f "$cli")" "$bin/velmora-cli"
PATH=$bin:$PATH
cd "$files" || exit 1
touch Items.xlsx Old.xls Book.ods Macros.xlsm notes.txt ItemList.vkit CharList.vkls \
    AnimationList.vkal frame.png
mkdir Data

failures=0
# expect LINE WANTED…: a TAB at the end of LINE offers exactly WANTED (in any order).
expect()
{
    local line=$1
    shift
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _velmora_cli velmora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got wanted
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: '$line': offered [$got], wanted [$wanted]"
        failures=$((failures + 1))
    fi
}

subcommands=$(velmora-cli --help | sed -nE '/^Subcommands:/,$s/^  ([[:alnum:]-]+) .*/\1/p')
[[ $subcommands == *edit* && $subcommands == *dump* ]] || {
    echo "FAIL: velmora-cli --help lists no subcommands the completion can read"
    exit 1
}
# shellcheck disable=SC2086
expect 'velmora-cli ' $subcommands
expect 'velmora-cli ex' export-items export-images
expect 'velmora-cli --engine ' builtin libreoffice
expect 'velmora-cli --engine builtin ta' table
expect 'velmora-cli -' --help --version --engine
expect 'velmora-cli edit --s' --sheet --script
expect 'velmora-cli --engine libreoffice table --' --help --sheet --tab --engine
# A folder is offered for descent (shown with its slash), files of other kinds are not.
expect 'velmora-cli table ' Items.xlsx Old.xls Book.ods Macros.xlsm Data
expect 'velmora-cli check I' Items.xlsx
expect 'velmora-cli dump ' ItemList.vkit CharList.vkls AnimationList.vkal Data
expect 'velmora-cli export-items Items.xlsx --output ' ItemList.vkit Data
expect 'velmora-cli render-preview --output ' frame.png Data
expect 'velmora-cli table Items.xlsx --sheet '
expect 'velmora-cli diff Items.xlsx ' Items.xlsx Old.xls Book.ods Macros.xlsm ItemList.vkit \
    CharList.vkls AnimationList.vkal Data
expect 'velmora-cli vcs-config ' git svn p4

if [[ $failures -ne 0 ]]; then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "completion: all cases passed"
