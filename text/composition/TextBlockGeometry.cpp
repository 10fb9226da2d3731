// TextBlock: frame points, handles, the marker, hit parts (handles,
// marker, baselines, glyph outlines) and the nearest handle.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Path.h"
#include "Core/Db/Xform.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw {

namespace text_block_geometry_detail {

// A part code keeps its kind in bits 24 to 27 and an index in the low 20 bits, so HitTestPart can
// build one by adding and GetPartLocationOf can take it apart with masks. Baseline 5 is 0x2000005.
inline constexpr int32_t kPartBaseline = 0x2000000;
inline constexpr int32_t kPartGlyph = 0x3000000;
inline constexpr int32_t kPartKindMask = 0x0F000000;

// The length of a device vector of the given pixels in user units.
Fixed PixelsToUser(Fixed pixels) {
    // The inverse of the port's transform may rotate or scale, so the length of the whole vector
    // is taken, not one component. A result of zero falls back to the pixel count, so a positive
    // request gives a positive length.
    FixedPoint d{};
    PortInverseTransformDelta(0, pixels, d);
    const Fixed len = FixedVectorLength(d.x, d.y);
    return len > 0 ? len : pixels;
}

// The larger component of the port-inverse of (0, pixels).
Fixed PixelsToUserMax(Fixed pixels) {
    FixedPoint d{};
    PortInverseTransformDelta(0, pixels, d);
    const Fixed c = std::max(std::abs(d.x), std::abs(d.y));
    return c > 0 ? c : pixels;
}

// The sum is made in 64 bits because two 16.16 coordinates can overflow 32: 20000 + 20000 is
// already past the 32767 limit.
FixedPoint Mid(const FixedPoint& a, const FixedPoint& b) {
    return FixedPoint{static_cast<Fixed>((static_cast<int64_t>(a.x) + b.x) / 2),
                      static_cast<Fixed>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

// A null matrix stands for no mapping; callers may pass the optional matrix straight through.
FixedPoint Map(const FixedMatrix* m, const FixedPoint& p) { return m ? MtxTransformPoint(*m, p.x, p.y) : p; }

}  // namespace text_block_geometry_detail

using namespace text_block_geometry_detail;

namespace {

// The block's bounds in its own space: the frame for a rectangular column,
// else the composed text's, the frame when nothing is composed.
FixedRect BlockBounds(TextBlock* block) {
    FixedRect r{};
    if (!block->IsKindOf(classid::kTextColumn))
        block->GetTextBounds(&r, false);
    // A rectangular column skips GetTextBounds, so its r is still all zero here and fails this
    // test. That is how it reaches Frame(), by the same path as a block whose text bounds came
    // back empty.
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        r = block->Frame();
    return r;
}

// Both the drawing points and the hit tests go through this one matrix, so handles and baselines
// stay in the same page space.
FixedMatrix PageMatrix(TextBlock* block) {
    FixedMatrix m = kIdentityMatrix;
    block->GetMatrix(&m, nullptr, true);
    return m;
}

}  // namespace

// Fills nine page-space points: corners 0 to 3 going round from (x0, y0), the marker in 4, and the
// middles of the left, bottom, right and top edges in 5 to 8. Other methods depend on this order:
// FrameContains walks 0 to 3 as a ring, GetHandles cuts the list after 4, and the hit tests treat
// 4 specially.
void TextBlock::GetFramePoints(FixedPoint out[9], FixedRect* widen) {
    const FixedRect r = BlockBounds(this);
    const FixedMatrix m = PageMatrix(this);
    out[0] = MtxTransformPoint(m, r.x0, r.y0);
    out[1] = MtxTransformPoint(m, r.x1, r.y0);
    out[2] = MtxTransformPoint(m, r.x1, r.y1);
    out[3] = MtxTransformPoint(m, r.x0, r.y1);
    // The marker stands 10 pixels below the bottom-right corner whatever
    // the zoom and the block's own scale.
    Fixed d = PixelsToUser(10 * kFixedOne);
    // d is a page length but is subtracted from r.y0 in block space, so it is first taken back
    // through the block's matrix without its translation. In a block scaled by 2, a d of 10
    // becomes 5, and the matrix below makes it 10 again. With a matrix that can't be inverted d
    // stays as it was.
    FixedMatrix linear = m;
    linear.tx = linear.ty = 0;
    FixedMatrix inverse = kIdentityMatrix;
    if (MtxInvert(linear, inverse)) {
        const FixedPoint v = MtxTransformDelta(inverse, 0, d);
        d = FixedVectorLength(v.x, v.y);
    }
    // The marker clears the frame's stroke: half its width lies outside.
    Fixed halfStroke = 0;
    // The width is used in block space, so unlike d it scales with the block. A negative width
    // counts as zero.
    if (auto* stroke = ObjectCast<Procedure>(GetAttr(PropKey(Key::kStroke)))) {
        LineParams params;
        stroke->GetLineParams(&params, true);
        halfStroke = std::max<Fixed>(params.width, 0) / 2;
    }
    out[4] = MtxTransformPoint(m, r.x1, r.y0 - halfStroke - d);
    // The middles are taken from corners already on the page, which is exact for a linear map and
    // saves four more transforms.
    out[5] = Mid(out[0], out[3]);
    out[6] = Mid(out[0], out[1]);
    out[7] = Mid(out[1], out[2]);
    out[8] = Mid(out[2], out[3]);
    // The caller's rectangle is moved on a side where it doesn't already reach one unit past the
    // marker's point. With x1 = 100 and the marker at x = 100, x1 becomes 100 + c; with x1 = 101
    // it is left alone. The rectangle must be in page space, like the marker.
    if (widen) {
        const FixedPoint& p = out[4];
        const Fixed c = PixelsToUserMax(10 * kFixedOne);
        if (widen->x0 > p.x - kFixedOne)
            widen->x0 = p.x - c;
        if (widen->y0 > p.y - kFixedOne)
            widen->y0 = p.y - c;
        if (widen->x1 < p.x + kFixedOne)
            widen->x1 = p.x + c;
        if (widen->y1 < p.y + kFixedOne)
            widen->y1 = p.y + c;
    }
}

// The points are thrown away; the call is made for what it does to the rectangle.
void TextBlock::AddMarkerBounds(FixedRect* rect) {
    FixedPoint scratch[9];
    GetFramePoints(scratch, rect);
}

// Either pointer may be null, so a caller can ask for the count alone. The points array needs room
// for nine. The count includes the marker in slot 4, which is not an ordinary handle.
void TextBlock::GetHandles(int16_t* count, FixedPoint* points) {
    FixedPoint all[9];
    GetFramePoints(all, nullptr);
    const bool grid = GetTagInt(this, tag::kRows) > 1 || GetTagInt(this, tag::kColumns) > 1;
    // A block with more than one row or column gives up the edge middles: the first five points
    // are the corners and the marker.
    const int16_t n = grid ? 5 : 9;
    if (points)
        std::copy(all, all + n, points);
    if (count)
        *count = n;
}

// Returns kPartHandleBase plus the slot for the first handle inside the tolerance square,
// kPartSpecial3 for the marker, or kPartNone. The points are mapped by the matrix before the
// comparison, so x, y and tolerance belong to the space it maps to.
int32_t TextBlock::HitTestHandles(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix) {
    int16_t count = 0;
    FixedPoint handles[9];
    GetHandles(&count, handles);
    const FixedRect hit{x - tolerance, y - tolerance, x + tolerance, y + tolerance};
    for (int16_t i = 0; i < count; ++i) {
        // The marker has its own part code and a wider reach, so it is tried after the loop. A
        // handle that overlaps it therefore wins.
        if (i == 4)
            continue;
        const FixedPoint p = Map(matrix, handles[i]);
        if (FixedRectContains(hit, p.x, p.y))
            return kPartHandleBase + i;
    }
    // The marker can be hit from at least 5 pixels away even when the caller's tolerance is
    // smaller.
    const Fixed markerTolerance = std::max(tolerance, PixelsToUser(5 * kFixedOne));
    const FixedRect markerHit{x - markerTolerance, y - markerTolerance, x + markerTolerance, y + markerTolerance};
    const FixedPoint marker = Map(matrix, handles[4]);
    if (FixedRectContains(markerHit, marker.x, marker.y))
        return kPartSpecial3;
    return kPartNone;
}

// Reports handles and the marker alone and leaves the object empty; baselines and glyphs are found
// by HitTestPart.
int32_t TextBlock::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    if (out)
        *out = nullptr;
    return HitTestHandles(x, y, tolerance, matrix);
}

// Tries the handles and marker, then the baselines, then the glyph outline, and returns the first
// hit. The order matters where they overlap: a handle lying on a baseline is reported as the
// handle. The parameter is cleared first, so it is 0 for handles and for misses.
int32_t TextBlock::HitTestPart(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, int32_t* parameter) {
    if (parameter)
        *parameter = 0;
    if (const int32_t handle = HitTestHandles(x, y, tolerance, matrix); handle != kPartNone)
        return handle;
    const LineTable* lines = Lines();
    if (!lines)
        return kPartNone;
    const FixedMatrix m = PageMatrix(this);
    const FixedPoint square[4] = {{x - tolerance, y - tolerance},
                                  {x + tolerance, y - tolerance},
                                  {x + tolerance, y + tolerance},
                                  {x - tolerance, y + tolerance}};
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        FixedMatrix lm = m;
        // A line may carry a matrix of its own, which has to be combined with the page matrix
        // before its baseline is placed. GetPartLocationOf repeats these steps and must stay in
        // line with them.
        if (d.transform && d.transform->IsKindOf(classid::kXform)) {
            FixedMatrix own = static_cast<Xform*>(d.transform)->GetMatrix();
            MtxConcat(own, lm);
        }
        const FixedPoint p0 = Map(matrix, MtxTransformPoint(lm, d.x, d.y));
        const FixedPoint p1 = Map(matrix, MtxTransformPoint(lm, d.x + d.width, d.y));
        bool crosses = false;
        // The baseline is hit when it crosses an edge of the square around the point; the modulo
        // closes the ring from corner 3 back to corner 0.
        for (int e = 0; e < 4 && !crosses; ++e)
            crosses = SegmentsCross(p0, p1, square[e], square[(e + 1) % 4]);
        if (!crosses)
            continue;
        const Fixed along = FixedVectorLength(p1.x - p0.x, p1.y - p0.y);
        const Fixed to = FixedVectorLength(x - p0.x, y - p0.y);
        // The parameter is the distance from the baseline's start as a 16.16 fraction of its
        // length: 50 along a baseline of 200 gives 16384, a quarter. The shift is done in 64 bits
        // and the result capped, since a very short baseline could give a huge quotient. A
        // baseline of no length leaves 0.
        if (parameter && along > 0)
            *parameter = static_cast<int32_t>(std::min<int64_t>((static_cast<int64_t>(to) << 16) / along, INT32_MAX));
        return kPartBaseline + i;
    }
    // The outline of the character under the point.
    const int32_t c = PointToCharAt(x, y, true, false);
    if (c < 0)
        return kPartNone;
    Object* made = GetCharOutline(c);
    // The returned object is released only after outline has taken hold of it, so the element
    // stays usable until the method returns.
    OPtr<Object> outline(made);
    ReleaseObj(made);
    auto* element = ObjectCast<Element>(outline.get());
    if (!element)
        return kPartNone;
    Object* hit = nullptr;
    const int32_t answer = element->HitTest(x, y, tolerance, nullptr, &hit);
    // Of the outline's own answers, kinds 0 and 1 are passed on; other kinds and negative codes
    // count as a miss.
    const int32_t kind = (answer & kPartKindMask) >> 24;
    if (answer == kPartNone || (kind != 0 && kind != 1) || answer < 0)
        return kPartNone;
    // The outline's own index moves into the parameter, because the low bits of the part code are
    // needed for the character. An index of 3 becomes 0x60000.
    if (parameter)
        *parameter = (answer & 0xFFFFF) << 17;
    // Bit 20 tells kind 1 from kind 0, so the character index has to fit in the 20 bits below it.
    // Character 7 gives 0x3000007 or 0x3100007.
    return kPartGlyph + c + (kind == 1 ? 0x100000 : 0);
}

