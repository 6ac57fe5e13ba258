#!/bin/sh
# Writes to standard output a vek script that draws the bar plot of a p-num
# file (as written by pnum16 or pnum32) and saves it as a GIF.
# Usage: pnumplot.sh PNUM-FILE GIF-FILE
#   e.g. sh pnumplot.sh run.pnum pnum.gif > pnum.vek && vek pnum.vek
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 2 ]; then
    echo "usage: pnumplot.sh PNUM-FILE GIF-FILE  (the vek script goes to standard output)" >&2
    exit 2
fi
case $2 in
    "" | *\"*) echo "pnumplot.sh: the GIF file name must be non-empty and hold no double quote" >&2; exit 2 ;;
esac
if [ ! -f "$1" ] || [ ! -r "$1" ]; then
    echo "pnumplot.sh: cannot read p-num file $1" >&2
    exit 1
fi
exec awk -v PROG=pnumplot.sh -v NAME="$(basename "$1")" -v GIF="$2" \
    -f "$here/plotlib.awk" -f "$here/pnumplot.awk" "$1"
