/*
 * Turns one tip and one flattened outline into a group of artwork. Generate seeds the random
 * streams, measures the path and hangs a run on the tip; the value methods and both layouts read
 * that run, so they work only while Generate is active. A stretch tip builds a straight row along
 * x, scales it to the layout length, then bends its outlines or, without followPath, fits each
 * copy as a rigid piece. A repeat tip walks the path and sets down instances. BrushFrameAt turns a
 * distance into a place for both; row x values must first be divided by layoutFactor, repeat
 * positions are path distances already.
 */
#include "symbols/BrushPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "Core/Db/CompositePath.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/ElementTypes.h"
#include "symbols/Brush.h"
#include "text/composition/TextBlock.h"

namespace iw {

namespace brushplace_detail {

constexpr uint16_t kCopyOptions = kXformFills | kXformStrokes | kXformContents | kXformMapped;
// Leaves out the stroke option that kCopyOptions has: the stretch of a whole row is usually uneven
// in x and y, and strokes are not asked to follow it.
constexpr uint16_t kRowOptions = kXformFills | kXformContents | kXformMapped;

// A polyline can hold several subpaths; a point with both coordinates at the marker value stands
// between them and is no place on the path.
bool IsSeparator(const FixedPoint& p) {
    return p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator;
}

double Len(double x, double y) {
    return std::sqrt(x * x + y * y);
}

void TransformBy(Element* element, const FixedMatrix& m, uint16_t options) {
    TransformRecord record;
    record.matrix = m;
    record.options = options;
    element->Transform(record, kPartWhole, 0);
}

FixedRect BoxOf(Element* element) {
    FixedRect box{};
    element->GetBBox(0, &box);
    return box;
}

// The copy is detached from the source's parent, so that it can be transformed and added to a new
// group without touching the symbol's artwork. A failed clone raises instead of giving null, which
// lets callers use the answer unchecked.
OPtr<Element> CloneOf(Element* element) {
    OPtr<Element> copy(static_cast<Element*>(element->Clone()));
    if (!copy)
        Raise(err::kMemory);
    copy->SetParent(nullptr);
    return copy;
}

}  // namespace brushplace_detail
using namespace brushplace_detail;

// One step of x * 48271 mod 2147483647, split into quotient and remainder so that both products
// fit 32 bits. For example 44488 gives 0 - 3399, which is lifted by the modulus to 2147480248. A
// state of 0 becomes 2147483647 and stays there, so a stream needs a start other than 0 to vary.
// Changing the constants changes the artwork of every stored seed.
int32_t AdvanceRandom(int32_t x) {
    constexpr int32_t kModulus = 2147483647;
    constexpr int32_t kQuotient = 44488;   // modulus div 48271
    constexpr int32_t kRemainder = 3399;   // modulus mod 48271
    int32_t next = 48271 * (x % kQuotient) - kRemainder * (x / kQuotient);
    if (next <= 0)
        next += kModulus;
    return next;
}

void MeasureBrushPath(BrushTipRun& run) {
    const PathBuilderBuffer& b = *run.polyline;
    // The 16.16 total is only a marker when it overflowed, so the length is summed again in
    // doubles from the single pieces, which still fit.
    if (b.totalLength == kPathBuilderLengthOverflow) {
        double sum = 0;
        for (int32_t i = 0; i + 1 < b.count && i < static_cast<int32_t>(b.lengths.size()); ++i)
            sum += FixedToDouble(b.lengths[static_cast<size_t>(i)]);
        run.length = sum;
    } else {
        run.length = FixedToDouble(b.totalLength);
    }
    // Rows are laid out in 16.16, so a longer path is laid out on a shortened scale. A path twice
    // the limit gets factor 0.5: row position 100 then stands for path distance 200. length stays
    // the true length in both cases.
    if (run.length >= kBrushLayoutLimit) {
        run.layoutLength = DoubleToFixed(kBrushLayoutLimit);
        run.layoutFactor = kBrushLayoutLimit / run.length;
    } else {
        run.layoutLength = b.totalLength;
        run.layoutFactor = 1.0;
    }
}

// Walks the points comparing the arc travelled since the last cut with the straight chord back to
// it. For a right angle from (0,0) over (10,0) to (10,10) the arc is 20 and the chord 14.14, a
// ratio of 1.41. The cuts are rising 16.16 positions in layout units, from 0 to the end; a path
// without length gets none.
void FindBrushCorners(BrushTipRun& run) {
    const PathBuilderBuffer& b = *run.polyline;
    run.cuts.clear();
    if (b.count < 2 || b.totalLength == 0)
        return;
    run.cuts.push_back(0);
    const auto& pts = b.points;
    size_t start = 0, previous = 0;
    double arc = 0, previousArc = 0;  // 16.16 units
    double pos = 0;
    const double factor = FixedToDouble(DoubleToFixed(run.layoutFactor));
    int32_t i = 1;
    while (i < b.count) {
        const FixedPoint& p = pts[static_cast<size_t>(i)];
        const FixedPoint& s = pts[start];
        arc += static_cast<double>(b.lengths[static_cast<size_t>(i - 1)]);
        // A separator or a point on the current start has no chord to
        // judge by: it is no corner.
        const double chord = IsSeparator(p) || IsSeparator(s)
                                 ? 0
                                 : Len(static_cast<double>(p.x) - s.x, static_cast<double>(p.y) - s.y);
        const double ratio = chord > 0 ? arc / chord : 0;
        // The cut goes at the point before the one that showed the bend. Requiring that point to
        // lie past the start makes each stretch at least one piece long; without it the loop would
        // restart at the same place forever.
        if (ratio > kBrushBendRatio && previous != start) {
            pos += previousArc * factor;
            if (ratio > kBrushCornerRatio) {
                // A sharp corner gets two cuts, one unit (65536) before and one after it, so that
                // bent artwork turns within a short piece there; a gentler bend gets a single one.
                run.cuts.push_back(static_cast<Fixed>(pos - 65536.0));
                run.cuts.push_back(static_cast<Fixed>(pos + 65536.0));
            } else {
                run.cuts.push_back(static_cast<Fixed>(pos));
            }
            // The walk restarts at the cut without advancing i, since the current point must be
            // judged again from the new start.
            start = previous;
            arc = 0;
            previousArc = 0;
            continue;
        }
        previous = static_cast<size_t>(i);
        previousArc = arc;
        ++i;
    }
    // The end is added unless the last cut already lies exactly on it.
    if (static_cast<double>(run.layoutLength) != pos)
        run.cuts.push_back(run.layoutLength);
}

// Gives the matrix that carries the origin to path distance p and, on request, turns the x axis
// into the direction of travel. Distances outside the path are measured on from its first or last
// point along the nearest direction, because artwork handles can reach beyond the ends.
FixedMatrix BrushFrameAt(const PathBuilderBuffer& b, double p, bool withRotation) {
    FixedMatrix m = kIdentityMatrix;
    if (b.count < 1)
        return m;
    const auto& pts = b.points;
    const int32_t segments = b.count - 1;
    double travelled = 0;
    int32_t seg = 0;
    FixedPoint start = pts[0];
    // The direction of a piece; pieces touching a subpath separator have
    // none of their own and keep the last one found.
    Fixed dx = 0, dy = 0;
    auto take = [&](int32_t i) {
        if (i < 0 || i >= segments)
            return;
        const FixedPoint& a = pts[static_cast<size_t>(i)];
        const FixedPoint& c = pts[static_cast<size_t>(i + 1)];
        if (!IsSeparator(a) && !IsSeparator(c) && (a.x != c.x || a.y != c.y)) {
            dx = c.x - a.x;
            dy = c.y - a.y;
        }
    };
    // Finds the first usable direction beforehand, so that p at or below 0, for which the walk
    // below does not run, still has one.
    for (int32_t i = 0; i < segments && dx == 0 && dy == 0; ++i)
        take(i);
    while (p > 0 && seg < segments) {
        const double end = travelled + FixedToDouble(b.lengths[static_cast<size_t>(seg)]);
        take(seg);
        // Well inside a piece the distance is measured from its start. Within 0.02 of its end it
        // is measured back from the end point: on a piece 10 long, p = 5 goes 5 forward from the
        // start, p = 9.99 goes 0.01 back from the end. The direction is this piece's in both
        // cases.
        if (p + 0.02 < end)
            break;
        travelled = end;
        const FixedPoint& next = pts[static_cast<size_t>(seg + 1)];
        // A separator is not taken as a starting point, and the walk does not stop on one while
        // pieces remain, so the next subpath's first point can take over.
        if (!IsSeparator(next))
            start = next;
        if (seg == segments - 1 || (p <= end && !IsSeparator(next)))
            break;
        ++seg;
    }
    FixedPoint at{};
    FixedOffsetPoint(dx, dy, DoubleToFixed(p - travelled), start.x, start.y, &at);
    if (withRotation)
        MtxSetRotate(m, FixedVectorAngle(dx, dy));
    FixedMatrix move = kIdentityMatrix;
    MtxSetTranslate(move, at.x, at.y);
    // MtxConcat leaves the product in its second argument with the first applied first: turn about
    // the origin, then move. The other order would swing the place itself around the origin.
    MtxConcat(m, move);
    return move;
}

// --- Random and varied values

Fixed BrushTip::RandomBetween(Fixed a, Fixed b, int stream) {
    // Each call moves the stream on by one, so the number of calls decides what later copies get;
    // an extra call for one quantity changes that quantity in all following copies. The state
    // becomes a fraction f of 1.0: with a = 50, b = 150 and f = 0.5 the answer is 100. Span and
    // product are 64-bit because the difference of two 16.16 values can exceed 32 bits.
    int32_t& state = run_->random[stream];
    state = AdvanceRandom(state);
    const Fixed f = DoubleToFixed(static_cast<double>(state) / 2147483648.0);
    const int64_t span = std::llabs(static_cast<int64_t>(b) - a);
    return static_cast<Fixed>(a + ((static_cast<int64_t>(f) * span) >> 16));
}

Fixed BrushTip::PerCopy(int32_t vary, Fixed first, Fixed second, int32_t i, int stream, Fixed other) {
    // The stream moves only in the random case. The special mode falls to the default, since its
    // effect is made elsewhere (TaperAt, OffsetAt) and the copy itself takes the neutral value
    // passed as other.
    switch (vary) {
    case kBrushVaryFixed:
        return first;
    case kBrushVaryRandom:
        return RandomBetween(first, second, stream);
    case kBrushVaryLinear: {
        // A single copy has no steps, and count - 1 would divide by zero. With 100 to 200 over
        // five copies the step is 25, so copy 0 gets 100 and copy 4 gets 200.
        if (count <= 1)
            return first;
        const int64_t step = (static_cast<int64_t>(second) - first) / (count - 1);
        return static_cast<Fixed>(first + step * i);
    }
    default:
        return other;
    }
}

// Size, offset and spacing are kept in percent and answered as factors: 150.0 becomes 1.5. The
// stream numbers (size 4, angle 2, offset 3, spacing 1) are part of the result, because a stored
// seed must keep giving the same artwork.
Fixed BrushTip::ScaleForCopy(int32_t i) {
    return PerCopy(scaleMode, scaleFirst, scaleSecond, i, 4, 100 * kFixedOne) / 100;
}
// The angle is no percentage, so unlike the other three it is not divided by 100.
Fixed BrushTip::AngleForCopy(int32_t i) {
    return PerCopy(angleMode, angleFirst, angleSecond, i, 2, 0);
}
Fixed BrushTip::OffsetForCopy(int32_t i) {
    return PerCopy(offsetMode, offsetFirst, offsetSecond, i, 3, 0) / 100;
}
Fixed BrushTip::SpacingForCopy(int32_t i) {
    return PerCopy(spacingMode, spacingFirst, spacingSecond, i, 1, 100 * kFixedOne) / 100;
}

namespace brushplace_detail {
Fixed LinearAt(Fixed first, Fixed second, double x, double length) {
    // Interpolates in doubles, as the position may exceed the 16.16 range. From 100 to 200 on a
    // path 400 long, x = 100 gives 125; a path without length gives the first value.
    const double along = length > 0 ? (static_cast<double>(second) - first) * x / length : 0;
    return static_cast<Fixed>(first + static_cast<int64_t>(along));
}
}  // namespace brushplace_detail
using namespace brushplace_detail;

Fixed BrushTip::ScaleAt(double x) {
    // A repeat tip does not know its number of copies beforehand, so a linear change runs over the
    // path distance instead of the copy index. For the other modes the index has no influence and
    // 0 serves.
    if (scaleMode == kBrushVaryLinear)
        return LinearAt(scaleFirst, scaleSecond, x, run_->length) / 100;
    return ScaleForCopy(0);
}
Fixed BrushTip::AngleAt(double x) {
    if (angleMode == kBrushVaryLinear)
        return LinearAt(angleFirst, angleSecond, x, run_->length);
    return AngleForCopy(0);
}
Fixed BrushTip::OffsetAt(double x) {
    if (offsetMode == kBrushVaryLinear)
        return LinearAt(offsetFirst, offsetSecond, x, run_->length) / 100;
    if (offsetMode == kBrushVarySpecial && mode == kBrushTipRepeat) {
        // The two values bound a band that widens or narrows along the path, and the offset is
        // drawn on either side of the line. From 0 to 100 percent, halfway along, c is 0.5 and the
        // draw lies between -0.5 and 0.5. Taking the absolute value keeps the lower bound below
        // the upper one.
        const Fixed c = std::abs(LinearAt(offsetFirst, offsetSecond, x, run_->length) / 100);
        return RandomBetween(-c, c, 3);
    }
    return OffsetForCopy(0);
}
Fixed BrushTip::SpacingAt(double x) {
    if (spacingMode == kBrushVaryLinear)
        return LinearAt(spacingFirst, spacingSecond, x, run_->length) / 100;
    return SpacingForCopy(0);
}

// The height factor at a row position, used while bending. A taper from 100 to 0 gives 0.75 at a
// quarter of the path. x is in layout units and is first brought back to a path distance, because
// length is the true length.
double BrushTip::TaperAt(Fixed x) const {
    if (scaleMode != kBrushVarySpecial || !run_ || run_->length <= 0)
        return 1.0;
    const double p = FixedToDouble(x) / run_->layoutFactor;
    const double first = FixedToDouble(scaleFirst), second = FixedToDouble(scaleSecond);
    return (first + (second - first) * p / run_->length) / 100.0;
}

// --- Generation

struct BrushTipRunScope {
    BrushTip& tip;
    // The run lives on Generate's stack. The destructor clears the pointer on a normal return and
    // on an exception alike, so the tip does not keep the address of a finished run; a copied
    // scope would clear it too early.
    BrushTipRunScope(BrushTip& t, BrushTipRun* run) : tip(t) { tip.run_ = run; }
    ~BrushTipRunScope() { tip.run_ = nullptr; }
    BrushTipRunScope(const BrushTipRunScope&) = delete;
    BrushTipRunScope& operator=(const BrushTipRunScope&) = delete;
};

OPtr<Group> BrushTip::Generate(const PathBuilderBuffer& polyline, int32_t seed, Fixed strokeScale) {
    if (!symbol_ || polyline.count < 2)
        return {};
    BrushTipRun run;
    // The five streams start at consecutive values, seed to seed + 4. The sum is made unsigned
    // because a seed near the top of the range would otherwise overflow a signed integer.
    for (int k = 0; k < 5; ++k)
        run.random[k] = static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(k));
    run.strokeScale = strokeScale;
    run.polyline = &polyline;
    BrushTipRunScope scope(*this, &run);
    MeasureBrushPath(run);
    try {
        if (mode == kBrushTipStretch)
            return GenerateStretched();
        if (mode == kBrushTipRepeat)
            return GenerateRepeated();
    } catch (const ExceptionRec&) {
    }
    return {};
}