// Turns a part code from the hit tests back into a page point. The marker and baselines are worked
// out here; other codes go to GetPartLocation, whose found flag becomes the result. A null out
// still gets the true or false answer.
bool TextBlock::GetPartLocationOf(int32_t part, int32_t parameter, FixedPoint* out) {
    if (part == kPartSpecial3) {
        FixedPoint all[9];
        GetFramePoints(all, nullptr);
        if (out)
            *out = all[4];
        return true;
    }
    if ((part & kPartKindMask) == kPartBaseline) {
        const LineTable* lines = Lines();
        const int32_t index = part & 0xFFFFF;
        // The part may have been kept from before the text was composed again, so its index is
        // checked against the present table. On failure out is not written.
        if (!lines || index >= lines->GetCount())
            return false;
        LineDesc d;
        lines->GetLine(index, &d);
        FixedMatrix lm = PageMatrix(this);
        if (d.transform && d.transform->IsKindOf(classid::kXform)) {
            FixedMatrix own = static_cast<Xform*>(d.transform)->GetMatrix();
            MtxConcat(own, lm);
        }
        const FixedPoint p0 = MtxTransformPoint(lm, d.x, d.y);
        const FixedPoint p1 = MtxTransformPoint(lm, d.x + d.width, d.y);
        const Fixed along = FixedVectorLength(p1.x - p0.x, p1.y - p0.y);
        FixedPoint p = p0;
        // Reverses the fraction stored by HitTestPart: 16384 on a baseline of 200 gives a point 50
        // from p0 toward p1. A baseline of no length answers with its start.
        if (along > 0)
            FixedOffsetPoint(p1.x - p0.x, p1.y - p0.y, FixedMul(parameter, along), p0.x, p0.y, &p);
        if (out)
            *out = p;
        return true;
    }
    bool found = false;
    FixedPoint p{};
    GetPartLocation(part, &found, &p);
    if (out)
        *out = p;
    return found;
}

