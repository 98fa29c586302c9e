# SPDX-License-Identifier: MIT
# Bash completion for drinkconv, installed where bash-completion looks for
# it (share/bash-completion/completions/drinkconv) and loaded on first use.
#
# Nothing here lists what the program accepts: the options are read from
# the --help of the program being completed, and the values of an option
# from the program's refusal of an empty one ("... give report, csv or
# json"), so the completion is always that of the program on the line.

# The values PROGRAM names for OPTION, one a line. The --help behind the
# empty value means the program prints its help, and converts nothing,
# should it ever take the empty value.
_drinkconv_values()
{
    local program=$1 option=$2 refusal
    refusal=$("$program" "$option=" --help 2>&1 >/dev/null </dev/null)
    [[ $refusal == *": give "* ]] || return 0
    refusal=${refusal#*: give }
    refusal=${refusal%%$'\n'*}
    refusal=${refusal//, /$'\n'}
    printf '%s\n' "${refusal// or /$'\n'}"
}

# The longest prefix its arguments share, case and all.
_drinkconv_shared_prefix()
{
    local prefix=$1 word
    for word in "${@:2}"; do
        while [[ $word != "$prefix"* ]]; do
            prefix=${prefix%?}
        done
    done
    printf '%s' "$prefix"
}

# The operand: a folder, or one of the database's three files, whose names
# the program takes in any case (DRINKS1.DAT), so they complete in any case.
_drinkconv_operand()
{
    local typed=$1 folder='' path name names=()
    _filedir -d
    # The word as a path: the quotes and backslashes readline leaves in it
    # taken away by hand, since evaluating the word would run what it holds.
    case $typed in
        \'*) typed=${typed#\'} ;;
        \"*) typed=${typed#\"} ;;
        *) typed=${typed//\\/} ;;
    esac
    [[ $typed == */* ]] && folder=${typed%/*}/
    local start=${typed##*/}
    start=${start,,}
    for path in "$folder"[dD]*; do
        [[ -f $path ]] || continue
        name=${path##*/}
        case ${name,,} in
            drinks1.dat | drinks2.dat | drinks.out) ;;
            *) continue ;;
        esac
        [[ ${name,,} == "$start"* ]] || continue
        names+=("$name")
    done
    # Names that differ from what was typed only in case share a shorter
    # prefix than it (DRINKS1.DAT and Drinks2.Dat share "D" where "dr" was
    # typed), and readline would cut the word back to that prefix: each then
    # keeps what was typed, in its case, which the program takes as well.
    local shared as_typed=${typed##*/}
    shared=$(_drinkconv_shared_prefix "${COMPREPLY[@]}" "${names[@]/#/$folder}")
    for name in "${names[@]}"; do
        if [[ -n $shared && ${#shared} -lt ${#typed} ]]; then
            name=$as_typed${name:${#as_typed}}
        fi
        COMPREPLY+=("$folder$name")
    done
    compopt -o filenames 2>/dev/null
}

_drinkconv()
{
    local cur prev words cword split
    _init_completion -s || return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _drinkconv_operand "$cur"
            return
        fi
    done

    # The output: any folder or file, or - for standard output.
    if [[ $prev == -o || $prev == --output ]]; then
        _filedir
        [[ - == "$cur"* ]] && COMPREPLY+=(-)
        return
    fi

    local options
    options=$(_parse_help "$1")
    if [[ $prev == --* && $'\n'$options$'\n' == *$'\n'"$prev="$'\n'* ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(_drinkconv_values "$1" "$prev")" -- "$cur"))
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    _drinkconv_operand "$cur"
} &&
    complete -F _drinkconv drinkconv
