#!/bin/sh
# Runs examples/demo.sh in a scratch build folder whose bin/ is this build's,
# then checks that every expected file exists and is well-formed, and that the
# demo names every file it wrote.
# Usage: demo_test.sh SOURCE-DIR BIN-DIR GIFSIZE
set -u
src=$1 bin=$2 gifsize=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ln -s "$bin" "$tmp/bin"
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

if ! sh "$src/examples/demo.sh" "$tmp" >"$tmp/log" 2>&1; then
    cat "$tmp/log"
    fail "examples/demo.sh failed"
    exit 1
fi
out=$tmp/demo

# Checks, by name (a FILE beginning with examples/ is in the source tree,
# any other in the demo folder):
#   firstre REGEX  the first line matches the extended regular expression
#   firstof FILE   the first line is that of FILE, without trailing blanks
#   has REGEX      some line matches the extended regular expression
#   helix          helix file: its header, then lines of five 7-column integers
#   hnum FILE      h-num file of the helix file FILE: its header with "h-num "
#                  in columns 32-37, 80 columns wide, then a line per helix
#   pnum           p-num file: records " i p" for i = 1, 2, ... without a gap
#   copy FILE      the same bytes as FILE
#   savefile       binary: a first record of at least 79 bytes, framed by its length
#   gif SCRIPT     decodes at the size that the vek script SCRIPT creates
#   size W H       decodes as a GIF (or PNG) of W by H pixels
#   png            decodes as a PNG of 600 to 2000 pixels a side
where() {
    case $1 in
    examples/*) echo "$src/$1" ;;
    *) echo "$out/$1" ;;
    esac
}
check() {
    f=$out/$1
    case $2 in
    firstre)
        head -n 1 "$f" | grep -Eq "$3" || fail "$1: first line '$(head -n 1 "$f")' does not match '$3'"
        ;;
    firstof)
        want=$(head -n 1 "$(where "$3")" | sed 's/ *$//')
        [ "$(head -n 1 "$f")" = "$want" ] || fail "$1: first line is '$(head -n 1 "$f")', expected '$want'"
        ;;
    has)
        grep -Eq "$3" "$f" || fail "$1: no line matches '$3'"
        ;;
    helix)
        awk -v H='   level  length istart jstart energy' '
            NR == 1 { if ($0 != H) exit 1; next }
            { if (length($0) != 35) exit 1
              for (k = 0; k < 5; k++) if (substr($0, 7 * k + 1, 7) !~ /^ *-?[0-9]+$/) exit 1 }
            END { if (NR < 2) exit 1 }' "$f" || fail "$1: not a helix file with at least one helix"
        ;;
    hnum)
        helices=$(where "$3")
        want=$(head -n 1 "$helices" | awk '{ printf "%-80.80s", sprintf("%-31.31sh-num %s", $0, substr($0, 38)) }')
        [ "$(head -n 1 "$f")" = "$want" ] || fail "$1: header is '$(head -n 1 "$f")', expected '$want'"
        awk 'NR > 1 { if (length($0) != 35 || substr($0, 29) !~ /^ *[0-9]+\.[0-9]$/) exit 1
                      for (k = 0; k < 4; k++) if (substr($0, 7 * k + 1, 7) !~ /^ *-?[0-9]+$/) exit 1 }' \
            "$f" || fail "$1: a line is not four 7-column integers and an h-num"
        [ "$(wc -l <"$f")" = "$(wc -l <"$helices")" ] || fail "$1: not one line per helix of $3"
        ;;
    pnum)
        awk '$0 !~ /^ [0-9]+ [0-9]+$/ || $1 != NR { exit 1 } END { if (NR < 1) exit 1 }' "$f" ||
            fail "$1: not a p-num file of records 1, 2, ..."
        ;;
    copy)
        cmp -s "$f" "$(where "$3")" || fail "$1: differs from $3"
        ;;
    savefile)
        set -- $(od -An -tu1 -N4 "$f")
        [ $# -eq 4 ] && [ $(($1 + 256 * $2 + 65536 * $3)) -ge 79 ] && [ "$4" -eq 0 ] ||
            fail "$f: first record is not a header of at least 79 bytes"
        ;;
    gif)
        want=$(awk '$1 == "create" { print $3, $4; exit }' "$out/$3")
        got=$("$gifsize" "$f") || { fail "$1: does not decode as GIF"; return; }
        [ "$got" = "$want" ] || fail "$1: GIF is $got, $3 creates $want"
        ;;
    size)
        got=$("$gifsize" "$f") || { fail "$1: does not decode as GIF"; return; }
        [ "$got" = "$3" ] || fail "$1: GIF is $got, expected $3"
        ;;
    png)
        [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = "211PNG" ] || { fail "$1: not a PNG file"; return; }
        got=$("$gifsize" "$f") || { fail "$1: does not decode as PNG"; return; }
        set -- $got
        [ "$1" -ge 600 ] && [ "$1" -le 2000 ] && [ "$2" -ge 600 ] && [ "$2" -le 2000 ] ||
            fail "$f: PNG is $1 x $2, not 600 to 2000 pixels a side"
        ;;
    *)
        fail "$1: unknown check $2"
        ;;
    esac
}

# Expected files: the steps they come from (checked when those steps exist),
# the programs these need, the file and its check.
while read -r steps needs file kind arg; do
    case $steps in "#"* | "") continue ;; esac
    present=yes
    for s in $(echo "$steps" | tr , ' '); do
        [ -f "$src/examples/steps/$s.sh" ] || present=
    done
    [ -n "$present" ] || continue
    missing=
    for p in $(echo "$needs" | tr , ' '); do
        [ -x "$bin/$p" ] || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "not checked: $file (not built:$missing)"
        grep -q "skipped" "$tmp/log" || fail "$steps: no skip message for$missing"
        continue
    fi
    if [ ! -s "$out/$file" ]; then
        fail "$file: missing or empty"
        continue
    fi
    check "$file" "$kind" "$arg"
done <<'EOF_FILES'
10-foldeval foldeval foldeval/pseudoknot.out firstre ^Energy\.out Version 1\.1:$
10-foldeval foldeval foldeval/pseudoknot.out has ^Total Energy = +-?[0-9]+\.[0-9]{2} kcal/mol$
10-foldeval foldeval foldeval/hairpins.out firstre ^Energy\.out Version 1\.1:$
10-foldeval foldeval foldeval/hairpins.out has ^Total Energy = +-?[0-9]+\.[0-9]{2} kcal/mol$
20-vek vek chart.gif size 350 250
20-vek vek fonts.gif size 420 300
20-vek vek chart-framed.gif size 350 250
25-foldsave foldsave,pnum16 demo.sav savefile
25-foldsave foldsave,pnum16 trna.ct firstre ^   76  dG = -23\.80  tRNA-Phe$
25-foldsave foldsave,pnum16 trna.dh firstre ^Computed dH = -233\.58  \(structure 1, tRNA-Phe\)$
25-foldsave foldsave,pnum16,foldthermo trna.dHdSTm has ^   76  dG = -23\.80 +dH = +-233\.6  dS = +-676\.[0-9]  Tm = +72\.[0-9]$
25-foldsave foldsave,pnum16 rrna5s.sav savefile
25-foldsave foldsave,pnum16 rrna5s.pnum pnum
25-foldsave,30-savetools foldsave,helixlevels,pnum32 demo.hlx helix
25-foldsave,30-savetools foldsave,helixlevels,pnum32 demo.pnum pnum
30-savetools,50-mainjob helixlevels,hnum mainjob/fort.21 copy demo.hlx
30-savetools,50-mainjob helixlevels,hnum mainjob/fort.22 hnum demo.hlx
40-summary duplexthermo summary/duplex.dHdSTm firstof examples/data/summary/duplex.dG
40-summary duplexthermo summary/duplex.dHdSTm has dG = .*  dH = +-?[0-9]+\.[0-9]  dS = +-?[0-9]+\.[0-9]  Tm = +-?[0-9]+\.[0-9]$
40-summary foldthermo summary/hairpin.dHdSTm firstof examples/data/summary/hairpin.dG
40-summary foldthermo summary/hairpin.dHdSTm has dG = .* &nbsp; dH = .* &nbsp; dS = .* &nbsp; T<SUB>m</SUB> = +-?[0-9]+\.[0-9]$
40-summary sscount summary/three.counts firstre ^ 3$
40-summary sscount summary/three.counts has ^ [0-9]+ [0-9]+ [ACGTU]$
40-summary hnum summary/hnum/fort.21 copy examples/data/summary/helices.21
40-summary hnum summary/hnum/fort.22 hnum summary/hnum/fort.21
30-savetools,50-mainjob helixlevels,helixplot dotplot.png png
30-savetools,50-mainjob pnum32,pnumplot pnum.png png
30-savetools,50-mainjob helixlevels,ctplot trna.png png
EOF_FILES

# Every picture decodes, and the closing list names every file written.
for f in $(cd "$out" && find . -type f \( -name '*.gif' -o -name '*.png' \) | sed 's|^\./||'); do
    "$gifsize" "$out/$f" >/dev/null || fail "$f: does not decode"
done
sed -n '/^Demo finished/,$p' "$tmp/log" >"$tmp/listed"
for f in $(cd "$out" && find . -type f | sed 's|^\./||'); do
    grep -qxF "  $f" "$tmp/listed" || fail "$f: not named at the end of the demo"
done

if [ $fails -ne 0 ]; then
    echo "--- demo output:"
    cat "$tmp/log"
    exit 1
fi
echo "demo: all checks passed"
