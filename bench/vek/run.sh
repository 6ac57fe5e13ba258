#!/bin/sh
# vek benchmark: times vek on a generated 100,000-line script against a small
# C++ program making exactly the same gd calls with the values compiled in
# (the floor: gd's own cost), and counts the instructions of both with
# valgrind's cachegrind. Both must write the same GIF and print the same
# getpixel answers. The last two lines are the ratios vek / direct.
#
# Usage: sh bench/vek/run.sh [BUILD_DIR]     (default: build; run by hand)
#   The build dir must hold bin/vek; the generator and the direct program are
#   compiled with the compiler and flags of its CMake cache.
#   REPEAT=N sets the number of timed runs of each, taken by turns (default 9;
#   the best counts).
set -e

HERE=$(cd "$(dirname "$0")" && pwd)
TOP=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$TOP/build}" && pwd)
REPEAT=${REPEAT:-9}
VEK=$BUILD/bin/vek
CACHE=$BUILD/CMakeCache.txt

[ -x "$VEK" ] || { echo "bench: $VEK not found; build vek first" >&2; exit 1; }
[ -f "$CACHE" ] || { echo "bench: $CACHE not found" >&2; exit 1; }
command -v valgrind >/dev/null || {
    echo "bench: valgrind not found; install Debian's valgrind (apt-get install valgrind)" >&2
    exit 1
}

cachevar() { sed -n "s/^$1:[A-Z]*=//p" "$CACHE" | head -n 1; }
CXX=$(cachevar CMAKE_CXX_COMPILER)
TYPE=$(cachevar CMAKE_BUILD_TYPE)
# An empty cache entry means the top-level default, which is not cached.
[ -n "$TYPE" ] || TYPE=$(sed -n 's/^ *set(CMAKE_BUILD_TYPE \([A-Za-z]*\)).*/\1/p' "$TOP/CMakeLists.txt" | head -n 1)
TYPEUP=$(echo "$TYPE" | tr '[:lower:]' '[:upper:]')
FLAGS="$(cachevar CMAKE_CXX_FLAGS) $(cachevar "CMAKE_CXX_FLAGS_$TYPEUP")"
GDFLAGS=$(pkg-config --cflags gdlib)
GDLIBS=$(pkg-config --libs gdlib)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "bench: compiler $CXX, build type ${TYPE:-none}, flags:$FLAGS"
# shellcheck disable=SC2086
"$CXX" -std=c++20 $FLAGS -o "$WORK/benchgen" "$HERE/benchgen.cpp"
"$WORK/benchgen" "$WORK/bench.vek" "$WORK/ops.inc" vek.gif
# shellcheck disable=SC2086
"$CXX" -std=c++20 $FLAGS $GDFLAGS -I"$WORK" -o "$WORK/direct" "$HERE/direct.cpp" $GDLIBS
echo "bench: script of $(wc -l <"$WORK/bench.vek") lines"

now() { date +%s%N; }
runvek() { (cd "$WORK" && "$VEK" bench.vek >vek.out); }
rundirect() { (cd "$WORK" && ./direct direct.gif >direct.out); }
elapsed() { # command...: prints its wall time in nanoseconds
    t0=$(now)
    "$@"
    t1=$(now)
    echo $((t1 - t0))
}

# The two programs run by turns, so that a busy spell of the machine falls on
# both; the best time of each counts.
tv=
td=
i=0
while [ "$i" -lt "$REPEAT" ]; do
    t=$(elapsed runvek)
    if [ -z "$tv" ] || [ "$t" -lt "$tv" ]; then tv=$t; fi
    t=$(elapsed rundirect)
    if [ -z "$td" ] || [ "$t" -lt "$td" ]; then td=$t; fi
    i=$((i + 1))
done

cmp -s "$WORK/vek.gif" "$WORK/direct.gif" || { echo "bench: the two GIFs differ" >&2; exit 1; }
cmp -s "$WORK/vek.out" "$WORK/direct.out" || { echo "bench: the getpixel answers differ" >&2; exit 1; }
echo "bench: same GIF ($(wc -c <"$WORK/vek.gif") bytes) and same $(wc -l <"$WORK/vek.out") getpixel answers"

# Instructions executed, as cachegrind counts them (the same on a busy machine).
instructions() { # out-file command...
    f=$1
    shift
    valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$f" "$@" >/dev/null 2>&1
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$f"
}
iv=$(cd "$WORK" && instructions "$WORK/cg.vek" "$VEK" bench.vek)
id=$(cd "$WORK" && instructions "$WORK/cg.direct" ./direct direct.gif)

awk -v v="$tv" -v d="$td" -v iv="$iv" -v id="$id" 'BEGIN {
    printf "vek:    %.3f s (best of '"$REPEAT"'), %d instructions\n", v / 1e9, iv
    printf "direct: %.3f s (best of '"$REPEAT"'), %d instructions\n", d / 1e9, id
    printf "vek / direct, wall time: %.3f\n", v / d
    printf "vek / direct, instructions: %.3f\n", iv / id
}'
