// TFOnPath: the start, end and centre handles and the overflow marker, the
// selection feedback, hit testing, bounds and PostScript output of text set
// glyph by glyph along a path.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawPort.h"
#include "text/PathTextCompose.h"
#include "text/PathTextLayout.h"
#include "text/PathTextLineInfo.h"
#include "text/TFOnPath.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace path_text_feedback_detail {

using namespace pathlayout;

// Part codes shared by HitTest, AlignMarkers and GetPartLocation. The four marks must stay
// contiguous, since GetPartLocation recognises them by the range -6 to -3. A baseline is
// kPartBaseline plus the line index, which has to fit in the low 24 bits.
constexpr int32_t kPartMarker = -3;
constexpr int32_t kPartStart = -4;
constexpr int32_t kPartEnd = -5;
constexpr int32_t kPartCentre = -6;
constexpr int32_t kPartBaseline = 0x2000000;

bool IsSeparatorPoint(const FixedPoint& p) { return p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator; }

// Null when no line info is attached. Index 0 is the polyline PreparePath appended first, in the
// path's own direction. The line info owns the buffer, so callers must not free it.
PathBuilderBuffer* Polyline(TFOnPath* self, int32_t index) {
    auto* info = ObjectCast<PathTextLineInfo>(GetTagObject(self, kLineInfoTag));
    PathBuilderBuffer* p = nullptr;
    if (info)
        info->Get(index, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// The point at an arc distance on a polyline and the left normal there; a
// closed polyline wraps the distance, an open one stops at its ends.
FixedPoint PointAtDistance(const PathBuilderBuffer& p, int64_t distance, Fixed normalLength) {
    const int64_t total = p.totalLength;
    if (p.closed && total > 0) {
        // The remainder keeps the sign of the distance, so a negative one is lifted by a turn: on
        // a length of 100, -30 becomes 70 and 250 becomes 50.
        distance %= total;
        if (distance < 0)
            distance += total;
    }
    distance = std::clamp<int64_t>(distance, 0, total);
    GlyphWalker walker(&p);
    Placement at;
    // Walk answers 0 at the very end of an open polyline, so the probe stops one unit short to get
    // the last segment; the full distance is still used below, so the end point itself is reached.
    // A polyline without length fails both walks and answers its last point, or the origin when
    // empty.
    if (walker.Walk(std::min<int64_t>(distance, std::max<int64_t>(total - 1, 0)), &at) == 0 &&
        walker.Walk(0, &at) == 0) {
        const int32_t n = std::clamp<int32_t>(p.count, 0, static_cast<int32_t>(p.points.size()));
        return n > 0 ? p.points[static_cast<size_t>(n - 1)] : FixedPoint{};
    }
    const double along = distance / 65536.0 - at.segmentStart;
    const double n = normalLength / 65536.0;
    // The left normal of a direction (dx, dy) is (-dy, dx): on a segment running right, a positive
    // normalLength raises y.
    const double x = at.startX + along * at.dirX - n * at.dirY;
    const double y = at.startY + along * at.dirY + n * at.dirX;
    return FixedPoint{static_cast<Fixed>(std::lround(x * 65536.0)), static_cast<Fixed>(std::lround(y * 65536.0))};
}

FixedMatrix ElementMatrix(Element* e) {
    FixedMatrix m = kIdentityMatrix;
    e->GetMatrix(&m, nullptr, true);
    return m;
}

FixedMatrix GlyphToPage(const LineDesc& d, const FixedMatrix& element) {
    FixedMatrix m = element;
    if (d.transform && d.transform->IsKindOf(classid::kXform)) {
        FixedMatrix own = static_cast<Xform*>(d.transform)->GetMatrix();
        MtxConcat(own, m);
    }
    return m;
}

bool SegmentsCross(FixedPoint a, FixedPoint b, FixedPoint c, FixedPoint d) {
    const auto cross = [](FixedPoint o, FixedPoint p, FixedPoint q) {
        return (static_cast<double>(p.x) - o.x) * (static_cast<double>(q.y) - o.y) -
               (static_cast<double>(p.y) - o.y) * (static_cast<double>(q.x) - o.x);
    };
    // Each segment's ends must lie on opposite sides of the other's line, and an end exactly on it
    // (a zero) counts too. For (0,0)-(4,0) and (2,-1)-(2,1) the products are 4, -4, -4 and 4, so
    // they cross.
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) && ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0);
}

