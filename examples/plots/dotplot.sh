#!/bin/sh
# Writes to standard output a vek script that draws the energy dot plot of a
# helix file (as written by helixlevels) and saves it as a GIF.
# Usage: dotplot.sh HELIX-FILE GIF-FILE
#   e.g. sh dotplot.sh run.hlx run.gif > run.vek && vek run.vek
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 2 ]; then
    echo "usage: dotplot.sh HELIX-FILE GIF-FILE  (the vek script goes to standard output)" >&2
    exit 2
fi
case $2 in
    "" | *\"*) echo "dotplot.sh: the GIF file name must be non-empty and hold no double quote" >&2; exit 2 ;;
esac
if [ ! -f "$1" ] || [ ! -r "$1" ]; then
    echo "dotplot.sh: cannot read helix file $1" >&2
    exit 1
fi
exec awk -v PROG=dotplot.sh -v NAME="$(basename "$1")" -v GIF="$2" \
    -f "$here/plotlib.awk" -f "$here/dotplot.awk" "$1"
