// The winding index of a path given as its stored segments rather than as a
// path record: callers that hold the segments already skip building the
// record only to have it read back.

#include <cstddef>
#include <vector>

#include "Core/Other/Segment.h"
#include "Core/Other/Winding.h"

namespace iw {

WindingIndex::WindingIndex(const std::vector<CubicSegment>& segments, const std::vector<size_t>& ends,
                           const std::vector<FixedRect>& bounds) {
    // The same entries, in the same order and with the same contour numbers,
    // as Add makes for the record's contours: a contour of n segments has
    // n + 1 nodes, which is what the record's reservation counts.
    entries_.reserve(segments.size() + ends.size());
    contourBounds_.reserve(ends.size());
    size_t from = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
        const int32_t index = static_cast<int32_t>(contourBounds_.size());
        contourBounds_.push_back(bounds[k]);
        for (size_t i = from; i < ends[k]; ++i) {
            CubicSegment s = segments[i];
            SegmentToLineForm(s);
            entries_.push_back(Entry{s, SegmentHullBox(s), index});
        }
        from = ends[k];
    }
}

}  // namespace iw
