/*
 * Turns an element's outline into a flat list of segments and writes it to a PostScript emitter
 * whole, by subpath or by horizontal band. Create walks the element into segments_, and
 * CreateFromSegments hands them to Prepare, which sets the tolerance and bounds, counts piece ends
 * per row, places the boundaries and records where the outline crosses them. The band writer cuts
 * subpaths at those recorded crossings, so its results depend on the order of steps in Prepare.
 * Cursors for the next band and next subpath live in the object and are never rewound, so each
 * sequence of parts can be written once per splitter.
 */
#include "Core/Db/PathSplitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NumberText.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(PathSplitter);

namespace pathsplit_detail {

constexpr Fixed kRowHeight = 16 * kFixedOne;
constexpr Fixed kBoundaryClearance = 470;
// One more than the clearance, so a boundary lying exactly on a segment end is clear of it after a
// single step: distance 0 becomes 471, which is over 470.
constexpr Fixed kBoundaryStep = 471;
constexpr Fixed kCrossingTolerance = 472;
// Stand in for the missing edge above the first band and below the last one. They sit near the
// limits of a 32-bit Fixed, so any margin added to them has to be computed in 64 bits.
constexpr Fixed kFarTop = -32767 * kFixedOne;
constexpr Fixed kFarBottom = 32767 * kFixedOne;

struct DPoint {
    double x, y;
};

DPoint ToD(const FixedPoint& p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Rounds to the nearest unit instead of truncating, so positive and negative coordinates err
// alike.
FixedPoint ToF(const DPoint& p) {
    return {static_cast<Fixed>(std::lround(p.x)), static_cast<Fixed>(std::lround(p.y))};
}

DPoint Lerp(const DPoint& a, const DPoint& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The point of the segment at t (lines by interpolation).
DPoint PointAt(const SplitSegment& s, double t) {
    const DPoint p0 = ToD(s.p[0]), p3 = ToD(s.p[3]);
    // A line uses only its two ends; p[1] and p[2] matter for kind 2 alone.
    if (s.kind != 2)
        return Lerp(p0, p3, t);
    const DPoint p1 = ToD(s.p[1]), p2 = ToD(s.p[2]);
    const DPoint a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
    const DPoint d = Lerp(a, b, t), e = Lerp(b, c, t);
    return Lerp(d, e, t);
}

// The part of a cubic between t0 and t1 (de Casteljau twice).
void SubCurve(const SplitSegment& s, double t0, double t1, DPoint out[4]) {
    // The right split comes first, and it stretches [t0, 1] to a full 0..1 range, so t1 must be
    // rescaled before the left split. For t0 = 0.25 and t1 = 0.5 the second split is at 0.25 /
    // 0.75 = 1/3.
    DPoint p[4] = {ToD(s.p[0]), ToD(s.p[1]), ToD(s.p[2]), ToD(s.p[3])};
    auto splitRight = [](DPoint q[4], double t) {  // keeps [t, 1]
        // All the intermediate points are taken from q before it is overwritten. q[3] stays,
        // because the right part ends where the curve ends; in splitLeft it is q[0] that stays.
        const DPoint a = Lerp(q[0], q[1], t), b = Lerp(q[1], q[2], t), c = Lerp(q[2], q[3], t);
        const DPoint d = Lerp(a, b, t), e = Lerp(b, c, t);
        const DPoint f = Lerp(d, e, t);
        q[0] = f;
        q[1] = e;
        q[2] = c;
    };
    auto splitLeft = [](DPoint q[4], double t) {  // keeps [0, t]
        const DPoint a = Lerp(q[0], q[1], t), b = Lerp(q[1], q[2], t), c = Lerp(q[2], q[3], t);
        const DPoint d = Lerp(a, b, t), e = Lerp(b, c, t);
        q[1] = a;
        q[2] = d;
        q[3] = Lerp(d, e, t);
    };
    if (t0 > 0)
        splitRight(p, t0);
    if (t1 < 1 && t0 < 1)
        splitLeft(p, (t1 - t0) / (1 - t0));
    for (int i = 0; i < 4; ++i)
        out[i] = p[i];
}

std::string Pair(const DPoint& p) {
    char buffer[32];
    const FixedPoint f = ToF(p);
    // The text's length comes from the returned end pointer, so the buffer need not be terminated.
    char* end = FormatNumberPair(buffer, f.x, f.y);
    return std::string(buffer, end);
}

// Collects the walk's segments with their subpath flags.
class SegmentCollector : public OutlineSink {
public:
    explicit SegmentCollector(std::vector<SplitSegment>& out) : out_(out) {}
    void MoveTo(Fixed x, Fixed y) override {
        // Ends the previous subpath without a closing line. When ClosingCollector has already
        // finished it, this call does nothing.
        Finish();
        start_ = current_ = FixedPoint{x, y};
        // Equality of first_ and out_.size() is the test for an empty subpath, so a move followed
        // by no drawing leaves no record behind.
        first_ = out_.size();
        closedByWalk_ = false;
    }
    void LineTo(Fixed x, Fixed y) override {
        SplitSegment s;
        s.kind = 1;
        s.p[0] = current_;
        // The controls of a line repeat its ends, so code that visits all four points, such as the
        // bounds in Prepare, needs no special case.
        s.p[1] = current_;
        s.p[3] = s.p[2] = FixedPoint{x, y};
        Add(s);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        SplitSegment s;
        s.kind = 2;
        s.p[0] = current_;
        s.p[1] = FixedPoint{c1x, c1y};
        s.p[2] = FixedPoint{c2x, c2y};
        s.p[3] = FixedPoint{x, y};
        Add(s);
    }
    void ClosePath() override {
        if (out_.size() == first_)
            return;
        // The closing line is a real segment here and gets written, unlike the one Finish may add.
        // It is left out when the outline is already back at its start, which avoids a line of
        // zero length.
        if (!(current_ == start_))
            LineTo(start_.x, start_.y);
        out_.back().flags |= kSplitLast | kSplitClosed;
        out_[first_].flags |= kSplitClosed;
        closedByWalk_ = true;
        current_ = start_;
    }
    // Ends the last subpath; closeOpen: a subpath not closed by the walk
    // gets a closing line that is never written (bit 4).
    void Finish(bool closeOpen = false) {
        // closedByWalk_ also means "already finished": it is set at the end of this method and
        // starts out true, so repeated calls and a call before the first MoveTo have no effect.
        if (out_.size() == first_ || closedByWalk_)
            return;
        SplitSegment& last = out_.back();
        last.flags |= kSplitLast;
        // An outline that returns to its exact start counts as closed even if the walk never
        // called ClosePath.
        if (current_ == start_) {
            last.flags |= kSplitClosed;
        } else if (closeOpen) {
            LineTo(start_.x, start_.y);
            // LineTo appends to the vector and may move its storage, so the new record is reached
            // through back() and the reference taken above must not be used from here on.
            out_.back().flags |= kSplitLast | kSplitClosed | kSplitAddedClose;
            out_[first_].flags |= kSplitClosed;
        }
        closedByWalk_ = true;
    }

private:
    void Add(SplitSegment& s) {
        if (out_.size() == first_)
            s.flags |= kSplitFirst;
        out_.push_back(s);
        current_ = s.p[3];
    }
    std::vector<SplitSegment>& out_;
    FixedPoint start_{}, current_{};
    size_t first_ = 0;
    bool closedByWalk_ = true;

};

// The walk's sink that closes open subpaths of a filled element before
// each new subpath.
class ClosingCollector : public OutlineSink {
public:
    ClosingCollector(SegmentCollector& inner, bool closeOpen) : inner_(inner), closeOpen_(closeOpen) {}
    void MoveTo(Fixed x, Fixed y) override {
        // Has to run before the inner MoveTo, whose own Finish would end the subpath without
        // adding the closing line. The last subpath has no MoveTo after it, so Create finishes
        // that one itself.
        inner_.Finish(closeOpen_);
        inner_.MoveTo(x, y);
    }
    void LineTo(Fixed x, Fixed y) override { inner_.LineTo(x, y); }
    void CurveTo(Fixed a, Fixed b, Fixed c, Fixed d, Fixed x, Fixed y) override { inner_.CurveTo(a, b, c, d, x, y); }
    void ClosePath() override { inner_.ClosePath(); }

private:
    SegmentCollector& inner_;
    bool closeOpen_;
};

}  // namespace pathsplit_detail

PathSplitter::~PathSplitter() {
    // Gives back the reference taken in CreateFromSegments.
    ReleaseObj(emitter_);
}

PathSplitter* PathSplitter::Create(Element* element, PSEmitter* emitter, const FixedMatrix* matrix, int16_t flatness,
                                   bool evenOdd, int16_t level, bool* splitFill, bool* splitSubpaths) {
    using namespace pathsplit_detail;
    std::vector<SplitSegment> segments;
    // A null element yields an empty segment list, which Prepare and the writers accept.
    if (element) {
        // Open subpaths get a closing record if the element reports itself closed or if it is a
        // Path whose flags ask for open paths to be filled.
        bool closeOpen = element->IsClosed();
        if (auto* path = ObjectCast<Path>(element))
            closeOpen = closeOpen || (path->GetPathFlags() & kPathFillOpen) != 0;
        SegmentCollector collector(segments);
        ClosingCollector sink(collector, closeOpen);
        element->PathForAll(matrix, sink);
        collector.Finish(closeOpen);
    }
    return CreateFromSegments(std::move(segments), emitter, flatness, evenOdd, level, splitFill, splitSubpaths);
}

PathSplitter* PathSplitter::CreateFromSegments(std::vector<SplitSegment> segments, PSEmitter* emitter,
                                               int16_t flatness, bool evenOdd, int16_t level, bool* splitFill,
                                               bool* splitSubpaths) {
    NewGuard<PathSplitter> splitter(NewObject<PathSplitter>());
    splitter->segments_ = std::move(segments);
    // Must be set before Prepare, which reads the resolution and flags from it.
    splitter->emitter_ = static_cast<PSEmitter*>(RetainObj(emitter));
    splitter->Prepare(flatness, evenOdd, level, splitFill, splitSubpaths);
    return splitter.Hand();
}

void PathSplitter::Prepare(int16_t flatness, bool evenOdd, int16_t level, bool* splitFill, bool* splitSubpaths) {
    using namespace pathsplit_detail;
    evenOdd_ = evenOdd;
    int32_t resolution = emitter_ ? emitter_->GetResolution() : 300;
    // The resolution is a divisor below, so zero or a negative value falls back to the same 300
    // used when there is no emitter.
    if (resolution <= 0)
        resolution = 300;
    // Converts a flatness in device pixels, at least 1, to points; the next line keeps about two
    // thirds of it (43690 / 65536). Flatness 1 at 300 pixels per inch gives 0.24 point and a
    // tolerance of about 0.16 point.
    const double flat = std::max<int32_t>(flatness, 1) * 72.0 / resolution;
    tolerance_ = FixedMul(static_cast<Fixed>(std::lround(flat * kFixedOne)), 43690);
    if (!segments_.empty()) {
        // Starts from a real point, not from zero, so an outline far from the origin doesn't get
        // bounds that reach back to it. Control points are included: a cubic lies within the hull
        // of its four points, so the box contains the whole curve, though it may be larger.
        bounds_ = FixedRect{segments_[0].p[0].x, segments_[0].p[0].y, segments_[0].p[0].x, segments_[0].p[0].y};
        for (const SplitSegment& s : segments_)
            for (int i = 0; i < 4; ++i) {
                bounds_.x0 = std::min(bounds_.x0, s.p[i].x);
                bounds_.y0 = std::min(bounds_.y0, s.p[i].y);
                bounds_.x1 = std::max(bounds_.x1, s.p[i].x);
                bounds_.y1 = std::max(bounds_.y1, s.p[i].y);
            }
    }
    int32_t subpaths = 0;
    for (const SplitSegment& s : segments_)
        subpaths += (s.flags & kSplitFirst) ? 1 : 0;
    bool fill = false;
    bool subs = subpaths > 1;
    // Turns off both kinds of splitting: splitSubpaths is then reported false even for an outline
    // with several subpaths.
    const bool noBands = resolution < 73 || (emitter_ && (emitter_->GetFlags() & kPSNoBands));
    if (noBands) {
        subs = false;
    } else if (!segments_.empty()) {
        std::vector<int32_t> rows;
        CountRows(rows);
        // Each level halves the budget, and even-odd filling counts as one level more once level
        // is above 0. Level 0 gives 700, level 1 gives 350, or 175 with even-odd, and level 3
        // gives 87, which is raised to the floor of 100.
        const int32_t k = level + (evenOdd && level > 0 ? 1 : 0);
        const int32_t budget = std::max(100, k >= 10 ? 0 : 700 >> k);
        PlaceBoundaries(rows, budget);
        // The number of bands equals the number of boundaries, so a single boundary would mean one
        // band holding everything. It is dropped, and WriteNextBand then has nothing to split.
        fill = boundaries_.size() > 1;
        if (fill) {
            // Boundaries must be in their final places by now, since a crossing stores a position
            // computed from the boundary's y.
            RecordCrossings();
            SortCrossings();
        }
        else
            boundaries_.clear();
    }
    if (splitFill)
        *splitFill = fill;
    if (splitSubpaths)
        *splitSubpaths = subs;
}

// Halves a curve until both controls lie within tolerance_ of the chord, which keeps the curve
// that close to it too. An explicit stack takes the place of recursion. CountRows and
// RecordCrossings both go through here, so they see the same pieces.
template <class F>
void PathSplitter::ForEachFlatPiece(const SplitSegment& s, F&& piece) const {
    using namespace pathsplit_detail;
    if (s.kind != 2) {
        piece(0.0, 1.0, ToD(s.p[0]), ToD(s.p[3]));
        return;
    }
    struct Part {
        double t0, t1;
        int depth;
    };
    std::vector<Part> stack{{0.0, 1.0, 0}};
    while (!stack.empty()) {
        const Part part = stack.back();
        stack.pop_back();
        DPoint q[4];
        // Cut from the original segment each time, so rounding errors don't build up from one
        // halving to the next.
        SubCurve(s, part.t0, part.t1, q);
        const FixedPoint a = ToF(q[0]), b = ToF(q[3]), c1 = ToF(q[1]), c2 = ToF(q[2]);
        // The depth limit ends the halving for curves that never pass the distance test; a piece
        // is then 1/2^20 of the parameter range.
        const bool flat = part.depth >= 20 ||
                          (PointSegmentDistance(a.x, a.y, b.x, b.y, c1.x, c1.y) <= tolerance_ &&
                           PointSegmentDistance(a.x, a.y, b.x, b.y, c2.x, c2.y) <= tolerance_);
        if (flat) {
            piece(part.t0, part.t1, q[0], q[3]);
            continue;
        }
        const double mid = (part.t0 + part.t1) / 2;
        stack.push_back({mid, part.t1, part.depth + 1});  // the later half waits
        stack.push_back({part.t0, mid, part.depth + 1});
    }
}

// Adds one for each end of each flat piece, so a piece counts twice, and a curve weighs as much as
// the lines it flattens to.
void PathSplitter::CountRows(std::vector<int32_t>& rows) const {
    using namespace pathsplit_detail;
    const int64_t rowCount = static_cast<int64_t>(bounds_.y1 - bounds_.y0) / kRowHeight + 1;
    rows.assign(static_cast<size_t>(rowCount), 0);
    auto rowOf = [&](double y) {
        // The absolute value and the cap at the last row keep the index in range when a computed
        // point falls slightly outside the bounds.
        const int64_t r = std::llabs(static_cast<int64_t>(y) - bounds_.y0) / kRowHeight;
        return static_cast<size_t>(std::min<int64_t>(r, rowCount - 1));
    };
    for (const SplitSegment& s : segments_)
        ForEachFlatPiece(s, [&](double, double, const DPoint& a, const DPoint& b) {
            ++rows[rowOf(a.y)];
            ++rows[rowOf(b.y)];
        });
}

void PathSplitter::PlaceBoundaries(const std::vector<int32_t>& rows, int32_t budget) {
    using namespace pathsplit_detail;
    // Twice the budget, because every piece was counted at both ends. The eighth added in h lets a
    // slightly overfull group stay as one band: with a budget of 100, g is 200 and h is 225, so
    // 210 stays whole and 500 makes 500 / 200 + 1 = 3 parts.
    const int64_t g = 2 * static_cast<int64_t>(budget);
    const int64_t h = g + g / 8;
    const int64_t top = bounds_.y0;
    auto place = [&](int64_t y) { boundaries_.push_back(SplitBoundary{static_cast<Fixed>(y), {}}); };
    int64_t sum = 0;
    int64_t e = 0;  // the first row since the last boundaries
    const auto n = static_cast<int64_t>(rows.size());
    for (int64_t i = 0; i < n; ++i) {
        const int64_t count = rows[static_cast<size_t>(i)];
        if (count > g) {
            // A row too dense on its own is split by itself, so the lighter rows gathered before
            // it first get a boundary at their own top.
            if (sum > 0)
                place(top + e * kRowHeight);
            const int64_t parts = count < h ? 1 : count / g + 1;
            // Spreads the parts evenly inside the one row: three parts start 0, 5.33 and 10.67
            // points below its top.
            for (int64_t j = 0; j < parts; ++j)
                place(top + i * kRowHeight + j * kRowHeight / parts);
            sum = 0;
            e = i + 1;
            continue;
        }
        sum += count;
        // Here i is past e, since a single row above g was dealt with earlier. The parts are
        // spread over rows e to i - 1: counts of 150 and 150 with g = 200 sum to 300, giving two
        // boundaries, at 0 and 8 points. Rows left over after the loop add no boundary and fall
        // into the last band.
        if (sum > g) {
            const int64_t parts = sum < h ? 1 : sum / g + 1;
            for (int64_t j = 0; j < parts; ++j)
                place(top + e * kRowHeight + (i - e) * j * kRowHeight / parts);
            sum = 0;
            e = i + 1;
        }
    }
    // No boundary may pass through or next to a segment's end.
    for (SplitBoundary& boundary : boundaries_) {
        // A step away from one end can land next to another, including one checked earlier, so the
        // scan repeats until a full pass moves nothing. It terminates because y only grows and
        // must in time pass the lowest end.
        bool moved = true;
        while (moved) {
            moved = false;
            for (const SplitSegment& s : segments_)
                if (std::abs(s.p[0].y - boundary.y) <= kBoundaryClearance ||
                    std::abs(s.p[3].y - boundary.y) <= kBoundaryClearance) {
                    boundary.y += kBoundaryStep;
                    moved = true;
                }
        }
    }
}

void PathSplitter::AddCrossing(SplitBoundary& boundary, const SplitCrossing& crossing) {
    boundary.crossings.push_back(crossing);
}

// Orders each boundary's crossings by x (ties in the order found) and sets
// the running winding sums: the same result as inserting them one by one,
// without the quadratic cost on outlines with thousands of crossings.
void PathSplitter::SortCrossings() {
    for (SplitBoundary& boundary : boundaries_) {
        auto& list = boundary.crossings;
        std::stable_sort(list.begin(), list.end(),
                         [](const SplitCrossing& a, const SplitCrossing& b) { return a.x < b.x; });
        // Directions +1, +1, -1 in x order give windings 1, 2, 1. The sum is meaningful only after
        // the sort, which is why it isn't kept while crossings are being found.
        int32_t sum = 0;
        for (SplitCrossing& c : list) {
            sum += c.direction;
            c.winding = sum;
        }
    }
}

// Tests every flat piece against every boundary and stores the crossing's parameter and x.
// Crossings are appended in outline order; SortCrossings then puts them in x order.
void PathSplitter::RecordCrossings() {
    using namespace pathsplit_detail;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const SplitSegment& s = segments_[i];
        ForEachFlatPiece(s, [&](double t0, double t1, const DPoint& a, const DPoint& b) {
            if (a.y == b.y)
                return;  // a horizontal piece crosses nothing
            const int16_t direction = b.y > a.y ? 1 : -1;
            const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            for (SplitBoundary& boundary : boundaries_) {
                const double y = boundary.y;
                // The range is half open so that a boundary through the joint of two pieces counts
                // once: for pieces 0..10 and 10..20 and y = 10, only the second matches. At a peak
                // touching the boundary neither matches, and at a valley both do, with directions
                // that cancel.
                if (!(lo <= y && y < hi))
                    continue;
                SplitCrossing c;
                c.segment = static_cast<int32_t>(i);
                c.direction = direction;
                if (s.kind != 2) {
                    // Can't be zero: a line is a single piece, and a horizontal one has already
                    // returned. x is computed from the full ratio and not from the rounded t. A
                    // line from (0, 0) to (100, 400) crosses y = 100 at t = 0.25 and x = 25.
                    const Fixed dy = s.p[3].y - s.p[0].y;
                    const Fixed t = FixedDiv(boundary.y - s.p[0].y, dy);
                    c.t = t;
                    c.x = s.p[0].x + static_cast<Fixed>(std::lround(
                                         static_cast<double>(s.p[3].x - s.p[0].x) * (boundary.y - s.p[0].y) / dy));
                } else {
                    // Bisects the piece's own range on the true curve, since the chord is only
                    // near it. Direction tells which half to keep: on a falling piece with y =
                    // 100, a midpoint at 120 is still before the crossing, so ta moves up. The
                    // step limit bounds the loop if the tolerance is never met.
                    double ta = t0, tb = t1;
                    DPoint p = PointAt(s, (ta + tb) / 2);
                    for (int step = 0; step < 60 && std::fabs(p.y - y) > kCrossingTolerance; ++step) {
                        const bool beforeIt = direction > 0 ? p.y < y : p.y > y;
                        (beforeIt ? ta : tb) = (ta + tb) / 2;
                        p = PointAt(s, (ta + tb) / 2);
                    }
                    c.t = static_cast<Fixed>(std::lround((ta + tb) / 2 * kFixedOne));
                    c.x = static_cast<Fixed>(std::lround(p.x));
                }
                AddCrossing(boundary, c);
            }
        });
    }
}

void PathSplitter::WriteSegment(const SplitSegment& s) {
    using namespace pathsplit_detail;
    if (s.kind == 2)
        emitter_->Write(Pair(ToD(s.p[1])) + Pair(ToD(s.p[2])) + Pair(ToD(s.p[3])) + "C\r\n");
    else
        emitter_->Write(Pair(ToD(s.p[3])) + "L\r\n");
    // The format gives only end points, so the pen position has to be tracked here for WriteClose
    // to compare with.
    current_ = s.p[3];
}

void PathSplitter::WriteClose(const FixedPoint& start) {
    using namespace pathsplit_detail;
    if (!(current_ == start))
        emitter_->Write(Pair(ToD(start)) + "L\r\n");
    emitter_->WriteTemplate(28);
    current_ = start;
}

// Paint runs after each subpath, with final set only on the last call: three subpaths give false,
// false, true. The earlier calls are made when the next subpath begins, and the last one is made
// even if there are no segments.
void PathSplitter::WriteWhole(const SplitPaint& paint) {
    using namespace pathsplit_detail;
    bool closed = false;
    bool written = false;
    FixedPoint start{};
    for (const SplitSegment& s : segments_) {
        if (s.flags & kSplitFirst) {
            if (written && paint)
                paint(emitter_, closed, false);
            start = s.p[0];
            emitter_->Write(Pair(ToD(start)) + "m\r\n");
            current_ = start;
            closed = false;
            written = true;
        }
        if (s.flags & kSplitAddedClose)
            continue;  // the device closes a filled subpath by itself
        WriteSegment(s);
        // Both flags are needed, because the first segment of a closed subpath carries
        // kSplitClosed too and must not trigger the close.
        if ((s.flags & (kSplitLast | kSplitClosed)) == (kSplitLast | kSplitClosed)) {
            WriteClose(start);
            closed = true;
        }
    }
    if (paint)
        paint(emitter_, closed, true);
}

// Makes WriteWhole's final paint call without writing any path. The flags are scanned only to tell
// whether the last subpath is closed.
void PathSplitter::PaintOnly(const SplitPaint& paint) {
    bool closed = false;
    for (const SplitSegment& s : segments_) {
        if (s.flags & kSplitFirst)
            closed = false;
        if ((s.flags & kSplitLast) && (s.flags & kSplitClosed) && !(s.flags & kSplitAddedClose))
            closed = true;
    }
    if (paint)
        paint(emitter_, closed, true);
}

bool PathSplitter::WriteNextSubpath(const SplitPaint& paint) {
    using namespace pathsplit_detail;
    const auto n = static_cast<int32_t>(segments_.size());
    bool closed = false;
    FixedPoint start{};
    // Resumes where the previous call stopped. With two closed subpaths the first call returns
    // true and the second false; a further call writes no path but still runs paint.
    int32_t i = nextSegment_;
    for (; i < n; ++i) {
        const SplitSegment& s = segments_[static_cast<size_t>(i)];
        // The first record visited always opens the path, even without kSplitFirst. Meeting that
        // flag later ends the part, which covers segment lists where kSplitLast isn't set.
        if (i == nextSegment_ || (s.flags & kSplitFirst)) {
            if (i != nextSegment_)
                break;
            start = s.p[0];
            emitter_->Write(Pair(ToD(start)) + "m\r\n");
            current_ = start;
        }
        if (!(s.flags & kSplitAddedClose))
            WriteSegment(s);
        if ((s.flags & kSplitLast) && (s.flags & kSplitClosed) && !(s.flags & kSplitAddedClose)) {
            WriteClose(start);
            closed = true;
        }
        if (s.flags & kSplitLast) {
            ++i;
            break;
        }
    }
    nextSegment_ = i;
    if (paint)
        paint(emitter_, closed, true);
    return nextSegment_ < n;
}

// One subpath (records first..last) clipped to the band top..bottom: the
// pieces inside the band as they are, each run outside it replaced by the
// line along the band's edge from where the outline leaves to where it
// comes back.
void PathSplitter::WriteBandSubpath(size_t first, size_t last, Fixed top, Fixed bottom, const SplitBoundary* upper,
                                    const SplitBoundary* lower) {
    using namespace pathsplit_detail;
    struct Cut {
        double t;
        DPoint at;
    };
    struct Piece {
        size_t segment;
        double t0, t1;
        DPoint a, b;
        bool inside;
    };
    std::vector<Piece> pieces;
    for (size_t i = first; i <= last; ++i) {
        const SplitSegment& s = segments_[i];
        // Both ends are cuts from the start, so a segment that crosses neither edge still yields
        // one piece covering all of it.
        std::vector<Cut> cuts{{0.0, ToD(s.p[0])}, {1.0, ToD(s.p[3])}};
        for (const SplitBoundary* b : {upper, lower}) {
            if (!b)
                continue;
            // The index lists crossings by segment, so a binary search finds this segment's run
            // without scanning the whole boundary. It must belong to the current band, as
            // WriteNextBand ensures.
            const auto& index = b == upper ? upperIndex_ : lowerIndex_;
            auto at = std::lower_bound(index.begin(), index.end(), static_cast<int32_t>(i),
                                       [b](int32_t k, int32_t seg) { return b->crossings[static_cast<size_t>(k)].segment < seg; });
            for (; at != index.end() && b->crossings[static_cast<size_t>(*at)].segment == static_cast<int32_t>(i); ++at) {
                const SplitCrossing& c = b->crossings[static_cast<size_t>(*at)];
                // Takes the boundary's exact y with the recorded x, so the bands on either side of
                // the edge meet in the same point.
                cuts.push_back({static_cast<double>(c.t) / kFixedOne, DPoint{static_cast<double>(c.x),
                                                                             static_cast<double>(b->y)}});
            }
        }
        std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.t < b.t; });
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            if (cuts[k + 1].t <= cuts[k].t)
                continue;
            // No edge lies between neighbouring cuts, so the midpoint decides for the whole piece.
            // A line from y = 0 to 400 in the band 100..300 is cut at t = 0.25 and 0.75; the
            // midpoints are 50, 200 and 350, and only the middle piece is inside.
            const double mid = PointAt(s, (cuts[k].t + cuts[k + 1].t) / 2).y;
            pieces.push_back({i, cuts[k].t, cuts[k + 1].t, cuts[k].at, cuts[k + 1].at, mid > top && mid < bottom});
        }
    }
    const auto start = std::find_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.inside; });
    if (start == pieces.end())
        return;  // the subpath lies outside the band
    // Start at an inside piece that follows an outside one, when there is one.
    size_t origin = static_cast<size_t>(start - pieces.begin());
    for (size_t k = 0; k < pieces.size(); ++k) {
        const size_t prev = (k + pieces.size() - 1) % pieces.size();
        if (pieces[k].inside && !pieces[prev].inside) {
            origin = k;
            break;
        }
    }
    emitter_->Write(Pair(pieces[origin].a) + "m\r\n");
    bool outside = false;
    for (size_t n = 0; n < pieces.size(); ++n) {
        const Piece& p = pieces[(origin + n) % pieces.size()];
        if (!p.inside) {
            // Only noted here; the edge line is written once the outline is back inside. A run at
            // the very end writes none, because the next inside piece is the one the path began
            // with.
            outside = true;
            continue;
        }
        if (outside)
            emitter_->Write(Pair(p.a) + "L\r\n");  // along the band's edge
        outside = false;
        const SplitSegment& s = segments_[p.segment];
        if (s.kind == 2) {
            DPoint q[4];
            // Only the controls are taken from the subdivided curve. The end is the stored cut
            // p.b, as the recomputed q[3] could differ slightly from the point the neighbouring
            // band uses.
            SubCurve(s, p.t0, p.t1, q);
            emitter_->Write(Pair(q[1]) + Pair(q[2]) + Pair(p.b) + "C\r\n");
        } else {
            emitter_->Write(Pair(p.b) + "L\r\n");
        }
        segments_[p.segment].flags |= kSplitWritten;
    }
    emitter_->WriteTemplate(28);
}

