#!/bin/bash
# Checks that every option raravoz-index --help lists is an item of the OPTIONS list of its
# man page and is offered by the bash and zsh completion, and that the man page lists no option
# the program lacks, so the four cannot drift apart.
# Usage: options_documented.sh MAN_PAGE BASH_COMPLETION ZSH_COMPLETION RARAVOZ_INDEX...
# (the program may be given behind its emulator, e.g. wine64 raravoz-index.exe).
set -euo pipefail
man_page=$1 bash_completion=$2 zsh_completion=$3
shift 3

help=$("$@" --help | tr -d '\r')
# An option entry of the help starts with its names, in the GNU layout "  -c, --columns N" or
# "      --lazy", and ends them at two spaces before the description; descriptions go on in the
# description column, so no continued line begins like an entry.
mapfile -t options < <(grep -E '^(  -[^-]|      --)' <<<"$help" | sed -E 's/^ +//; s/  .*//' |
    grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed 's/^[ ,]*//' | sort -u)
if ((${#options[@]} < 5)); then
    echo "FAIL: found only ${#options[@]} options in --help:" >&2
    echo "$help" >&2
    exit 1
fi

# The man page's option items are the lines after each .TP, with roff's font changes and
# escaped hyphens undone.
items=$(awk 'tp { print; tp = 0 } /^\.TP/ { tp = 1 }' "$man_page" |
    sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g')

has() {  # has TEXT OPTION: whether OPTION occurs in TEXT as a word of its own
    grep -qE -- "(^|[^A-Za-z0-9-])$2([^A-Za-z0-9-]|\$)" <<<"$1"
}

status=0
for option in "${options[@]}"; do
    has "$items" "$option" || { echo "FAIL: $man_page does not list $option" >&2; status=1; }
    has "$(<"$bash_completion")" "$option" ||
        { echo "FAIL: $bash_completion does not offer $option" >&2; status=1; }
    has "$(<"$zsh_completion")" "$option" ||
        { echo "FAIL: $zsh_completion does not offer $option" >&2; status=1; }
done
# The other way: every option named at the head of a man page item is one the program has.
mapfile -t documented < <(grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' <<<"$items" |
    sed 's/^[ ,]*//' | sort -u)
for option in "${documented[@]}"; do
    printf '%s\n' "${options[@]}" | grep -qxF -- "$option" ||
        { echo "FAIL: $man_page lists $option, which --help does not" >&2; status=1; }
done
((status == 0)) && echo "PASS: ${#options[@]} options documented and completed: ${options[*]}"
exit $status
