#!/bin/sh
# Benchmark of foldeval: evaluation time per base (reading the structure file
# and computing its energy) for structures of 10,000, 50,000 and 99,999 bases,
# each minus the time of a 10-base structure. The cost should grow linearly:
# the per-base times within 1.5x of each other.
#
# Usage: bench/foldeval/run.sh [BUILD]   (default build; needs bin/foldgen and
#        bin/foldbench, which a build with tests makes)
set -e
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../../data/dataS_G.rna" "$work/"
cd "$work"

printf '%-28s %8s %12s %14s\n' structure bases "time (ms)" "per base (ns)"
for kind in mixed stem pknest pkside; do
    case $kind in
    mixed) what="branched, with pseudoknots" ;;
    stem) what="one stem, nested" ;;
    pknest) what="pseudoknots, middle nested" ;;
    pkside) what="pseudoknots, side nested" ;;
    esac
    for n in 10 10000 50000 99999; do
        "$bin/foldgen" $kind $n 1 > s$n.txt
    done
    "$bin/foldbench" s10.txt s10000.txt s50000.txt s99999.txt | awk -v what="$what" '
        NR == 1 { t10 = $2; next }
        {
            per = ($2 - t10) / $1
            printf "%-28s %8d %12.3f %14.1f\n", what, $1, $2 / 1e6, per
            if (min == "" || per < min) min = per
            if (max == "" || per > max) max = per
        }
        END { printf "  largest / smallest per-base time: %.2f (goal: at most 1.50)\n", max / min }'
done