// Considers the four corners and four edge middles, not the marker. The slots here are numbered
// differently from those of GetFramePoints, so an index must not be carried from one to the other.
void TextBlock::NearestHandle(Fixed x, Fixed y, FixedPoint* out) {
    const FixedRect r = BlockBounds(this);
    const FixedMatrix m = PageMatrix(this);
    FixedPoint p[8];
    p[0] = MtxTransformPoint(m, r.x0, r.y0);
    p[1] = MtxTransformPoint(m, r.x1, r.y0);
    p[2] = MtxTransformPoint(m, r.x1, r.y1);
    p[3] = MtxTransformPoint(m, r.x0, r.y1);
    p[4] = Mid(p[0], p[1]);
    p[5] = Mid(p[0], p[3]);
    p[6] = Mid(p[1], p[2]);
    p[7] = Mid(p[2], p[3]);
    FixedPoint best = p[0];
    Fixed bestDistance = FixedVectorLength(p[0].x - x, p[0].y - y);
    for (int i = 1; i < 8; ++i) {
        Fixed distance = FixedVectorLength(p[i].x - x, p[i].y - y);
        // A handle above the point counts as a quarter farther away, which favours those level
        // with it or below. One 8 units above is weighed as 10 and loses to one 9 units below.
        if (p[i].y > y)
            distance += distance >> 2;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = p[i];
        }
    }
    if (out)
        *out = best;
}

