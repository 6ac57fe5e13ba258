// The save file of a folding run as the save-file tools hold it in memory, and
// its reader.
//
// The matrix record holds N rows of N entries; row a holds V(a, b) for
// b = a .. a + N - 1 (a column past N stands for a base of a second copy of
// the sequence). Numbering entries from 1 in file order, V(a, b) is entry
// (N - 1)(a - 1) + b. The pair energy of i < j is E(i, j) = V(i, j) + V(j, i + N).

#ifndef SAVETOOLS_SAVEFILE_H
#define SAVETOOLS_SAVEFILE_H

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace savetools {

// Allocator that leaves elements of a resized vector uninitialized: the
// matrix is filled by the read right after it is sized, and zero-filling
// 128 MB first would cost as much as the read.
template <class T> struct UninitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UninitAllocator<U>; };
    UninitAllocator() = default;
    template <class U> UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Entry is int32_t (32-bit variant) or int16_t (16-bit variant).
template <class Entry> struct SaveFile {
    std::int32_t base_count = 0; // N
    std::int32_t first_base = 1; // number of base 1 within the whole sequence
    std::int32_t vmin = 0;       // lowest energy, in matrix units
    // Slots numbered from 1; slots 1 .. N*N hold the matrix record, every
    // other slot (0 and N*N + 1) holds 0.
    std::vector<Entry, UninitAllocator<Entry>> matrix;
};

// Entry number of V(a, b), computed in 64 bits.
inline std::int64_t entry_number(std::int64_t n, std::int64_t a, std::int64_t b) {
    return (n - 1) * (a - 1) + b;
}

template <class Entry>
inline std::int64_t entry_v(const SaveFile<Entry>& s, std::int64_t a, std::int64_t b) {
    return s.matrix[static_cast<std::size_t>(entry_number(s.base_count, a, b))];
}

// E(i, j) = V(i, j) + V(j, i + N) in 64 bits. For i = j the second term is
// the first entry of row i + 1 (slot N*N + 1, which is 0, for i = N).
template <class Entry>
inline std::int64_t pair_energy(const SaveFile<Entry>& s, std::int64_t i, std::int64_t j) {
    return entry_v(s, i, j) + entry_v(s, j, i + s.base_count);
}

// Number of bytes per matrix entry of a variant.
template <class Entry> constexpr int entry_width = static_cast<int>(sizeof(Entry));

// The save-file dialogue on channels 5 and 6 and the read of the file through
// channel 30. Ends the run silently at end of input while the name is
// awaited; gives nullopt when the file cannot be opened or a record is
// shorter than asked for; a file that ends before or inside a record is a run
// error. The 32-bit tools differ in what they ask of the table record:
// helixlevels leaves out its trailing value (ask_table_tail false).
template <class Entry> std::optional<SaveFile<Entry>> read_save_file(bool ask_table_tail);

} // namespace savetools

#endif
