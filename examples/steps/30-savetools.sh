#!/bin/sh
# Save-file tools: runs helixlevels and pnum32, with typed answers piped in,
# on the save file of the transfer RNA that the folding step wrote.
set -e
cd "$OUT"

echo "== save-file tools on demo.sav (the transfer RNA folded by foldsave)"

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
