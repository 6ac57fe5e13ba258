# Writes a C++ source that holds the bytes of a file, so a program carries a
# copy of its parameter file.  Run as: cmake -DIN=file -DOUT=file.cpp -P embed.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" nhex)
# Sixteen bytes per line keeps the generated source readable for the compiler.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
math(EXPR nbytes "${nhex} / 2")
file(WRITE "${OUT}.tmp"
"// Generated at build time from the shipped parameter file; do not edit.\n"
"#include <cstddef>\n\n"
"namespace energy_builtin {\n"
"extern const unsigned char kData[] = {\n${bytes}0x00};\n"
"extern const std::size_t kSize = ${nbytes};\n"
"} // namespace energy_builtin\n")
file(RENAME "${OUT}.tmp" "${OUT}")
