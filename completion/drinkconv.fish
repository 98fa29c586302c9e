# SPDX-License-Identifier: MIT
# fish completion for drinkconv, installed where fish looks for a package's
# completion (share/fish/vendor_completions.d/drinkconv.fish) and loaded on
# first use.
#
# As in the bash one, nothing here lists what the program accepts: the
# options are read from the --help of the program being completed, and the
# values of an option from the program's refusal of an empty one ("... give
# report, csv or json"), so the completion is always that of the program on
# the line.

# The options PROGRAM's --help names, one a line, the long one where an
# option has both, with its = where it takes a value: --format=, --quiet.
function __drinkconv_options
    command -q -- $argv[1]; or return 0
    $argv[1] --help </dev/null 2>/dev/null | string match -r '^\s+-.*' | while read -l line
        set -l names
        for word in (string split ' ' -- (string trim -- $line))
            set word (string replace -r ',$' '' -- $word)
            string match -q -- '-*' $word; or break
            set -a names (string replace -r '=.*' '=' -- $word)
        end
        echo -- $names[-1]
    end
end

# The values PROGRAM names for OPTION (--format=). The --help behind the
# empty value means the program prints its help, and converts nothing,
# should it ever take the empty value.
function __drinkconv_values
    command -q -- $argv[1]; or return 0
    set -l refusal ($argv[1] $argv[2] --help 2>&1 >/dev/null </dev/null)[1]
    string match -q -- '*: give *' $refusal; or return 0
    string replace -r '.*?: give ' '' -- $refusal | string replace -a ' or ' ', ' | string split ', '
end

# The folders and files that complete WORD, as typed, as fish completes the
# arguments of a command it knows nothing of.
function __drinkconv_paths
    complete -C"__drinkconv_any_path $argv[1]"
end

# The operand: a folder, or one of the database's three files, whose names
# the program takes in any case (DRINKS1.DAT), so they complete in any case.
function __drinkconv_operand
    set -l folders (__drinkconv_paths $argv[1] | string match -r '.*/$')
    set -l typed (string unescape -- $argv[1]; or echo -- $argv[1])
    set -l folder (string match -r '.*/' -- $typed); or set folder ''
    set -l start (string replace -r '.*/' '' -- $typed)
    set -l names
    for found in $folder*
        test -f $found; or continue
        set -l name (string replace -r '.*/' '' -- $found)
        contains -- (string lower -- $name) drinks1.dat drinks2.dat drinks.out; or continue
        string match -q -i -- "$start*" $name; and set -a names $name
    end
    string join \n -- $folders
    # With another match beside it, a name that differs from what was typed
    # only in case would have fish leave the word as it is at best: each
    # then keeps what was typed, in its case, which the program takes as
    # well, and the prefix they share is inserted.
    for name in $names
        if test (count $folders $names) -gt 1
            set name $start(string sub -s (math (string length -- "$start") + 1) -- $name)
        end
        echo -- $folder$name
    end
end

function __drinkconv_complete
    set -l words (commandline -opc)
    set -l typed (commandline -ct)
    set -l program $words[1]
    if contains -- -- $words[2..-1]
        __drinkconv_operand $typed
        return
    end
    set -l previous $words[-1]
    set -l options (__drinkconv_options $program)

    # The output: any folder or file, or - for standard output.
    if contains -- $previous -o --output
        echo -- -
        __drinkconv_paths $typed
        return
    end
    if string match -q -- '--output=*' $typed
        echo -- --output=-
        string join \n -- --output=(__drinkconv_paths (string replace -- --output= '' $typed))
        return
    end

    # A value, after = or as the next word.
    set -l option (string match -r -- '^--[^=]*=' $typed)
    if test -n "$option"; and contains -- $option $options
        string join \n -- $option(__drinkconv_values $program $option)
        return
    end
    if string match -q -- '--*' $previous; and contains -- $previous= $options
        __drinkconv_values $program $previous=
        return
    end

    if string match -q -- '-*' $typed
        string join \n -- $options
        return
    end
    __drinkconv_operand $typed
end

complete -c drinkconv -f -a '(__drinkconv_complete)'
