/*
 * Fills and converts small value tables in buffers the caller supplies. No state is kept between
 * calls and no buffer size is checked, so the counts must match the memory behind the pointers.
 * Positions are scaled by count - 1 so that both ends are hit exactly, which is why counts of 0
 * and 1 are split off before the loops that divide.
 */
#include "Core/ImageLib/RampTables.h"

#include <algorithm>
#include <cstring>

#include "Core/ImageLib/PixelScale.h"
#include "Core/Resources/PlatformUtils.h"

namespace iw {

void ResampleTable16(uint16_t sourceCount, const uint16_t* source, uint16_t targetCount, uint16_t* target) {
    if (sourceCount == 0 || targetCount == 0)
        return;
    if (sourceCount == targetCount) {
        std::memmove(target, source, sizeof(uint16_t) * sourceCount);
        return;
    }
    // A single entry has no span to scale over: targetCount - 1 would be a divisor of 0 below.
    if (targetCount == 1) {
        target[0] = source[0];
        return;
    }
    for (uint32_t i = 0; i < targetCount; ++i)
        target[i] = source[MulDiv16(sourceCount - 1u, i, targetCount - 1u)];
}

void InterpolateRamp16(uint16_t sourceCount, const uint16_t* source, uint16_t targetCount, uint16_t* target) {
    if (sourceCount <= 1 || targetCount <= 1)
        return;
    const uint32_t s = sourceCount - 1u;
    const uint32_t last = targetCount - 1u;
    const uint32_t half = last / 2;
    // d / last is the place of the current entry between left and right. For source {0, 100} and
    // three targets, last is 2 and d runs 0, 1, 2, giving 0, 50, 100.
    uint32_t d = 0;
    uint32_t next = 2;
    uint32_t left = source[0];
    uint32_t right = source[1];
    for (uint32_t i = 0; i <= last; ++i) {
        // The weights add up to last, so the sum stays at or below 65535 x 65534 + 32767 and fits
        // in 32 bits.
        target[i] = static_cast<uint16_t>((right * d + left * (last - d) + half) / last);
        d += s;
        // Moves on by whole source intervals; a target longer than the source
        // passes at most one per entry.
        while (d > last && i < last) {
            d -= last;
            left = right;
            right = next < sourceCount ? source[next] : right;
            ++next;
        }
    }
}

void SignedRamp16(int16_t* target, int16_t n, int16_t a, int16_t b) {
    if (n <= 0)
        return;
    if (n == 1) {
        target[0] = a;
        return;
    }
    for (int16_t i = 0; i < n; ++i)
        MulDivAddClamp16(int32_t{b} - a, i, static_cast<int16_t>(n - 1), a, &target[i]);
}

namespace {

// n values from a to b by MulDiv16 steps: rising or falling.
template <class T>
void Ramp(T* target, uint16_t n, T a, T b) {
    if (n == 0)
        return;
    if (n == 1) {
        target[0] = a;
        return;
    }
    // The direction is chosen so that the difference passed on is never negative.
    for (uint32_t i = 0; i < n; ++i)
        target[i] = a <= b ? static_cast<T>(a + MulDiv16(b - a, i, n - 1u))
                           : static_cast<T>(a - MulDiv16(a - b, i, n - 1u));
}

}  // namespace

void Ramp16(uint16_t* target, uint16_t n, uint16_t a, uint16_t b) { Ramp(target, n, a, b); }

void Ramp8(uint8_t* target, uint16_t n, uint8_t a, uint8_t b) { Ramp(target, n, a, b); }

void InvertBytes(uint8_t* buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        buffer[i] = static_cast<uint8_t>(255 - buffer[i]);
}

uint16_t PaletteToColorMap(const uint8_t* triples, uint16_t* colorMap, uint32_t mode, uint16_t n) {
    const uint32_t k = mode == 1 ? 2 : n;
    for (uint32_t i = 0; i < k; ++i) {
        // The map is stored plane by plane: with n = 4 outside mode 1, the green of entry 1 lands
        // at index 5.
        colorMap[i] = static_cast<uint16_t>(triples[3 * i] << 8);
        colorMap[k + i] = static_cast<uint16_t>(triples[3 * i + 1] << 8);
        colorMap[2 * k + i] = static_cast<uint16_t>(triples[3 * i + 2] << 8);
    }
    return 0;
}

uint16_t XrgbToRgb(const uint8_t* source, uint8_t* destination, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // Each write lands below the byte it reads, so source and destination may be the same
        // buffer.
        destination[3 * i] = source[4 * i + 1];
        destination[3 * i + 1] = source[4 * i + 2];
        destination[3 * i + 2] = source[4 * i + 3];
    }
    return 0;
}

}  // namespace iw