// Names are compared by pointer, so this relies on PropKey giving the same MName for the same key.
bool TextBlock::IsPaintAttr(MName* name) {
    return name == PropKey(Key::kFill) || name == PropKey(Key::kStroke) || name == PropKey(Key::kContents);
}

// Returns 2 inside and 0 outside. The test works on the transformed corners, so it holds for
// turned or slanted frames.
int32_t TextBlock::FrameContains(FixedPoint point) {
    FixedPoint c[9];
    GetFramePoints(c, nullptr);
    // Inside the convex quadrilateral of corners 0..3: the same side of
    // every edge.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const FixedPoint& a = c[i];
        const FixedPoint& b = c[(i + 1) % 4];
        // The sign tells on which side of edge a to b the point lies. For a square from 0 to 10,
        // the point (5, 5) gives a positive value on all four edges, while (15, 5) turns negative
        // on the second. A mirrored frame flips all the signs together, which is why they are
        // compared with each other and not with a fixed one.
        const int64_t cross = static_cast<int64_t>(b.x - a.x) * (point.y - a.y) -
                              static_cast<int64_t>(b.y - a.y) * (point.x - a.x);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        // A point exactly on an edge's line takes no side there and leaves the decision to the
        // other edges, so the border counts as inside.
        if (s == 0)
            continue;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return 0;
    }
    return 2;
}

// ---- The character under a point and the bounds of a range

