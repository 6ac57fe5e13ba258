#!/bin/sh
# Result summary tools on the bundled example files.
set -e
data="$EXAMPLES/data/summary"
work="$OUT/summary"
mkdir -p "$work"
cp "$data/duplex.dG" "$data/duplex.dh" "$data/hairpin.dG" "$data/hairpin.dh" "$work/"

echo "== duplexthermo: duplex.dG + duplex.dh at 37 C, 1e-5 M, text layout"
(cd "$work" && "$BIN/duplexthermo" duplex.dG duplex.dh 37 text 1e-5)
echo "   wrote $work/duplex.dHdSTm"

echo "== foldthermo: hairpin.dG + hairpin.dh at 37 C, HTML layout"
(cd "$work" && "$BIN/foldthermo" hairpin.dG hairpin.dh 37 html)
echo "   wrote $work/hairpin.dHdSTm"

echo "== sscount: unpaired counts of three.ct (3 structures)"
"$BIN/sscount" < "$data/three.ct" > "$work/three.counts"
echo "   wrote $work/three.counts"

echo "== hnum: h-num of helices.21, run in its own folder as fort.21"
mkdir -p "$work/hnum"
cp "$data/helices.21" "$work/hnum/fort.21"
(cd "$work/hnum" && "$BIN/hnum")
echo "   wrote $work/hnum/fort.22"
