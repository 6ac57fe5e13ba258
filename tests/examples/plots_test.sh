#!/bin/sh
# Checks the plot generators of examples/plots on small hand-made files: every
# generated line passes vek's argument check, vek draws the script, the GIF
# decodes at the size the script creates, and the dots of each level (the
# bars) cover exactly the pixels they should.
# Usage: plots_test.sh SOURCE-DIR BIN-DIR GIFSIZE
set -u
src=$1 bin=$2 gifsize=$3
plots=$src/examples/plots
if [ ! -x "$bin/vek" ]; then
    echo "vek is not built; skipped"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# draw GENERATOR INPUT NAME: NAME.vek from INPUT, checked, then drawn as NAME.gif.
draw() {
    if ! sh "$plots/$1.sh" "$2" "$3.gif" >"$tmp/$3.vek" 2>"$tmp/$3.err"; then
        fail "$3: $1.sh failed: $(cat "$tmp/$3.err")"
        return 1
    fi
    { echo "checksyntax on"; cat "$tmp/$3.vek"; } >"$tmp/$3.chk"
    (cd "$tmp" && "$bin/vek" "$3.chk") >"$tmp/$3.chkout" 2>&1
    if [ $? -ne 0 ] || [ -s "$tmp/$3.chkout" ]; then
        fail "$3: argument check: $(head -3 "$tmp/$3.chkout")"
    fi
    if ! (cd "$tmp" && "$bin/vek" "$3.vek") >"$tmp/$3.out" 2>&1; then
        fail "$3: vek: $(head -3 "$tmp/$3.out")"
        return 1
    fi
    [ -s "$tmp/$3.out" ] && fail "$3: vek printed: $(head -3 "$tmp/$3.out")"
    want=$(awk '$1 == "create" { print $3, $4; exit }' "$tmp/$3.vek")
    got=$("$gifsize" "$tmp/$3.gif") || { fail "$3: GIF does not decode"; return 1; }
    [ "$got" = "$want" ] || fail "$3: GIF is $got, the script creates $want"
    return 0
}

# pixels NAME R G B COUNT (a COUNT of - only draws)
pixels() {
    [ "$5" = - ] && return 0
    got=$("$gifsize" "$tmp/$1.gif" "$2" "$3" "$4" | awk '{ print $3 }')
    [ "$got" = "$5" ] || fail "$1: $got pixels of colour $2 $3 $4, expected $5"
}

header='   level  length istart jstart energy'
printf '%s\n' "$header" >"$tmp/empty.hlx"
printf '%s\n%s\n%s\n%s\n' "$header" \
    '      9      2      5     30    -10' \
    '      7      1     10     20    -12' \
    '      1      1      3     40    -20' >"$tmp/high.hlx"
printf '%s\n%s\n%s\n%s\n' "$header" 'garbage' \
    '      0      3      5     30    -10' \
    '      1      2      5     30    -10' >"$tmp/bad.hlx"
printf '%s\n%s\n' "$header" '      1      3      1  20000   -100' >"$tmp/wide.hlx"
printf ' 1 0\n 2 1\n 3 2\n 4 3\n 5 4\n' >"$tmp/ramp.pnum"
printf ' 1 0\n 2 0\n 3 0\n' >"$tmp/zero.pnum"
printf ' 1 2\n two 3\n 3 2\n' >"$tmp/bad.pnum"

# Each level's colour covers its 9x9 legend box plus 7x7 pixels per base pair
# (short ranges get 8 pixels per base, a dot leaves a gap of one); levels
# above 7 share violet; a range
# of 20000 bases is scaled down, so that three pairs fall on two pixels. Each
# bar is 7 pixels wide and 60 pixels high per p-num unit when the largest
# p-num is 4 (240 high for the largest p-num); the blue legend box has 11x11
# pixels.
while read -r gen input name r g b count; do
    case $gen in "#"* | "") continue ;; esac
    [ -f "$tmp/$name.gif" ] || draw "$gen" "$input" "$name" || continue
    pixels "$name" "$r" "$g" "$b" "$count"
