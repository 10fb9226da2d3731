#pragma once
// The text tag sets: the tag ids of character and paragraph attributes,
// merging and normalising tag sets, and the attribute tag builder through
// which a value object (the font manager, the view aide, a panel) turns an
// attribute request of a kind into a tag set.

#include <cstdint>

#include "Core/Object/Tag.h"

namespace iw {

class Object;
class VDict;

namespace tag {
inline constexpr TagId kStyleName = 801;
inline constexpr TagId kFont = 5825;
inline constexpr TagId kPendingSize = 5940;
inline constexpr TagId kPendingStyle = 5955;
inline constexpr TagId kPendingFamily = 5945;
inline constexpr TagId kPendingMarker = 5961;
inline constexpr TagId kTextEffect = 5809;
inline constexpr TagId kLeading = 5852;
inline constexpr TagId kLeadingMode = 5859;
inline constexpr TagId kInlineGraphic = 5833;
inline constexpr TagId kAlignment = 5603;
inline constexpr TagId kTabTable = 5777;
inline constexpr TagId kTabMarks = 5929;
inline constexpr TagId kFirstIndent = 5636;
inline constexpr TagId kLeftIndent = 5652;
inline constexpr TagId kRightIndent = 5732;
inline constexpr TagId kVerticalRun = 5978;
inline constexpr TagId kVerticalFirstIndent = 22044;
inline constexpr TagId kDefaultsExtra = 5868;
inline constexpr TagId kDefaultsExtraSwitch = 21987;
inline constexpr TagId kTextFill = 5817;
inline constexpr TagId kTextStroke = 5873;
inline constexpr TagId kDecimalChar = 5883;
inline constexpr TagId kRunMergeKey = 6065;
}  // namespace tag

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