// Lines the copies up along x from 0, each centred on y = 0 apart from its offset. A copy 40 wide
// with spacing 1.5 puts the next one at 60. The offset is a share of the source's own height,
// before the copy is scaled.
void BrushTip::BuildRow(Group* row, Element* source) {
    FixedRect sb = BoxOf(source);
    const Fixed h = sb.y1 - sb.y0;
    int64_t x = 0;
    for (int32_t i = 0; i < count; ++i) {
        OPtr<Element> copy = CloneOf(source);
        // A tapered tip that follows the path gets its size point by point from TaperAt while
        // bending; scaling the copies here as well would apply a size twice.
        if (!(scaleMode == kBrushVarySpecial && followPath)) {
            const Fixed s = ScaleForCopy(i);
            FixedMatrix m = kIdentityMatrix;
            MtxSetScale(m, s, s);
            TransformBy(copy.get(), m, kCopyOptions);
        }
        if (const Fixed angle = AngleForCopy(i)) {
            FixedMatrix m = kIdentityMatrix;
            MtxSetRotate(m, angle);
            TransformBy(copy.get(), m, kCopyOptions);
        }
        const Fixed ty = FixedMul(h, OffsetForCopy(i));
        // Measured after scaling and turning, so the left edge, the middle and the advance are
        // those of the copy as it will appear.
        const FixedRect b = BoxOf(copy.get());
        FixedMatrix move = kIdentityMatrix;
        MtxSetTranslate(move, static_cast<Fixed>(x - b.x0),
                        static_cast<Fixed>(ty - (static_cast<int64_t>(b.y0) + b.y1) / 2));
        TransformBy(copy.get(), move, kCopyOptions);
        x += FixedMul(b.x1 - b.x0, SpacingForCopy(i));
        // 0x7FFF0000 is 32767.0, the greatest whole value of a 16.16 coordinate. When the advance
        // leaves the range the row ends, and the copy that caused it is not added.
        if (x < 0 || x > 0x7FFF0000)
            break;
        row->AddElem(copy.get(), true);
    }
}

