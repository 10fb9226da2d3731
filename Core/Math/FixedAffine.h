#pragma once
// Plain routines on a six-value affine matrix in 16.16 fixed point, for
// mapping image rectangles, inverting and combining placements, and two
// row-gathering loops for nearest-neighbour resampling along step tables.
//
// FixedAffine: a, b, c, d, tx, ty; the point (x, y) maps to
// (x a + y c + tx, x b + y d + ty). Rectangles are left, top, right,
// bottom; integer rectangles hold whole units, fixed ones 16.16 values.
// Products of two fixed values use FixedMulFloat.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

struct FixedAffine {
    int32_t a, b, c, d, tx, ty;
    friend bool operator==(const FixedAffine&, const FixedAffine&) = default;
};

struct AffineIntRect {
    int32_t left, top, right, bottom;
    friend bool operator==(const AffineIntRect&, const AffineIntRect&) = default;
};
struct AffineFixedRect {
    Fixed left, top, right, bottom;
    friend bool operator==(const AffineFixedRect&, const AffineFixedRect&) = default;
};
struct AffinePoint {
    int32_t x, y;
    friend bool operator==(const AffinePoint&, const AffinePoint&) = default;
};

// The product computed in floating point, scaled by 1/65536 and truncated
// toward zero; 0 when either operand is 0.
Fixed FixedMulFloat(Fixed x, Fixed y);

void FixedAffineIdentity(FixedAffine* m);
void FixedAffineCopy(const FixedAffine& source, FixedAffine* destination);
// out = m1 followed by m2; out may be m1 or m2.
void FixedAffineConcat(const FixedAffine& m1, const FixedAffine& m2, FixedAffine* out);
// m becomes m followed by a translation by (dx, dy).
void FixedAffineTranslate(Fixed dx, Fixed dy, FixedAffine* m);
// In place, in double precision; a matrix whose determinant is 0 is left.
void FixedAffineInvert(FixedAffine* m);
// The scaling and translation mapping source onto destination (integer
// rectangles; widths and heights as unsigned 16-bit differences, 0 counting
// as 16).
void FixedAffineFromRects(const AffineIntRect& source, const AffineIntRect& destination, FixedAffine* out);
// sqrt(u^2 + v^2) in double precision, truncated toward zero.
int32_t FixedAxisLength(int32_t u, int32_t v);
// Keeps left and top; the width and height scaled by the lengths of the
// matrix's axes.
void FixedAffineScaleRect(AffineFixedRect* rect, const FixedAffine& m);
// A fixed point mapped in place.
void FixedAffineTransformPoint(AffinePoint* fixedPoint, const FixedAffine& m);
// An integer point mapped in place and rounded to whole units, halves up.
void FixedAffineTransformIntPoint(AffinePoint* point, const FixedAffine& m);
// The bounding box of an integer rectangle's mapped corners (integer
// points; the union compares 16-bit values).
void FixedAffineIntRectBounds(const FixedAffine& m, const AffineIntRect& rect, AffineIntRect* out);
// The same mapped as fixed points, 32-bit comparisons.
void FixedAffineIntRectToFixedBounds(const FixedAffine& m, const AffineIntRect& rect, AffineFixedRect* out);
void FixedAffineRectBounds(const FixedAffine& m, const AffineFixedRect& rect, AffineFixedRect* out);

// Nearest-neighbour gathering: rows is a table of pointers to source rows;
// starting at row position y (in table entries) and offset x, each of the
// n outputs copies the source at the current row and offset, then the step
// pair's first value moves the offset (bytes) and its second the row
// position (a byte distance in a table of 4-byte entries, so 4 a row).
// GatherRowLongs copies 32-bit pixels; its x counts pixels.
void GatherRowBytes(const uint8_t* const* rows, int16_t x, int16_t y, const int16_t* steps, uint8_t* out, int16_t n);
void GatherRowLongs(const uint8_t* const* rows, int16_t x, int16_t y, const int16_t* steps, uint32_t* out, int16_t n);

}  // namespace iw