done <<EOF_CASES
dotplot $plots/sample.hlx sample 255 0 0 522
dotplot $plots/sample.hlx sample 255 127 0 277
dotplot $plots/sample.hlx sample 255 255 0 179
dotplot $plots/sample.hlx sample 0 255 0 0
dotplot $tmp/high.hlx high 255 0 255 228
dotplot $tmp/high.hlx high 255 0 0 130
dotplot $tmp/high.hlx high 127 0 255 81
dotplot $tmp/empty.hlx empty 255 0 0 0
dotplot $tmp/bad.hlx bad 255 0 0 179
dotplot $tmp/wide.hlx wide 255 0 0 83
pnumplot $plots/sample.pnum samplep - - - -
pnumplot $tmp/ramp.pnum ramp 0 0 255 4321
pnumplot $tmp/zero.pnum zero 0 0 255 121
pnumplot $tmp/bad.pnum badp 0 0 255 3481
EOF_CASES

# Where the dots are: the plot area of sample.hlx starts 70 pixels from the
# left and 48 from the top; it spans bases 3 to 55 with 8 pixels per base,
# i to the right and j upward, so base pair i.j has its dot's centre at
# (73 + 8 (i - 3), 468 - 8 (j - 3)). Probes: two neighbours of one helix and
# the gap between them, a pair of level 2, and the mirror place of a pair.
while read -r x y r g b what; do
    got=$("$gifsize" "$tmp/sample.gif" at "$x" "$y")
    [ "$got" = "$r $g $b" ] || fail "sample: pixel $x $y ($what) is $got, expected $r $g $b"
done <<EOF_CASES
129 172 255 0 0 pair 10.40 of level 1
137 180 255 0 0 pair 11.39 of level 1
133 176 255 255 255 gap between two dots
145 252 255 127 0 pair 12.30 of level 2
369 412 255 255 255 place of 40.10, no pair
73 52 255 0 0 pair 3.55 of level 1, top left corner of the plot
EOF_CASES

# A file name with double quotes in it (one at the start of a word would end a
# vek line with "Unterminated string") still gives a script vek runs.
cp "$plots/sample.hlx" "$tmp/\"odd name.hlx"
cp "$plots/sample.pnum" "$tmp/\"odd name.pnum"
draw dotplot "$tmp/\"odd name.hlx" oddhlx
draw pnumplot "$tmp/\"odd name.pnum" oddpnum

# Warnings and legend rows.
grep -q '"7-9 ' "$tmp/high.vek" || fail "high: legend lacks the row of levels 7-9"
[ "$(grep -c 'line skipped' "$tmp/bad.err")" = 2 ] || fail "bad: expected two skipped lines: $(cat "$tmp/bad.err")"
[ "$(grep -c 'line skipped' "$tmp/badp.err")" = 1 ] || fail "badp: expected one skipped line"
[ -s "$tmp/high.err" ] && fail "high: unexpected warnings: $(cat "$tmp/high.err")"

# Refusals: status and message of each generator.
: >"$tmp/nothing.hlx"
while read -r gen status args; do
    sh "$plots/$gen.sh" $args >"$tmp/refused.out" 2>"$tmp/refused.err"
    st=$?
    [ "$st" = "$status" ] || fail "$gen $args: status $st, expected $status"
    [ -s "$tmp/refused.err" ] || fail "$gen $args: no message"
done <<EOF_CASES
dotplot 2
dotplot 2 $tmp/high.hlx
dotplot 1 $tmp/missing.hlx out.gif
dotplot 1 $tmp/nothing.hlx out.gif
dotplot 2 $tmp/high.hlx a"b.gif
pnumplot 2 $tmp/ramp.pnum
pnumplot 1 $tmp/missing.pnum out.gif
pnumplot 2 $tmp/ramp.pnum a"b.gif
EOF_CASES

[ $fails -eq 0 ] && echo "plot generators: all checks passed"
[ $fails -eq 0 ]
