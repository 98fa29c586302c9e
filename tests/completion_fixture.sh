# SPDX-License-Identifier: MIT
# What the completion checks (tests/completion_check.sh for bash,
# tests/shell_completion_check.sh for zsh and fish) complete in, sourced
# with $work a fresh folder: $standin, a stand-in for the program with one
# option more than the real one has, and $data, a database folder whose
# names are in every case, with look-alikes.

# The stand-in: help and refusals in the program's own form.
mkdir "$work/bin"
standin=$work/bin/drinkconv
cat >"$standin" <<'STANDIN'
#!/bin/sh
case $1 in
  --help) printf '%s\n' 'Usage: drinkconv [OPTION]... [FOLDER]' \
            '      --format=FORMAT    what to write' \
            '      --delimiter=NAME   what separates the fields' \
            '  -h, --help             show this help and exit' ;;
  --delimiter=) printf '%s\n' "drinkconv: unknown delimiter '': give comma, semicolon or tab" \
                  "Try 'drinkconv --help'." >&2; exit 2 ;;
  --format=) printf '%s\n' "drinkconv: unknown format '': give xml or yaml" >&2; exit 2 ;;
esac
STANDIN
chmod +x "$standin"

data=$work/data
mkdir -p "$data/old disk" "$data/drafts" "$data/-dashed" "$data/cased"
touch "$data/DRINKS1.DAT" "$data/Drinks2.Dat" "$data/drinks.OUT" "$data/drinks3.dat" \
  "$data/notes.txt" "$data/drafts.txt" "$data/old disk/drinks1.dat" \
  "$data/cased/DRINKS.OUT" "$data/cased/DRINKS1.DAT" "$data/cased/Drinks2.Dat"
