// The placement of glyphs on vertical lines for the line writers
// (VerticalLine.h).

#include "text/lines/VerticalLine.h"

#include <algorithm>

#include "Core/Object/CharSet.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::vertical_line {

FixedMatrix UprightMatrix(const FixedMatrix& lineMatrix) {
    FixedMatrix turn;
    // These values send a turned point (x, y) to line point (-y, x), which is why the pens below
    // are built as {across, -along}. MtxConcat leaves the product in m, with the turn applied
    // before the line matrix.
    MtxSetValues(turn, 0, kFixedOne, -kFixedOne, 0, 0, 0);
    FixedMatrix m = lineMatrix;
    MtxConcat(turn, m);
    return m;
}

Fixed CentreOffsetOf(const LineDesc& line) { return line.height / 2 - line.descent; }

Scales ScalesOf(const CharFormat& format, Fixed fitScale) {
    const Fixed along = format.FixedOf(tag::kCjkVerticalScale);
    const Fixed across = format.FixedOf(tag::kHorizontalScale);
    Scales s;
    s.along = FixedMul(fitScale, along != 0 ? along : kFixedOne);
    s.across = FixedMul(fitScale, across != 0 ? across : kFixedOne);
    return s;
}

bool StandsUpright(char16_t c, KVXFont* font) {
    int32_t charset = 0;
    // The order matters: a null font stops here, and IsDbcs fills charset before IsDbcsChar reads
    // it.
    return font && c > 0xFF && font->IsDbcs(&charset) && IsDbcsChar(c, charset);
}

FixedPoint UprightGlyphPen(KVXFont* font, const char bytes[2], Fixed size, const Scales& scales, Fixed centreOffset,
                           Fixed alongX, Fixed baselineY) {
    VerticalGlyph placement;
    placement.byteCount = 2;
    placement.size = size;
    placement.baseline = centreOffset;
    placement.scaleX = scales.across;
    placement.scaleY = scales.along;
    placement.glyphForms = true;
    placement.upright = true;
    FixedPoint offset{0, 0};
    font->GetVerticalGlyphOffset(kIdentityMatrix, bytes, placement, &offset);
    // The face is a horizontal one, its origin at the glyph's left edge:
    // half its advance back across centres it.
    const Fixed width = font->MeasureText(2, bytes);
    // With baselineY 100, offset (4, 8), an advance of 10 at scale 1 and alongX 30, the pen is
    // (99, -38).
    return FixedPoint{baselineY + offset.x - FixedMul(width, scales.across) / 2, -(alongX + offset.y)};
}

Fixed CentringShift(const CharFormat& format, Fixed size, Fixed across, Fixed centreOffset) {
    if (format.Int(tag::kCjkGroupMode) != 1 || format.Int(tag::kCjkGroupChosen) == 0)
        return 0;
    const Fixed cell = FixedMul(across, size);
    // 13107 is 0.2 in 16.16 fixed point. For a cell of 10 and a centre offset of 4 the shift is 2
    // + 4 - 5 = 1.
    return FixedMul(cell, 13107) + centreOffset - cell / 2;
}

bool UprightRunAt(const Paragraph& paragraph, int32_t offset, int32_t remaining, const VDict* overrideTags,
                  const ParaFormat* format, Fixed centreOffset, Fixed alongX, Fixed baselineY, UprightRun* out) {
    *out = UprightRun();
    int32_t groupStart = offset;
    bool separator = false;
    const int32_t range = paragraph.GroupRangeAt(offset, overrideTags, &groupStart, &separator);
    if (range <= 0)
        return false;
    // A group at 10 with range 5 and a separator, entered at 12, gives consumed 3 and drawn 2;
    // with 2 characters remaining both are 2. The floor of 1 keeps a walk moving, and
    // max(remaining, 1) keeps the clamp's bounds in order.
    out->consumed = std::clamp(groupStart + range - offset, 1, std::max(remaining, 1));
    out->drawn = std::clamp(groupStart + range - (separator ? 1 : 0) - offset, 0, out->consumed);
    Fixed depth = 0;
    GroupMeasure record;
    paragraph.MeasureGroup(offset, -1, overrideTags, &out->along, &out->kernAfter, &depth, format, &record);
    out->finalAddition = record.finalAddition;
    out->across = record.across;
    // 0xCCCD is 0.8. With baselineY 100, centre offset 4, across 20, alongX 30 and along 10, the
    // pen is (94, -38), so the run spans 94 to 114 around the line's middle at 104.
    out->start = FixedPoint{baselineY + centreOffset - record.across / 2, -(alongX + FixedMul(out->along, 0xCCCD))};
    return true;
}

}  // namespace iw::vertical_line
