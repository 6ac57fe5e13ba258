// The layout of a save file: three binary records (header, table, matrix),
// in the sizes every reader and writer of save files uses.

#ifndef SAVETOOLS_SAVELAYOUT_H
#define SAVETOOLS_SAVELAYOUT_H

#include <cstddef>

namespace savetools {

// Header record: N, an unused value, the first-base number, an unused value,
// vmin, an unused value (32-bit each), a 50-character text, one byte and a
// trailing unused 32-bit value.
constexpr std::size_t header_text_bytes = 50;
constexpr std::size_t header_bytes = 6 * 4 + header_text_bytes + 1 + 4;

// Table record: sixteen arrays of 32-bit values (the energy tables of the
// run), which no tool reads; the last is one trailing value.
constexpr std::size_t table_counts[] = {4500,  112500, 30,  250, 9,   30,  30,  900,
                                        22500, 562500, 625, 200, 100, 625, 625, 1};
constexpr std::size_t table_arrays = sizeof table_counts / sizeof table_counts[0];

constexpr std::size_t table_values(std::size_t arrays) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < arrays; ++k)
        n += table_counts[k];
    return n;
}
constexpr std::size_t table_value_bytes = 4;
constexpr std::size_t table_bytes = table_values(table_arrays) * table_value_bytes;
// The table without its trailing value.
constexpr std::size_t table_bytes_without_tail = table_values(table_arrays - 1) * table_value_bytes;

static_assert(header_bytes == 79 && table_bytes == 2821700 && table_bytes_without_tail == 2821696);

// Matrix record: N * N entries of 2 or 4 bytes (see savefile.h).

} // namespace savetools

#endif