OPtr<Group> BrushTip::GenerateStretched() {
    OPtr<Group> row(NewGroup());
    if (followPath) {
        // The cuts must be ready before BendElement runs, as BendOutline splits the artwork at
        // them. Rigid placement does not read them.
        FindBrushCorners(*run_);
        if (!symbol_->GetContents())
            return {};
        // Bending rewrites outlines, so the row is built from the symbol's contents themselves;
        // the rigid row below can use instances of the symbol.
        BuildRow(row.get(), symbol_->GetContents());
    } else {
        OPtr<SymbolInstance> instance(NewSymbolInstance(symbol_));
        BuildRow(row.get(), instance.get());
    }
    if (row->GetCount() == 0)
        return {};
    const FixedRect box = BoxOf(row.get());
    const Fixed width = box.x1 - box.x0;
    // A row without width cannot be stretched: the division below needs a divisor above 0.
    if (width <= 0)
        return {};
    FixedMatrix stretch = kIdentityMatrix;
    // Only the length adapts to the path; the height follows the stroke scale. A row 200 wide on a
    // path 600 long is stretched three times in x.
    MtxSetScale(stretch, FixedDiv(run_->layoutLength, width), run_->strokeScale);
    TransformBy(row.get(), stretch, kRowOptions);
    if (!followPath) {
        PlaceRigid(row.get());
        return row;
    }
    OPtr<Element> bent = BendElement(row.get());
    auto* group = ObjectCast<Group>(bent.get());
    return OPtr<Group>(group);
}

