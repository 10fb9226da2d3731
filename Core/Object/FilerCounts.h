// The check every transfer of a run of fields makes on its count, shared by
// the filer's buffered transfers and the read and write wrappers.
#pragma once

#include <cstdint>

namespace iw::filer_detail {

// Raises an assertion failure for a field count below zero.
[[noreturn]] void RaiseNegativeCount();

inline void CheckCount(int32_t n) {
    if (n < 0)
        RaiseNegativeCount();
}

}  // namespace iw::filer_detail
