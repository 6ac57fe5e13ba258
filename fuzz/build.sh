#!/bin/sh
# Builds every program and fuzzing wrapper with AFL's compiler wrappers and
# AddressSanitizer + UndefinedBehaviorSanitizer into build-afl/ (or $1).
# Usage: fuzz/build.sh [BUILD-DIR]
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-afl}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
CC=afl-clang-fast CXX=afl-clang-fast++ \
    cmake -S "$top" -B "$build" -DSANITIZE=ON -DRNAKIT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
echo "fuzz build in $build"