bool PathSplitter::WriteNextBand(const SplitPaint& paint) {
    using namespace pathsplit_detail;
    const auto count = static_cast<int32_t>(boundaries_.size());
    // With no bands, or after the last one, paint still runs once and no path is written, so a
    // caller's loop ends normally.
    if (count < 2 || nextBand_ >= count) {
        if (paint)
            paint(emitter_, true, true);
        return false;
    }
    // Boundary 0 only marks the start of the first band and is never used as an edge. Three
    // boundaries give far top to boundary 1, boundary 1 to 2, and boundary 2 to far bottom.
    const int32_t band = ++nextBand_;  // 1 .. count
    const SplitBoundary* upper = band >= 2 ? &boundaries_[static_cast<size_t>(band - 1)] : nullptr;
    const SplitBoundary* lower = band < count ? &boundaries_[static_cast<size_t>(band)] : nullptr;
    const Fixed top = upper ? upper->y : kFarTop;
    const Fixed bottom = lower ? lower->y : kFarBottom;
    FixedRect saved;
    emitter_->GetClip(&saved);
    FixedRect narrowed = bounds_;
    // The clip reaches 2 points past the band on each side but stays within the bounds: a band of
    // 100..300 gives 98..302. The sum is done in 64 bits because the far limits plus this margin
    // don't fit in 32.
    narrowed.y0 = static_cast<Fixed>(std::max<int64_t>(bounds_.y0, int64_t{top} - 2 * kFixedOne));
    narrowed.y1 = static_cast<Fixed>(std::min<int64_t>(bounds_.y1, int64_t{bottom} + 2 * kFixedOne));
    emitter_->SetClip(&narrowed);
    for (SplitSegment& s : segments_)
        s.flags &= static_cast<uint8_t>(~kSplitWritten);
    // The crossings of each boundary ordered by segment.
    auto indexOf = [](const SplitBoundary* b, std::vector<int32_t>& index) {
        index.clear();
        if (!b)
            return;
        for (size_t k = 0; k < b->crossings.size(); ++k)
            index.push_back(static_cast<int32_t>(k));
        // Stable, so crossings of the same segment keep their x order. Sorting indices leaves the
        // crossings themselves in the order their winding sums depend on.
        std::stable_sort(index.begin(), index.end(), [b](int32_t x, int32_t y) {
            return b->crossings[static_cast<size_t>(x)].segment < b->crossings[static_cast<size_t>(y)].segment;
        });
    };
    indexOf(upper, upperIndex_);
    indexOf(lower, lowerIndex_);
    size_t first = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].flags & kSplitFirst)
            first = i;
        if ((segments_[i].flags & kSplitLast) || i + 1 == segments_.size())
            WriteBandSubpath(first, i, top, bottom, upper, lower);
    }
    if (paint)
        paint(emitter_, true, true);
    // Restored only after paint, so the callback works under the narrowed clip.
    emitter_->SetClip(&saved);
    return nextBand_ < count;
}

}  // namespace iw
