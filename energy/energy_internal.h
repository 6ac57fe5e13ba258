// Inner entry points of the energy-parameter component, for its own tests.
// Programs use energy.h only.
#pragma once

#include <string>
#include <string_view>

namespace energy_internal {

// Value that a table holds for an INF entry.
constexpr long long kInf = 1LL << 40;

// Reads `text` as a parameter file named `name`.  On success the parameters
// replace the loaded ones and the result is empty; otherwise nothing changes
// and the result is the error line, without its line feed.
std::string LoadEnergyText(const std::string& name, std::string_view text);

// Entry `index` of the numeric section `section` as loaded (kInf for INF);
// -1 << 50 for an unknown section or an index out of range.
long long TableValue(const std::string& section, int index);

// Number of entries of the list `list` (Triloops, Tetraloops, Hexaloops), or -1.
int ListSize(const std::string& list);

// Name of the source the last successful load read: a path or "(built-in)".
std::string LoadedSource();

} // namespace energy_internal