bool Within(FixedPoint p, Fixed x, Fixed y, Fixed half) {
    return std::llabs(int64_t{p.x} - x) <= half && std::llabs(int64_t{p.y} - y) <= half;
}

// A screen distance in page units through the port's inverse.
Fixed DeviceUnits(Fixed amount) {
    FixedPoint d{};
    PortInverseTransformDelta(0, amount, d);
    // At least one unit, so a strong magnification can't turn a tolerance or margin into zero. The
    // result depends on the port's current transform.
    return std::max<Fixed>(FixedVectorLength(d.x, d.y), 1);
}

}  // namespace path_text_feedback_detail

using namespace path_text_feedback_detail;

// Positions are in the element's own space and worked out anew at each call; PageMarkerPoints
// carries them to the page.
TFOnPath::MarkerSet TFOnPath::MarkerPoints() {
    MarkerSet out;
    LineTable* lines = Lines();
    LineDesc first;
    const bool haveGlyph = lines && lines->GetCount() > 0;
    if (haveGlyph)
        lines->GetLine(0, &first);
    PathBuilderBuffer* top = Polyline(this, 0);
    if (!top) {
        // With no polyline the three handles share one point, the left end of the first glyph at
        // half its height: baseline 100 and height 12 give 106.
        FixedPoint p{first.x, first.y + first.height / 2};
        if (haveGlyph && first.transform && first.transform->IsKindOf(classid::kXform))
            p = MtxTransformPoint(static_cast<Xform*>(first.transform)->GetMatrix(), p.x, p.y);
        out.start = out.end = out.centre = p;
        FixedRect box{};
        GetTextBounds(&box, true);
        out.overflow = FixedPoint{box.x0, box.y1};
        return out;
    }
    // The start and end handles stand half a glyph height off the path on its left side; the
    // centre handle gets no lift and lies on the path.
    const Fixed lift = haveGlyph ? first.height / 2 : 0;
    const int64_t start = GetTagFixed(this, kStartOffsetTag);
    int64_t end = GetTagFixed(this, kEndOffsetTag);
    out.start = PointAtDistance(*top, start, lift);
    out.end = PointAtDistance(*top, end, lift);
    // An end before the start means the span runs through the path's first point. With length 100,
    // start 80 and end 20, the end becomes 120 and the centre 100, which wraps to 0; the plain
    // mean, 50, would fall on the opposite side.
    if (end < start)
        end += top->totalLength;
    out.centre = PointAtDistance(*top, (start + end) / 2, 0);
    const int32_t n = std::clamp<int32_t>(top->count, 0, static_cast<int32_t>(top->points.size()));
    if (top->closed) {
        // The lowest vertex (ties: the larger x); lowered by the tallest of
        // the successively lower glyphs that reach below it.
        int32_t lowest = -1;
        for (int32_t i = 0; i < n; ++i) {
            const FixedPoint& v = top->points[static_cast<size_t>(i)];
            if (IsSeparatorPoint(v))
                continue;
            const FixedPoint* l = lowest < 0 ? nullptr : &top->points[static_cast<size_t>(lowest)];
            if (!l || v.y < l->y || (v.y == l->y && v.x > l->x))
                lowest = i;
        }
        FixedPoint marker = lowest >= 0 ? top->points[static_cast<size_t>(lowest)] : FixedPoint{};
        if (lines) {
            Fixed lowestBottom = INT32_MAX, tallest = 0;
            for (int32_t i = 1; i < lines->GetCount(); ++i) {
                LineDesc d;
                lines->GetLine(i, &d);
                // Only a glyph lower than those before it is considered. With the marker at 42 and
                // bottoms of 50, 40 and 41, the height of the 40 counts; the 50 is not below the
                // marker and the 41 is passed over.
                if (d.boxBottom < lowestBottom) {
                    lowestBottom = d.boxBottom;
                    if (d.boxBottom < marker.y)
                        tallest = std::max(tallest, d.height);
                }
            }
            marker.y -= tallest;
        }
        out.overflow = marker;
    } else {
        out.overflow = n > 0 ? top->points[static_cast<size_t>(n - 1)] : FixedPoint{};
    }
    return out;
}