namespace {

// 0.75 in 16.16, the share of a line's height counted as lying above its baseline.
constexpr Fixed kThreeQuarters = 49152;
// The starting distance for the nearest-line searches, just under the 16.16 limit; a line must be
// closer than this to be chosen.
constexpr Fixed kFarAway = 32000 * kFixedOne;

struct BandLine {
    LineDesc d;
    PlacedLine placed;
};

// With a baseline at 100, height 12 and descent 3, the band runs from 97 to 109. InBand leaves out
// the bottom and takes in the top, so where two bands meet, a point on the shared edge falls in
// one of them.
Fixed BandTop(const LineDesc& d) { return d.y + FixedMul(d.height, kThreeQuarters); }
Fixed BandBottom(const LineDesc& d) { return d.y - d.descent; }
bool InBand(const LineDesc& d, Fixed y) { return y > BandBottom(d) && y <= BandTop(d); }

// The offset of the character whose box holds x (the count past the end,
// 0 before the start) and whether x lies on a character.
int32_t MeasureAt(const PlacedLine& placed, Fixed x, bool* on) {
    Fixed at = placed.x;
    *on = false;
    if (x < at)
        return 0;
    const int32_t n = static_cast<int32_t>(placed.advances.size());
    for (int32_t k = 0; k < n; ++k) {
        const Fixed advance = placed.advances[static_cast<size_t>(k)];
        // A boundary belongs to the character after it: with a start of 10 and advances of 5 and
        // 5, x = 15 gives offset 1, and x = 20 gives 2 with on left false.
        if (x < at + advance) {
            *on = true;
            return k;
        }
        at += advance;
    }
    return n;
}

}  // namespace

// Returns a character index in the text, or -1. With exactOnly the point must lie on a character;
// otherwise ever looser searches follow until one answers. allowEnd permits the position after a
// line's last character.
int32_t TextBlock::PointToChar(Object*, Fixed x, Fixed y, bool exactOnly, bool allowEnd) {
    const LineTable* lines = Lines();
    if (!GetText())
        return -1;
    const int32_t counted = lines ? lines->CountLines() : 0;
    if (counted == 0)
        return exactOnly ? -1 : GetTagInt(this, tag::kFirstChar);
    // release must outlive defaults, which PlaceComposedLine uses further down.
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    std::vector<LineDesc> all(static_cast<size_t>(counted));
    for (int32_t i = 0; i < counted; ++i)
        lines->GetLine(i, &all[static_cast<size_t>(i)]);
    // Past the last character of a line that ends a row, the index would be the next line's first
    // character. Without allowEnd it steps back: first 20, count 8 and offset 8 give 27, not 28.
    const auto trimmedOffset = [&](const LineDesc& d, int32_t offset) {
        return !allowEnd && offset == d.count && (d.flags & lineflag::kRowEnd) ? offset - 1 : offset;
    };
    const auto trimmedEnd = [&](const LineDesc& d) { return d.first + d.count - (allowEnd ? 0 : 1); };
    const auto gapAfter = [&](int32_t i) -> Fixed {
        const LineDesc& d = all[static_cast<size_t>(i)];
        if (!(d.flags & lineflag::kTabSegment) || (d.flags & lineflag::kRowEnd) || i + 1 >= counted)
            return 0;
        const LineDesc& next = all[static_cast<size_t>(i) + 1];
        // The empty space up to the next segment on the same baseline. A segment at 10 with width
        // 30, followed by one at 60, has a gap of 20.
        return next.y == d.y && next.x > d.x ? next.x - d.width - d.x : 0;
    };
    // 1. A line whose band holds the point.
    for (int32_t i = 0; i < counted; ++i) {
        const LineDesc& d = all[static_cast<size_t>(i)];
        if (!InBand(d, y))
            continue;
        const Fixed g = gapAfter(i);
        const PlacedLine placed = PlaceComposedLine(GetText(), d, defaults);
        bool on = false;
        const int32_t offset = MeasureAt(placed, x, &on);
        if (on)
            return d.first + trimmedOffset(d, offset);
        if (exactOnly)
            continue;
        if (!allowEnd && offset < 1)
            continue;
        const Fixed rel = x - d.x;
        // The gap after a tab segment is shared out. With width 30 and gap 20, a point less than
        // 40 from the segment's start gives its last character, and one from 40 up to 50 gives the
        // first character of what follows.
        if (offset > 0 && rel >= 0 && rel < d.width + g)
            return d.first + trimmedOffset(d, offset) - (g > 0 && rel < d.width + g / 2 ? 1 : 0);
    }
    // 2. Only exact hits wanted.
    if (exactOnly)
        return -1;
    const int32_t columns = std::max(GetTagInt(this, tag::kColumns), 1);
    // Cells are told apart by the left edge of their column, so a line belongs to the point's cell
    // when ColumnLeftAt gives the same value for both.
    const Fixed pointColumn = ColumnLeftAt(x);
    const auto inCell = [&](const LineDesc& d) { return columns <= 1 || ColumnLeftAt(d.x) == pointColumn; };
    // 3. The nearest line of the band.
    {
        Fixed best = kFarAway;
        int32_t answer = -1;
        // The search stops once a line spans x, since no distance can beat zero. On equal
        // distances the earlier line stays.
        for (int32_t i = 0; i < counted && best > 0; ++i) {
            const LineDesc& d = all[static_cast<size_t>(i)];
            if (!InBand(d, y) || !inCell(d))
                continue;
            int32_t candidate = d.first;
            // A tab segment is split at half its natural width: to the right of that the answer is
            // its end, otherwise its first character.
            if ((d.flags & lineflag::kTabSegment) && x > d.boxLeft + d.naturalWidth / 2)
                candidate = trimmedEnd(d);
            const Fixed distance = x < d.x ? d.x - x : x > d.x + d.width ? x - d.x - d.width : 0;
            if (distance < best) {
                best = distance;
                answer = candidate;
            }
        }
        // A line farther off than half the row width is not accepted here and leaves the choice to
        // the wider search below.
        if (answer >= 0 && best < GetTagFixed(this, tag::kRowWidth) / 2)
            return answer;
    }
    // 4. and 5. The nearest line of the cell, then of the block.
    const auto nearest = [&](bool cellOnly, int32_t start) {
        Fixed best = kFarAway;
        int32_t answer = start;
        for (int32_t i = 0; i < counted; ++i) {
            const LineDesc& d = all[static_cast<size_t>(i)];
            if (cellOnly && !inCell(d))
                continue;
            int32_t candidate = d.first;
            Fixed refX = x > d.boxLeft ? x : d.x;
            if (x > d.boxRight) {
                candidate = trimmedEnd(d);
                refX = d.boxRight;
            }
            Fixed refY = d.y;
            if (y > BandTop(d)) {
                refY = BandTop(d);
            } else if (y <= BandBottom(d)) {
                refY = BandBottom(d);
                candidate = trimmedEnd(d);
            }
            const Fixed distance = FixedVectorLength(x - refX, y - refY);
            if (distance < best) {
                best = distance;
                answer = candidate;
            }
        }
        return answer;
    };
    // A cell without lines gives -1. The second search then covers the whole block and starts from
    // the block's first character, so it has an answer even if no line is near enough.
    if (const int32_t inTheCell = nearest(true, -1); inTheCell >= 0)
        return inTheCell;
    return nearest(false, GetTagInt(this, tag::kFirstChar));
}

