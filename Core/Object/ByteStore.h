#pragma once
// Big-endian stores for the writers' runs of numbers (points, tables): the
// same bytes as StoreBE16/StoreBE32, written as one swapped word each, which
// the compiler does not always make of the byte-by-byte form inside a loop.

#include <bit>
#include <cstdint>
#include <cstring>

namespace iw {

inline void StoreBE32Word(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

inline void StoreBE16Word(uint8_t* p, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap16(v);
    std::memcpy(p, &v, sizeof v);
}

}  // namespace iw
