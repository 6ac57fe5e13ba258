#!/bin/sh
# vek: runs the example drawing scripts; their images are written into $OUT.
set -e
cd "$OUT"
for script in chart fonts recolour; do
    echo "vek: running $script.vek"
    "$BIN/vek" "$EXAMPLES/$script.vek"
done
echo "vek: wrote chart.gif, fonts.gif and chart-framed.gif in $OUT"
