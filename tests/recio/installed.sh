#!/bin/sh
# Installs the build into a scratch prefix and builds a small tool against
# the installed recio header and library, as a user would.
# Usage: installed.sh BUILD_DIR CXX LIBDIR [FLAGS...]
set -e
build=$1 cxx=$2 libdir=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/p" >/dev/null
cat > "$tmp/tool.cpp" <<'CPP'
#include <rnakit/recio.h>
static void tool() { recio::write_free(6, {"installed"}); }
int main(int argc, char** argv) { return recio::recio_main(argc, argv, tool); }
CPP
"$cxx" -std=c++20 "$@" -I"$tmp/p/include" "$tmp/tool.cpp" -L"$tmp/p/$libdir" -lrecio -o "$tmp/tool"
out=$("$tmp/tool")
[ "$out" = " installed" ] || { echo "unexpected output: $out"; exit 1; }
