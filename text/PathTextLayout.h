#pragma once
// The polylines of a text on a path and the offsets between which the text
// runs, derived from the path (TFOnPath::PreparePath).

#include <cstdint>

#include "Core/Db/PathBuilder.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Tag.h"

namespace iw {

class Element;
class Object;

namespace pathlayout {

// Tags of a text on a path read or written here.
inline constexpr int32_t kLineInfoTag = 5017;
inline constexpr int32_t kStartOffsetTag = 4948;
inline constexpr int32_t kEndOffsetTag = 5036;
inline constexpr int32_t kFixedOffsetTag = 5092;

// The polyline of the path's outline; null without a path.
PathBuilderBuffer* PolylineOf(Element* path);
// A copy in the opposite direction, its segment lengths and total
// recomputed (0 next to a subpath separator).
PathBuilderBuffer* ReversedCopy(const PathBuilderBuffer& polyline);
// The default start and end arc lengths on a polyline: an oval from 0 to
// half its length; another closed path between its leftmost and rightmost
// vertices (an edge standing at the extreme centred on); an open path its
// whole length.
void DefaultOffsets(const PathBuilderBuffer& polyline, bool oval, Fixed* start, Fixed* end);

// Where the characters to place start on a polyline of length L and the
// extra spacing between them: f the width of those characters, g and h the
// start and end offsets (4948, 5036), alignment 0 left, 1 right, 2 centre,
// 3 justify, bottom for the second polyline (offsets mirrored on a closed
// one). The start is never below 0.
struct StartAndSpacing {
    Fixed start = 0;
    Fixed spacing = 0;
};
StartAndSpacing StartPosition(Fixed length, bool closed, bool bottom, Fixed f, Fixed g, Fixed h, int32_t alignment,
                              int32_t count);

}  // namespace pathlayout
}  // namespace iw
