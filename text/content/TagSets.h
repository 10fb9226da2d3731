#pragma once
// Operations on text tag sets: the character and paragraph parts of a set,
// comparing sets tag by tag (fonts by their references, fixed values within
// 8 units), what styles hand down to their children and to the texts using
// them, the default text tags of a new document or text, scaling the format
// records with a transform, and the hanging-punctuation object.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Tag.h"

namespace iw {

class Block;
class CharFormat;
class KVXFont;
class Object;
class ParaFormat;
class VDict;

// A new set with the character tags of a set (paragraph and memory-only
// tags dropped), appended in batches of 50.
VDict* CharTagsOf(const VDict* tags);
// Without fromDefaults a new set with the paragraph tags of a set (batches
// of 75); with it the tags of the set's paragraph format (template values
// for what the set does not give).
VDict* ParaTagsOf(const VDict* tags, bool fromDefaults = false);

// One tag of two sets compared by its type: the font by its reference
// (family, style, size), other objects by object comparison, Booleans and
// integers exactly, fixed values within 8 units. An absent tag reads as 0
// or null.
bool TagValuesEqual(const VDict* a, const VDict* b, TagId id);
// A new set with every tag of a that b lacks or holds with another value.
VDict* TagSetDifference(const VDict* a, const VDict* b);
// Whether a tag of a differs from b: the font by its reference; a font
// component b lacks is compared with b's font; 5961 is ignored; fixed
// values differ from 9 units on; another tag b lacks is a difference
// (except 17193).
bool TagSetsDiffer(const VDict* a, const VDict* b);
// The font component 5940 (size, within 8 units), 5945 (family) or 5955
// (style) of two sets, each taken from its font when it has one; two sets
// that both lack it are equal.
bool FontPartEqual(const VDict* a, const VDict* b, TagId component);
// A child style follows its parent's change from oldParent to newParent:
// the child's tags equal to the old parent's take the new parent's values
// (or go when it has none), the new parent's tags that neither had are
// added, and a font inherited from the old parent (or components equal to
// its own) becomes the new parent's. Whether the child changed.
bool InheritTagChanges(VDict* child, const VDict* oldParent, const VDict* newParent);
// A tag set using a style that is edited from oldStyle to newStyle: every
// value still equal to the old style's takes the new style's; a font that
// kept some of the old style's components takes the new style's for them.
// Whether the font changed.
bool ReplaceStyleValues(VDict* tags, const VDict* oldStyle, const VDict* newStyle);

// The tags of new text: the default paragraph format, the font, leading
// (1.5 proportional with CJK vertical scale 1.0 in the double-byte
// editions, else 0 in mode 0), scale 1.0, no shift, kerning or effect, a
// fill in the colour (none without one), an empty tab table and an empty
// leader string, cleaned as a style.
VDict* NewDefaultTextTags(KVXFont* font, Object* color);
// The default text attribute set for a font and a text colour (null: no
// fill): the tags of new text above.
VDict* BuildDefaultTextAttributes(KVXFont* font, Object* color);
// The document's text defaults ("TextDefaultAttrs") as a new set; without
// them a new set from the "TextStyle" set of its root text style with the
// given font.
VDict* GetTextDefaultTags(KVXFont* font, Block* block);

// Scales the records' lengths for a transform and a copyfit scale:
// indents by the horizontal factor, spacing, leading, shift and font size
// by the scale times the vertical one, the horizontal scale by their ratio.
// A new font is kept by the character record.
void ScaleFormats(const FixedMatrix& transform, Fixed scale, ParaFormat* paragraph, CharFormat* characters,
                  bool vertical);
// The length of a vector (the square root of the sum of squares, or the
// absolute value of the one non-zero coordinate).
Fixed TransformedLength(Fixed x, Fixed y);

// A VMpObj holding the default hanging characters (7041, a TextBlok) and
// the hanging fraction 1.0 (7052).
VDict* NewHangingPunctuation();
// The object's 7052 when its 7041 holds the character.
bool HangingAmountFor(const Object* hanging, char16_t character, Fixed* amount);
// The default hanging characters: the Latin stops, commas, hyphens and
// quotes, and the ideographic commas and stops in the Japanese edition.
std::u16string DefaultHangingChars();

}  // namespace iw
