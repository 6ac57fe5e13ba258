#!/bin/sh
# The main job on the helix and p-num files of the save-file step: h-nums of
# every helix, the energy dot plot and the p-num bar plot, drawn by vek.
set -e
plots="$EXAMPLES/plots"
work="$OUT/mainjob"

echo "== Main job: h-nums, energy dot plot and p-num bar plot"
if [ ! -f "$OUT/demo.hlx" ]; then
    echo "   skipped: $OUT/demo.hlx is missing (the save-file step did not write it)"
    exit 0
fi

# hnum reads fort.21 and writes fort.22 in its working directory.
if [ -x "$BIN/hnum" ]; then
    mkdir -p "$work"
    cp "$OUT/demo.hlx" "$work/fort.21"
    (cd "$work" && "$BIN/hnum")
    echo "   hnum: $work/fort.21 (a copy of demo.hlx) -> $work/fort.22, its first lines:"
    head -n 4 "$work/fort.22" | sed 's/ *$//; s/^/     /'
else
    echo "   skipped hnum: $BIN/hnum is not built"
fi

if [ ! -x "$BIN/vek" ]; then
    echo "   skipped the plots: $BIN/vek is not built"
    exit 0
fi
sh "$plots/dotplot.sh" "$OUT/demo.hlx" dotplot.gif >"$OUT/dotplot.vek"
(cd "$OUT" && "$BIN/vek" dotplot.vek)
echo "   dot plot: examples/plots/dotplot.sh demo.hlx -> $OUT/dotplot.vek ($(wc -l <"$OUT/dotplot.vek") lines)"
echo "             vek dotplot.vek -> $OUT/dotplot.gif"
if [ -f "$OUT/demo.pnum" ]; then
    sh "$plots/pnumplot.sh" "$OUT/demo.pnum" pnum.gif >"$OUT/pnum.vek"
    (cd "$OUT" && "$BIN/vek" pnum.vek)
    echo "   bar plot: examples/plots/pnumplot.sh demo.pnum -> $OUT/pnum.vek ($(wc -l <"$OUT/pnum.vek") lines)"
    echo "             vek pnum.vek -> $OUT/pnum.gif"
else
    echo "   skipped the bar plot: $OUT/demo.pnum is missing"
fi
