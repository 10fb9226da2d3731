/*
 * Builds text columns out of what an importer hands over: an empty column is made, characters are
 * appended, formats are put on ranges, columns are linked into one story and the block is fitted
 * to its lines. Appending and formatting change the column's text and set the recompose tag, while
 * linking and fitting compose at once. The vertical flag is shared state: making a column sets it
 * and fitting reads it, so a column should be fitted before one of another direction is made. Font
 * requests by PostScript name go through a chain of fallbacks that tries to bind each candidate.
 */
#include "text/ImportText.h"

#include <algorithm>
#include <string>

#include "Core/Db/FormatSummary.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace import_text_detail {

struct ImportTextState : RuntimeState {
    // Belongs to the runtime, not to a column: it tells the direction of the column made last.
    bool vertical = false;
};

ImportTextState& ImportState() { return Runtime::Get().State<ImportTextState>(); }

// The length SetLegacyAttr passes for formats that run from a position onwards, in place of
// counting the characters left.
constexpr int32_t kWholeText = 32000;

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// An empty name gives null before anything is interned. The font is not bound here, so a non-null
// result does not mean that the face exists.
OPtr<KVXFont> Family(std::string_view family, int32_t style, Fixed size) {
    if (family.empty())
        return OPtr<KVXFont>();
    return OPtr<KVXFont>(NewKVXFont(MNameIntern(family), style, size));
}

bool Binds(KVXFont* font) { return font && font->BindFont(); }

// Bit 0 of the style is bold and bit 1 italic, so 3 gives "BoldItalic", or "BoldOblique" in the
// second spelling. StyleFromSuffix is the way back and knows both spellings.
const char* SuffixOf(int32_t style, bool second) {
    static const char* const first[] = {"Plain", "Bold", "Italic", "BoldItalic"};
    static const char* const other[] = {"Roman", "Bold", "Oblique", "BoldOblique"};
    return (second ? other : first)[style & 3];
}

// The character and paragraph tags applied from the position on.
void ApplyFrom(TString* text, int32_t position, int32_t length, VDict* paragraph, VDict* character) {
    text->ApplyTags(position, length, paragraph, character, IsRightToLeftEdition());
}

}  // namespace import_text_detail

using namespace import_text_detail;

// Kinds 5 to 9 are the vertical forms of 0 to 4 and align alike: 7 becomes 2 and answers 1. Any
// other kind answers -1.
int32_t AlignFromImportKind(int32_t kind) {
    if (kind >= 5 && kind <= 9)
        kind -= 5;
    switch (kind) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    case 4: return 0;
    default: return -1;
    }
}

// The match is exact, case included. -1 lets FontFromName tell a name part such as "Light" from a
// plain style, which is 0.
int32_t StyleFromSuffix(std::string_view suffix) {
    if (suffix == "Plain" || suffix == "Roman")
        return 0;
    if (suffix == "Bold")
        return 1;
    if (suffix == "Italic" || suffix == "Oblique")
        return 2;
    if (suffix == "BoldItalic" || suffix == "BoldOblique")
        return 3;
    return -1;
}

bool ImportVertical() { return ImportState().vertical; }

