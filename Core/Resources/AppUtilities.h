#pragma once
// Utilities of the application that read resources of the language library.

#include <cstdint>
#include <string>

namespace iw {

// Resource id of the colour-name pattern table (RCDATA).
inline constexpr uint32_t kColorNamePatternResource = 20042;
// Longest pattern copied from the table.
inline constexpr size_t kColorNamePatternMax = 260;

// Entry n (from 0) of the colour-name pattern table: a 16-bit entry count,
// then per entry a 16-bit code and a NUL-terminated pattern (little-endian).
// False when n is not below the count, the table is missing or it ends
// before the entry does.
bool LoadColorNamePattern(int32_t n, int16_t* code, std::string* pattern);

}  // namespace iw
