/*
 * Turns a composed line's record into a start x, one advance per character and an ascent.
 * Characters are first measured alone; then the paragraph's own line placement moves the start and
 * yields letter and word additions, which are put on top of those advances. The order matters,
 * because the additions build on the measured widths. OffsetOf then sums the advances before a
 * character.
 */
#include "text/composition/LineGeometry.h"

#include <algorithm>

#include "Core/Object/VDict.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"

namespace iw {

// An index past the last character gives the width of the whole line, and one of 0 or less gives
// 0.
Fixed PlacedLine::OffsetOf(int32_t i) const {
    Fixed sum = 0;
    for (int32_t k = 0; k < i && k < static_cast<int32_t>(advances.size()); ++k)
        sum += advances[static_cast<size_t>(k)];
    return sum;
}

PlacedLine PlaceComposedLine(const TString* text, const LineDesc& line, const VDict* defaults) {
    PlacedLine placed;
    placed.x = line.x;
    if (!text || line.count <= 0)
        return placed;
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = text->FindParagraph(line.first, &index, &offset);
    if (!paragraph)
        return placed;
    const int32_t length = paragraph->Length();
    // The paragraph end counts as one more position: with length 5, offset 3 and a line count of
    // 10 this gives 3, two characters and the end, whose advance stays 0.
    const int32_t count = std::min<int32_t>(line.count, length + 1 - offset);
    placed.advances.assign(static_cast<size_t>(std::max(count, 0)), 0);
    ParaFormat format;
    paragraph->GetParaFormatRecord(defaults, &format);
    const std::u16string& chars = paragraph->Chars();
    // Each character measured alone: a soft hyphen (or a discretionary
    // break mark) only where it ends the line, the paragraph end not at all.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t at = offset + k;
        if (at >= length)
            continue;
        const char16_t c = chars[static_cast<size_t>(at)];
        if ((c == fit::kSoftHyphen || c == 31) && k != count - 1)
            continue;
        placed.advances[static_cast<size_t>(k)] =
            paragraph->MeasureChars(at, 1, defaults, nullptr, nullptr, nullptr, &format);
    }
    // Placement: the alignment inside the line's width and the spread of
    // justified lines (tab segments stand where they were composed).
    Distribution distribution;
    Fixed x = line.x;
    Fixed measured = 0;
    const int32_t inLine = std::min(count, length - offset);
    const int32_t placedCount =
        inLine > 0 && !(line.flags & lineflag::kTabSegment) && line.kindA == 255
            ? paragraph->PlaceLine(offset, inLine, format, defaults, line.width, &x, &distribution, &measured)
            : 0;
    if (placedCount > 0 || (line.flags & lineflag::kTabSegment) == 0)
        placed.x = x;
    // The letter addition goes between placed characters, so the last one gets none, while a space
    // takes the word addition anywhere. For "a b" with letter 2 and word 5 the extras are 2, 7 and
    // 0.
    if (distribution.adjusting)
        for (int32_t k = 0; k < placedCount; ++k) {
            const char16_t c = chars[static_cast<size_t>(offset + k)];
            if (c == fit::kSoftHyphen || c == 31)
                continue;
            if (k + 1 < placedCount)
                placed.advances[static_cast<size_t>(k)] += distribution.letter;
            if (c == u' ')
                placed.advances[static_cast<size_t>(k)] += distribution.wordSpace;
        }
    placed.ascent = line.height - line.descent;
    return placed;
}

}  // namespace iw
