// The selection on one composed line: the caret as a hairline across the
// line, a range as filled rectangles over the selected characters, in the
// colour and pen mode the caller set (inverting, so that painting the same
// range twice removes it).

#include "text/lines/LineHighlight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/DrawPort.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"
#include "text/lines/RtlShaping.h"

namespace iw {

namespace line_highlight_detail {

struct CaretState : RuntimeState {
    bool white = false;
};

// The marks of one line; on a vertical line they span it across.
void MarkLine(Paragraph& p, const LineDesc& line, int32_t lineOffset, int32_t selStart, int32_t selCount,
              const VDict* overrideTags, Fixed bottomLimit, bool limitOn, bool vertical);
// The selected part [from, to) of a vertical line that touches upright runs:
// one rectangle per upright run's selected part (HiliteUprightPiece) and one
// per stretch of characters along the line between them (across as given).
void MarkVerticalPieces(const Paragraph& p, int32_t lineOffset, int32_t lineEnd, int32_t from, int32_t to, Fixed x,
                        const Distribution& dist, const VDict* overrideTags, const FixedRect& across, Fixed centre,
                        Fixed pixel, Fixed lowLimit);
// The distance across the line from an upright run's first edge to the edge
// after its first characters.
Fixed HiliteUprightEdge(const Paragraph& p, int32_t groupStart, int32_t characters, const VDict* overrideTags);
// The selected characters [from, to) of the upright run [groupStart,
// groupEnd): the group's cell along the line, their part of it across.
void HiliteUprightPiece(const Paragraph& p, int32_t lineOffset, int32_t lineEnd, int32_t from, int32_t to,
                        int32_t groupStart, int32_t groupEnd, Fixed x, const Distribution& dist,
                        const VDict* overrideTags, Fixed centre, Fixed pixel, Fixed lowLimit);

}  // namespace line_highlight_detail

using namespace line_highlight_detail;

bool CaretColourSwitch() { return Runtime::Get().State<CaretState>().white; }
void SetCaretColourSwitch(bool on) { Runtime::Get().State<CaretState>().white = on; }

void Paragraph::HiliteLineRange(const LineDesc& line, int32_t lineOffset, int32_t selStart, int32_t selCount,
                                const VDict* overrideTags, Fixed bottomLimit, bool limitOn) {
    if (line.count < 1 || lineOffset < 0 || lineOffset > Length())
        return;
    if (IsDoubleByteMode()) {
        HiliteLineRangeCjk(line, lineOffset, selStart, selCount, overrideTags, bottomLimit, limitOn);
        return;
    }
    MarkLine(*this, line, lineOffset, selStart, selCount, overrideTags, bottomLimit, limitOn, false);
}

void Paragraph::HiliteLineRangeCjk(const LineDesc& line, int32_t lineOffset, int32_t selStart, int32_t selCount,
                                   const VDict* overrideTags, Fixed bottomLimit, bool limitOn) {
    if (line.count < 1 || lineOffset < 0 || lineOffset > Length())
        return;
    MarkLine(*this, line, lineOffset, selStart, selCount, overrideTags, bottomLimit, limitOn,
             IsVerticalText(overrideTags));
}

namespace line_highlight_detail {

void MarkLine(Paragraph& p, const LineDesc& line, int32_t lineOffset, int32_t selStart, int32_t selCount,
              const VDict* overrideTags, Fixed bottomLimit, bool limitOn, bool vertical) {
    ParaFormat pf;
    p.GetParaFormatRecord(overrideTags, &pf);
    FixedPoint unit{0, 0};
    PortInverseTransformDelta(0, kFixedOne, unit);
    const Fixed pixel = DoubleToFixed(std::hypot(FixedToDouble(unit.x), FixedToDouble(unit.y)));
    Fixed x = line.x;
    Distribution dist;
    Fixed natural = line.naturalWidth;
    const int32_t laid = p.PlaceLine(lineOffset, line.count, pf, overrideTags, line.width, &x, &dist, &natural);
    // The line's extents: its largest ascent and its depth.
    Fixed ascent = 0, descent = 0;
    if (laid > 0)
        p.MeasureChars(lineOffset, laid, overrideTags, &ascent, &descent, nullptr, &pf);
    else
        p.MeasureChars(std::max(lineOffset + line.count - 1, 0), 1, overrideTags, &ascent, &descent, nullptr, &pf);
    const Fixed y = line.y;
    Fixed low = SatAdd(SatAdd(y, -descent), pixel);
    Fixed high = SatAdd(SatAdd(y, FixedMul(ascent, 0xC000)), -pixel);
    if (vertical) {
        // Across a vertical line: centred on its middle, as wide as its
        // largest character or its widest upright run.
        GroupMeasure record;
        if (laid > 0)
            p.MeasureChars(lineOffset, laid, overrideTags, nullptr, nullptr, nullptr, &pf, &record);
        const Fixed half = std::max(ascent, record.largestAcross) / 2;
        const Fixed centre = SatAdd(y, line.height / 2 - line.descent);
        low = SatAdd(SatAdd(centre, -half), pixel);
        high = SatAdd(SatAdd(centre, half), -pixel);
    }
    if (limitOn)
        low = std::max(low, bottomLimit);
    if (selCount <= 0) {
        selStart = std::clamp<int32_t>(selStart, 0, line.count);
        const bool atEnd = selStart >= line.count;
        Fixed along = IsRightToLeftEdition()
                          ? p.VisualCaretX(lineOffset, lineOffset + selStart, overrideTags, line)
                          : p.LineWidth(lineOffset, lineOffset + selStart, overrideTags, dist, !atEnd);
        if (along >= line.width && atEnd)
            along = SatAdd(line.width, pixel);
        const Fixed caretX = SatAdd(x, along);
        PortSaver saver;
        PortSetHairline();
        PortSetGray(CaretColourSwitch() ? 65535 : 0);
        PortNewPath();
        PortMoveTo(caretX, low);
        PortLineTo(caretX, std::max(high, low));
        PortStroke();
        return;
    }
    if (selStart < 0) {
        selCount += selStart;
        selStart = 0;
    }
    selCount = std::min(selCount, std::max(laid, 0) - selStart);
    if (selCount <= 0)
        return;
    if (high <= low)
        return;
    if (IsRightToLeftEdition()) {
        // One rectangle for the selected part of each visual run.
        std::vector<VisualRun> runs;
        if (p.BuildVisualRuns(lineOffset, laid, overrideTags, &runs) < 0)
            return;
        const int32_t from = lineOffset + selStart, to = from + selCount;
        Fixed runX = x;
        for (const VisualRun& r : runs) {
            const Fixed runWidth = p.VisualRunPartWidth(r, r.start, r.start + r.count, overrideTags, dist);
            const int32_t a = std::max(from, r.start), b = std::min(to, r.start + r.count);
            if (a < b) {
                const Fixed before = r.rightToLeft ? p.VisualRunPartWidth(r, b, r.start + r.count, overrideTags, dist)
                                                   : p.VisualRunPartWidth(r, r.start, a, overrideTags, dist);
                const Fixed part = p.VisualRunPartWidth(r, a, b, overrideTags, dist);
                PortFillRect(FixedRect{SatAdd(runX, before), low, SatAdd(SatAdd(runX, before), part), high});
            }
            runX = SatAdd(runX, runWidth);
        }
        return;
    }
    if (vertical && p.HasGroupIn(lineOffset + selStart, selCount, overrideTags)) {
        MarkVerticalPieces(p, lineOffset, lineOffset + laid, lineOffset + selStart, lineOffset + selStart + selCount,
                           x, dist, overrideTags, FixedRect{0, low, 0, high},
                           SatAdd(y, line.height / 2 - line.descent), pixel, limitOn ? bottomLimit : INT32_MIN);
        return;
    }
    const Fixed left = SatAdd(x, p.LineWidth(lineOffset, lineOffset + selStart, overrideTags, dist, false));
    const Fixed right = SatAdd(x, p.LineWidth(lineOffset, lineOffset + selStart + selCount, overrideTags, dist, false));
    if (high <= low || right <= left)
        return;
    PortFillRect(FixedRect{left, low, right, high});
}

Fixed HiliteUprightEdge(const Paragraph& p, int32_t groupStart, int32_t characters, const VDict* overrideTags) {
    if (characters <= 0)
        return 0;
    GroupMeasure record;
    p.MeasureGroup(groupStart, characters, overrideTags, nullptr, nullptr, nullptr, nullptr, &record);
    return record.across;
}

void HiliteUprightPiece(const Paragraph& p, int32_t lineOffset, int32_t lineEnd, int32_t from, int32_t to,
                        int32_t groupStart, int32_t groupEnd, Fixed x, const Distribution& dist,
                        const VDict* overrideTags, Fixed centre, Fixed pixel, Fixed lowLimit) {
    GroupMeasure record;
    p.MeasureGroup(groupStart, -1, overrideTags, nullptr, nullptr, nullptr, nullptr, &record);
    // Along the line the group's cell; across it the selected characters'
    // part of the group, which is centred on the line's middle.
    // (A group is cut to the line.)
    const Fixed along0 =
        SatAdd(x, p.LineWidth(lineOffset, std::max(groupStart, lineOffset), overrideTags, dist, false));
    const Fixed along1 = SatAdd(x, p.LineWidth(lineOffset, std::min(groupEnd, lineEnd), overrideTags, dist, false));
    const Fixed first = SatAdd(centre, -record.across / 2);
    const Fixed outerLow = SatAdd(first, pixel), outerHigh = SatAdd(SatAdd(first, record.across), -pixel);
    const Fixed low = std::max({outerLow, lowLimit,
                                SatAdd(first, HiliteUprightEdge(p, groupStart, from - groupStart, overrideTags))});
    const Fixed high = std::min(outerHigh, SatAdd(first, HiliteUprightEdge(p, groupStart, to - groupStart, overrideTags)));
    if (along1 > along0 && high > low)
        PortFillRect(FixedRect{along0, low, along1, high});
}

void MarkVerticalPieces(const Paragraph& p, int32_t lineOffset, int32_t lineEnd, int32_t from, int32_t to, Fixed x,
                        const Distribution& dist, const VDict* overrideTags, const FixedRect& across, Fixed centre,
                        Fixed pixel, Fixed lowLimit) {
    const auto inGroup = [&](int32_t at) {
        CharFormat f;
        p.GetCharFormatAt(at, overrideTags, &f);
        return f.Int(tag::kCjkGroupMode) == 2;
    };
    for (int32_t at = from; at < to;) {
        int32_t groupStart = at;
        bool separator = false;
        const int32_t range = inGroup(at) ? p.GroupRangeAt(at, overrideTags, &groupStart, &separator) : 0;
        if (range > 0) {
            const int32_t groupEnd = groupStart + range;
            const int32_t end = std::min(to, groupEnd);
            HiliteUprightPiece(p, lineOffset, lineEnd, at, std::min(end, groupEnd - (separator ? 1 : 0)), groupStart,
                               groupEnd, x, dist, overrideTags, centre, pixel, lowLimit);
            at = std::max(end, at + 1);
            continue;
        }
        // Characters along the line up to the next upright run: across the
        // whole line.
        int32_t end = at + 1;
        while (end < to && !inGroup(end))
            ++end;
        const Fixed left = SatAdd(x, p.LineWidth(lineOffset, at, overrideTags, dist, false));
        const Fixed right = SatAdd(x, p.LineWidth(lineOffset, end, overrideTags, dist, false));
        if (right > left && across.y1 > across.y0)
            PortFillRect(FixedRect{left, across.y0, right, across.y1});
        at = end;
    }
}

}  // namespace line_highlight_detail

}  // namespace iw
