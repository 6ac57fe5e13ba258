#!/bin/sh
# Benchmark of pnum16 on a generated save file of 8,000 bases (a 128 MB
# matrix): against a plain version that filters and counts along the matrix
# in place, and against a program that only reads the file into memory.
# Usage: bench/pnum/run.sh [BUILD]    (default build; run from the source tree)
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
if [ ! -x "$build/bin/pnum16" ] || [ ! -x "$build/bin/savewrite" ]; then
    cmake -S "$src" -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target pnum16 savewrite >/dev/null
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cxx=${CXX:-c++}
$cxx -O2 -std=c++20 -o "$tmp/plain" "$src/bench/pnum/plain.cpp"
$cxx -O2 -std=c++20 -o "$tmp/floor" "$src/bench/pnum/floor.cpp"

n=8000 vmin=-2500 increment=3.0 minlen=3
echo "generating a 16-bit save file of $n bases (vmin $vmin, helices near it)..."
"$build/bin/savewrite" -n $n -width 2 -vmin $vmin -landscape 1 "$tmp/bench.sav"
ls -l "$tmp/bench.sav" | awk '{print "save file: " $5 " bytes"}'
cd "$tmp"

now() { date +%s.%N; }
# best of three wall-clock times of a shell command
best() {
    b=""
    for k in 1 2 3; do
        t0=$(now)
        sh -c "$1" >/dev/null
        t1=$(now)
        b=$(echo "$t0 $t1 $b" | awk '{t = $2 - $1; if ($3 == "" || t < $3) t = t; else t = $3; printf "%.4f", t}')
    done
    echo "$b"
}
peak() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%M" sh -c "$1" 2>&1 >/dev/null | tail -1
    else
        echo "?"
    fi
}

fast="printf 'bench.sav\nfast.pnum\n$increment\n' | '$build/bin/pnum16' $minlen"
plain="printf 'bench.sav\nplain.pnum\n$increment\n' | ./plain $minlen"
floor="./floor bench.sav"

t_fast=$(best "$fast")
t_plain=$(best "$plain")
t_floor=$(best "$floor")
if ! cmp -s fast.pnum plain.pnum; then
    echo "FAIL: pnum16 and the plain version disagree"
    exit 1
fi
echo "outputs identical ($(wc -l < fast.pnum) records, $(awk '$2 > 0' fast.pnum | wc -l) bases with partners)"
echo "peak memory (KB): pnum16 $(peak "$fast"), plain $(peak "$plain"), floor $(peak "$floor")"
echo "time (s, best of 3): pnum16 $t_fast, plain $t_plain, read-only floor $t_floor"
echo "$t_fast $t_plain $t_floor" |
    awk '{printf "ratios: plain/pnum16 %.1fx, pnum16/floor %.2fx\n", $2 / $1, $1 / $3}'