// Sets each copy on the chord between the path places under its left and right edges. Its length
// is scaled to the chord while its height stays: a copy 10 wide whose edges land 8 apart is scaled
// by 0.8 in x. Copies without width or with both edges on one place are passed over, since both
// lengths are divisors below.
void BrushTip::PlaceRigid(Group* row) {
    for (int16_t i = 0; i < row->GetCount(); ++i) {
        Element* child = row->GetElem(i);
        const FixedRect b = BoxOf(child);
        const Fixed w = b.x1 - b.x0;
        if (w <= 0)
            continue;
        const FixedMatrix f0 = BrushFrameAt(*run_->polyline, FixedToDouble(b.x0) / run_->layoutFactor, false);
        const FixedMatrix f1 = BrushFrameAt(*run_->polyline, FixedToDouble(b.x1) / run_->layoutFactor, false);
        const FixedPoint p0 = MtxTransformPoint(f0, 0, 0);
        const FixedPoint p1 = MtxTransformPoint(f1, 0, 0);
        const double ddx = FixedToDouble(p1.x) - FixedToDouble(p0.x);
        const double ddy = FixedToDouble(p1.y) - FixedToDouble(p0.y);
        const double d = Len(ddx, ddy);
        if (d <= 0)
            continue;
        FixedMatrix m = kIdentityMatrix;
        // The left edge goes to x = 0 first, so that scaling and turning act about the point that
        // finally lands on p0. y is kept, because it is the distance from the path.
        MtxSetTranslate(m, -b.x0, 0);
        FixedMatrix scale = kIdentityMatrix;
        MtxSetScale(scale, DoubleToFixed(d / FixedToDouble(w)), kFixedOne);
        MtxConcat(m, scale);
        FixedMatrix turn = kIdentityMatrix;
        // The chord divided by its length already is the cosine and sine of the turn, so no angle
        // has to be computed.
        MtxSetValues(turn, DoubleToFixed(ddx / d), DoubleToFixed(ddy / d), DoubleToFixed(-ddy / d),
                     DoubleToFixed(ddx / d), 0, 0);
        MtxConcat(scale, turn);
        FixedMatrix to = kIdentityMatrix;
        MtxSetTranslate(to, p0.x, p0.y);
        MtxConcat(turn, to);
        TransformBy(child, to, kCopyOptions);
    }
}