// Gives the upright page rectangle around the characters from start on, or the caret's when count
// is not positive. It stays empty when there is no text, no line table or no line touched by the
// range.
void TextBlock::GetRangeBounds(FixedRect* out, int32_t start, int32_t count) {
    *out = kEmptyFixedRect;
    const LineTable* lines = Lines();
    if (!lines || !GetText())
        return;
    const int32_t first = GetTagInt(this, tag::kFirstChar);
    // Summed in 64 bits so that a very large count, meant as "to the end", can't overflow.
    const int64_t end = static_cast<int64_t>(start) + std::max(count, 0);
    // A range over all the composed text takes the block's own box and skips the walk through the
    // lines.
    if (start <= first && end >= static_cast<int64_t>(first) + GetTagInt(this, tag::kComposedCount)) {
        GetBBox(1, out);
        return;
    }
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    bool any = false;
    FixedRect r{};
    for (int32_t i = 0; i < lines->CountLines(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        const int64_t lineEnd = static_cast<int64_t>(d.first) + d.count;
        if (!(start < lineEnd && (d.first < end || (d.first == end && count <= 0))))
            continue;
        FixedRect box{};
        if (count <= 0) {
            // A caret: the position's x, from below the descent to three
            // quarters of the height, widened on both sides.
            const PlacedLine placed = PlaceComposedLine(GetText(), d, defaults);
            const Fixed x = placed.x + placed.OffsetOf(std::max(start - d.first, 0));
            // Half the caret's width grows with the line but is at least one unit: a height of 144
            // gives 2.
            const Fixed w = std::max<Fixed>(d.height / 72, kFixedOne);
            box = FixedRect{x - w, BandBottom(d), x + w, BandTop(d)};
        } else if (start <= d.first && end >= lineEnd) {
            // A line the range covers whole: its ink box.
            box = FixedRect{d.boxLeft, d.boxBottom, std::max(d.boxRight, d.x + d.width), d.boxTop};
        } else {
            // A part of a line: the boxes of its characters in the range,
            // over the line's ink height.
            const PlacedLine placed = PlaceComposedLine(GetText(), d, defaults);
            const int32_t from = static_cast<int32_t>(std::max<int64_t>(start, d.first)) - d.first;
            const int32_t to = static_cast<int32_t>(std::min<int64_t>(end, lineEnd)) - d.first;
            const Fixed x0 = placed.x + placed.OffsetOf(from);
            // Characters without width still get a box a quarter of a unit wide.
            const Fixed x1 = std::max(placed.x + placed.OffsetOf(to), x0 + kFixedOne / 4);
            box = FixedRect{x0, std::min(d.boxBottom, BandBottom(d)), x1, std::max(d.boxTop, BandTop(d))};
        }
        // The first box is copied, not united, so the zero rectangle that r starts with doesn't
        // pull the result toward the origin.
        if (!any)
            r = box;
        else
            FixedRectUnion(r, box, r);
        any = true;
    }
    if (!any)
        return;
    const Fixed contentTop = GetTagFixed(this, tag::kOriginY) - GetTagFixed(this, tag::kInsetTop);
    // An overhang of less than 5 units above the content's top is cut off. With the top at 700,
    // 703 becomes 700 but 706 stays.
    if (r.y1 > contentTop && r.y1 - contentTop < 5 * kFixedOne)
        r.y1 = contentTop;
    const FixedMatrix m = PageMatrix(this);
    FixedPoint corners[4];
    // The page matrix may turn the rectangle, so all four corners are mapped and an upright
    // rectangle is spread around them.
    MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners);
    FixedRect page{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners)
        FixedRectExtend(page, c);
    *out = page;
}

