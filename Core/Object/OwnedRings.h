#pragma once
// Rings of owned references: objects that hold each other (directly or
// through others) keep their counts above zero after everything else has
// let go of them. ReleaseUnheldRings finds, among everything some objects
// reach through owned references, those that nothing outside holds, and
// empties them so that the rings go.
//
// The owned references of an object are those its filing code names owned
// (FileFields and FileElements through a collecting stream): the counts
// trust each class to name a member owned exactly when it holds a
// reference. A reference held but not filed (a cache, a ring of the model's
// own that is not stored) counts as held from outside, which only keeps
// objects alive.

#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"

namespace iw {

// The newest container generation: the field layout of objects in memory.
inline constexpr int32_t kNewestFilingVersion = 5;

// Releases objects. Every object they reach through owned references
// (their fields read as the version's filing reads them) is counted; those
// that nothing outside holds, neither directly nor through objects that
// hold them, exchange their contents with a new object of their class
// (Swap), and the contents go, rings among them included. Objects held from
// outside, and all they reach, are left as they are; so is everything when
// the counts cannot be explained (fewer references than the walk found).
// A class that cannot be made anew, or whose exchange fails, keeps its
// contents.
//
// unwalked (may be null) is held over the whole release and its fields are
// never walked (they may be half read): what it holds counts as held from
// outside. When nothing but the examined objects holds it, it is emptied
// first, and the next rounds count the rest without it.
//
// A failure to allocate the counts passes on (std::bad_alloc); what was
// not emptied by then stays alive.
void ReleaseUnheldRings(std::vector<OPtr<Object>> objects, int32_t version, OPtr<Object> unwalked = {});

}  // namespace iw