TextColumn* MakeImportTextColumn(int32_t kind, Object* context, int32_t width, Fixed x, Fixed y, int32_t columns,
                                 Fixed gutter) {
    (void)context;
    // Kept for FitImportedBlock, which puts the vertical tag on the column; kind 6, for example,
    // is vertical with alignment 2.
    ImportState().vertical = kind > 4;
    OPtr<VDict> tags(NewTagSet());
    PutTagInt(tags.get(), tag::kAlignment, AlignFromImportKind(kind));
    if (IsDoubleByteMode()) {
        PutTagInt(tags.get(), tag::kJapaneseJustify, 0);
        PutTagInt(tags.get(), tag::kKinsokuMode, 2);
    }
    // Even the empty text gets a font, because AppendImportText takes the formats of new
    // characters from the text already there.
    OPtr<KVXFont> font(NewKVXFont(GetDefaultFontName(), 0, 12 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TString> text(NewTStringFromText(tags.get(), "", 0));
    // The product is formed in 64 bits: a width of 40000 would overflow a 16.16 value and is held
    // at 32000, and a negative one becomes 0.
    const Fixed w = static_cast<Fixed>(std::clamp<int64_t>(int64_t{width} * kFixedOne, 0, 32000 * int64_t{kFixedOne}));
    // The height starts at 32000 so that composition has room; FitImportedBlock later brings it
    // down to what the lines need.
    return NewTextColumn(nullptr, text.get(), 32000 * kFixedOne, w, gutter, std::max(columns, 1), x, y);
}

// Returns where the added characters begin, so a caller can format them by range. With nothing to
// add it returns the current end, and without a text 0.
int32_t AppendImportText(TextColumn* column, const void* characters, int32_t count, bool eightBit) {
    TString* text = column ? column->GetText() : nullptr;
    if (!text || !characters || count <= 0)
        return text ? text->PositionCount() - 1 : 0;
    const int32_t n = text->PositionCount();
    // The caret before the closing return: the last character's formats
    // (a caret reads the character before it).
    OPtr<VDict> tags(text->GetRangeTags(std::max(n - 1, 0), 0));
    OPtr<TString> added(eightBit ? NewTStringFromText(tags.get(), static_cast<const char*>(characters), count)
                                 : NewTStringFromWide(tags.get(), static_cast<const char16_t*>(characters), count));
    // The insertion goes before the closing return, which must stay last. A text "abc" has 4
    // positions, so new characters go in at 3 and 3 is returned.
    text->Replace(n - 1, 0, added.get(), true);
    PutTagBool(column, tag::kRecompose, true);
    return n - 1;
}

// The tag's id decides whether it travels in the paragraph set or the character set. The column is
// marked for recomposition, not composed, so line data read right after is still the old.
void PutTagOnRange(TextColumn* column, int32_t start, int32_t length, TagId id, const TagValue& value) {
    TString* text = column ? column->GetText() : nullptr;
    if (!text)
        return;
    OPtr<VDict> set(NewTagSet());
    set->PutTag(id, &value);
    if (IsParagraphTag(id))
        ApplyFrom(text, start, length, set.get(), nullptr);
    else
        ApplyFrom(text, start, length, nullptr, set.get());
    PutTagBool(column, tag::kRecompose, true);
}

void SetFontOnRange(TextColumn* column, std::string_view name, Fixed size, int32_t style, int32_t start,
                    int32_t length, bool byPostScriptName) {
    if (!column)
        return;
    // By PostScript name the fallbacks of FontFromName apply; by family the font is taken as
    // named, without a test that it binds.
    OPtr<KVXFont> font = byPostScriptName ? FontFromName(name, size, style) : Family(name, style & 3, size);
    if (!font)
        return;
    PutTagOnRange(column, start, length, tag::kFont, TagValue::Obj(font.get()));
}

void SetEffectOnRange(TextColumn* column, int32_t start, int32_t length, int32_t kind,
                      const ImportEffectParams& parameters) {
    // Indexed by kind. Kind 3 has no effect class, and its null entry makes the call do nothing.
    static const char* const names[] = {"InlineEffect", "ShadowEffect", "ZoomEffect", nullptr,
                                        "UnderlineEffect", "StrikethroughEffect", "HighlightEffect"};
    if (!column || kind < 0 || kind > 6 || !names[kind])
        return;
    OPtr<TEffect> effect(NewTEffect(MNameIntern(names[kind])));
    // The parameters change their role with the kind: 4 stores first under kEffectColor2 and
    // second under kEffectColor, while 5 stores first under kEffectColor. Kind 0 cuts the value to
    // 16 bits; kinds 1 and 6 take no parameters.
    switch (kind) {
    case 0: PutTagInt(effect.get(), tag::kEffectCount, static_cast<int16_t>(parameters.value)); break;
    case 2: PutTagInt(effect.get(), tag::kEffectScale, parameters.value); break;
    case 4:
        PutTagObject(effect.get(), tag::kEffectColor2, parameters.first);
        PutTagObject(effect.get(), tag::kEffectColor, parameters.second);
        PutTagFixed(effect.get(), tag::kEffectValueA, -2 * kFixedOne);
        PutTagFixed(effect.get(), tag::kEffectValueB, kFixedOne);
        break;
    case 5:
        PutTagObject(effect.get(), tag::kEffectColor, parameters.first);
        PutTagFixed(effect.get(), tag::kEffectValueA, parameters.value);
        PutTagFixed(effect.get(), tag::kEffectValueB, kFixedOne);
        break;
    default: break;
    }
    PutTagOnRange(column, start, length, tag::kTextEffect, TagValue::Obj(effect.get()));
}

// Applies one attribute by its numeric code. The exact codes must be tested before the bits: 68
// (0x44) and 69 (0x45) both contain 0x40 and would otherwise be taken for a text fill. Unknown
// codes and unusable values return before the text is touched.
void SetLegacyAttr(TextColumn* column, int32_t code, int32_t position, Fixed value, Object* object,
                   const FixedMatrix* matrix) {
    TString* text = column ? column->GetText() : nullptr;
    if (!text)
        return;
    if (code == 68) {
        if (matrix) {
            // The whole block by the matrix, as given: the record carries
            // the transform kind, and no drag flags (a constrained drag
            // would snap the move to an axis).
            TransformRecord record;
            record.matrix = *matrix;
            record.options = 15;
            column->Transform(record, kPartWhole, 0);
        }
        return;
    }
    if (text->PositionCount() < position)
        return;
    OPtr<VDict> c(NewTagSet()), p(NewTagSet());
    int32_t length = kWholeText;
    bool character = true;
    if (code == 69) {
        // The fraction is dropped and the whole part multiplied by 16: 3.5 (0x38000) gives 3 and
        // stores the raw value 48. Length 0 puts the kern at the one position instead of on the
        // rest of the text.
        PutTagFixed(c.get(), tag::kRangeKern, 16 * (value >> 16));
        length = 0;
    } else if (code == 16) {
        // -1 and -2 are marks, not distances, the same two values as DisplayText's kAutomatic and
        // kSolid. Other negative values change nothing; zero and above are a leading in mode 1.
        if (value == -kFixedOne) {
            PutTagInt(c.get(), tag::kLeadingMode, 2);
            PutTagFixed(c.get(), tag::kLeading, 78643);  // 1.2
        } else if (value == -2 * kFixedOne) {
            PutTagInt(c.get(), tag::kLeadingMode, 0);
            PutTagFixed(c.get(), tag::kLeading, 0);
        } else if (value < 0) {
            return;
        } else {
            PutTagInt(c.get(), tag::kLeadingMode, 1);
            PutTagFixed(c.get(), tag::kLeading, value);
        }
    } else if (code == 1024) {
        PutTagFixed(c.get(), tag::kHorizontalScale, value);
    } else if (code == 512) {
        // The extra space is turned into a share of the space width, measured in the font at the
        // end of the text whatever the position. With a space of 3 and a value of 1.5, q is 0.5:
        // optimum and minimum become 1.5 and the maximum 2.
        OPtr<KVXFont> font = FontAtTextEnd(text);
        const Fixed space = font ? font->MeasureText(1, " ") : 0;
        if (space <= 0)
            return;
        const Fixed q = FixedDiv(value, space);
        PutTagFixed(p.get(), tag::kWordSpaceOpt, kFixedOne + q);
        PutTagFixed(p.get(), tag::kWordSpaceMin, kFixedOne + q);
        PutTagFixed(p.get(), tag::kWordSpaceMax, kFixedOne + kFixedOne / 2 + q);
        // Word spacing is a paragraph format, so the paragraph set is the one applied below.
        character = false;
    } else if (code & 0x800) {
        PutTagFixed(c.get(), tag::kBaselineShift, value);
    } else if (code & 0x40) {
        PutTagObject(c.get(), tag::kTextFill, object);
    } else {
        return;
    }
    ApplyFrom(text, position, length, character ? nullptr : p.get(), character ? c.get() : nullptr);
    PutTagBool(column, tag::kRecompose, true);
}

// Joins next behind previous: their texts become one story, which the columns of the chain share,
// and the chain is composed again from its first column.
void LinkImportedColumns(TextColumn* previous, TextColumn* next) {
    if (!previous || !next || previous == next)
        return;
    // The first column of the previous column's chain.
    TextColumn* first = previous;
    // Walks back to the head. A ring is noticed when it comes round to previous; the guard ends a
    // loop that never does.
    for (int32_t guard = 0; guard < 10000; ++guard) {
        auto* before = AsTextColumn(GetTagObject(first, tag::kPrevBlock));
        if (!before || before == previous)
            break;
        first = before;
    }
    OPtr<TString> story(first->GetText());
    TString* other = next->GetText();
    // Columns that already share a text are not joined again, which would double it, and a text
    // with just its closing return adds nothing.
    if (story && other && other != story.get() && other->PositionCount() > 1) {
        // The joining is done on a clone, so the old text object is left as it was for whoever
        // else holds it; the loop below hands the new story to the columns.
        OPtr<TString> joined(static_cast<TString*>(story->Clone()));
        joined->Replace(joined->PositionCount() - 1, 0, other, true);
        story = joined;
    }
    PutTagObject(next, tag::kPrevBlock, previous);
    PutTagObject(previous, tag::kNextBlock, next);
    int32_t position = 0;
    TextColumn* column = first;
    // Each column starts where the one before stopped: if the first composes 120 characters and
    // the second 80, they cover 0 to 120 and 120 to 200. The text and first character must be set
    // before Recompose, and the composed count is valid just after it.
    for (int32_t guard = 0; column && guard < 10000; ++guard) {
        if (story)
            PutTagObject(column, tag::kText, story.get());
        PutTagInt(column, tag::kFirstChar, position);
        column->Recompose(-1, 0);
        position += GetTagInt(column, tag::kComposedCount);
        PutTagInt(column, tag::kEndChar, position);
        auto* after = AsTextColumn(GetTagObject(column, tag::kNextBlock));
        if (after == first)
            break;
        column = after;
    }
}

// Composes the block, measures its lines and sets the height, and on request the width and the
// origin. Returns the ascent of the first line, or 0 without a column or lines.
Fixed FitImportedBlock(TextColumn* column, bool fitWidth, bool fitBaseline, Fixed limit) {
    if (!column)
        return 0;
    if (limit > 0)
        PutTagFixed(column, tag::kColumnHeight, limit);
    if (ImportState().vertical)
        PutTagInt(column, tag::kVertical, 1);
    column->Recompose(-1, 0);
    LineTable* lines = column->Lines();
    if (!lines || lines->GetCount() == 0)
        return 0;
    // 64 bits keep the sums and differences of 16.16 coordinates below from overflowing.
    const int64_t top = GetTagFixed(column, tag::kOriginY);
    const int64_t left = GetTagFixed(column, tag::kOriginX);
    Fixed firstAscent = 0, lineAscent = 0;
    int64_t lowest = top, widest = 0;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        const Fixed ascent = d.height - d.descent;
        if (d.flags & lineflag::kColumnFirst)
            firstAscent = std::max(firstAscent, ascent);
        // y grows upwards, so the lowest point is a minimum. An eighth of the line height is added
        // below the descent: a line at y 100 with height 16 and descent 4 reaches down to 94.
        lowest = std::min<int64_t>(lowest, int64_t{d.y} - d.descent - d.height / 8);
        // A row can consist of several line records; the last one gives the right edge. The
        // natural width is preferred when it is known, as the set width may be stretched to the
        // column.
        if (d.flags & lineflag::kRowEnd) {
            widest = std::max<int64_t>(widest, int64_t{d.x} + (d.naturalWidth > 0 ? d.naturalWidth : d.width) - left);
            lineAscent = std::max(lineAscent, ascent);
        }
    }
    Fixed needed = static_cast<Fixed>(std::clamp<int64_t>(top - lowest, 0, INT32_MAX));
    // An excess smaller than the first line's ascent is cut off at the limit. With limit 100 and
    // ascent 10, a need of 106 becomes 100, but 112 stays 112.
    if (limit > 0 && needed > limit && needed - limit < firstAscent)
        needed = limit;
    if (needed != GetTagFixed(column, tag::kColumnHeight))
        PutTagFixed(column, tag::kColumnHeight, needed);
    bool widthChanged = false;
    if (fitWidth && widest > 0 && widest != GetTagFixed(column, tag::kRowWidth)) {
        PutTagFixed(column, tag::kRowWidth, static_cast<Fixed>(std::min<int64_t>(widest, INT32_MAX)));
        widthChanged = true;
    }
    const bool moved = fitBaseline && firstAscent != 0;
    if (moved)
        PutTagFixed(column, tag::kOriginY, static_cast<Fixed>(top + firstAscent));
    // A new width breaks the lines anew, and that composition already starts from the moved
    // origin; shifting the lines by hand as well would move them twice.
    if (widthChanged) {
        column->Recompose(-1, 0);
    } else if (moved) {
        // The lines go up with the raised top, to where a composition
        // under it puts them (y grows upwards: the first baseline comes to
        // the y the importer gave as the top).
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
            LineDesc d;
            lines->GetLine(i, &d);
            d.y += firstAscent;
            d.boxBottom += firstAscent;
            d.boxTop += firstAscent;
            lines->SetLine(i, d);
        }
    }
    return firstAscent;
}

