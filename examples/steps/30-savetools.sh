#!/bin/sh
# Save-file tools: makes a save file for a 96-base sequence with savewrite
# (helices along anti-diagonals close to vmin, every other pair far above it),
# then runs helixlevels and pnum32 on it with typed answers piped in.
set -e
cd "$OUT"

echo "== save-file tools"
"$BIN/savewrite" -n 96 -first 1 -vmin -2500 -landscape 7 demo.sav
echo "savewrite: wrote demo.sav (32-bit entries, 96 bases, vmin -25.0 kcal/mol)"

# dialogue ANSWERS PROGRAM [ARG]: shows each prompt of the run followed by
# the answer typed to it
dialogue() {
    answers=$1
    shift
    echo "\$ $*"
    printf "$answers" | "$BIN/$@" | awk -v a="$answers" '
        BEGIN { n = split(a, typed, "\n") }
        { print }
        /^ >$|default fold.sav\)$|increment >$|levels >$/ { k++; print "    [typed: " typed[k] "]" }'
}

dialogue 'demo.sav\ndemo.hlx\n3.0\n3\n' helixlevels
echo "helixlevels: wrote demo.hlx ($(($(wc -l < demo.hlx) - 1)) helices within 3.0 kcal/mol of vmin, 3 levels):"
head -6 demo.hlx | sed 's/^/    /'
echo "    ..."

dialogue 'demo.sav\ndemo.pnum\n3.0\n' pnum32 3
echo "pnum32: wrote demo.pnum (one line per base: base number, p-num; helices shorter than 3 pairs removed)"
echo "    bases with at least one partner: $(awk '$2 > 0' demo.pnum | wc -l) of $(wc -l < demo.pnum)"
echo "save-file tool outputs: $OUT/demo.sav, $OUT/demo.hlx, $OUT/demo.pnum"
