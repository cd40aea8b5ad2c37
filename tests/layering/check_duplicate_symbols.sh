#!/bin/sh
# Fails when one external, strongly defined symbol (a class's member, a free
# function, a global) is defined in more than one object of the application's
# libraries. The static layers link as plain archives, so the linker takes
# whichever definition it meets first and never says a word; two classes
# sharing one name would then run each other's code.
#
#   check_duplicate_symbols.sh <nm> <archive>...
#
# Weak and unique definitions (inline functions, templates, inline
# variables) are meant to repeat and are left out. A unity build makes fewer
# objects, but two definitions in two of them still clash here.
set -eu
nm_tool=$1
shift
if [ "$#" -eq 0 ]; then
    echo "no archives given" >&2
    exit 2
fi
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
for archive in "$@"; do
    if [ ! -f "$archive" ]; then
        echo "missing archive: $archive (build the application's layers first)" >&2
        exit 2
    fi
    # POSIX format with the file name: "lib.a[member.o]: symbol type value size".
    "$nm_tool" -A -g -P --defined-only "$archive" |
        awk '$3 ~ /^[TDBRGSC]$/ { sub(/:$/, "", $1); print $2, $1 }' >>"$listing"
done
if [ ! -s "$listing" ]; then
    echo "no symbols read from the archives" >&2
    exit 2
fi
# Distinct places per symbol: the same member listed twice is not a clash.
clashes=$(sort -u "$listing" | awk '{ print $1 }' | uniq -d)
if [ -z "$clashes" ]; then
    echo "no symbol is defined twice in $# archives"
    exit 0
fi
echo "defined in more than one place:" >&2
for symbol in $clashes; do
    printf '  %s\n' "$(echo "$symbol" | c++filt)" >&2
    grep -F "$symbol " "$listing" | awk -v s="$symbol" '$1 == s { print "      " $2 }' | sort -u >&2
done
exit 1
