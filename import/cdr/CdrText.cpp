// CorelDRAW text records: the text header, the character records with
// their attribute blocks, runs of equal font, size and style, and the
// paragraph and character tags of every run.

#include "import/cdr/CdrText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "Core/Db/DBIF.h"
#include "Core/Db/FormatSummary.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "import/cdr/CdrContainer.h"
#include "platform/font.h"
#include "text/DBIFText.h"
#include "text/composition/TextColumn.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"

namespace iw::cdr {

namespace cdr_text_local {

// The text header as stored.
struct TextHeader {
    int16_t frameWidth = 0, frameHeight = 0;
    // Columns and count are signed as stored. Users of columns treat zero or less as one, and
    // CdrReadText refuses a negative count.
    int16_t columns = 1, gutter = 0, count = 0;
    int16_t defaultStyle = 0;
    int16_t charSpacing = 0, wordSpacing = 0, lineSpacing = 0, paraSpacing = 0;
    uint8_t alignment = 0;
    int16_t paragraphFlag = 0;
};

// Reads 132 bytes, gaps included, and leaves the cursor on the first character record. The size is
// checked once up front.
TextHeader ReadTextHeader(CdrBuf& b) {
    TextHeader h;
    b.Need(kCdrTextHeaderBytes);
    b.Skip(3);
    h.frameWidth = b.Short();
    h.frameHeight = b.Short();
    h.columns = b.Short();
    h.gutter = b.Short();
    h.count = b.Short();
    b.Skip(2);
    h.defaultStyle = b.Short();
    h.charSpacing = b.Short();
    h.wordSpacing = b.Short();
    h.lineSpacing = b.Short();
    h.paraSpacing = b.Short();
    h.alignment = b.Byte();
    b.Skip(2);
    h.paragraphFlag = b.Short();
    b.Skip(102);
    return h;
}

// CdrReadText uses the result to place artistic text: 1 shifts it left by half its width, 2 by the
// full width. Unknown values fall back to 0, which does not shift.
int16_t AlignmentKind(uint8_t alignment) {
    switch (alignment) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

// A 16.16 entry of the matrix, whichever way the matrix holds its values.
Fixed MatrixEntry(const FixedMatrix& m, int32_t bits) {
    return (m.flags & kMtxFloat) ? DoubleToFixed(MtxBitsFloat(bits)) : bits;
}
// Used for axis lengths, where squares and ratios of entries could leave the 16.16 range.
double MatrixEntryDouble(const FixedMatrix& m, int32_t bits) {
    return (m.flags & kMtxFloat) ? static_cast<double>(MtxBitsFloat(bits)) : FixedToDouble(bits);
}

// a x b in 16.16, 0 raised when the product leaves the 16.16 range.
Fixed TextFixedMulOrError(Fixed a, Fixed b) {
    // The 64-bit product is shifted back by 16 before the range check: 2.0 x 3.0 is 131072 x
    // 196608 >> 16 = 393216, which is 6.0.
    const int64_t p = (static_cast<int64_t>(a) * b) >> 16;
    if (p > std::numeric_limits<int32_t>::max() || p < std::numeric_limits<int32_t>::min())
        Raise(0);
    return static_cast<Fixed>(p);
}

// The tag goes to the paragraph set or to the character set by its kind.
void PutRunTag(VDict* paragraph, VDict* character, TagId id, const TagValue& value) {
    (IsParagraphTag(id) ? paragraph : character)->PutTag(id, &value);
}

// Puts the header's spacing values on one run. The header is shared by all runs, but the space
// before a paragraph also depends on the run's size, so this is called once for each run.
void SetRunAttrs(DBIF* dbif, const TextHeader& h, Fixed size, int32_t start, int32_t length,
                 const FixedMatrix& matrix) {
    OPtr<VMpObj> paragraph(NewVMpObj());
    OPtr<VMpObj> character(NewVMpObj());
    auto put = [&](TagId id, const TagValue& v) { PutRunTag(paragraph.get(), character.get(), id, v); };
    put(tag::kHyphenate, TagValue::Bool(h.paragraphFlag != 0));
    // Letter spacing is stored as a difference from 100 percent: 0 gives 1.0 and 20 gives 1.2.
    // Word spacing below is stored as the full percentage, so there 100 gives 1.0. Minimum,
    // optimum and maximum get one value, which leaves no range between them.
    const Fixed letter = ((static_cast<int32_t>(h.charSpacing) + 100) * 65536) / 100;
    for (TagId id : {tag::kLetterSpaceMin, tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
        put(id, TagValue::Int(letter));
    const Fixed word = (static_cast<int32_t>(h.wordSpacing) * 65536) / 100;
    for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax})
        put(id, TagValue::Int(word));
    // A stored 100 means no extra space, and the excess is taken as a percentage of the size: 150
    // at 12 points gives 6 points. A stored 0 sets no tag at all.
    if (h.paraSpacing != 0)
        put(tag::kSpaceBefore,
            TagValue::Int(FixedMulDiv((static_cast<int32_t>(h.paraSpacing) - 100) * 65536, size, 100 * kFixedOne)));
    put(tag::kLeadingMode, TagValue::Int(2));
    put(tag::kLeading, TagValue::Int((static_cast<int32_t>(h.lineSpacing) * 65536) / 100));
    // Paragraph text has its size scaled by the vertical factor alone, so this ratio supplies the
    // difference between the two axes.
    put(tag::kHorizontalScale, TagValue::Int(CdrScaleForMatrix(matrix, false, kFixedOne)));
    DBIFSetTextAttrs(*dbif, paragraph.get(), character.get(), start, length);
}

// A run covers the positions from start up to the position at which CloseRun is called, that one
// excluded.
struct Run {
    CdrRunFont font;
    int32_t start = 0;
};

// The shift is left out on purpose: CdrReadText applies it to single characters, so a raised
// character of equal size does not need a run of its own.
bool SameRun(const CdrRunFont& a, const CdrRunFont& b) {
    return a.size == b.size && a.style == b.style && a.name == b.name;
}

void CloseRun(DBIF* dbif, const TextHeader& h, const Run& run, int32_t end, const FixedMatrix& matrix) {
    const int32_t length = end - run.start;
    // The run is empty when the very first character already differs from the default font, or
    // when the text has no characters.
    if (length <= 0)
        return;
    DBIFTextSetRangeFont(*dbif, CdrInstalledFamily(run.font.name, run.font.style), run.font.size, run.font.style,
                         run.start, length, false);
    SetRunAttrs(dbif, h, run.font.size, run.start, length, matrix);
}

// A set of one character tag applied to one position.
void PutCharTagAt(DBIF* dbif, int32_t position, std::initializer_list<std::pair<TagId, Fixed>> tags) {
    OPtr<VMpObj> set(NewVMpObj());
    for (const auto& [id, value] : tags)
        PutTagFixed(set.get(), id, value);
    DBIFSetTextAttrs(*dbif, nullptr, set.get(), position, 1);
}

// The style entry a style number stands for: the number's own entry when
// the table defines it, else the default style's, else none.
const CdrStyle* StyleEntry(const CdrContext& context, int32_t n, int32_t defaultStyle) {
    // The number is an index into the table, not a style id. In a table of five entries, number 7
    // is out of range and the default style is tried next. The test for negative values must come
    // before the cast to size_t.
    for (int32_t candidate : {n, defaultStyle}) {
        if (candidate >= 0 && static_cast<size_t>(candidate) < context.styles.size() &&
            context.styles[static_cast<size_t>(candidate)].defined)
            return &context.styles[static_cast<size_t>(candidate)];
    }
    return nullptr;
}

// The first table entry with the id wins, and an id not in the table gives Arial.
std::string FontNameFor(const CdrContext& context, int16_t fontId) {
    std::string name = "Arial";
    for (const auto& entry : context.fonts) {
        if (entry.id != fontId)
            continue;
        name = entry.name;
        break;
    }
    // A name that begins with 32 spaces counts as missing.
    if (name.size() >= 32 && name.compare(0, 32, std::string(32, ' ')) == 0)
        name = "Arial";
    if (name.empty())
        name = "Arial";
    // Capitalizes the first letter of each word and leaves the rest alone, so "times new roman"
    // becomes "Times New Roman".
    bool start = true;
    for (char& c : name) {
        if (start && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return name;
}

}  // namespace cdr_text_local

// Tries the name itself, then a substitute chosen by the low two style bits, then a family of
// equal metrics. If all fail, the name is returned unchanged, so the document keeps the font it
// asked for.
std::string CdrInstalledFamily(const std::string& name, int32_t style) {
    CIwFontFamily* family = nullptr;
    CIwFontMgr* manager = GetFontMgr();
    const bool installed = manager && manager->FindDisplayFamily(name.c_str(), &family) == 0;
    // Only the answer whether the family exists is needed, so the object handed back is released
    // before either return.
    ReleaseObj(family);
    if (installed)
        return name;
    std::string substitute = plat::substituteFamily(name, style & 3);
    if (!substitute.empty())
        return substitute;
    substitute = plat::metricCompatibleFamily(name);
    return substitute.empty() ? name : substitute;
}

// Rounds the fraction alone and adds it to the whole part: 12.04 becomes 12.0, and 12.97 becomes
// 13.0 by carrying over. The mask rounds the whole part down, so -0.3 is handled as -1 plus 0.7.
Fixed CdrRoundTenths(Fixed x) {
    const int32_t fraction = x & 0xFFFF;
    const int32_t tenths = FixedRoundWhole(fraction * 10) / 10;
    return static_cast<Fixed>(static_cast<uint32_t>(x) & 0xFFFF0000u) + tenths;
}

// Both the style table and the font table have to be read before any text, even text without
// attribute blocks, because CdrReadText calls this for the default font first.
void CdrStyleFont(const CdrContext& context, int32_t n, int32_t defaultStyle, CdrRunFont* out) {
    if (!context.hasStyles)
        Raise(kCdrNoStyles);
    // Without any defined entry the text is set in 12 points (167
    // thousandths of an inch), plain.
    static const CdrStyle kFallback{0, -1, 167, 0x01, true};
    const CdrStyle* entry = cdr_text_local::StyleEntry(context, n, defaultStyle);
    if (!entry)
        entry = &kFallback;
    if (!context.hasFonts)
        Raise(kCdrNoFonts);
    // Converts thousandths of an inch to points: 167 x 72 / 1000 = 12.024, which rounds to 12.0.
    Fixed size = CdrRoundTenths(FixedMulDiv(static_cast<int32_t>(entry->size) * 65536, 72 * kFixedOne, 1000 * kFixedOne));
    Fixed shift = 0;
    // Either bit halves the size. At 12 points, 0x10 gives size 6 raised by 6, and 0x20 gives size
    // 6 lowered by 1.2. When both are set, 0x10 decides the direction.
    if (entry->flags & 0x30) {
        size /= 2;
        shift = (entry->flags & 0x10) ? size : -FixedDiv(size, 5 * kFixedOne);
    }
    // The lowest set bit wins. With none of the four set, out keeps the style it came with, so
    // callers must pass in a meaningful one.
    if (entry->flags & 0x01)
        out->style = 0;
    else if (entry->flags & 0x02)
        out->style = 1;
    else if (entry->flags & 0x04)
        out->style = 2;
    else if (entry->flags & 0x08)
        out->style = 3;
    out->size = size;
    out->shift = shift;
    out->name = cdr_text_local::FontNameFor(context, entry->fontId);
}

// Undoes the matrix's scaling: a vertical value is divided by the length of the y axis, a
// horizontal one is multiplied by the ratio of y length to x length. With lengths 0.5 for x and
// 0.25 for y, a vertical 12 becomes 48 and a horizontal 1.0 becomes 0.5.
Fixed CdrScaleForMatrix(const FixedMatrix& m, bool vertical, Fixed value) {
    using cdr_text_local::MatrixEntryDouble;
    const double a = MatrixEntryDouble(m, m.a), b = MatrixEntryDouble(m, m.b);
    const double c = MatrixEntryDouble(m, m.c), d = MatrixEntryDouble(m, m.d);
    const double l1 = std::hypot(a, b), l2 = std::hypot(c, d);
    // Written as !(l > 0) so that NaN is caught along with zero. A matrix that collapses an axis
    // leaves the value unscaled.
    if (!(l1 > 0) || !(l2 > 0) || !std::isfinite(l1) || !std::isfinite(l2))
        return value;
    double sx = 1.0 / l1, sy = 1.0 / l2;
    // Factors this close to 1 are rounding noise from the matrix, and snapping them keeps unscaled
    // text at exact sizes.
    if (std::fabs(sx - 1.0) < 0.0001)
        sx = 1.0;
    if (std::fabs(sy - 1.0) < 0.0001)
        sy = 1.0;
    const double v = FixedToDouble(value);
    return DoubleToFixed(vertical ? v * sy : v * sx / sy);
}

void CdrColumnMetrics(int16_t frameWidth, int16_t columns, int16_t gutterIn, const FixedMatrix& matrix,
                      bool paragraphText, int32_t* width, Fixed* gutter) {
    using namespace cdr_text_local;
    // Forced to at least 1 because it is a divisor below.
    const int32_t c = columns > 0 ? columns : 1;
    *width = 32000;
    *gutter = 18 * kFixedOne;
    // Other text keeps the preset width of 32000 and gutter of 18, as its frame does not limit the
    // lines.
    if (paragraphText) {
        // The scale along the text's x axis: the length of that axis's image,
        // so that a turned or mirrored frame keeps its width (the matrix's
        // first entry alone is 0 at a quarter turn and negative mirrored).
        const double ax = MatrixEntryDouble(matrix, matrix.a), bx = MatrixEntryDouble(matrix, matrix.b);
        const double axis = std::hypot(ax, bx);
        // An axis that is too small, too large or not finite counts as 1.0, which also keeps the
        // next division away from zero.
        const Fixed a = std::isfinite(axis) && axis > 1.0 / 65536 && axis < 32000 ? DoubleToFixed(axis) : kFixedOne;
        const Fixed g = CdrRoundTenths(FixedDiv(CdrConv(gutterIn), a));
        const uint32_t share = static_cast<uint32_t>(CdrConv(frameWidth)) / static_cast<uint32_t>(c);
        // Each column gives up its part of the gutters between columns. At scale 1, a frame of 600
        // with 3 columns and a gutter of 18 has a share of 200 less 12, so the width is 188, and 3
        // x 188 + 2 x 18 = 600. The product is 64-bit so that many columns cannot overflow it.
        const int64_t gutters = (static_cast<int64_t>(c - 1) * g) / c;
        *gutter = g;
        *width = FixedToInt(CdrRoundTenths(FixedMul(static_cast<Fixed>(share), a))) -
                 FixedToInt(CdrRoundTenths(FixedMul(static_cast<Fixed>(gutters), a)));
    }
    *width = std::clamp(*width, 0, 32000);
}

// Creates the column, appends the characters one by one while grouping them into runs, and fits
// and places the block at the end. Fonts are set when a run closes, whereas shifts and kerning are
// set on each character as it is read.
void CdrReadText(CdrBuf& b, DBIF* dbif, CdrContext* context, int16_t objectType, const FixedMatrix& matrix) {
    using namespace cdr_text_local;
    const TextHeader h = ReadTextHeader(b);
    if (h.count < 0)
        Raise(kCdrBadLength);
    // Every character record is at least three bytes.
    b.Need(static_cast<size_t>(h.count) * 3);
    const bool paragraphText = objectType == kCdrParagraphText;
    const int32_t c = h.columns > 0 ? h.columns : 1;
    const int16_t kind = AlignmentKind(h.alignment);
    int32_t width = 0;
    Fixed gutter = 0;
    CdrColumnMetrics(h.frameWidth, h.columns, h.gutter, matrix, paragraphText, &width, &gutter);
    DBIFNewTextColumn(*dbif, 0, 0, kind, static_cast<int16_t>(width), static_cast<int16_t>(c), gutter);

    // Only paragraph text is corrected for the matrix's scale. Each font passes through here
    // before it is compared with the run, so sizes are compared after rounding.
    auto scaled = [&](CdrRunFont font) {
        if (paragraphText)
            font.size = CdrScaleForMatrix(matrix, true, font.size);
        font.size = CdrRoundTenths(font.size);
        return font;
    };
    CdrRunFont defaults;
    CdrStyleFont(*context, h.defaultStyle, h.defaultStyle, &defaults);
    defaults = scaled(defaults);
    // The first run starts with the default font. If the first character differs, CloseRun finds
    // length 0 and nothing is applied.
    Run run{defaults, 0};
    CdrRunFont current = defaults;
    int32_t positions = 0;
    bool previousHadBlock = false;
    for (int16_t i = 0; i < h.count; ++i) {
        const uint8_t hasBlock = b.Byte();
        const char16_t code = static_cast<char16_t>(b.UShort());
        if (code == 10) {
            // A line feed takes no position; its attribute block, when it
            // has one, is read and dropped so the records after it stay
            // in step.
            if (hasBlock)
                b.Skip(kCdrCharAttrBytes);
            continue;
        }
        const int32_t p = DBIFTextAppendWide(*dbif, &code, 1);
        // Follows the positions the text really has, not the record index, since line feeds are
        // dropped.
        positions = p + 1;
        // Shift and kerning belong to a single character, so the one after it is set back to zero.
        // This comes before its own block is handled, whose values then replace the zeros.
        if (previousHadBlock)
            PutCharTagAt(dbif, p, {{tag::kBaselineShift, 0}, {tag::kRangeKern, 0}});
        // Starts from the previous character's font because CdrStyleFont leaves the style alone
        // when the entry has no style bits.
        CdrRunFont font = current;
        if (hasBlock) {
            const uint8_t flags = b.Byte();
            const int16_t style = b.Short();
            const int16_t kerning = b.Short();
            const int16_t shiftPercent = b.Short();
            b.Skip(6);
            // Without bit 0 the block's style number is ignored and the default style applies,
            // without its shift.
            const bool own = (flags & 1) != 0;
            CdrStyleFont(*context, own ? style : h.defaultStyle, h.defaultStyle, &font);
            if (!own)
                font.shift = 0;
            font = scaled(font);
            OPtr<VMpObj> set;
            if (shiftPercent != 0 || font.shift != 0) {
                set = OPtr<VMpObj>(NewVMpObj());
                // The shift is a percentage of the scaled size: 50 at 12 points gives 6, plus the
                // style's own shift. The product is formed before the division by 100, so at 12
                // points a percentage above 2730 raises.
                const Fixed product = TextFixedMulOrError(static_cast<int32_t>(shiftPercent) * 65536, font.size);
                PutTagFixed(set.get(), tag::kBaselineShift, FixedDiv(product, 100 * kFixedOne) + font.shift);
            }
            if (kerning != 0) {
                if (!set)
                    set = OPtr<VMpObj>(NewVMpObj());
                // A stored 25 gives 0.25: this character gets -0.25 and the one before it +0.25.
                const Fixed kern = (static_cast<int32_t>(kerning) * 65536) / 100;
                PutTagFixed(set.get(), tag::kRangeKern, -kern);
                // The character moves by the kerning while the text after
                // it stays: the one before takes the opposite amount. The
                // first character has none before it.
                if (p > 0)
                    PutCharTagAt(dbif, p - 1, {{tag::kRangeKern, kern}});
            }
            if (set)
                DBIFSetTextAttrs(*dbif, nullptr, set.get(), p, 1);
        } else {
            // A character without a block goes back to the default font; it does not continue the
            // previous character's.
            font = defaults;
        }
        previousHadBlock = hasBlock != 0;
        // If positions 0 to 4 use the default font and 5 is bold, the run closes with end 5 and
        // length 5, and the new one starts at 5.
        if (!SameRun(font, run.font)) {
            CloseRun(dbif, h, run, p, matrix);
            run.font = font;
            run.start = p;
        }
        current = font;
    }
    // The loop closes a run only when the font changes, so the last one is closed here.
    CloseRun(dbif, h, run, positions, matrix);

    // Several columns keep the width their frame gives them: fitting the
    // width to the widest line would measure a line of a later column
    // from the frame's left edge and widen every column by it.
    DBIFFitTextBlock(*dbif, c == 1, false, CdrConv(h.frameHeight));
    auto* block = ObjectCast<TextColumn>(dbif->PeekFileable(0));
    if (block) {
        // The text is composed before the box is measured below, since the offset is taken from
        // the laid-out lines.
        block->Recompose(-1, 0);
        PutTagBool(block, tag::kRecompose, true);
    }
    // Artistic text is anchored at a point, not in a frame, so it is moved by its measured box.
    // For a box 200 wide and 30 high, tx is 0, -100 or -200 for kinds 0, 1 and 2, and ty is 30.
    if (objectType == kCdrArtisticText && block) {
        FixedRect box{};
        block->GetBBoxXformed(true, nullptr, &box);
        Fixed tx = 0;
        if (kind == 2)
            tx = box.x0 - box.x1;
        else if (kind == 1)
            tx = -((box.x1 - box.x0) >> 1);
        dbif->ApplyTransform(kFixedOne, 0, 0, kFixedOne, tx, box.y1 - box.y0);
    }
    if (block)
        PutTagBool(block, tag::kRecompose, true);
}

// A null fill or stroke gets no tag, so a call with just one of them does not touch the other.
void CdrTextFillStroke(DBIF* dbif, Object* fill, Object* stroke) {
    if (!fill && !stroke)
        return;
    OPtr<VMpObj> set(NewVMpObj());
    if (stroke)
        PutTagObject(set.get(), tag::kTextStroke, stroke);
    if (fill)
        PutTagObject(set.get(), tag::kTextFill, fill);
    DBIFSetTextAttrs(*dbif, nullptr, set.get(), 0, 32000);
}

}  // namespace iw::cdr
