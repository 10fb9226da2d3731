// The winding index of a path given as its stored segments (all at once, or
// one by one as they come) rather than as a path record: callers that hold
// the segments already skip building the record only to have it read back.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/Other/Segment.h"
#include "Core/Other/Winding.h"

namespace iw {

WindingIndex::WindingIndex(const std::vector<CubicSegment>& segments, const std::vector<size_t>& ends,
                           const std::vector<FixedRect>& bounds)
    // The same entries, in the same order and with the same contour numbers,
    // as Add makes for the record's contours: a contour of n segments has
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
}

// Numbered with the contour being built, whose bounds CloseContour adds
// next: Add numbers its entries alike.
void WindingIndex::AddSegment(const CubicSegment& stored) { AddEntry(stored, static_cast<int32_t>(contourBounds_.size())); }

void WindingIndex::AddEntry(const CubicSegment& stored, int32_t contour) {
    const FixedPoint& p0 = stored.p0;
    const FixedPoint& p3 = stored.p3;
    // Most segments are straight, stored with both control points at an
    // end: their line form and its box follow from the ends alone, as
    // SegmentToLineForm and SegmentHullBox would give them.
    if (PointsEqual(stored.c1, stored.c2) && (PointsEqual(stored.c1, p0) || PointsEqual(stored.c1, p3))) {
        entries_.push_back(Entry{CubicSegment{p0, p0, p3, p3},
                                 FixedRect{std::min(p0.x, p3.x), std::min(p0.y, p3.y), std::max(p0.x, p3.x), std::max(p0.y, p3.y)},
                                 contour});
        return;
    }
    entries_.push_back(Entry{stored, SegmentHullBox(stored), contour});
}

}  // namespace iw