TFOnPath::MarkerSet TFOnPath::PageMarkerPoints() {
    MarkerSet s = MarkerPoints();
    const FixedMatrix m = ElementMatrix(this);
    s.start = MtxTransformPoint(m, s.start.x, s.start.y);
    s.end = MtxTransformPoint(m, s.end.x, s.end.y);
    s.centre = MtxTransformPoint(m, s.centre.x, s.centre.y);
    // The marker clears the outer half of the stroke, then sits a further
    // 10.5 device units below.
    s.overflow = MtxTransformPoint(m, s.overflow.x, s.overflow.y - HalfStrokeWidth());
    // Done after the matrix because DeviceUnits answers in page units, whereas the half stroke
    // belongs to the element's space. A port that doubles sizes turns 10.5 device units into 5.25
    // page units.
    s.overflow.y -= DeviceUnits(10 * kFixedOne + kFixedOne / 2);
    return s;
}

// Chooses handles by the alignment of the paragraph holding the block's first character and
// returns how many entries it filled; the second stays unset unless the answer is 2. Without text
// or a paragraph, alignment 0 applies and the start handle is shown.
int32_t TFOnPath::AlignMarkers(int16_t kinds[2], int32_t parts[2]) {
    TString* text = GetText();
    int32_t alignment = 0;
    if (text) {
        TString::ParagraphInfo info;
        const int32_t first = GetTagInt(this, tag::kFirstChar);
        if (text->GetParagraphInfo(-1, first, &info) && info.tags)
            alignment = GetTagInt(info.tags, tag::kAlignment);
    }
    switch (alignment) {
    case 1:
        kinds[0] = 8, parts[0] = kPartEnd;
        return 1;
    case 2:
        kinds[0] = 6, parts[0] = kPartCentre;
        return 1;
    case 3:
        kinds[0] = 7, parts[0] = kPartStart;
        kinds[1] = 8, parts[1] = kPartEnd;
        return 2;
    default:
        kinds[0] = 7, parts[0] = kPartStart;
        return 1;
    }
}

void TFOnPath::CollectHandles(FixedRect* box, DrawEnv* environment) {
    if (!environment)
        return;
    PortPush();
    try {
        // Inverted, as every selection mark: the view takes the marks off by
        // drawing them again.
        PortSetGray(0);
        PortSetPenMode(1);
        const MarkerSet s = PageMarkerPoints();
        int16_t kind = 16;
        // 18 marks a block linked to a following one, 17 a text set to its end, 16 one with
        // characters left over or no text at all. With a PositionCount of 11, an end of 10 gives
        // 17 and 9 gives 16.
        if (GetTagObject(this, tag::kNextBlock)) {
            kind = 18;
        } else if (TString* text = GetText()) {
            const int32_t end = GetTagInt(this, tag::kEndChar);
            kind = end >= text->PositionCount() - 1 ? 17 : 16;
        }
        environment->DrawHandle(kind, s.overflow.x, s.overflow.y);
        PutTagBool(this, tag::kOverflowShown, kind == 16);
        if (kind == 18)
            DrawLinkCurve(Next(), s.overflow.x, s.overflow.y, box, environment);
        // Each glyph's baseline.
        if (LineTable* lines = Lines()) {
            const FixedMatrix m = ElementMatrix(this);
            PortNewPath();
            for (int32_t i = 0; i < lines->GetCount(); ++i) {
                LineDesc d;
                lines->GetLine(i, &d);
                const FixedMatrix g = GlyphToPage(d, m);
                const FixedPoint p0 = MtxTransformPoint(g, d.x, d.y);
                const FixedPoint p1 = MtxTransformPoint(g, d.x + d.width, d.y);
                PortMoveTo(p0.x, p0.y);
                PortLineTo(p1.x, p1.y);
            }
            PortStroke();
        }
        int16_t kinds[2];
        int32_t parts[2];
        const int32_t n = AlignMarkers(kinds, parts);
        for (int32_t i = 0; i < n; ++i) {
            const FixedPoint& p = parts[i] == kPartStart ? s.start : parts[i] == kPartEnd ? s.end : s.centre;
            environment->DrawHandle(kinds[i], p.x, p.y);
        }
        DrawPathPointMarks(box, environment);
        if (box) {
            // The box is widened, not reset, so it must hold a meaningful rectangle on entry.
            const Fixed grow = DeviceUnits(10 * kFixedOne);
            for (const FixedPoint& p : {s.overflow, s.start, s.end}) {
                box->x0 = std::min(box->x0, p.x - grow);
                box->y0 = std::min(box->y0, p.y - grow);
                box->x1 = std::max(box->x1, p.x + grow);
                box->y1 = std::max(box->y1, p.y + grow);
            }
        }
    } catch (const ExceptionRec&) {
    }
    // Outside the try block, so an ExceptionRec swallowed above still gets the PortPop that
    // matches PortPush.
    PortPop();
}

