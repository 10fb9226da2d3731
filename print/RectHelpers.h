#pragma once
// Small rectangle helpers of the raster export, the image PostScript and
// the plug-in bridge. A rectangle is four coordinates in the order left,
// top, right, bottom; Rect16 keeps 32-bit words whose low 16 bits carry the
// value, Rect32 plain 32-bit values, RectD doubles.

#include <cstdint>

namespace iw {

struct Rect16 {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Rect32 {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct RectD {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Maps each coordinate from the source frame to the destination frame in
// 16-bit arithmetic: (v - source origin) x destination extent / source
// extent rounded to nearest (half the source extent added before the
// division), clamped to 32,767, plus the destination origin; x and y
// separately. A source extent of 0 maps to the destination origin.
void MapRect16(const Rect16& rect, Rect16* out, const Rect16& source, const Rect16& destination);
// The same mapping on doubles, without rounding.
void MapRectDouble(const RectD& rect, RectD* out, const RectD& source, const RectD& destination);
// The larger left and top, the smaller right and bottom; an empty
// intersection collapses to a line (left = right, top = bottom), never an
// inverted rectangle.
void IntersectRect(const Rect16& a, const Rect16& b, Rect16* out);
void IntersectRect(const Rect32& a, const Rect32& b, Rect32* out);
// Both rectangles normalised (smaller coordinate first), then the smallest
// rectangle holding both; 16-bit values.
void UnionRect16(const Rect16& a, const Rect16& b, Rect16* out);
// The same on 32-bit values.
void UnionRect(const Rect32& a, const Rect32& b, Rect32* out);
void RectToDouble(const Rect32& rect, RectD* out);

}  // namespace iw
