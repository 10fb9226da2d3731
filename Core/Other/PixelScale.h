#pragma once
// Scaling of 16-bit values with rounding and saturation, shared by the
// ramps of the raster code, the Illustrator writer and the bitmap output.

#include <cstdint>

namespace iw {

// p = a x b; r = (|p| + d) / |c|, at most 32767, negated when p and c have
// different signs. c must not be 0 (an assertion failure otherwise).
int32_t MulDivSat16(int16_t a, int16_t b, int16_t c, int16_t d);

// p = a x b; r = (|p| + |c| / 2) / |c| (rounded to nearest, halves away from
// zero), negated when p and c have different signs, plus d. out receives r
// limited to -32767 .. 32767; the answer is 1 when r was above 32767, -1
// when below -32767, else 0. c must not be 0 (an assertion failure
// otherwise).
int32_t MulDivRound16(int32_t a, int16_t b, int16_t c, int16_t d, int16_t* out);
// The name the ramp code uses for the same operation.
inline int32_t MulDivAddClamp16(int32_t x, int16_t i, int16_t c, int16_t d, int16_t* out) {
    return MulDivRound16(x, i, c, d, out);
}

}  // namespace iw
