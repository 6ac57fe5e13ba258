#!/bin/sh
# Checks the manual pages: one per program, each renders without a warning
# and has the sections a reader looks for.
# Usage: man_test.sh SOURCE-DIR
set -u
src=$1
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed; skipped"
    exit 77
fi
fails=0
for prog in vek foldeval foldsave helixlevels pnum16 pnum32 duplexthermo foldthermo sscount hnum helixplot pnumplot ctplot; do
    page=$src/man/$prog.1
    if [ ! -f "$page" ]; then
        echo "FAIL: $prog: no manual page"
        fails=$((fails + 1))
        continue
    fi
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "FAIL: $prog: $warnings"
        fails=$((fails + 1))
    fi
    text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLE; do
        if ! printf '%s\n' "$text" | grep -qx "$section"; then
            echo "FAIL: $prog: no section $section"
            fails=$((fails + 1))
        fi
    done
    if ! printf '%s\n' "$text" | grep -A1 -x NAME | grep -q "^ *$prog  *- "; then
        echo "FAIL: $prog: the NAME line does not begin with \"$prog - \""
        fails=$((fails + 1))
    fi
done
[ $fails -eq 0 ] && echo "manual pages: all checks passed"
[ $fails -eq 0 ]
