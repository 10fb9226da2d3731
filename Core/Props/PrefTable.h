#pragma once
// The built-in preferences and their defaults in registration order.

#include <cstdint>

namespace iw {

struct PrefEntry {
    const char* name;
    const char* text;  // "Yes" and "No" register the shared yes and no values
};

inline constexpr int32_t kPrefTableSize = 488;
inline constexpr int32_t kPrefFirstRun = 304;  // RegisterPrefs' own share; RegisterMorePrefs the rest
extern const PrefEntry kPrefTable[kPrefTableSize];

}  // namespace iw
