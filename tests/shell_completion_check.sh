#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zsh and fish completions (completion/_drinkconv, completion/drinkconv.fish)
# as each shell runs them, on the lines tests/completion_check.sh gives bash.
# zsh: an interactive zsh -f on a pseudo-terminal (zsh's zpty module), its
# completion system started with compinit over completion/, each line typed
# and Tab pressed; what the completion offers is read from compadd, and the
# line as Tab left it from the line editor. fish: fish with completion/
# first in fish_complete_path, where it finds drinkconv.fish as it finds an
# installed one, each line given to complete -C. A stand-in program with an
# option the real one lacks shows that the lists are taken from the program
# on the line, not from a copy. Asking for the values of an option must
# touch no file.
#
#   tests/shell_completion_check.sh zsh|fish PROGRAM   (ctest CompletionCheck.*)
#
# Status 77, a skip to ctest, when zsh has no zpty module.
set -euo pipefail
shell=$1
program=$(realpath "$2")
if [[ $shell == zsh ]] && ! zsh -fc 'zmodload zsh/zpty' 2>/dev/null; then
  echo "skipped: this zsh has no zpty module"
  exit 77
fi
cd "$(dirname "$0")/.."
completion=$PWD/completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$PWD/tests/completion_fixture.sh"
# Neither shell may read or write the user's own files.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share XDG_CACHE_HOME=$work/cache
ulimit -f 10240

