#pragma once
// The text tag sets (their ids are in the catalogue, content/TextTagIds.h):
// merging and normalising tag sets, and the attribute tag builder through
// which a value object (the font manager, the view aide, a panel) turns an
// attribute request of a kind into a tag set.

#include <cstdint>

#include "Core/Object/Tag.h"
#include "text/content/TextTagIds.h"

namespace iw {

class Object;
class VDict;


// A new empty tag set (a VMpObj).
VDict* NewTagSet();
// A clone of the set (object values retained by the clone); a new empty
// set for null.
VDict* CloneTags(const VDict* tags);
// MergeTags (VDict.h): every tag of source merged into target (source
// wins); nothing for null.
// Removes the pending tags 5802, 5794, 5940, 5945, 5955 and replaces a
// zero leading (absolute: the font size, or 24 points without a font;
// proportional: 1.0).
void NormalizeDefaultTags(VDict* tags);
// Whether two tag sets hold the same tags with equal values, whichever
// objects hold them: an object value matches the same object, one of its
// class equal by Compare, or a tag set of its class (a font, an effect)
// holding the same tags in turn. Two nulls match; a null and a set do not.
bool SameTags(const VDict* a, const VDict* b);
// The size of the tag set's font (tag 5825, its 3620); 0 without one.
int32_t FontSizeOf(const VDict* tags);

// The pending font change (fonts/FontChange.h) as a new character tag set
// (count 0): the family (5945), the size (5940; a size step counts from the
// font step base) and the style (5955) that the change sets.
VDict* FontChangeTags();

// Attribute tag builder: the tag set that value gives for kind (a new
// object), null for a kind without a producer. The kinds are produced by
// the code that owns each value object and installs its producer.
using AttrTagProducer = VDict* (*)(Object* value);
void SetAttrTagProducer(int32_t kind, AttrTagProducer producer);
VDict* BuildAttrTags(int32_t kind, Object* value);

}  // namespace iw
