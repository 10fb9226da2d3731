// The winding index of a path given as its stored segments (all at once, or
// one by one as they come) rather than as a path record: callers that hold
// the segments already skip building the record only to have it read back.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/Geometry/Segment.h"
#include "Core/Geometry/Winding.h"

namespace iw {

WindingIndex::WindingIndex(const std::vector<CubicSegment>& segments, const std::vector<size_t>& ends,
                           const std::vector<FixedRect>& bounds)
    // The same entries, in the same order and with the same contours, as
    // Add makes for the record's contours: a contour of n segments has
    // n + 1 nodes, which is what the record's reservation counts.
    : WindingIndex(segments.size() + ends.size(), ends.size()) {
    size_t from = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
        for (size_t i = from; i < ends[k]; ++i) AddSegment(segments[i]);
        CloseContour(bounds[k]);
        from = ends[k];
    }
}

WindingIndex::WindingIndex(size_t segments, size_t contours) {
    entries_.reserve(segments);
    contourBounds_.reserve(contours);
    contourEnds_.reserve(contours);
}

void WindingIndex::KeepCurve(const CubicSegment& stored) {
    entries_.back().curve = static_cast<int32_t>(curves_.size());
    curves_.push_back(Curve{stored.c1, stored.c2, SegmentHullBox(stored)});
}

}  // namespace iw