OPtr<Group> BrushTip::GenerateRepeated() {
    OPtr<Group> row(NewGroup());
    double x = 0;
    // x is a true path distance in doubles and needs no layout factor, so this mode also covers
    // paths longer than the row limit. A path without length gives no copy and thus null.
    while (x < run_->length) {
        OPtr<SymbolInstance> copy(NewSymbolInstance(symbol_));
        const FixedRect b0 = BoxOf(copy.get());
        // The height before scaling: the offset follows the stroke scale but not the size
        // variation of the single copy.
        const Fixed h = b0.y1 - b0.y0;
        const Fixed s = FixedMul(ScaleAt(x), run_->strokeScale);
        FixedMatrix m = kIdentityMatrix;
        MtxSetScale(m, s, s);
        TransformBy(copy.get(), m, kCopyOptions);
        const FixedRect b = BoxOf(copy.get());
        // The width is taken after scaling but before turning, so a rotated copy takes the same
        // room along the path as an upright one.
        const Fixed advance = FixedMul(b.x1 - b.x0, SpacingAt(x));
        if (const Fixed angle = AngleAt(x)) {
            FixedMatrix r = kIdentityMatrix;
            MtxSetRotate(r, angle);
            TransformBy(copy.get(), r, kCopyOptions);
        }
        const Fixed off = FixedMul(FixedMul(OffsetAt(x), run_->strokeScale), h);
        if (followPath) {
            FixedMatrix t = kIdentityMatrix;
            // The offset is applied before the frame, so it is turned with the path and acts
            // across the direction of travel. The symbol's own origin, not the middle of its box,
            // is what lands on the line.
            MtxSetTranslate(t, 0, off);
            FixedMatrix frame = BrushFrameAt(*run_->polyline, x, true);
            MtxConcat(t, frame);
            TransformBy(copy.get(), frame, kCopyOptions);
        } else {
            // Without followPath the frame only moves, so the offset acts along the element's y
            // axis whatever the path's direction.
            const FixedPoint at = MtxTransformPoint(BrushFrameAt(*run_->polyline, x, false), 0, off);
            FixedMatrix t = kIdentityMatrix;
            MtxSetTranslate(t, at.x, at.y);
            TransformBy(copy.get(), t, kCopyOptions);
        }
        row->AddElem(copy.get(), true);
        // A copy that does not move the position on ends the row.
        if (advance <= 0)
            break;
        x += FixedToDouble(advance);
    }
    if (row->GetCount() == 0)
        return {};
    return row;
}

// --- Bending

