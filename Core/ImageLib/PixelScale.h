#pragma once
// Scaling of 16-bit values with rounding and saturation, shared by the
// ramps of the raster code, the Illustrator writer and the bitmap output;
// and the small RGB / CMYK pixel conversions of the image readers, the
// bitmap export and the PostScript image output.

#include <cstdint>

namespace iw {

struct FixedMatrix;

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

// ---- Pixel conversions
// C = 65535 - R, M = 65535 - G, Y = 65535 - B, K = 0.
void RGB16ToCMYK16(const uint16_t rgb[3], uint16_t cmyk[4]);
// One pixel of four bytes C, M, Y, K to three bytes R, G, B: each of R, G, B
// is 255 - min(255, ink + K).
void CMYK8ToRGB8Pixel(const uint8_t cmyk[4], uint8_t rgb[3]);
// count pixels of four bytes to as many of three (in and out must not
// overlap unless out starts at in: the row shrinks as it goes).
void CMYK8ToRGB8Row(const uint8_t* cmyk, uint8_t* rgb, int32_t count);
// The built-in 32-bit form: bits 8-15 red, 16-23 green, 24-31 blue, 0-7 zero.
void CMYK8ToRGB32Builtin(const uint8_t* cmyk, uint32_t* out, int32_t count);

// The pixel conversion colour management installs (null: none). It converts
// count CMYK pixels into 32-bit values of the built-in layout and answers 0,
// or answers non-zero when it cannot.
using PixelConversionHook = int32_t (*)(const uint8_t* cmyk, uint32_t* out, int32_t count);
void SetPixelConversionHook(PixelConversionHook hook);
PixelConversionHook GetPixelConversionHook();
// Through the installed hook, falling back to CMYK8ToRGB32Builtin when the
// hook fails. Without a hook nothing is converted and the answer is 0;
// otherwise the hook's answer.
int32_t CMYK8ToRGB32Row(const uint8_t* cmyk, uint32_t* out, int32_t count);

// The shared identity matrix record of the matrix operations, prepared once
// at start-up (flag word of a plain identity).
const FixedMatrix& SharedIdentityMatrix();

}  // namespace iw