// Tries ever looser readings of the name and returns the first font that binds. The last resort is
// the family as named, unbound, so callers get null just for an empty name.
OPtr<KVXFont> FontFromName(std::string_view name, Fixed size, int32_t style) {
    style &= 3;
    // 1. The family as named, with the style.
    if (OPtr<KVXFont> direct = Family(name, style, size); Binds(direct.get()))
        return direct;
    // 2. Plain: without "MT" or "PSMT", a style suffix after the last "-".
    if (style == 0) {
        std::string cut(name);
        // "PSMT" must be tested first, because it also ends in "MT" and the shorter cut would
        // leave "PS" behind.
        if (EndsWith(cut, "PSMT"))
            cut.resize(cut.size() - 4);
        else if (EndsWith(cut, "MT"))
            cut.resize(cut.size() - 2);
        // "Foo-BoldMT" is cut to "Foo-Bold" and tried as family "Foo" with style 1. An unknown
        // ending such as "-Light" is not tried here and goes on to step 3 with the full name.
        if (const size_t dash = cut.rfind('-'); dash != std::string::npos) {
            if (const int32_t s = StyleFromSuffix(std::string_view(cut).substr(dash + 1)); s >= 0)
                if (OPtr<KVXFont> styled = Family(std::string_view(cut).substr(0, dash), s, size);
                    Binds(styled.get()))
                    return styled;
        } else if (cut != name) {
            if (OPtr<KVXFont> plain = Family(cut, 0, size); Binds(plain.get()))
                return plain;
        }
    }
    // 3. The font of the PostScript name.
    OPtr<KVXFont> byName(FindKVXFontByPSName(MNameIntern(name), size));
    if (!Binds(byName.get()))
        return Family(name, style, size);  // 4. the family as named
    if (style == 0)
        return byName;
    std::string base(name);
    int32_t own = 0;
    // Leaves base ready for a style suffix and own with the style the name already has: "Foo-Bold"
    // gives "Foo-" and 1, "Foo-Light" gives "Foo-Light-" and 0, "Foo" gives "Foo-" and 0.
    if (const size_t dash = base.rfind('-'); dash != std::string::npos) {
        own = StyleFromSuffix(std::string_view(base).substr(dash + 1));
        if (own < 0)
            own = 0, base += "-";
        else
            base.resize(dash + 1);
    } else {
        base += "-";
    }
    if (own == style)
        return byName;
    // The asked style adds to the name's own: "Foo-Bold" with style 2 looks for "Foo-BoldItalic".
    const int32_t combined = style | own;
    for (bool second : {false, true}) {
        // The second spelling is tried for plain italic alone, as in "Foo-Oblique"; any style with
        // the bold bit ends the loop after the first.
        if (second && (combined & 1))
            break;
        OPtr<KVXFont> restyled(FindKVXFontByPSName(MNameIntern(base + SuffixOf(combined, second)), size));
        if (Binds(restyled.get()))
            return restyled;
    }
    // Without a restyled PostScript name, the found font's family is asked for the combined style;
    // failing that, the font stays as found, without the added style.
    if (OPtr<KVXFont> family = Family(byName->GetFamilyText(), combined, size); Binds(family.get()))
        return family;
    return byName;
}

OPtr<KVXFont> FontAtTextEnd(TString* text) {
    if (!text)
        return OPtr<KVXFont>();
    // Two back from the count is the last real character, the closing return being the final
    // position: "abc" has 4 positions and reads 2. An empty text reads position 0.
    OPtr<VDict> tags(text->GetRangeTags(std::max(text->PositionCount() - 2, 0), 0));
    return OPtr<KVXFont>(ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont)));
}

}  // namespace iw