namespace brushplace_detail {

// One subpath as Bezier points in doubles (anchor, in and out handles).
struct BendPoint {
    // A handle equal to its anchor counts as retracted; a piece with both of its handles retracted
    // is straight.
    double ax, ay, ix, iy, ox, oy;
};
struct BendContour {
    std::vector<BendPoint> points;
    bool closed = false;
};

class ContourSink final : public OutlineSink {
public:
    std::vector<BendContour> contours;
    void MoveTo(Fixed x, Fixed y) override {
        contours.emplace_back();
        Add(FixedToDouble(x), FixedToDouble(y));
    }
    void LineTo(Fixed x, Fixed y) override {
        if (contours.empty())
            MoveTo(x, y);
        else
            Add(FixedToDouble(x), FixedToDouble(y));
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        // A curve without a current point starts at its first control point, so that back() below
        // has something to refer to.
        if (contours.empty())
            MoveTo(c1x, c1y);
        // This reference must be used up before Add, which can reallocate the points and leave it
        // dangling; the new point is therefore fetched again afterwards.
        BendPoint& last = contours.back().points.back();
        last.ox = FixedToDouble(c1x);
        last.oy = FixedToDouble(c1y);
        Add(FixedToDouble(x), FixedToDouble(y));
        BendPoint& p = contours.back().points.back();
        p.ix = FixedToDouble(c2x);
        p.iy = FixedToDouble(c2y);
    }
    void ClosePath() override {
        if (contours.empty())
            return;
        BendContour& c = contours.back();
        c.closed = true;
        // A closing piece that ends on the first point merges with it.
        if (c.points.size() > 1) {
            const BendPoint& f = c.points.front();
            const BendPoint& l = c.points.back();
            if (std::abs(f.ax - l.ax) < 1e-9 && std::abs(f.ay - l.ay) < 1e-9) {
                // The dropped point's in handle shapes the closing piece, so it passes to the
                // first point, where that piece now ends.
                c.points.front().ix = l.ix;
                c.points.front().iy = l.iy;
                c.points.pop_back();
            }
        }
    }

private:
    void Add(double x, double y) { contours.back().points.push_back({x, y, x, y, x, y}); }
};

struct Cubic {
    double x[4], y[4];
};

// Control points of the piece from a to b: it leaves by a's out handle and arrives by b's in
// handle.
Cubic CubicOf(const BendPoint& a, const BendPoint& b) {
    return {{a.ax, a.ox, b.ix, b.ax}, {a.ay, a.oy, b.iy, b.ay}};
}

double CubicX(const Cubic& c, double t) {
    const double u = 1 - t;
    return u * u * u * c.x[0] + 3 * u * u * t * c.x[1] + 3 * u * t * t * c.x[2] + t * t * t * c.x[3];
}

// The parameters in (0, 1) where the piece's x crosses one of the cut
// positions, sorted.
std::vector<double> CrossingsOf(const Cubic& c, const std::vector<double>& cuts) {
    std::vector<double> ts;
    // x need not rise steadily along a curve, so the piece is scanned in 32 steps for changes of
    // sign against the cut, and each one found is narrowed by 60 halvings. A curve can therefore
    // cross the same cut several times.
    constexpr int kSamples = 32;
    for (double cut : cuts) {
        double t0 = 0, f0 = CubicX(c, 0) - cut;
        for (int k = 1; k <= kSamples; ++k) {
            const double t1 = static_cast<double>(k) / kSamples;
            const double f1 = CubicX(c, t1) - cut;
            if ((f0 < 0 && f1 > 0) || (f0 > 0 && f1 < 0)) {
                double lo = t0, hi = t1, flo = f0;
                for (int it = 0; it < 60; ++it) {
                    const double mid = (lo + hi) / 2, fm = CubicX(c, mid) - cut;
                    if ((fm < 0) == (flo < 0)) {
                        lo = mid;
                        flo = fm;
                    } else {
                        hi = mid;
                    }
                }
                const double t = (lo + hi) / 2;
                // A crossing at an end of the piece needs no split, as a point is already there.
                if (t > 1e-6 && t < 1 - 1e-6)
                    ts.push_back(t);
            }
            t0 = t1;
            f0 = f1;
        }
    }
    std::sort(ts.begin(), ts.end());
    // Nearly equal parameters are merged; splitting at both would leave a piece of practically no
    // length.
    ts.erase(std::unique(ts.begin(), ts.end(), [](double a, double b) { return b - a < 1e-9; }), ts.end());
    return ts;
}

// Splits the piece from a to b at the parameters: the new points go
// between them, a's out and b's in handles are rewritten.
void SplitPiece(BendPoint& a, BendPoint& b, const std::vector<double>& ts, std::vector<BendPoint>& between) {
    Cubic c = CubicOf(a, b);
    double done = 0;
    BendPoint* left = &a;
    std::vector<BendPoint> out;
    // left points into this vector while it grows; the reserved room keeps push_back from moving
    // the elements under it.
    out.reserve(ts.size());
    for (double tAbs : ts) {
        // The parameters refer to the whole piece, but c is only what remains after the last
        // split. For splits at 0.25 and 0.5 the second becomes 0.25 / 0.75, a third of the rest.
        // This needs the parameters in rising order.
        const double t = (tAbs - done) / (1 - done);
        auto lerp = [](double p, double q, double s) { return p + (q - p) * s; };
        double x01 = lerp(c.x[0], c.x[1], t), y01 = lerp(c.y[0], c.y[1], t);
        double x12 = lerp(c.x[1], c.x[2], t), y12 = lerp(c.y[1], c.y[2], t);
        double x23 = lerp(c.x[2], c.x[3], t), y23 = lerp(c.y[2], c.y[3], t);
        double xa = lerp(x01, x12, t), ya = lerp(y01, y12, t);
        double xb = lerp(x12, x23, t), yb = lerp(y12, y23, t);
        double xm = lerp(xa, xb, t), ym = lerp(ya, yb, t);
        left->ox = x01;
        left->oy = y01;
        out.push_back({xm, ym, xa, ya, xb, yb});
        c = {{xm, xb, x23, c.x[3]}, {ym, yb, y23, c.y[3]}};
        left = &out.back();
        done = tAbs;
    }
    if (!out.empty()) {
        out.back().ox = c.x[1];
        out.back().oy = c.y[1];
        // b's in handle shrinks to the remaining part only after all splits; it was needed
        // unchanged to form the curve.
        b.ix = c.x[2];
        b.iy = c.y[2];
    }
    between = std::move(out);
}

bool Retracted(double hx, double hy, double ax, double ay) {
    return hx == ax && hy == ay;
}

Fixed ToFixed(double v) {
    return DoubleToFixed(v);
}

}  // namespace brushplace_detail
using namespace brushplace_detail;

