#!/bin/sh
# Random and malformed save files through helixlevels, pnum32 and pnum16:
# every run must end with status 0, 1 or 2 (a normal end, a failed read or a
# run error), never with a signal or a sanitizer report.
# Usage: robust.sh BINDIR [limit]
#   limit: run the tools under a 2 GiB address-space limit (not possible
#   under AddressSanitizer) and add files whose matrix would not fit in it.
set -e
bin=$1
mode=${2:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fails=0
runs=0
# run_tools FILE: the three tools on FILE with a full set of answers
run_tools() {
    for t in helixlevels pnum32 pnum16; do
        rm -f out
        set +e
        if [ "$mode" = limit ]; then
            (ulimit -v 2097152 && printf '%s\nout\n1.5\n3\n' "$1" | "$bin/$t" 3 >stdout 2>stderr)
        else
            printf '%s\nout\n1.5\n3\n' "$1" | "$bin/$t" 3 >stdout 2>stderr
        fi
        s=$?
        set -e
        runs=$((runs + 1))
        [ -n "$VERBOSE" ] && echo "$t $s [$desc] $(head -c 100 stderr)"
        if [ $s -gt 2 ] || grep -q -E 'Sanitizer|runtime error' stderr; then
            fails=$((fails + 1))
            echo "FAIL: $t on [$desc]: status $s"
            head -5 stderr
        fi
    done
}

# A fixed plan of pseudo-random files, one per line: kind and parameters.
awk 'BEGIN {
    srand(20240611)
    for (r = 0; r < 70; r++) {
        kind = r % 4
        seed = int(rand() * 100000)
        n = int(rand() * 45) - 5
        w = rand() < 0.5 ? 2 : 4
        split("-1 0 1 78 79 35 2821695 2821696 2821700 2147483647 -2147483648", special, " ")
        len = rand() < 0.5 ? special[1 + int(rand() * 11)] : int(rand() * 3000000)
        rec = 1 + int(rand() * 3)
        cut = int(rand() * 2822000)
        big = int(rand() * 2147483647) * (rand() < 0.3 ? -1 : 1)
        print kind, seed, n, w, len, rec, cut, big
    }
}' > plan.txt

while read kind seed n w len rec cut big; do
    case $kind in
    0) desc="-random $seed $((seed % 3000))" ;;
    1) desc="-n $n -width $w -vmin -300 -landscape $seed -garble $seed $((seed % 7 + 1))" ;;
    2) desc="-n $n -width $w -vmin -300 -landscape $seed -len $rec $len -truncate $cut" ;;
    3) desc="-n $big -width $w -matrix-entries $((seed % 50)) -len 3 $len" ;;
    esac
    "$bin/savewrite" $desc f.sav
    run_tools f.sav
done < plan.txt

if [ "$mode" = limit ]; then
    # Matrices that fill or pass the limit: the allocation fails (a run
    # error), or the lengths are too short for N*N entries (a failed read).
    for desc in "-n 32700 -width 2 -sparse" "-n 46341 -width 2 -sparse -len 3 2147483647" \
        "-n 23170 -width 4 -sparse" "-n 30000 -width 2 -matrix-entries 5 -len 3 2147483647"; do
        "$bin/savewrite" $desc f.sav
        run_tools f.sav
    done
fi

echo "$((runs - fails)) passed, $fails failed"
[ $fails -eq 0 ]
