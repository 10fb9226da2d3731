#pragma once
// Explicit byte-order helpers for bytes that are stored: documents are
// big-endian, a few foreign files little-endian. Every stored number goes
// through these, never through a copied struct. Floats travel as their IEEE
// bit patterns (std::bit_cast).

#include <bit>
#include <cstdint>
#include <cstring>

namespace iw {

inline uint16_t LoadBE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t LoadBE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}
inline uint64_t LoadBE64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint64_t{LoadBE32(b)} << 32) | LoadBE32(b + 4);
}
inline uint16_t LoadLE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t LoadLE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}
inline uint64_t LoadLE64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint64_t{LoadLE32(b)} | (uint64_t{LoadLE32(b + 4)} << 32);
}

// The big-endian stores write one swapped word: the compiler does not always
// make one of the byte-by-byte form inside a writer's loop (path points).
inline void StoreBE16(void* p, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
    std::memcpy(p, &v, sizeof v);
}
inline void StoreBE32(void* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}
inline void StoreBE64(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    StoreBE32(b, static_cast<uint32_t>(v >> 32));
    StoreBE32(b + 4, static_cast<uint32_t>(v));
}
inline void StoreLE16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreLE64(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    StoreLE32(b, static_cast<uint32_t>(v));
    StoreLE32(b + 4, static_cast<uint32_t>(v >> 32));
}

inline float LoadBEFloat(const void* p) { return std::bit_cast<float>(LoadBE32(p)); }
inline double LoadBEDouble(const void* p) { return std::bit_cast<double>(LoadBE64(p)); }
inline float LoadLEFloat(const void* p) { return std::bit_cast<float>(LoadLE32(p)); }
inline double LoadLEDouble(const void* p) { return std::bit_cast<double>(LoadLE64(p)); }
inline void StoreBEFloat(void* p, float v) { StoreBE32(p, std::bit_cast<uint32_t>(v)); }
inline void StoreBEDouble(void* p, double v) { StoreBE64(p, std::bit_cast<uint64_t>(v)); }
inline void StoreLEFloat(void* p, float v) { StoreLE32(p, std::bit_cast<uint32_t>(v)); }
inline void StoreLEDouble(void* p, double v) { StoreLE64(p, std::bit_cast<uint64_t>(v)); }

// Reverses the bytes of a value in place (host order to the other order).
inline uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint64_t SwapBytes64(uint64_t v) {
    return (uint64_t{SwapBytes32(static_cast<uint32_t>(v))} << 32) | SwapBytes32(static_cast<uint32_t>(v >> 32));
}

inline constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

// Host-order value to big-endian order and back (an involution).
inline uint16_t HostToBE16(uint16_t v) { return kHostIsBigEndian ? v : SwapBytes16(v); }
inline uint32_t HostToBE32(uint32_t v) { return kHostIsBigEndian ? v : SwapBytes32(v); }
inline uint16_t HostToLE16(uint16_t v) { return kHostIsBigEndian ? SwapBytes16(v) : v; }
inline uint32_t HostToLE32(uint32_t v) { return kHostIsBigEndian ? SwapBytes32(v) : v; }

}  // namespace iw
