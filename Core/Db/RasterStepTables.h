#pragma once
// Step tables with which the raster export and the image PostScript output
// resample image rows: the increments of a Bresenham-like walk over source
// units, and the mapping of one destination row onto source pixels (bytes
// and single bits).

#include <cstdint>

namespace iw {

// A (left, right) pair of 16-bit coordinates; its span is right - left.
struct PixelRange {
    int16_t left = 0;
    int16_t right = 0;
};

// Writes n - 1 signed increments for mapping |delta| source units onto span
// steps: with base = |delta| / span, each is unit x base or unit x (base + 1),
// the larger one whenever the error term (starting at start, or span - start
// for a negative delta, growing by |delta| - span x base a step) reaches
// span, which is then subtracted. The sign follows delta. A span of 0 or
// below writes zeros; increments beyond 16 bits saturate.
void FillStepTable(int16_t n, int16_t unit, int32_t delta, int32_t start, int32_t span, int16_t* out);

// The same for x and y at once, interleaved (x at even, y at odd positions):
// x increments are unit x (base << xShift) or unit x ((base + 1) << xShift),
// y increments base << yShift or (base + 1) << yShift.
void FillStepTable2D(int16_t n, int16_t xUnit, int32_t xDelta, int32_t xStart, int32_t xSpan, int16_t xShift,
                     int32_t yDelta, int32_t yStart, int32_t ySpan, int16_t yShift, int16_t* out);

// Maps the pixels of one destination row onto source pixels: destination
// pixel i lies at source position source.left + floor((i - destination.left)
// x source span / divisor). Pixels before window.left are stepped over (then
// stepping goes on with the destination span as divisor when the divisor
// differs). For each pixel of the window one byte is written: the advance of
// its source position over the previous pixel's (0 for the first; advances
// above 255 are written as 255). start gets the first position, end the
// position after the last pixel (plus 1 when the walk has a remainder). A
// divisor of 0 counts as the destination span; with that 0 too nothing is
// mapped (start and end are source.left).
void MapRowRange(PixelRange source, int16_t* start, int16_t* end, PixelRange destination, PixelRange window,
                 int32_t divisor, uint8_t* advances);

// MapRowRange for 1-bit source rows (most significant bit first): each
// advance becomes the number of source bytes to move and mask gets the bit
// of each pixel (0x80 >> position mod 8).
void MapBitRow(PixelRange source, int16_t* start, int16_t* end, PixelRange destination, PixelRange window,
               int32_t divisor, uint8_t* advances, uint8_t* masks);

}  // namespace iw