// ---- The frame as an outline, and hits inside it

void TextBlock::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    // A rectangular column drawn or written without its border has no
    // outline for that one call (its fill and stroke stay unpainted).
    if (IsKindOf(classid::kTextColumn) && GetTagBool(this, tag::kBorderless))
        return;
    const FixedRect r = BlockBounds(this);
    FixedMatrix m = kIdentityMatrix;
    GetBlockMatrix(&m);
    if (matrix)
        MtxConcat(*matrix, m);
    // The outline starts at the (x1, y1) corner, not at corner 0 of GetFramePoints, and goes round
    // through (x0, y1).
    const FixedPoint p[4] = {MtxTransformPoint(m, r.x1, r.y1), MtxTransformPoint(m, r.x0, r.y1),
                             MtxTransformPoint(m, r.x0, r.y0), MtxTransformPoint(m, r.x1, r.y0)};
    sink.MoveTo(p[0].x, p[0].y);
    for (int i = 1; i < 4; ++i)
        sink.LineTo(p[i].x, p[i].y);
    sink.ClosePath();
}

// The fill rule comes from the block's path when it has one; a plain frame uses the nonzero rule.
bool TextBlock::UsesNonZeroRule() {
    if (auto* shape = ObjectCast<Path>(GetPath()))
        return !shape->IsEvenOdd();
    return true;
}

int16_t TextBlock::HitsPoint(HitRequest& request) {
    // The frame as a figure first (its stroke, its fill), then anywhere
    // inside the frame, then near it within the request's tolerance.
    if (const int16_t figure = FigureHitsPoint(this, request); figure != 0)
        return figure;
    FixedMatrix own = kIdentityMatrix;
    FixedMatrix inverse = kIdentityMatrix;
    // A block matrix that can't be inverted means no hit. When GetBlockMatrix reports false, the
    // inverse stays the identity and the point is tested as given.
    if (GetBlockMatrix(&own) && !MtxInvert(own, inverse))
        return 0;
    // Taking the point into block space lets a plain rectangle test, edges included, serve for a
    // turned frame too.
    const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
    const FixedRect r = BlockBounds(this);
    if (p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1)
        return 2;
    return TextFormatter::HitsPoint(request);
}

// Unlike HitsPoint, this uses no tolerance and ends with FrameContains, so a point outside the
// frame that misses the figure gives 0.
int32_t TextBlock::HitInterior(FixedPoint point) {
    HitRequest request;
    request.x = point.x;
    request.y = point.y;
    request.tolerance = 0;
    request.mode = 3;
    if (const int16_t figure = FigureHitsPoint(this, request); figure != 0)
        return figure;
    return FrameContains(point);
}

