#pragma once
// The bound on reference chains between the records of one container, as
// the writer checks it after the records pass and the reader after the
// records are read. Both run the same walk on the same edges, so that a
// container one side accepts the other accepts too.

#include <cstdint>
#include <span>
#include <vector>

namespace iw {

// Whether no chain of references among the records is longer than limit
// (the filers give kMaxReferenceDepth, Filer.h). Record i's references are the targets of
// edges[starts[i]] up to edges[starts[i + 1]]; starts has one entry more
// than there are records (or none at all), and every target names a
// record.
//
// The walk is depth first from the records in order, each record's
// references in order. A record's depth is one more than the deepest
// finished record it refers to (1 for a record referring to none); a
// reference to a record still on the walk closes a cycle and adds no
// depth. In a cyclic graph the depths, and so the answer, follow from this
// order. The answer is false as soon as a record's depth passes limit; a
// limit below 1 admits only the empty graph.
bool ReferenceChainsWithinLimit(std::span<const uint32_t> starts, std::span<const uint32_t> edges, int32_t limit);
inline bool ReferenceChainsWithinLimit(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& edges,
                                       int32_t limit) {
    return ReferenceChainsWithinLimit(std::span<const uint32_t>(starts), std::span<const uint32_t>(edges), limit);
}

}  // namespace iw
