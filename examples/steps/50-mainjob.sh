#!/bin/sh
# The main job on the helix and p-num files of the save-file step: h-nums of
# every helix, the energy dot plot and the p-num bar plot, and the drawing of
# the transfer RNA structure that foldsave found, as PNG pictures.
set -e
work="$OUT/mainjob"

echo "== Main job: h-nums, energy dot plot, p-num bar plot and a structure drawing"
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

# plot PROGRAM INPUT PICTURE WHAT: draws one picture when PROGRAM is built.
plot() {
    if [ ! -x "$BIN/$1" ]; then
        echo "   skipped the $4: $BIN/$1 is not built"
        return 0
    fi
    "$BIN/$1" "$2" "$OUT/$3"
    echo "   $4: $1 $(basename "$2") $3 -> $OUT/$3"
}
plot helixplot "$OUT/demo.hlx" dotplot.png "energy dot plot"
if [ -f "$OUT/demo.pnum" ]; then
    plot pnumplot "$OUT/demo.pnum" pnum.png "bar plot"
else
    echo "   skipped the bar plot: $OUT/demo.pnum is missing"
fi
if [ -f "$OUT/trna.ct" ]; then
    plot ctplot "$OUT/trna.ct" trna.png "structure drawing"
else
    echo "   skipped the structure drawing: $OUT/trna.ct is missing"
fi