// ---- The ruler's origin and the highlight's bounds

bool TextBlock::GetRulerOrigin(FixedPoint* out) {
    if (!out)
        return false;
    // y is written before the check for lines, so on a false return for want of lines out has a
    // new y but its old x.
    out->y = GetTagFixed(this, tag::kOriginY) - GetTagFixed(this, tag::kInsetTop);
    const LineTable* lines = Lines();
    const int32_t counted = lines ? lines->CountLines() : 0;
    if (counted == 0)
        return false;
    int32_t start = 0, length = 0;
    if (TString* text = GetText(); !text || !text->GetSelection(&start, &length))
        start = 0;
    LineDesc d;
    // The last line is the fallback for a selection that starts at the end of the text, where no
    // line ends beyond it.
    int32_t chosen = counted - 1;
    for (int32_t i = 0; i < counted; ++i) {
        lines->GetLine(i, &d);
        if (d.first + d.count > start) {
            chosen = i;
            break;
        }
    }
    lines->GetLine(chosen, &d);
    // The ruler starts at the column's left edge, not at the line's x, so an indented or centred
    // line doesn't shift it.
    out->x = ColumnLeftAt(d.x);
    return true;
}

// Like GetRangeBounds, but built from line bands and not ink boxes, so the highlight has the same
// height however far the glyphs reach.
void TextBlock::GetSelectionBounds(FixedRect* out, int32_t start, int32_t count) {
    *out = kEmptyFixedRect;
    const LineTable* lines = Lines();
    if (!lines || !GetText())
        return;
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const int64_t end = static_cast<int64_t>(start) + std::max(count, 0);
    bool any = false;
    FixedRect r{};
    for (int32_t i = 0; i < lines->CountLines(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        const int64_t lineEnd = static_cast<int64_t>(d.first) + d.count;
        if (!(start < lineEnd && (d.first < end || (d.first == end && count <= 0))))
            continue;
        const PlacedLine placed = PlaceComposedLine(GetText(), d, defaults);
        const int32_t from = static_cast<int32_t>(std::max<int64_t>(start, d.first)) - d.first;
        const Fixed x0 = placed.x + placed.OffsetOf(from);
        // When the range runs to the line's end or beyond, the box extends to the line's composed
        // width; otherwise it stops at the range's last character.
        Fixed x1 = end >= lineEnd ? d.x + d.width
                                  : placed.x + placed.OffsetOf(static_cast<int32_t>(end - d.first));
        FixedRect box{x0, BandBottom(d), std::max(x0, x1), BandTop(d)};
        if (count <= 0) {
            // An empty range: a thin box 0.1 pt on each side.
            box.x0 = x0 - 6553;
            box.x1 = x0 + 6553;
        }
        // A line with a matrix of its own (a glyph set along a path) is
        // highlighted turned with it: its box goes through that matrix.
        if (d.transform && d.transform->IsKindOf(classid::kXform)) {
            const FixedMatrix own = static_cast<Xform*>(d.transform)->GetMatrix();
            FixedPoint turned[4];
            MtxTransformRect(own, box.x0, box.y0, box.x1, box.y1, turned);
            box = FixedRect{turned[0].x, turned[0].y, turned[0].x, turned[0].y};
            for (const FixedPoint& c : turned)
                FixedRectExtend(box, c);
        }
        if (!any)
            r = box;
        else
            FixedRectUnion(r, box, r);
        any = true;
    }
    if (!any)
        return;
    if (!IsKindOf(classid::kTFOnPath)) {
        Fixed contentTop = GetTagFixed(this, tag::kOriginY);
        if (!IsKindOf(classid::kTextInPath))
            contentTop -= GetTagFixed(this, tag::kInsetTop);
        // The highlight is cut at the top of the content; text in a path has no inset taken off,
        // and text on a path isn't cut at all. y1 is settled first, so that y0 can then be held at
        // or below it and the rectangle can't turn upside down.
        r.y1 = std::min(r.y1, contentTop);
        r.y0 = std::min(r.y0, r.y1);
    }
    const FixedMatrix m = PageMatrix(this);
    FixedPoint corners[4];
    MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners);
    FixedRect page{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners)
        FixedRectExtend(page, c);
    *out = page;
}

}  // namespace iw
