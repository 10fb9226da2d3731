#pragma once
// The parts of a text container that a pointer press can grab besides its
// frame handles: the link marker of a block (part code -3, below the
// frame's bottom-right corner), and the three handles of text on a path
// (-4 where the text starts, -5 where it ends, -6 the middle of the range,
// which moves the whole text). The pointer tools ask for them before the
// container's own hit test, and the text link and path-text tools take the
// drags.
//
// Text on a path keeps where it runs along its path (tag 5073) as two arc
// lengths from the path's start: 4948 the start and 5036 the end (16.16;
// an absent end is the path's whole length).

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Tag.h"

namespace iw {

class Element;

namespace pathtexttag {
inline constexpr TagId kStartOffset = 4948;
inline constexpr TagId kEndOffset = 5036;
}  // namespace pathtexttag

inline constexpr int32_t kPartTextMarker = -3;
inline constexpr int32_t kPartPathTextStart = -4;
inline constexpr int32_t kPartPathTextEnd = -5;
inline constexpr int32_t kPartPathTextRange = -6;

// A path flattened into a polyline in the coordinates of the text that runs
// on it: lengths[i] is the length of the segment from points[i] to
// points[i + 1]; a closed path's last point is its first again.
struct FlatTextPath {
    std::vector<FixedPoint> points;
    std::vector<Fixed> lengths;
    Fixed total = 0;
    bool closed = false;
};

// The path of a text on a path (tag 5073) flattened; empty without one.
FlatTextPath FlattenTextPath(Element* text);
// The point at an arc length along the polyline (clamped to its ends).
FixedPoint PointAtLength(const FlatTextPath& path, Fixed length);

// The start and end offsets of a text on a path (the end defaults to the
// path's length).
void PathTextOffsets(Element* text, const FlatTextPath& path, Fixed* start, Fixed* end);

// The document point of the link marker of a text block: the frame's
// bottom-right corner moved down by 10 device pixels (pixel is the size of
// one device pixel in the document), through the block's matrix. False for
// an element that is not a text block with a frame (text on a path has
// its handles instead).
bool TextMarkerPoint(Element* block, Fixed pixel, FixedPoint* out);
// The document point of a handle of a text on a path (-4, -5 or -6).
bool PathTextHandlePoint(Element* text, int32_t part, FixedPoint* out);
// The grabbable part of a text container at the document point: -3 the
// marker of a block, -4, -5 or -6 a handle of text on a path (the nearest
// one within the tolerance), 0 none.
int32_t TextMarkerPartAt(Element* element, Fixed x, Fixed y, Fixed tolerance, Fixed pixel);

}  // namespace iw
