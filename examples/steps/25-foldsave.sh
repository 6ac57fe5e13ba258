#!/bin/sh
# Folding: foldsave folds a 76-base transfer RNA (its save file is the one the
# save-file step reads, its ct and dh files give foldthermo's melting data)
# and a 120-base 5S ribosomal RNA with 16-bit entries, whose p-nums pnum16
# gives.
set -e
cd "$OUT"

echo "== foldsave: a transfer RNA (76 bases)"
printf '>tRNA-Phe\nGCGGAUUUAGCUCAGUUGGGAGAGCGCCAGACUGAAGAUCUGGAGGUCCUGUGUUCGAUCCACAGAAUUCGCACCA\n' > trna.fa
echo "\$ foldsave -c trna.ct -H trna.dh -e 1.0 -o demo.sav trna.fa"
"$BIN/foldsave" -c trna.ct -H trna.dh -e 1.0 -o demo.sav trna.fa | sed 's/^/    /'
echo "foldsave: wrote demo.sav (32-bit entries: every pair's best energy), trna.ct"
echo "    ($(grep -c 'dG =' trna.ct) structures: the optimal one and the best one of each pair within 1.0 kcal/mol)"
echo "    and trna.dh (the enthalpy of each):"
sed 's/^/    /' trna.dh

echo "== foldthermo: melting of the folded transfer RNA (dG at 37 C from trna.ct, dH from trna.dh)"
"$BIN/foldthermo" trna.ct trna.dh 37 text >/dev/null
echo "foldthermo: wrote trna.dHdSTm, its structure lines:"
grep 'dG =' trna.dHdSTm | sed 's/^/    /'

echo "== foldsave -w 16 and pnum16: a 5S ribosomal RNA (120 bases)"
printf '>5S rRNA\nUGCCUGGCGGCCGUAGCGCGGUGGUCCCACCUGACCCCAUGCCGAACUCAGAAGUGAAACGCCGUAGCGCCGAUGGUAGUGUGGGGUCUCCCCAUGCGAGAGUAGGGAACUGCCAGGCAU\n' > rrna5s.fa
echo "\$ foldsave -w 16 -o rrna5s.sav rrna5s.fa"
"$BIN/foldsave" -w 16 -o rrna5s.sav rrna5s.fa | sed 's/^/    /'
printf 'rrna5s.sav\nrrna5s.pnum\n2.0\n' | "$BIN/pnum16" 3 >/dev/null
echo "pnum16: wrote rrna5s.pnum (p-nums within 2.0 kcal/mol, helices shorter than 3 pairs removed)"
echo "    bases with at least one partner: $(awk '$2 > 0' rrna5s.pnum | wc -l) of $(wc -l < rrna5s.pnum)"
