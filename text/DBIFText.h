#pragma once
// The text operations of the document-building interface: text columns,
// text on and inside paths, appended text and attributes over ranges of
// the text block on top of the interface's stack. The interface lives
// below the text code, so these are free functions over it, and the text
// code installs what the interface itself needs of text (linking blocks,
// tab tables) with InstallDBIFTextServices.
//
// Insertion always goes in front of the text's closing paragraph mark.
// One last insertion index serves the whole program: TextAppend and
// TextAppendWide set it, NewTextColumn resets it to 0, SetTextAttr with
// bit 15 of its position reads it.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Tag.h"

namespace iw {

class DBIF;
class Object;
class VDict;
struct FixedMatrix;

// Installs the block linking and the tab tables the interface asks for.
void InstallDBIFTextServices();

int32_t DBIFLastInsertionIndex();

// A column in the default layer: alignment from the kind (0 and 4 left,
// 1 centred, 2 right, 3 justified; above 4 the same for kind - 5 and the
// vertical switch set until the next column), empty 12-point text, the
// width in whole points, 32000 points high, default attributes without
// fill or stroke; pushed.
void DBIFNewTextColumn(DBIF& dbif, int32_t, int32_t, int16_t kind, int16_t width, int16_t count, Fixed gutter);
// The characters before the closing mark, in the format of the character
// before it; answers where they went (also the last insertion index).
int32_t DBIFTextAppend(DBIF& dbif, int32_t count, const char* characters);
int32_t DBIFTextAppendWide(DBIF& dbif, const char16_t* characters, int32_t count);
// The same merged with the tags and, for an effect kind other than 99,
// that text effect; the last insertion index stays.
struct DBIFEffectRecord {
    Object* first = nullptr;
    Object* second = nullptr;
    int32_t value = 0;
};
void DBIFTextAppendStyled(DBIF& dbif, const char16_t* characters, int32_t count, VDict* tags, int16_t effectKind,
                          const DBIFEffectRecord& effect);
// Paragraph tags over the paragraphs the range touches, character tags over
// its characters (length 32000: to the end; length 0: only range kerning
// at the start).
void DBIFSetTextAttrs(DBIF& dbif, VDict* paragraph, VDict* character, int32_t start, int32_t length);
// One attribute by code from the position to the end (bit 15: the last
// insertion index, else start + 1); code 68 takes the matrix, 0x40 the object.
void DBIFSetTextAttr(DBIF& dbif, uint16_t start, int32_t code, Fixed value, const FixedMatrix* matrix = nullptr,
                     Object* object = nullptr);
void DBIFTextSetRangeTag(DBIF& dbif, int32_t start, int32_t length, TagId id, const TagValue& value);
void DBIFTextSetRangeFont(DBIF& dbif, std::string_view name, Fixed size, int32_t style, int32_t start,
                          int32_t length, bool family);
void DBIFTextSetRangeEffect(DBIF& dbif, int32_t start, int32_t length, int16_t kind, const DBIFEffectRecord& effect);
// Composes and fits the block on top; answers the first line's offset.
Fixed DBIFFitTextBlock(DBIF& dbif, bool fitWidth, bool fitOffset, Fixed height);
void DBIFFitTextWidth(DBIF& dbif, bool automatic);
// The column (depth 1) and the path (top) become one text along (inside)
// a clone of the path; both popped, the new element pushed.
void DBIFNewTextOnPath(DBIF& dbif, const FixedMatrix& matrix, int32_t a, int32_t b, bool flag);
void DBIFNewTextInPath(DBIF& dbif, const FixedMatrix& matrix, int32_t a, int32_t b, bool flag);
// The element on top flows the block's text around it at the distances.
void DBIFSetRunaround(DBIF& dbif, Object* block, Fixed d1, Fixed d2, Fixed d3, Fixed d4);

}  // namespace iw
