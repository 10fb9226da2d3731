#pragma once
// Colour maps of placed raster images: three channels of 16-bit entries,
// all red values first, then all green, then all blue. Building grey maps,
// testing, reversing, resampling to another depth, and passing a map
// through a transfer curve. Errors are the raster reader's 16-bit codes
// (0 for success).

#include <cstdint>

#include "Core/Object/Memory.h"

namespace iw {

struct RasterFileContext;

// Reverses the first n values in place.
void ReverseWords16(uint16_t* array, int32_t n);
// True when every entry of the n-entry map has equal red, green and blue.
bool IsGreyColorMap(int32_t n, const uint16_t* map);
// A new handle buffer of 3 x n values: a ramp from 0 to 65535 for
// photometric 1, else from 65535 to 0, in each channel. The buffer's
// handle and locked values come back; the allocation's error otherwise.
uint16_t MakeGreyColorMap(int16_t photometric, int32_t n, Handle* outHandle, uint16_t** outMap);
// The source image's colour map (2^s entries, s its bits per sample)
// resampled linearly to 2^d entries (d the destination's bits per sample)
// and stored as the destination's colour map. A source without a complete
// map, or depths above 15 bits, give 0x5101.
uint16_t ResampleColorMap(const RasterFileContext* source, RasterFileContext* destination);
// The destination's colour map: each of its red entries i takes the source
// map's red entry i passed through the k-point transfer curve (units of
// 1/200, evenly spaced over the input range); green and blue copy red.
// A curve of no points, or a source map smaller than the destination's,
// gives 0x5101 and nothing is written.
uint16_t ApplyTransferCurve(uint16_t k, const uint16_t* curve, const RasterFileContext* source,
                            RasterFileContext* destination);

}  // namespace iw
