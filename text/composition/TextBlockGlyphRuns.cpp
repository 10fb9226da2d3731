// TextBlock: the composed lines handed over as glyph runs, for writers
// that rebuild the text in a format of their own.

#include <algorithm>

#include "Core/Db/FontNameList.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/VDict.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/lines/LineRuns.h"

namespace iw {

namespace {

constexpr Fixed kOverflowWidth = 612 * kFixedOne;
constexpr Fixed kLastTabExtra = 36 * kFixedOne;

}  // namespace

// Walks the line table in order and lets TString::EnumerateLineRuns make the callbacks, one call
// per line segment. Without a callback, a text, a line table or a counted line nothing is
// reported, not even the uncomposed text.
void TextBlock::EnumerateGlyphRuns(void (*callback)(const LineRunRecord& record, void* user), int32_t flags,
                                   void* context) {
    TString* text = GetText();
    const LineTable* lines = Lines();
    if (!callback || !text || !lines)
        return;
    const int32_t counted = lines->CountLines();
    if (counted == 0)
        return;
    FixedMatrix m = kIdentityMatrix;
    GetMatrix(&m, nullptr, true);
    const int32_t last = text->PositionCount() - 1;
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const bool cjk = IsCJKEdition();
    const Fixed originX = GetTagFixed(this, tag::kOriginX);
    const Fixed originY = GetTagFixed(this, tag::kOriginY);
    const bool vertical = cjk && GetTagInt(this, tag::kVertical) != 0;
    if (vertical) {
        // A quarter turn about the frame's origin.
        FixedMatrix turn{};
        // The turn is joined in front of the block matrix, so it acts in the frame's own
        // coordinates before the block's transform.
        MtxSetValues(turn, 0, -kFixedOne, kFixedOne, 0, originX + originY, originY - originX);
        MtxConcat(turn, m);
    }
    if (cjk && defaults) {
        PutTagInt(defaults, tag::kVertical, GetTagInt(this, tag::kVertical));
        PutTagFixed(defaults, tag::kOriginX, originX);
        PutTagFixed(defaults, tag::kOriginY, originY);
    }
    const Fixed rowWidth = GetTagFixed(this, tag::kRowWidth);
    bool firstVisual = true;
    // Restarts at zero after each segment flagged kRowEnd, so a closing tab can be given what is
    // left of the row.
    Fixed visualStart = 0;  // widths of the earlier segments of the visual line
    int32_t reached = GetTagInt(this, tag::kFirstChar);
    bool afterTab = false;
    int32_t i = 0;
    for (; i < counted; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        // A line that starts at or past the final position holds no text to report. The first line
        // is let through regardless, so an empty text still yields one call.
        if (d.first >= last && i > 0)
            break;
        Fixed width = d.width;
        // A tab segment is widened to cover its gap. With the segment at 10 pt and the next at 50
        // pt it gets 40 pt; closing a 200 pt row after 120 pt of segments it gets 80 pt.
        if (d.flags & lineflag::kTabSegment) {
            if (i + 1 >= lines->GetCount()) {
                width = d.width + kLastTabExtra;
            } else if (d.flags & lineflag::kRowEnd) {
                width = rowWidth - visualStart;
            } else {
                LineDesc next;
                lines->GetLine(i + 1, &next);
                width = next.x - d.x;
            }
        }
        // Must follow the width step, which compares d.x with the next line's unexchanged x. For
        // an origin of (100, 700), a line at (120, 650) moves to (150, 680).
        if (vertical) {
            // x and the baseline exchange about the frame's origin.
            const Fixed x = d.x;
            d.x = originX + (originY - d.y);
            d.y = originY - (x - originX);
        }
        const int32_t lineFlags = flags + (firstVisual ? line_runs::kFirstLine : 0) + (afterTab ? line_runs::kAfterTab : 0);
        text->EnumerateLineRuns(callback, m, d, width, defaults, lineFlags, context,
                                cjk ? d.height / 2 - d.descent : 0);
        reached = d.first + d.count;
        // The segment after a tab segment of the same visual line starts
        // after that tab.
        afterTab = (d.flags & lineflag::kTabSegment) != 0 && (d.flags & lineflag::kRowEnd) == 0;
        if (d.flags & lineflag::kRowEnd) {
            firstVisual = false;
            visualStart = 0;
        } else {
            visualStart += width;
        }
    }
    // The text beyond the last line, as pseudo-lines of a paragraph's rest
    // each.
    if (i < counted || !(flags & 2))
        return;
    LineDesc previous;
    lines->GetLine(counted - 1, &previous);
    Fixed y = previous.y;
    while (reached < last) {
        int32_t offset = 0;
        Paragraph* paragraph = text->FindParagraph(reached, nullptr, &offset);
        if (!paragraph)
            break;
        // A longer rest is cut at 32000 characters and the loop goes round again from there; an
        // empty rest ends it, as reached would no longer advance.
        const int32_t rest = std::min(paragraph->Length() - offset, 32000);
        if (rest <= 0)
            break;
        LineDesc pseudo = previous;
        pseudo.first = reached;
        pseudo.count = rest;
        pseudo.transform = nullptr;
        pseudo.flags = 10;
        pseudo.width = kOverflowWidth;
        // Each pseudo-line drops by the last line's height, or by 1 pt if that is smaller, so they
        // never share a baseline.
        y -= std::max<Fixed>(previous.height, kFixedOne);
        pseudo.y = y;
        text->EnumerateLineRuns(callback, m, pseudo, kOverflowWidth, defaults, flags | 10, context, 0);
        reached += rest;
    }
}

}  // namespace iw
