#!/bin/sh
# Folding: foldsave folds a 76-base transfer RNA (its save file is the one the
# save-file step reads) and a 120-base 5S ribosomal RNA with 16-bit entries,
# whose p-nums pnum16 gives.
set -e
cd "$OUT"

echo "== foldsave: a transfer RNA (76 bases)"
printf '>tRNA-Phe\nGCGGAUUUAGCUCAGUUGGGAGAGCGCCAGACUGAAGAUCUGGAGGUCCUGUGUUCGAUCCACAGAAUUCGCACCA\n' > trna.fa
echo "\$ foldsave -c trna.ct -e 1.0 -o demo.sav trna.fa"
"$BIN/foldsave" -c trna.ct -e 1.0 -o demo.sav trna.fa | sed 's/^/    /'
echo "foldsave: wrote demo.sav (32-bit entries: every pair's best energy) and trna.ct"
echo "    ($(grep -c 'dG =' trna.ct) structures: the optimal one and the best one of each pair within 1.0 kcal/mol)"

echo "== foldsave -w 16 and pnum16: a 5S ribosomal RNA (120 bases)"
printf '>5S rRNA\nUGCCUGGCGGCCGUAGCGCGGUGGUCCCACCUGACCCCAUGCCGAACUCAGAAGUGAAACGCCGUAGCGCCGAUGGUAGUGUGGGGUCUCCCCAUGCGAGAGUAGGGAACUGCCAGGCAU\n' > rrna5s.fa
echo "\$ foldsave -w 16 -o rrna5s.sav rrna5s.fa"
"$BIN/foldsave" -w 16 -o rrna5s.sav rrna5s.fa | sed 's/^/    /'
printf 'rrna5s.sav\nrrna5s.pnum\n2.0\n' | "$BIN/pnum16" 3 >/dev/null
echo "pnum16: wrote rrna5s.pnum (p-nums within 2.0 kcal/mol, helices shorter than 3 pairs removed)"
echo "    bases with at least one partner: $(awk '$2 > 0' rrna5s.pnum | wc -l) of $(wc -l < rrna5s.pnum)"