// Tests the marks in a fixed order, then the baselines, and the first match wins. Without a
// polyline the start, end and centre coincide, and the start is the one answered.
int32_t TFOnPath::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    (void)matrix;
    if (out)
        *out = nullptr;
    const MarkerSet s = PageMarkerPoints();
    if (Within(s.overflow, x, y, std::max(tolerance, DeviceUnits(5 * kFixedOne))))
        return kPartMarker;
    const Fixed handle = std::max(tolerance, DeviceUnits(4 * kFixedOne));
    if (Within(s.start, x, y, handle))
        return kPartStart;
    if (Within(s.end, x, y, handle))
        return kPartEnd;
    if (Within(s.centre, x, y, handle))
        return kPartCentre;
    LineTable* lines = Lines();
    if (!lines)
        return 0;
    const FixedMatrix m = ElementMatrix(this);
    // The tolerance square about the point. Its corners go round in order, so that corners e and
    // (e + 1) % 4 bound an edge; a baseline crossing an edge is a hit.
    const FixedPoint square[4] = {{x - tolerance, y - tolerance},
                                  {x + tolerance, y - tolerance},
                                  {x + tolerance, y + tolerance},
                                  {x - tolerance, y + tolerance}};
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        const FixedMatrix g = GlyphToPage(d, m);
        const FixedPoint p0 = MtxTransformPoint(g, d.x, d.y);
        const FixedPoint p1 = MtxTransformPoint(g, d.x + d.width, d.y);
        for (int e = 0; e < 4; ++e)
            if (SegmentsCross(p0, p1, square[e], square[(e + 1) % 4]))
                return kPartBaseline + i;
    }
    return 0;
}

bool TFOnPath::GetPartLocation(int32_t part, bool* found, FixedPoint* point) {
    if (part >= kPartCentre && part <= kPartMarker) {
        const MarkerSet s = PageMarkerPoints();
        const FixedPoint& p = part == kPartMarker  ? s.overflow
                              : part == kPartStart ? s.start
                              : part == kPartEnd   ? s.end
                                                   : s.centre;
        if (point)
            *point = p;
        if (found)
            *found = true;
        return true;
    }
    // The top byte tells a baseline from other parts: 0x2000005 keeps 0x2000000, while a negative
    // code such as -7 keeps 0xFF000000 and goes to the base class.
    if ((part & 0xFF000000) == kPartBaseline) {
        FixedPoint p{};
        const bool ok = GetPartLocationOf(part, 0, &p);
        if (point)
            *point = p;
        if (found)
            *found = ok;
        return ok;
    }
    return TextInPath::GetPartLocation(part, found, point);
}

// Answers 2 inside a glyph's box, edges included, and 0 otherwise. The boxes are in the element's
// space, so the page point is brought back through the inverse matrix.
int32_t TFOnPath::GlyphBoxContains(FixedPoint point) {
    LineTable* lines = Lines();
    if (!lines)
        return 0;
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(ElementMatrix(this), inverse);
    const FixedPoint p = MtxTransformPoint(inverse, point.x, point.y);
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        if (p.x >= d.boxLeft && p.x <= d.boxRight && p.y >= d.boxBottom && p.y <= d.boxTop)
            return 2;
    }
    return 0;
}