# The zsh that Tab is pressed in, started by zpty and fed each line read
# from standard input in turn; for each, what compadd was given (the path
# before each match and the match, unquoted) and then the line as Tab left
# it, in $work/zsh.out, ending with a line "done".
cat >"$work/hook.zsh" <<'HOOK'
unsetopt autolist automenu
setopt nobeep
fpath=($COMPLETION $fpath)
autoload -Uz compinit && compinit -u -D
# What compadd adds, beside what it only tests (-O, -A, -D): its options
# read to find the path before the matches (-p) and whether they are
# quoted already (-Q).
compadd() {
    setopt localoptions extendedglob
    local -a args=("$@") found
    local prefix='' quoted='' i
    if [[ -z ${(M)args:#-[OAD]*} ]]; then
        builtin compadd -O found "$@"
        for ((i = 1; i <= $#args; i++)); do
            case ${args[i]} in
                --|[^-]*) break ;;
                -p) prefix=${(Q)args[i + 1]} ;;
                -p?*) prefix=${(Q)args[i]#-p} ;;
            esac
            [[ ${args[i]} == -[[:alpha:]]#Q[[:alpha:]]# ]] && quoted=1
            [[ ${args[i]} == -[PSpsiIWdJVXxrRDOAEMF] ]] && ((i++))
        done
        [[ -n $quoted ]] && found=(${(Q)found})
        (( $#found )) && print -rl -- "offered: $prefix"${^found} >>$OUT
    fi
    builtin compadd "$@"
}
_tab() {
    zle complete-word
    print -r -- "line: $BUFFER" >>$OUT
    print done >>$OUT
}
zle -N _tab
bindkey '^I' _tab
HOOK
cat >"$work/drive.zsh" <<'DRIVE'
zmodload zsh/zpty
zpty -b shell "zsh -f -i"
zpty -w shell "source ${(q)HOOK}"
drain() { local chunk; while zpty -rt shell chunk; do :; done }
while IFS= read -r line; do
    : >|$OUT
    zpty -w -n shell "$line"$'\t'
    for ((i = 0; i < 200; i++)); do
        drain
        [[ -n $(<$OUT) && $(<$OUT) == *$'\n'done ]] && break
        sleep 0.05
    done
    print -r -- "== $line"
    cat $OUT
    zpty -w -n shell $'\C-u'
done
zpty -d shell
DRIVE

# completes LINE EXPECTED...: what LINE completes to, sorted, must be
# EXPECTED; folders are named without their /, values without the option
# they follow. LINE's first word, drinkconv, stands for the program.
failures=0
kinds=()
lines=()
wants=()
completes() {
  kinds+=(offers)
  lines+=("$1")
  shift
  wants+=("$(printf '%s\n' "$@" | LC_ALL=C sort -u | paste -sd ' ')")
}
# leaves LINE AFTER: zsh only, the line as Tab leaves it.
leaves() {
  [[ $shell == zsh ]] || return 0
  kinds+=(leaves)
  lines+=("$1")
  wants+=("$2")
}
section() {
  kinds+=(section)
  lines+=("$1")
  wants+=('')
}

# The line for the shell, the program's path in place of its first word.
line_for() {
  case $1 in
    standin*) printf '%s%s\n' "$standin" "${1#standin}" ;;
    *) printf '%s%s\n' "$program" "${1#drinkconv}" ;;
  esac
}

section "-- the program's formats and code pages, after = and as the next word"
completes 'drinkconv --format=' csv html json report
completes 'drinkconv --format=j' json
completes 'drinkconv --format ' csv html json report
completes 'drinkconv --code-page=' 1252 437 850 auto latin1 utf8
completes 'drinkconv --format=csv --code-page=8' 850
completes 'drinkconv --format=csv --delimiter=' comma semicolon tab
completes 'drinkconv --help='
leaves 'drinkconv --format=j' 'drinkconv --format=json '

section "-- the options, after -"
completes 'drinkconv -' --format= --code-page= --delimiter= --output= --quiet --help --version --
completes 'drinkconv --q' --quiet
completes 'drinkconv --c' --code-page=
completes 'drinkconv --format=csv --v' --version
leaves 'drinkconv --f' 'drinkconv --format='

section "-- the operand: folders, and the database's three names in any case"
completes 'drinkconv ' -dashed cased drafts 'old disk' DRINKS1.DAT Drinks2.Dat drinks.OUT
completes 'drinkconv DRINKS2' Drinks2.Dat
completes 'drinkconv --format=json drinks.o' drinks.OUT
completes 'drinkconv old\ disk/' 'old disk/drinks1.dat'
completes 'drinkconv -- -' -dashed
# Names that differ from what was typed in case, beside another: what was
# typed stays.
completes 'drinkconv dr' drafts drINKS1.DAT drinks2.Dat drinks.OUT
completes 'drinkconv cased/dr' cased/drINKS.OUT cased/drINKS1.DAT cased/drinks2.Dat
completes 'drinkconv cased/DRINKS1' cased/DRINKS1.DAT
leaves 'drinkconv DRINKS2' 'drinkconv Drinks2.Dat '
leaves 'drinkconv cased/dr' 'drinkconv cased/dr'
leaves 'drinkconv old\ disk/' 'drinkconv old\ disk/drinks1.dat '

section "-- the output: any folder or file, or - for standard output"
completes 'drinkconv --output=no' notes.txt
completes 'drinkconv -o dra' drafts drafts.txt
completes 'drinkconv -o ' - -dashed cased drafts 'old disk' DRINKS1.DAT Drinks2.Dat drinks.OUT drinks3.dat \
  notes.txt drafts.txt
completes 'drinkconv --output=-' - -dashed

section "-- another program's lists are its own"
completes 'standin -' --format= --delimiter= --help
completes 'standin --delimiter=' comma semicolon tab
completes 'standin --format=' xml yaml

# What each line offers, as "== LINE" and then one match a line.
cd "$data"
typed=()
for i in "${!lines[@]}"; do
  [[ ${kinds[i]} == section ]] || typed+=("${lines[i]}")
done
for line in "${typed[@]}"; do line_for "$line"; done >"$work/lines"
case $shell in
  zsh)
    OUT=$work/zsh.out HOOK=$work/hook.zsh COMPLETION=$completion \
      timeout 120 zsh -f "$work/drive.zsh" <"$work/lines" >"$work/got"
    ;;
  fish)
    # fish loads a command's completion by its name, as typed: the program
    # is found on PATH.
    for line in "${typed[@]}"; do
      printf '== %s\n' "$(line_for "$line")"
      bin=$(dirname "$program")
      [[ $line == standin* ]] && bin=$(dirname "$standin")
      PATH=$bin:$PATH timeout 20 fish -c 'set -p fish_complete_path $argv[1]; complete -C $argv[2]' \
        "$completion" "drinkconv ${line#* }" </dev/null | sed 's/^/offered: /'
    done >"$work/got"
    ;;
  *) echo "shell completion check: no such shell as $shell" >&2; exit 2 ;;
esac

# What the Nth line typed got: "line: ..." and the matches offered.
block() { awk -v n="$1" '/^== / { i++; next } i == n' "$work/got"; }
# The matches of the Nth line, TYPED its last word, as the table names them.
offered() {
  local typed=$1
  block "$2" | sed -n 's/^offered: //p' | cut -f1 | sed 's:/$::' |
    { if [[ $typed == --*=* ]]; then sed "s:^${typed%%=*}=::"; else cat; fi; } | LC_ALL=C sort -u | paste -sd ' '
}
n=0
for i in "${!lines[@]}"; do
  line=${lines[i]}
  [[ ${kinds[i]} == section ]] && { echo "$line"; continue; }
  n=$((n + 1))
  case ${kinds[i]} in
    offers) got=$(offered "${line##* }" "$n") what="'$line' completes to" want=${wants[i]} ;;
    leaves) got=$(block "$n" | sed -n 's/^line: //p') what="Tab leaves '$line' as" want=$(line_for "${wants[i]}") ;;
  esac
  if [[ $got == "$want" ]]; then
    echo "ok: $what '$got'"
  else
    echo "FAILED: $shell: $what '$got', not '$want'"
    failures=$((failures + 1))
  fi
done

for name in drinks.out drinks.csv drinks.json; do
  [[ ! -e $name ]] || { echo "completion check: completing wrote $name" >&2; exit 1; }
done
# The database was touched by nobody: DRINKS1.DAT and the rest are empty.
[[ -z $(find "$data" -type f -size +0) ]] || { echo "completion check: a file changed" >&2; exit 1; }
exit $((failures > 0))