OPtr<Element> BrushTip::BendOutline(Element* element) {
    // Works in three steps: collect the subpaths, give them extra points at the path's corners,
    // then map anchors and handles onto the path. The extra points matter because a cubic mapped
    // by its control points alone would cut across a corner in the middle of a piece.
    ContourSink sink;
    element->PathForAll(nullptr, sink);
    std::vector<double> cuts;
    for (Fixed c : run_->cuts)
        cuts.push_back(FixedToDouble(c));
    // The pieces get points wherever the path has a corner.
    for (BendContour& contour : sink.contours) {
        auto& pts = contour.points;
        if (pts.size() < 2 && !contour.closed)
            continue;
        std::vector<BendPoint> result;
        const size_t n = pts.size();
        // A closed subpath has one more piece, from the last point back to the first; the index
        // modulo n below finds its end.
        const size_t pieces = contour.closed ? n : n - 1;
        std::vector<BendPoint> work = pts;
        for (size_t i = 0; i < pieces; ++i) {
            BendPoint& a = work[i];
            BendPoint& b = work[(i + 1) % n];
            // Straight pieces become curves with handles at the thirds, so
            // that they follow the path when mapped.
            if (Retracted(a.ox, a.oy, a.ax, a.ay) && Retracted(b.ix, b.iy, b.ax, b.ay)) {
                // The handles go to the thirds, so the piece keeps its shape and even speed: from
                // 0 to 30 they lie at 10 and 20.
                const double dx = (b.ax - a.ax) / 3.0, dy = (b.ay - a.ay) / 3.0;
                a.ox = a.ax + dx;
                a.oy = a.ay + dy;
                b.ix = b.ax - dx;
                b.iy = b.ay - dy;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            result.push_back(work[i]);
            if (i >= pieces)
                continue;
            BendPoint& a = result.back();
            BendPoint& b = work[(i + 1) % n];
            const std::vector<double> ts = CrossingsOf(CubicOf(a, b), cuts);
            if (ts.empty())
                continue;
            std::vector<BendPoint> between;
            // The closing piece ends on the first point, which has already been copied to the
            // result, so its in handle must be rewritten there; a change in work would be lost.
            if ((i + 1) % n == 0) {
                SplitPiece(a, result.front(), ts, between);
            } else {
                SplitPiece(a, b, ts, between);
            }
            result.insert(result.end(), between.begin(), between.end());
        }
        pts = std::move(result);
    }
    // Each point goes to the path position under its x, at the distance of
    // its y (tapered) to the left of travel.
    auto map = [&](double x, double y) {
        const double yy = y * TaperAt(ToFixed(x));
        const FixedMatrix f = BrushFrameAt(*run_->polyline, x / run_->layoutFactor, true);
        // x is used up in choosing the frame, so the point lies at 0 along the direction and yy
        // across it.
        const FixedPoint p = MtxTransformPoint(f, 0, ToFixed(yy));
        return std::array<double, 2>{FixedToDouble(p.x), FixedToDouble(p.y)};
    };
    std::vector<OPtr<Path>> paths;
    for (BendContour& contour : sink.contours) {
        if (contour.points.empty())
            continue;
        OPtr<Path> path(NewPath());
        path->SetupTrack(nullptr, nullptr, nullptr, contour.closed, 0, nullptr);
        for (const BendPoint& q : contour.points) {
            // Smooth means that both handles are out and lie on one line through the anchor; the
            // cross product is compared with the handle lengths, so the test does not depend on
            // size.
            const bool smooth = !Retracted(q.ix, q.iy, q.ax, q.ay) && !Retracted(q.ox, q.oy, q.ax, q.ay) &&
                                std::abs((q.ix - q.ax) * (q.ay - q.oy) - (q.iy - q.ay) * (q.ax - q.ox)) <
                                    1e-9 * (1 + Len(q.ix - q.ax, q.iy - q.ay) * Len(q.ox - q.ax, q.oy - q.ay));
            auto a = map(q.ax, q.ay), in = map(q.ix, q.iy), out = map(q.ox, q.oy);
            if (smooth) {
                const double wx = in[0] - a[0], wy = in[1] - a[1];
                const double ox = out[0] - a[0], oy = out[1] - a[1];
                // Mapping each handle separately can break the common line, so both are laid back
                // on the direction from in to out with their lengths kept. With offsets (-3, 0)
                // and (0, 4) the direction is (3, 4) / 5, and they become (-1.8, -2.4) and (2.4,
                // 3.2).
                const double tx = ox - wx, ty = oy - wy, tl = Len(tx, ty);
                if (tl > 0) {
                    const double wl = Len(wx, wy), ol = Len(ox, oy);
                    in = {a[0] - wl * tx / tl, a[1] - wl * ty / tl};
                    out = {a[0] + ol * tx / tl, a[1] + ol * ty / tl};
                }
            }
            PathPoint p;
            p.kind = smooth ? 2 : 0;
            p.handleModes = kHandlesFixed;
            p.anchor = {ToFixed(a[0]), ToFixed(a[1])};
            p.in = {ToFixed(in[0]), ToFixed(in[1])};
            p.out = {ToFixed(out[0]), ToFixed(out[1])};
            path->AppendPoint(p);
        }
        paths.push_back(path);
    }
    if (paths.empty())
        return {};
    PropLst* attrs = element->GetAttrList();
    // One subpath stays a plain path. Several become members of one composite, which carries the
    // attributes for them, so that holes remain holes instead of becoming separate filled shapes.
    if (paths.size() == 1) {
        paths[0]->SetAttrList(attrs);
        if (auto* source = ObjectCast<Path>(element)) {
            uint16_t word = 0;
            // The word is read from the source with true and written to the new path with false;
            // other shapes have only their even-odd setting carried over.
            source->PointKindAccess(&word, true);
            paths[0]->PointKindAccess(&word, false);
        } else {
            paths[0]->SetEvenOdd(element->IsEvenOdd());
        }
        return OPtr<Element>(paths[0].get());
    }
    OPtr<CompositePath> composite(NewCompositePath());
    composite->Attach(nullptr, nullptr);
    composite->SetAttrList(attrs);
    for (size_t i = 0; i < paths.size(); ++i)
        composite->InsertElem(paths[i].get(), static_cast<int16_t>(i));
    return OPtr<Element>(composite.get());
}

OPtr<Element> BrushTip::BendElement(Element* element) {
    if (!element)
        return {};
    // Containers are rebuilt from their bent members and the leaves go to BendOutline or BendText.
    // A kind that cannot be bent gives null, and its container leaves it out and keeps the rest.
    switch (element->GetClassId()) {
    case classid::kGroup: {
        auto* group = static_cast<Group*>(element);
        OPtr<Group> result(NewGroup());
        FixedMatrix m = kIdentityMatrix;
        const bool hasTransform = group->GetTransform(&m);
        for (int16_t i = 0; i < group->GetCount(); ++i) {
            OPtr<Element> child = CloneOf(group->GetElem(i));
            // The new group carries no transform, so the old one is applied to the cloned members
            // first; their outlines must be in row coordinates before x can be read as a path
            // position.
            if (hasTransform)
                TransformBy(child.get(), m, kCopyOptions);
            if (OPtr<Element> bent = BendElement(child.get()))
                result->AddElem(bent.get(), true);
        }
        return OPtr<Element>(result.get());
    }
    case classid::kClipGroup: {
        auto* clip = static_cast<ClipGroup*>(element);
        // Text clipping its contents bends as its outlines alone.
        if (clip->GetCount() > 0 && clip->GetElem(0) && clip->GetElem(0)->GetClassId() == classid::kTextColumn)
            return BendText(clip->GetElem(0));
        OPtr<ClipGroup> result(NewObject<ClipGroup>());
        for (int16_t i = 0; i < clip->GetCount(); ++i)
            if (OPtr<Element> bent = BendElement(clip->GetElem(i)))
                result->AddElem(bent.get(), true);
        if (result->GetCount() == 0)
            return {};
        return OPtr<Element>(result.get());
    }
    case classid::kCompositePath: {
        OPtr<CompositePath> result(NewCompositePath());
        result->Attach(nullptr, nullptr);
        // Counted apart from i, because members that give nothing are skipped and the positions
        // must stay without gaps.
        int16_t at = 0;
        for (int16_t i = 0; i < element->GetCount(); ++i)
            if (OPtr<Element> bent = BendElement(element->GetElem(i)))
                result->InsertElem(bent.get(), at++);
        if (at == 0)
            return {};
        result->ChildChanged(result->GetElem(0));
        return OPtr<Element>(result.get());
    }
    case classid::kNewBlend:
    case classid::kMultiBlend: {
        // A blend is expanded into its steps first, so that each step bends as ordinary artwork.
        if (OPtr<Group> steps = static_cast<NewBlend*>(element)->ExpandToGroup())
            return BendElement(steps.get());
        return {};
    }
    case classid::kSymbolInstance:
        if (OPtr<Element> art = static_cast<SymbolInstance*>(element)->GetArtwork())
            return BendElement(art.get());
        return {};
    case classid::kTFOnPath:
    case classid::kTextColumn:
    case classid::kTextInPath:
        return BendText(element);
    case classid::kOval:
    case classid::kRectFigure:
    case classid::kPath:
        return BendOutline(element);
    default:
        return {};
    }
}

OPtr<Element> BrushTip::BendText(Element* element) {
    auto* block = ObjectCast<TextBlock>(element);
    if (!block)
        return {};
    // Errors are caught here as well as in Generate, so text that cannot be converted is merely
    // left out instead of costing the tip its whole artwork.
    try {
        OPtr<List> outlines(block->ConvertToPaths());
        if (!outlines || outlines->Count() == 0)
            return {};
        return BendElement(ObjectCast<Element>(outlines->At(0)));
    } catch (const ExceptionRec&) {
        return {};
    }
}

}  // namespace iw