// 1 means the displayed border was hit, 2 a glyph box, 0 neither. The border is tested first, so a
// point on both answers 1.
int16_t TFOnPath::HitsPoint(HitRequest& request) {
    Element* path = GetPath();
    if (path && GetTagBool(this, tag::kDisplayBorder)) {
        try {
            FixedMatrix inverse = kIdentityMatrix;
            MtxInvert(ElementMatrix(this), inverse);
            // A copy, so the caller's request keeps its page coordinates. The rectangle is rebuilt
            // below to agree with the converted point and tolerance.
            HitRequest local = request;
            const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
            const FixedPoint t = MtxTransformDelta(inverse, request.tolerance, request.tolerance);
            local.x = p.x;
            local.y = p.y;
            // One tolerance serves both axes, so the two are averaged: if the inverse turns 4 into
            // 4 across and 2 down, the path is tested with 3.
            local.tolerance = static_cast<Fixed>((std::llabs(t.x) + std::llabs(t.y)) / 2);
            local.rect = FixedRect{p.x - local.tolerance, p.y - local.tolerance, p.x + local.tolerance,
                                   p.y + local.tolerance};
            if (path->HitsPoint(local))
                return 1;
        } catch (const ExceptionRec&) {
            // An error in the path's test counts as a miss.
        }
    }
    return static_cast<int16_t>(GlyphBoxContains(FixedPoint{request.x, request.y}));
}

void TFOnPath::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    *out = FixedRect{};
    if (IsRightToLeftEdition())
        MarkPathComposition();
    Element* path = GetPath();
    if (!path)
        return;
    // A text waiting for its first composition (just attached to the path)
    // is composed first: its glyphs stand out of the path's box, and a box
    // without them would leave the parts outside undrawn when the document
    // redraws the area the element takes. A text composed before keeps its
    // mark for the next composition and answers the box of its lines.
    LineTable* composed = Lines();
    // The composingForBox_ flag prevents a nested composition if this box is asked for while
    // Recompose is running.
    if (GetText() && !composingForBox_ && (!composed || composed->GetCount() == 0) &&
        (GetTagBool(this, tag::kRecompose) || GetTagBool(this, onpathtag::kNeedsRecomposition))) {
        composingForBox_ = true;
        try {
            Recompose(-1, 0);
        } catch (...) {
            // Cleared on failure too, otherwise no later call on this object could compose here.
            composingForBox_ = false;
            throw;
        }
        composingForBox_ = false;
    }
    FixedMatrix m = ElementMatrix(this);
    if (matrix)
        MtxConcat(*matrix, m);
    const bool border = GetTagBool(this, tag::kDisplayBorder);
    path->GetBBoxXformed(border && withStroke, &m, out);
    Fixed tallest = 0;
    if (LineTable* lines = Lines()) {
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
            LineDesc d;
            lines->GetLine(i, &d);
            tallest = std::max(tallest, d.height);
            FixedPoint corners[4];
            // All four corners are compared, since under a rotation any of them can become the
            // extreme one.
            MtxTransformRect(m, d.boxLeft, d.boxBottom, d.boxRight, d.boxTop, corners);
            for (const FixedPoint& c : corners) {
                out->x0 = std::min(out->x0, c.x);
                out->y0 = std::min(out->y0, c.y);
                out->x1 = std::max(out->x1, c.x);
                out->y1 = std::max(out->y1, c.y);
            }
        }
    }
    // Grown by the tallest glyph taken through the matrix both ways.
    const FixedPoint a = MtxTransformDelta(m, tallest, tallest);
    // Both diagonals are needed, as a skew can cancel one: with x' = x - y and a height of 12, the
    // first gives (0, 12) and the second (24, -12), so the box grows by 24. The cap keeps the cast
    // to Fixed in range.
    const FixedPoint b = MtxTransformDelta(m, tallest, -tallest);
    const Fixed grow = static_cast<Fixed>(std::min<int64_t>(
        std::max({std::llabs(a.x), std::llabs(a.y), std::llabs(b.x), std::llabs(b.y)}), INT32_MAX / 4));
    out->x0 -= grow;
    out->y0 -= grow;
    out->x1 += grow;
    out->y1 += grow;
}

void TFOnPath::WritePS(PSEmitter* emitter) {
    TextBlock::WritePS(emitter);
    if (emitter)
        emitter->SetState(10, nullptr);
}

// Reports no handles and leaves points untouched; CollectHandles draws the marks itself.
void TFOnPath::GetHandles(int16_t* count, FixedPoint* points) {
    (void)points;
    if (count)
        *count = 0;
}

}  // namespace iw
