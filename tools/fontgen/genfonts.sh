#!/bin/sh
# Regenerates vek's sixteen extra fonts (vek/fonts/font*.cpp) and their licence
# notices from the PCF fonts of Debian's xfonts-base, converted to BDF with
# pcf2bdf. Needs: xfonts-base, pcf2bdf, g++. The generated files are committed,
# so building vek needs none of these.
#
# Usage: sh tools/fontgen/genfonts.sh            (from the top of the source tree)
set -e

MISC=${MISC:-/usr/share/fonts/X11/misc}
COPYRIGHTS=${COPYRIGHTS:-/usr/share/doc/xfonts-base/copyright}
TOP=$(cd "$(dirname "$0")/../.." && pwd)
OUTDIR=$TOP/vek/fonts
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

command -v pcf2bdf >/dev/null || { echo "genfonts: pcf2bdf is not installed" >&2; exit 1; }
g++ -std=c++20 -O2 -Wall -Wextra -o "$TMP/bdf2vek" "$TOP/tools/fontgen/bdf2vek.cpp"

# name  width height  PCF file
FONTS="
10x20      10 20 10x20-ISO8859-1.pcf.gz
12x24      12 24 12x24.pcf.gz
5x8         5  8 5x8-ISO8859-1.pcf.gz
6x10        6 10 6x10-ISO8859-1.pcf.gz
6x12        6 12 6x12-ISO8859-1.pcf.gz
6x13        6 13 6x13-ISO8859-1.pcf.gz
6x13bold    6 13 6x13B-ISO8859-1.pcf.gz
6x9         6  9 6x9-ISO8859-1.pcf.gz
7x13        7 13 7x13-ISO8859-1.pcf.gz
7x13bold    7 13 7x13B-ISO8859-1.pcf.gz
7x14        7 14 7x14-ISO8859-1.pcf.gz
8x13        8 13 8x13-ISO8859-1.pcf.gz
8x13bold    8 13 8x13B-ISO8859-1.pcf.gz
8x16        8 16 8x16.pcf.gz
9x15        9 15 9x15-ISO8859-1.pcf.gz
9x15bold    9 15 9x15B-ISO8859-1.pcf.gz
"

NOTICE=$OUTDIR/LICENSE-fonts.txt
{
    echo "Licence notices of vek's extra fonts (vek/fonts/font*.cpp)"
    echo
    echo "The glyphs were converted from the fixed bitmap fonts of Debian's"
    echo "xfonts-base package by tools/fontgen/genfonts.sh."
    echo
} >"$NOTICE.tmp"

echo "$FONTS" | while read -r name w h pcf; do
    [ -n "$name" ] || continue
    pcf2bdf -o "$TMP/$name.bdf" "$MISC/$pcf"
    "$TMP/bdf2vek" "$name" "$w" "$h" "$pcf" <"$TMP/$name.bdf" >"$TMP/font$name.cpp"
    mv "$TMP/font$name.cpp" "$OUTDIR/font$name.cpp"
    copyright=$(sed -n 's/^COPYRIGHT "\(.*\)"$/\1/p' "$TMP/$name.bdf")
    notice=$(sed -n 's/^NOTICE "\(.*\)"$/\1/p' "$TMP/$name.bdf")
    font=$(sed -n 's/^FONT //p' "$TMP/$name.bdf")
    {
        echo "font$name.cpp, from $pcf ($font)"
        echo "    COPYRIGHT: ${copyright:-(none)}"
        [ -z "$notice" ] || echo "    NOTICE: $notice"
    } >>"$NOTICE.tmp"
    echo "genfonts: vek/fonts/font$name.cpp from $pcf"
done

{
    echo
    echo "All fonts above except font8x16.cpp and font12x24.cpp come from the"
    echo "misc-fixed family, which is in the public domain (\"Public domain font."
    echo "Share and enjoy.\")."
    echo
    echo "font8x16.cpp and font12x24.cpp come from the Sony fixed fonts, which carry"
    echo "the following licence (from xfonts-base's copyright file, font-sony-misc):"
    echo
    sed -n '/^font-sony-misc\/COPYING:/,/^font-[a-z-]*\/COPYING:/p' "$COPYRIGHTS" |
        sed '1d;$d'
} >>"$NOTICE.tmp"
mv "$NOTICE.tmp" "$NOTICE"
echo "genfonts: $NOTICE"
