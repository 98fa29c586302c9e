#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion (completion/drinkconv.bash) as bash runs it: sourced
# after bash-completion, its function called with COMP_WORDS and COMP_CWORD
# set as bash sets them for a line, and COMPREPLY read back. The formats,
# the code pages and the options must be the program's; a stand-in program
# with an option the real one lacks shows that they are taken from the
# program on the line, not from a copy. Asking for the values of an option
# must touch no file.
#
#   tests/completion_check.sh PROGRAM      (ctest CompletionCheck.*)
set -euo pipefail
program=$(realpath "$1")
cd "$(dirname "$0")/.."
completion=$PWD/completion/drinkconv.bash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$PWD/tests/completion_fixture.sh"

cd "$data"
status=0
PROGRAM=$program COMPLETION=$completion STANDIN=$standin bash --norc --noprofile <<'CASES' || status=$?
source /usr/share/bash-completion/bash_completion
source "$COMPLETION"
failures=0

# completes PROGRAM 'WORD...' EXPECTED...: the completion of the line made
# of the words (the last being completed, as bash splits them: '--format',
# '=', 'cs'), sorted, must be EXPECTED.
completes() {
    local program=$1 line=$2
    shift 2
    local -a COMP_WORDS
    read -r -a COMP_WORDS <<<"$line"
    # A word of one folder with a space in it, as readline gives it.
    COMP_WORDS=("${COMP_WORDS[@]//%20/\\ }")
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_WORDS[0]=$program
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$program${line#drinkconv}
    COMP_LINE=${COMP_LINE//%20/\\ }
    COMP_LINE=${COMP_LINE// = /=}
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _drinkconv "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
    want=$(printf '%s\n' "$@" | LC_ALL=C sort | paste -sd ' ')
    if [[ $got == "$want" ]]; then
        echo "ok: $line"
    else
        echo "FAILED: '$line' completes to '$got', not '$want'"
        failures=$((failures + 1))
    fi
}

echo "-- the program's formats and code pages, after = and as the next word"
completes "$PROGRAM" 'drinkconv --format = ' csv html json report
completes "$PROGRAM" 'drinkconv --format = j' json
completes "$PROGRAM" 'drinkconv --format ' csv html json report
completes "$PROGRAM" 'drinkconv --code-page = ' 1252 437 850 auto latin1 utf8
completes "$PROGRAM" 'drinkconv --format = csv --code-page = 8' 850
completes "$PROGRAM" 'drinkconv --format = csv --delimiter = ' comma semicolon tab
completes "$PROGRAM" 'drinkconv --help = ' 

echo "-- the options, after -"
completes "$PROGRAM" 'drinkconv -' --format= --code-page= --delimiter= --output= --quiet --help --version --
completes "$PROGRAM" 'drinkconv --q' --quiet
completes "$PROGRAM" 'drinkconv --c' --code-page=
completes "$PROGRAM" 'drinkconv --format = csv --v' --version

echo "-- the operand: folders, and the database's three names in any case"
completes "$PROGRAM" 'drinkconv ' -dashed cased drafts 'old disk' DRINKS1.DAT Drinks2.Dat drinks.OUT
completes "$PROGRAM" 'drinkconv dr' drafts DRINKS1.DAT Drinks2.Dat drinks.OUT
completes "$PROGRAM" 'drinkconv DRINKS2' Drinks2.Dat
completes "$PROGRAM" 'drinkconv --format = json drinks.o' drinks.OUT
completes "$PROGRAM" 'drinkconv old%20disk/' 'old disk/drinks1.dat'
completes "$PROGRAM" 'drinkconv -- -' -dashed
# Whose shared prefix, D, is shorter than what was typed: what was typed stays.
completes "$PROGRAM" 'drinkconv cased/dr' cased/drINKS.OUT cased/drINKS1.DAT cased/drinks2.Dat
completes "$PROGRAM" 'drinkconv cased/DRINKS1' cased/DRINKS1.DAT

echo "-- the output: any folder or file, or - for standard output"
completes "$PROGRAM" 'drinkconv --output = no' notes.txt
completes "$PROGRAM" 'drinkconv -o dr' drafts drafts.txt drinks.OUT drinks3.dat
completes "$PROGRAM" 'drinkconv -o ' - -dashed cased drafts 'old disk' DRINKS1.DAT Drinks2.Dat drinks.OUT drinks3.dat \
  notes.txt drafts.txt
completes "$PROGRAM" 'drinkconv --output = -' - -dashed

echo "-- another program's lists are its own"
completes "$STANDIN" 'drinkconv -' --format= --delimiter= --help
completes "$STANDIN" 'drinkconv --delimiter = ' comma semicolon tab
completes "$STANDIN" 'drinkconv --format = ' xml yaml

exit $((failures > 0))
CASES
for name in drinks.out drinks.csv drinks.json; do
  [[ ! -e $name ]] || { echo "completion check: completing wrote $name" >&2; exit 1; }
done
# The database was touched by nobody: DRINKS1.DAT and the rest are empty.
[[ -z $(find "$data" -type f -newer "$completion" -size +0) ]] || { echo "completion check: a file changed" >&2; exit 1; }
exit $status
