#pragma once
// Drawing a bitmap through an affine matrix one destination row at a time,
// so that a band renderer can stream a rotated, skewed or scaled image
// without holding the transformed copy. The setup finds the destination
// rectangle and, for every destination row, where its first pixel lies in
// the source and which columns it covers; the row calls then fetch one row
// by point sampling or by averaging 4 or 16 samples per pixel.
//
// Also here: the step tables the row calls walk, the row gatherers, and
// the ordered-dither row thresholder of the raster row reader.

#include <cstdint>

#include "Core/Geometry/PlaneGeometry.h"

namespace iw {

// Setup results.
inline constexpr uint16_t kResampleBadImage = 1;     // bits other than 8/32, kind other than 1/3/4, 8-bit not kind 1
inline constexpr uint16_t kResampleBadQuality = 2;   // quality above 2
inline constexpr uint16_t kResampleNoStepTable = 3;  // no memory for the step table
inline constexpr uint16_t kResampleDegenerate = 4;   // the image collapses to a line or a point

// The image to draw: rows points to height row pointers of width pixels of
// bitsPerPixel bits (8 or 32); kind 1 grey, 3 RGB, 4 CMYK (8-bit images
// are grey).
struct ResampleSource {
    int32_t width = 0;
    int32_t height = 0;
    int16_t bitsPerPixel = 0;
    int16_t kind = 0;
    const uint8_t* const* rows = nullptr;
};

struct Resampler;

// Prepares drawing the source, whose pixel (0, 0) lies at (sourceX, sourceY)
// in the matrix's source space, through matrix (source space to device
// pixels) at quality 0 (point sampling), 1 (4 samples) or 2 (16 samples).
// refresh makes every row build its step table anew (always so above
// quality 0). On 0 the state is ready and the destination rectangle is
// origin (whole device pixels) and width x height; on any error nothing is
// left allocated and the state is null.
uint16_t SetupResampler(Resampler** state, const ResampleSource& source, int32_t sourceX, int32_t sourceY,
                        const AffineMatrix& matrix, bool refresh, int quality, int32_t* width, int32_t* height,
                        int32_t* originX, int32_t* originY);

// Point-samples destination row (0 .. height - 1) into buffer, which holds a
// whole destination row (width pixels of the source's size): the row's
// pixels go to their own columns. first and last receive the columns
// written (last < first: none). For an image that is neither rotated nor
// skewed a row that falls on the same source row as the row served before
// is reported as a repeat and nothing is written: the caller copies its
// previous row.
void ResampleRow(Resampler* state, int32_t row, uint8_t* buffer, int32_t* first, int32_t* last, bool* repeat);
// The averaged row (quality 1 or 2): rows 0 and height - 1 and the first
// and last column of every row are not produced.
void ResampleRowSmooth(Resampler* state, int32_t row, uint8_t* buffer, int32_t* first, int32_t* last);
void DisposeResampler(Resampler* state);

// count steps of whole or whole + 1 (times bytesPerSample): before each the
// error term gains numerator and wraps at denominator, adding one to the
// step when it does; start is the error term's first value.
void BuildStepTable(int32_t count, int32_t bytesPerSample, int32_t whole, int32_t numerator, int32_t start,
                    int32_t denominator, int32_t* table);
// The same along x (times bytesPerSample) and y (rows), as (x, y) pairs.
void BuildStepTable2D(int32_t count, int32_t bytesPerSample, int32_t wholeX, int32_t numeratorX, int32_t startX,
                      int32_t wholeY, int32_t numeratorY, int32_t startY, int32_t denominator, int32_t* table);

// count pixels gathered from (x, y), moving by each (dx bytes, dy rows) pair
// after a pixel. Positions outside the width x height image are held at its
// edge: nothing outside the image is read.
void GatherRow8(const uint8_t* const* rows, int32_t width, int32_t height, int32_t x, int32_t y,
                const int32_t* steps, uint8_t* out, int32_t count);
void GatherRow32(const uint8_t* const* rows, int32_t width, int32_t height, int32_t x, int32_t y,
                 const int32_t* steps, uint8_t* out, int32_t count);

// One row of 16-bit greys to 1-bit pixels (first pixel in the high bit)
// through an ordered-dither threshold matrix whose rows hold size + 16
// entries: the four-column thresholder for size 4, the general one else.
void DitherRowByMatrix(const uint16_t* greys, uint8_t* out, uint16_t count, uint16_t size, uint16_t matrixRow,
                       uint16_t matrixColumn, const uint16_t* matrix);

}  // namespace iw
