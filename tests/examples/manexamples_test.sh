#!/bin/sh
# Runs the EXAMPLE transcript of every manual page and compares what the
# programs print with what the page shows, so the pages cannot drift from the
# programs. In a transcript, a line "$ COMMAND" is run by sh with the
# programs first in PATH and the lines after it are its expected standard
# output (compared without trailing blanks); a "$ cat FILE" before the first
# other command shows an input file, which is created from the lines shown.
# Usage: manexamples_test.sh SOURCE-DIR BIN-DIR
set -u
src=$1 bin=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

# Page, and what its transcript expects to find in its folder beforehand.
while read -r page setup; do
    case $page in "#"* | "") continue ;; esac
    prog=${page%.1}
    if [ ! -x "$bin/$prog" ]; then
        echo "not checked: $page ($prog is not built)"
        continue
    fi
    # The transcript runs in dir/run; its expected and actual outputs stay in dir.
    dir=$tmp/$prog
    mkdir -p "$dir/run"
    if [ -n "$setup" ] && ! (cd "$dir/run" && PATH="$bin:$PATH" && eval "$setup") >"$dir/setup.log" 2>&1; then
        echo "FAIL: $page: setup failed: $(cat "$dir/setup.log")"
        fails=$((fails + 1))
        continue
    fi
    # The transcript as a script that keeps each command's output apart.
    awk -v dir="$dir" '
        /^\.SH EXAMPLE/ { inex = 1; next }
        inex && /^\.nf/ { on = 1; next }
        on && /^\.fi/ { exit }
        !on { next }
        {
            gsub(/\\-/, "-"); gsub(/\\e/, "\\"); gsub(/\\f[BIPR]/, ""); gsub(/\\&/, "")
            gsub(/\\\(dq/, "\"")
            if (substr($0, 1, 2) == "$ ") {
                cmd = substr($0, 3)
                n++
                creating = (!ran && cmd ~ /^cat [^ ]+$/)
                if (creating) {
                    target = dir "/run/" substr(cmd, 5)
                    printf "" > target
                } else {
                    ran = 1
                    target = dir "/expected." n
                    printf "" > target
                    printf "{ %s\n} >../out.%d 2>>../errors\n", cmd, n > (dir "/transcript.sh")
                }
                next
            }
            print > target
        }' "$src/man/$page"
    if [ ! -f "$dir/transcript.sh" ]; then
        echo "FAIL: $page: no commands in its EXAMPLE"
        fails=$((fails + 1))
        continue
    fi
    (cd "$dir/run" && PATH="$bin:$PATH" sh ../transcript.sh)
    for want in "$dir"/expected.*; do
        k=${want##*.}
        if ! sed 's/ *$//' "$dir/out.$k" | cmp -s - "$want"; then
            echo "FAIL: $page: command $k of the example prints otherwise:"
            sed 's/ *$//' "$dir/out.$k" | diff "$want" - | sed 's/^/    /'
            fails=$((fails + 1))
        fi
    done
done <<EOF_PAGES
vek.1
foldeval.1 cp "$src/data/dataS_G.rna" .
foldsave.1
helixlevels.1 savewrite -n 90 -vmin -2530 -landscape 7 fold.sav
pnum16.1 savewrite -n 2000 -width 2 -vmin -10124 -landscape 3 big.sav
pnum32.1 savewrite -n 90 -vmin -2530 -landscape 7 run.sav
duplexthermo.1
foldthermo.1
sscount.1
hnum.1
helixplot.1
pnumplot.1
ctplot.1
EOF_PAGES

[ $fails -eq 0 ] && echo "manual page examples: all as the programs print them"
[ $fails -eq 0 ]
