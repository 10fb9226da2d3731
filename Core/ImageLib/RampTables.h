#pragma once
// Tables of 8-bit and 16-bit values: resampling, interpolation and ramps for
// colour transfer curves, grey colour maps, halftone tables and image
// caches, byte inversion, and the pixel and palette conversions of the
// callback image source. Counts are 16-bit.

#include <cstdint>

namespace iw {

// target[i] = the nearest source entry: source[MulDiv16(sourceCount - 1, i,
// targetCount - 1)]; equal counts copy the table. A target of one entry gets
// source[0]; nothing happens when either count is 0.
void ResampleTable16(uint16_t sourceCount, const uint16_t* source, uint16_t targetCount, uint16_t* target);

// Linear interpolation of the source onto the target, rounded to nearest:
// entry i lies at source position i x (sourceCount - 1) / (targetCount - 1),
// so the first and last entries equal the source's. Nothing when either
// count is 0 or 1. A target shorter than the source is interpolated in the
// same way (several source intervals may be passed per entry).
void InterpolateRamp16(uint16_t sourceCount, const uint16_t* source, uint16_t targetCount, uint16_t* target);

// n signed values from a to b: a + (b - a) x i / (n - 1) rounded to nearest
// (halves away from zero), clamped to -32767..32767. n <= 0 writes nothing;
// n = 1 writes a.
void SignedRamp16(int16_t* target, int16_t n, int16_t a, int16_t b);
// n unsigned values from a to b: a + MulDiv16(b - a, i, n - 1), or a -
// MulDiv16(a - b, i, n - 1) for a falling ramp. n = 0 writes nothing; n = 1
// writes a.
void Ramp16(uint16_t* target, uint16_t n, uint16_t a, uint16_t b);
// The same on bytes.
void Ramp8(uint8_t* target, uint16_t n, uint8_t a, uint8_t b);

// Each of the n bytes becomes 255 - value.
void InvertBytes(uint8_t* buffer, uint32_t n);

// Writes the TIFF colour map of a palette of red, green, blue byte triples:
// k = 2 in mode 1, else n; map[i] = red i x 256, map[k + i] = green i x 256,
// map[2k + i] = blue i x 256 for i below k. Answers 0.
uint16_t PaletteToColorMap(const uint8_t* triples, uint16_t* colorMap, uint32_t mode, uint16_t n);

// Bytes 1, 2 and 3 of each four-byte source pixel become the three bytes of
// destination pixel i. Answers 0.
uint16_t XrgbToRgb(const uint8_t* source, uint8_t* destination, uint32_t n);

}  // namespace iw
