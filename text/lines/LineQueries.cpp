// Paragraph: the per-line services besides drawing and output. Which
// character boundary a point on a composed line falls on, how far layout
// moves a line's start, how wide a part of a laid-out line is, the grey bar
// that stands for a line too small to read, and one line laid out for the
// text block's tab leaders.
//
// Widths along a line are those of the line's layout (JustifiedWidth over
// the placed line), so that hit tests agree with what is drawn.

#include <algorithm>
#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineToPaths.h"

namespace iw {

namespace line_queries_detail {

constexpr int32_t kGreekGray = 0xC000;

}  // namespace line_queries_detail

bool Paragraph::PointToOffset(int32_t lineStart, int32_t count, Fixed lineWidth, Fixed x, Fixed y,
                              const VDict* overrideTags, int16_t* outOffset, Fixed* layoutCache,
                              const LineDesc& line) {
    using namespace line_queries_detail;
    (void)y;
    if (outOffset)
        *outOffset = 0;
    if (!store_)
        return false;
    lineStart = std::clamp(lineStart, 0, Length());
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Distribution dist;
    Fixed px = line.x;
    Fixed measured = layoutCache ? *layoutCache : 0;
    const int32_t n = count > 0 ? PlaceLine(lineStart, count, format, overrideTags, lineWidth, &px, &dist, &measured) : 0;
    if (layoutCache)
        *layoutCache = measured;
    // x from the laid-out start (right-to-left paragraphs measure from the origin).
    if (!(IsRightToLeftEdition() && GetTagBool(overrideTags, tag::kRightToLeft)))
        x -= px - line.x;
    if (x < kFixedOne || n <= 0)
        return false;
    const std::u16string& chars = store_->Chars();
    const auto widthTo = [&](int32_t k) {
        return JustifiedWidth(lineStart, k, overrideTags, dist, false, false);
    };
    // Halving: the first boundary whose width reaches x.
    int32_t low = 0, high = n;
    while (high - low > 1) {
        const int32_t mid = (low + high) / 2;
        if (x < widthTo(mid))
            high = mid;
        else
            low = mid;
    }
    // The width of the whole line, a hidden hyphen at its end dropped unless
    // it ends the paragraph's line.
    const bool endsLine = lineStart + n >= Length();
    const Fixed full = JustifiedWidth(lineStart, n, overrideTags, dist, !endsLine, false);
    if (x > full) {
        int32_t at = n;
        CharFormat f;
        GetCharFormatAt(std::max(lineStart + n - 1, 0), overrideTags, &f);
        auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
        const Fixed half = font ? font->GetSize() / 2 : 0;
        if (x - full > half) {
            // Past the text: the far half of what is left of the line gives
            // the position after the line's end.
            const Fixed rest = lineWidth - full;
            if (x - full > rest / 2)
                at = n + 1;
            if (outOffset)
                *outOffset = static_cast<int16_t>(at);
            return false;
        }
        if (outOffset)
            *outOffset = static_cast<int16_t>(at);
        return true;
    }
    int32_t b = high;
    int32_t found = 0;
    while (b > 0) {
        const Fixed w2 = widthTo(b);
        if (x >= w2) {
            found = b;
            break;
        }
        const Fixed w1 = widthTo(b - 1);
        if (x >= w1 + (w2 - w1) / 2) {
            found = b;
            break;
        }
        --b;
    }
    while (found > 0 && found < n && chars[static_cast<size_t>(lineStart + found)] == 173)
        ++found;
    if (outOffset)
        *outOffset = static_cast<int16_t>(found);
    return true;
}

Fixed Paragraph::AlignmentOffset(LineDesc* line, const VDict* overrideTags, int32_t lineStart) {
    using namespace line_queries_detail;
    if (!line || !store_)
        return 0;
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Distribution dist;
    Fixed px = line->x;
    PlaceLine(std::clamp(lineStart, 0, Length()), line->count, format, overrideTags, line->width, &px, &dist,
              &line->naturalWidth);
    return px - line->x;
}

Fixed Paragraph::MeasureLine(int32_t offset, int32_t count, int32_t lineCount, Fixed width,
                             const VDict* overrideTags, Fixed* outIndent, int32_t flag, const LineDesc& line) {
    using namespace line_queries_detail;
    (void)flag;
    if (outIndent)
        *outIndent = 0;
    if (!store_)
        return 0;
    offset = std::clamp(offset, 0, Length());
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Distribution dist;
    Fixed px = line.x;
    Fixed measured = 0;
    const int32_t laid = PlaceLine(offset, lineCount, format, overrideTags, width, &px, &dist, &measured);
    count = std::clamp(count, 0, std::max(laid, 0));
    const Fixed w = JustifiedWidth(offset, count, overrideTags, dist, count < laid, false);
    if (outIndent && HasTag(tags_.get(), tag::kJapaneseJustify))
        *outIndent = dist.leftHang;
    return w + (px - line.x);
}

void Paragraph::GreekLine(int32_t lineStart, const LineDesc& line, const FixedMatrix& penMatrix,
                          const VDict* overrideTags, Fixed* layoutCache) {
    using namespace line_queries_detail;
    if (line.count <= 0 || !store_)
        return;
    lineStart = std::clamp(lineStart, 0, Length());
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Distribution dist;
    Fixed px = line.x;
    Fixed measured = layoutCache ? *layoutCache : 0;
    const int32_t laid = PlaceLine(lineStart, line.count, format, overrideTags, line.width, &px, &dist, &measured);
    if (layoutCache)
        *layoutCache = measured;
    if (laid <= 0)
        return;
    const Fixed width = JustifiedWidth(lineStart, laid, overrideTags, dist, false, false);
    FixedRect bar{};
    bar.x0 = line.x;
    bar.y0 = line.y;
    bar.x1 = line.x + width;
    bar.y1 = line.y + line.height - line_output::LineAscent(line);
    PortSaver saver(true);
    PortConcat(penMatrix);
    PortSetGray(kGreekGray);
    PortFillRect(bar);
}

int32_t Paragraph::LayOutLineAt(int32_t offset, int32_t count, Fixed width, const VDict* overrideTags, Fixed* xInOut,
                                const LineDesc* line) {
    using namespace line_queries_detail;
    if (!store_)
        return 0;
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Distribution dist;
    return PlaceLine(std::clamp(offset, 0, Length()), count, format, overrideTags, width, xInOut, &dist, nullptr,
                     line);
}

}  // namespace iw
