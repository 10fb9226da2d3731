#pragma once
// The side-count guard of the classification: where the winding count of a
// straight edge carries over from the edge before it. Private to
// Core/Geometry; PathBoolean.cpp's engine holds one.

#include "Core/Geometry/PathBooleanEngine.h"

namespace iw::boolean_engine {

// Where the side count of a straight edge may be taken over from the edge
// before it in its loop (Engine::Separates, and ProbeFilledSide along a
// traced contour).
//
// StraightSides counts the faces beside a straight edge on a line across
// its middle M (a third to a half of its length from where the count
// starts, within a raw unit of the midpoint). Let p run from A to V and e
// from V to B, both straight, V reached by no other edge. The faces beside
// p at M_p and beside e at M_e are the same, with the same side on the
// right, when no other segment of the winding index meets the path M_p, V,
// M_e: walking along either side of it crosses nothing. The count of p then
// carries over to e, exactly. Two checks tell that the path is clear:
//
// First, cheaply: a segment of the index that is a straight edge as built
// meets the path only if it crosses p or e away from V (or passes through
// V), which the split rules out for two edges as built: it paired them in
// the shapes they keep, and either found no crossing or cut one of them.
// Two edges of one loop do not cross where the loops are simple
// (Engine::shareChains). So the path is clear where p and e are as built
// and the box of no other segment that is not, or is curved, meets the box
// of the path: those segments are the suspects. An edge is not as built
// where the split cut it or moved one of its ends (kReshaped), which can
// leave it crossing an edge paired before the move, or where the index
// stores it otherwise (kNotStored). A curve's crossings are placed by the
// winding count's subdivision within a few raw units of its hull, so its
// box is widened by a tolerance; a straight segment's count is exact. The
// split finds crossings along long edges only to within a fraction of
// their length (see Long), so those are suspects too. The cells of a
// square grid over the suspects' common box that their boxes meet are
// marked in a bitmap, the cells about twice as large as a typical edge (a
// path meets one to four) and no smaller than a typical suspect; a path
// meeting no marked cell meets no suspect. Where the suspects are few,
// their boxes are looked at one by one instead.
//
// Where that cannot tell (p or e not as built, a suspect near), the path is
// checked itself (Witness), which needs nothing of the split: every
// segment of the index near it, found through the cells of a second grid
// holding all of them, must stay off p from a quarter of its length on and
// off e up to three quarters (which holds M_p and M_e), exactly in
// integers, and a curve's widened box off the path's box. Pieces next to a
// crossing, most of what the first check leaves, carry the count on where
// no other edge comes near them. Otherwise the count is asked.
//
// Where other edges reach V (a crossing), the faces beside e follow from
// those beside p all the same (Through): the same check, passing over the
// edges at V (straight segments from V that meet p and e only there; one
// along p or e is refused unless it coincides with it), tells that nothing
// lies between the counts but V's edges, and turning about V from p's side
// to e's crosses each edge at V in that turn once, changing the winding by
// one, up or down by the edge's direction. The windings of e's sides are
// then p's plus those changes, exactly.
class ChainGuard {
public:
    // Edge flag: the winding index holds the edge as something other than
    // one straight segment from its start to its end.
    static constexpr uint8_t kNotStored = 128;

    // The crossing search places points of a segment to within its longer
    // extent over 2^16, plus a few units: along an edge of 2^20 raw units
    // or more, that comes to more than the tolerance within which the split
    // joins an end to an edge it nearly meets, and two such edges as built
    // may still cross near an end. Those are suspects, their boxes widened
    // by four times that (LongMargin), and along them a count carries over
    // only where the path is checked itself.
    static int64_t Extent(const CubicSegment& s) {
        return std::max(std::llabs(int64_t{s.p3.x} - s.p0.x), std::llabs(int64_t{s.p3.y} - s.p0.y));
    }
    static bool Long(const CubicSegment& s) {
        // |d| >= 2^20 for either extent, without the absolute values.
        constexpr int64_t kLong = int64_t{1} << 20;
        const auto big = [](int64_t d) { return static_cast<uint64_t>(d + kLong - 1) > static_cast<uint64_t>(2 * kLong - 2); };
        return big(int64_t{s.p3.x} - s.p0.x) || big(int64_t{s.p3.y} - s.p0.y);
    }
    static int64_t LongMargin(const CubicSegment& s) { return 4 * ((Extent(s) >> 16) + 2) + kBooleanTol; }

    // found: the suspects' boxes; others: the index's segments of the
    // edges marked kNotStored; edges: all edges, as listed; reshaped: how
    // many of them are marked kReshaped.
    void Build(std::vector<FixedRect>&& found, std::vector<CubicSegment>&& others, const std::vector<ArrangementEdge*>& edges,
               size_t reshaped) {
        refused_ = false;
        witnessNear_ = false;
        cells_.clear();
        segmentsMade_ = false;
        apart_.clear();
        others_ = std::move(others);
        edges_ = &edges;
        // A path beside a reshaped edge is always checked itself: where
        // those edges alone would ask more than the counts the second grid
        // is worth, it is made at the first ask.
        witnessAsked_ = reshaped > SegmentCount() / kWitnessEdges ? SegmentCount() / kWitnessEdges : 0;
        suspects_ = std::move(found);
        if (suspects_.empty()) return;
        all_ = suspects_[0];
        for (const FixedRect& r : suspects_) all_ = Union(all_, r);
        if (suspects_.size() <= kFewSuspects) return;
        // The paths Holds asks about run through vertices no other edge
        // reaches, one for each edge ending at such a vertex at most. Where
        // those are few for the suspects (most edges cut at crossings), the
        // grid would cost more than checking each of them itself: it is not
        // made, and NearSuspects checks each path that comes near. The
        // edges are counted only until there are enough.
        size_t lone = 0;
        for (auto it = edges.begin(); it != edges.end() && lone * kLonePathsPerSuspect < suspects_.size(); ++it) {
            lone += RingAlone(*it) ? 1 : 0;
        }
        witnessNear_ = lone * kLonePathsPerSuspect < suspects_.size();
        if (witnessNear_) return;
        // The cell side: a power of two at least twice the median of the
        // larger extents of kSampledEdges edges spread over the list, and at
        // least the median of the suspects' larger extents.
        std::vector<int64_t> extents;
        for (const FixedRect& r : suspects_) extents.push_back(std::max(int64_t{r.x1} - r.x0, int64_t{r.y1} - r.y0));
        const int64_t side = std::max(SampledDoubleExtent(edges.size(), [&edges](size_t i) -> const CubicSegment& { return edges[i]->seg; }),
                                      Median(extents));
        shift_ = std::bit_width(static_cast<uint64_t>(std::max<int64_t>(side, 1)));
        // A bit for each cell of the suspects' common box, the cells
        // doubled while there would be more than kMostCells.
        const auto span = [this](int64_t lo, int64_t hi) { return (hi >> shift_) - (lo >> shift_) + 1; };
        while (span(all_.x0, all_.x1) * span(all_.y0, all_.y1) > kMostCells) ++shift_;
        cx0_ = int64_t{all_.x0} >> shift_;
        cy0_ = int64_t{all_.y0} >> shift_;
        cols_ = span(all_.x0, all_.x1);
        rows_ = span(all_.y0, all_.y1);
        cells_.assign(static_cast<size_t>((cols_ * rows_ + 63) / 64), 0);
        for (const FixedRect& r : suspects_) {
            for (int64_t y = (int64_t{r.y0} >> shift_) - cy0_; y <= (int64_t{r.y1} >> shift_) - cy0_; ++y) {
                for (int64_t x = (int64_t{r.x0} >> shift_) - cx0_; x <= (int64_t{r.x1} >> shift_) - cx0_; ++x) {
                    const int64_t bit = y * cols_ + x;
                    cells_[static_cast<size_t>(bit >> 6)] |= uint64_t{1} << (bit & 63);
                }
            }
        }
    }

    // Whether the counts of p carry over to e, which follows it through a
    // vertex V that other edges reach, and by how much the windings on the
    // right and on the left change there (see the class comment).
    __attribute__((noinline)) bool Through(const ArrangementEdge* p, const ArrangementEdge* e, int& dRight, int& dLeft) const {
        // Every point Through reads is an end of a segment of the index
        // (edges marked kNotStored are refused): where the second grid tells
        // that their coordinates differ by less than 2^31 (narrow_), the
        // products of the signs below fit in 64 bits.
        if (segmentsMade_ && narrow_) return ThroughIn<int64_t>(p, e, dRight, dLeft);
        return ThroughIn<Wide>(p, e, dRight, dLeft);
    }

private:
    using Wide = __int128;

    // Through, the products of coordinate differences taken in Int.
    template <class Int>
    bool ThroughIn(const ArrangementEdge* p, const ArrangementEdge* e, int& dRight, int& dLeft) const {
        const FixedPoint v = p->seg.p3;
        if (refused_ || ((p->flags | e->flags) & kNotStored) || !PointsEqual(e->seg.p0, v)) return false;
        const auto from = [&v](const FixedPoint& q) { return std::pair<int64_t, int64_t>{int64_t{q.x} - v.x, int64_t{q.y} - v.y}; };
        // Plain names rather than structured bindings, which the lambda
        // below captures (clang before 16 cannot capture a binding).
        const std::pair<int64_t, int64_t> a = from(p->seg.p0);
        const std::pair<int64_t, int64_t> b = from(e->seg.p3);
        const int64_t ax = a.first, ay = a.second, bx = b.first, by = b.second;
        const int ab = CrossSignOf<Int>(ax, ay, bx, by);
        // e running back along p leaves no side between them.
        if (ab == 0 && Int{ax} * bx + Int{ay} * by > 0) return false;
        // Whether ray r lies off the lines of p and e at V and, if so, in the
        // turn from p's ray counterclockwise (y up) to e's: the side right of
        // travel.
        const auto side = [&](int64_t rx, int64_t ry, bool& right) {
            const int ar = CrossSignOf<Int>(ax, ay, rx, ry);
            const int rb = CrossSignOf<Int>(rx, ry, bx, by);
            if ((ar == 0 && Int{ax} * rx + Int{ay} * ry >= 0) || (rb == 0 && Int{bx} * rx + Int{by} * ry >= 0)) return false;
            if (ab > 0) right = ar > 0 && rb > 0;
            else if (ab < 0) right = !(CrossSignOf<Int>(bx, by, rx, ry) > 0 && CrossSignOf<Int>(rx, ry, ax, ay) > 0);
            else right = ar > 0;
            return true;
        };
        const ArrangementEdge* atV[2 * kMostThrough];
        size_t count = 0;
        int right = 0;
        int left = 0;
        // The winding on an edge's right is one more than on its left.
        // Turning counterclockwise about V, from p's right to e's right, an
        // edge arriving at V is crossed from its left to its right (+1) and
        // one leaving it the other way (-1); turning clockwise, from p's
        // left to e's left, the other way round.
        //
        // An edge at V along p's or e's line is passed over where it
        // coincides with that edge (its far end is p's start or e's end):
        // it lies on the bounds of both turns, which cross it nowhere, and
        // the walks along p's and e's sides, just off their line, do not
        // cross it either. The count of e then holds the same faces: its
        // crossing of the line across e's middle is e's own, and the
        // windings counted beside it are those just before and just after
        // all the crossings there. Any other edge along those lines is
        // refused.
        const auto ray = [&](const ArrangementEdge* x, const FixedPoint& far, bool arriving) {
            if ((x->flags & kNotStored) || count == 2 * kMostThrough || !PointsEqual(arriving ? x->seg.p3 : x->seg.p0, v)) return false;
            atV[count++] = x;
            const auto [rx, ry] = from(far);
            bool onRight = false;
            if (!side(rx, ry, onRight)) {
                return !PointsEqual(far, v) && (PointsEqual(far, p->seg.p0) || PointsEqual(far, e->seg.p3));
            }
            const int step = arriving ? 1 : -1;
            if (onRight) right += step;
            else left -= step;
            return true;
        };
        const ArrangementEdge* m = p;
        do {
            if (m != p && !ray(m, m->seg.p0, true)) return false;
            if (m->next != e && !ray(m->next, m->next->seg.p3, false)) return false;
            m = m->vertexRing;
        } while (m != p);
        if (!SegmentsReady()) return false;
        // The edges at V meet p and e only there: off their lines, they are
        // straight segments from V.
        const auto skip = [&](const ArrangementEdge* x) {
            if (x == p || x == e) return true;
            for (size_t k = 0; k < count; ++k) {
                if (atV[k] == x) return true;
            }
            return false;
        };
        if (!PathClear<true>(p, e, skip, atV, count)) return false;
        dRight = right;
        dLeft = left;
        return true;
    }

public:
    // What Holds reads of one edge, worked out once where each edge of a
    // run takes the count of the one before it (Engine::Classify): whether
    // the edge is as built, stored as it stands and not long, and its
    // midpoint. The midpoints, halved toward minus infinity, are within a
    // unit of the points counted.
    struct Link {
        bool plain = false;
        int64_t mx = 0;
        int64_t my = 0;
    };
    static Link LinkOf(const ArrangementEdge* e) {
        const CubicSegment& s = e->seg;
        return Link{!(e->flags & (kNotStored | kReshaped)) && !Long(s), (int64_t{s.p0.x} + s.p3.x) >> 1,
                    (int64_t{s.p0.y} + s.p3.y) >> 1};
    }

    // What HoldsPlain reads of the guard itself, copied by a caller that
    // asks along many edges: the edge flags it writes between the asks may
    // alias anything, and the guard would be read again at each.
    struct Plain {
        bool open = false;  // not refused
        bool anySuspect = false;
        FixedRect all{};
    };
    Plain PlainView() const { return Plain{!refused_, !suspects_.empty(), all_}; }

    // Whether the count of p carries over to e, which follows it through a
    // vertex no other edge reaches. Most paths, along edges as built and
    // away from every suspect, are told here; those near one by NearSuspects.
    __attribute__((always_inline)) bool Holds(const ArrangementEdge* p, const ArrangementEdge* e) const {
        if (refused_ || ((p->flags | e->flags) & kNotStored)) return false;
        if (((p->flags | e->flags) & kReshaped) || Long(p->seg) || Long(e->seg)) return Witness(p, e);
        return HoldsPlain(p, e, LinkOf(p), LinkOf(e), PlainView());
    }

    // Holds where both links are plain: the path runs along edges as built,
    // and two units round the midpoints and V bound it.
    __attribute__((always_inline)) bool HoldsPlain(const ArrangementEdge* p, const ArrangementEdge* e, const Link& lp,
                                                   const Link& le, const Plain& view) const {
        if (!view.open) return false;
        if (!view.anySuspect) return true;
        const FixedPoint& v = p->seg.p3;
        const PathBox q{std::min({lp.mx, le.mx, int64_t{v.x}}) - 2, std::min({lp.my, le.my, int64_t{v.y}}) - 2,
                        std::max({lp.mx, le.mx, int64_t{v.x}}) + 2, std::max({lp.my, le.my, int64_t{v.y}}) + 2};
        return !q.Meets(view.all) || NearSuspects(p, e, q);
    }

    // A segment in the straight form of an edge as built: both control
    // points at its end.
    static bool StraightForm(const CubicSegment& s) { return PointsEqual(s.c1, s.p3) && PointsEqual(s.c2, s.p3); }

private:

    // The box round a path Holds checks, in 64 bits (it may reach past the
    // coordinate range).
    struct PathBox {
        int64_t x0;
        int64_t y0;
        int64_t x1;
        int64_t y1;
        bool Meets(const FixedRect& r) const { return x0 <= r.x1 && r.x0 <= x1 && y0 <= r.y1 && r.y0 <= y1; }
    };

    // Holds for a path whose box q meets the suspects' common box: the
    // suspects near it, found through the first grid's cells (or one by
    // one), or else the path itself (Witness).
    __attribute__((noinline)) bool NearSuspects(const ArrangementEdge* p, const ArrangementEdge* e, const PathBox& q) const {
        if (witnessNear_) return Witness(p, e);
        if (cells_.empty()) {
            return std::none_of(suspects_.begin(), suspects_.end(), [&q](const FixedRect& r) { return q.Meets(r); }) || Witness(p, e);
        }
        // The path's cells within the common box.
        const int64_t cx0 = std::max<int64_t>((q.x0 >> shift_) - cx0_, 0);
        const int64_t cy0 = std::max<int64_t>((q.y0 >> shift_) - cy0_, 0);
        const int64_t cx1 = std::min<int64_t>((q.x1 >> shift_) - cx0_, cols_ - 1);
        const int64_t cy1 = std::min<int64_t>((q.y1 >> shift_) - cy0_, rows_ - 1);
        // A path over many cells (an edge far longer than the suspects) is
        // not looked at cell by cell.
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMostQueryCells) return Witness(p, e);
        for (int64_t y = cy0; y <= cy1; ++y) {
            for (int64_t x = cx0; x <= cx1; ++x) {
                const int64_t bit = y * cols_ + x;
                if ((cells_[static_cast<size_t>(bit >> 6)] >> (bit & 63)) & 1) return Witness(p, e);
            }
        }
        return true;
    }

    // The sign of the cross product of u and v: 1 where v turns
    // counterclockwise from u (y up). Int holds each product.
    template <class Int>
    static int CrossSignOf(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
        const Int l = Int{ux} * vy;
        const Int r = Int{uy} * vx;
        return (l > r) - (l < r);
    }

    // The middle value of v (reordered).
    static int64_t Median(std::vector<int64_t>& v) {
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    }

    // The median of twice the larger extents of kSampledEdges of count
    // segments spread over their order (segmentAt(i) gives the i-th).
    template <class SegmentAtFn>
    static int64_t SampledDoubleExtent(size_t count, SegmentAtFn segmentAt) {
        std::vector<int64_t> extents;
        const size_t step = std::max<size_t>(count / kSampledEdges, 1);
        for (size_t i = 0; i < count; i += step) extents.push_back(2 * Extent(segmentAt(i)));
        return Median(extents);
    }

    // A straight segment as MeetsPart reads it: its start and its extent.
    struct Leg {
        int64_t x0;
        int64_t y0;
        int64_t dx;
        int64_t dy;
    };
    static Leg LegOf(const CubicSegment& s) {
        return Leg{s.p0.x, s.p0.y, int64_t{s.p3.x} - s.p0.x, int64_t{s.p3.y} - s.p0.y};
    }

    // What StaysOffMet reads of the index and of the path, worked out once
    // for each path: the edges as listed, p and e, V, and p's and e's legs.
    struct PathView {
        const ArrangementEdge* const* listed;
        size_t listedCount;
        const ArrangementEdge* p;
        const ArrangementEdge* e;
        FixedPoint v;
        Leg a;
        Leg b;
    };

    // Whether straight x meets s between the fractions lo / 4 and hi / 4 of
    // its length from its start, exactly. The products are taken in Int:
    // 64 bits hold them where every coordinate difference is below 2^31
    // (narrow_), which the second grid's common box tells.
    template <class Int>
    static bool MeetsPart(const CubicSegment& x, const Leg& s, int lo, int hi) {
        const int64_t dx = s.dx;
        const int64_t dy = s.dy;
        const int64_t fx = int64_t{x.p3.x} - x.p0.x;
        const int64_t fy = int64_t{x.p3.y} - x.p0.y;
        const int64_t wx = int64_t{x.p0.x} - s.x0;
        const int64_t wy = int64_t{x.p0.y} - s.y0;
        Int den = Int{dx} * fy - Int{dy} * fx;
        Int on = Int{wx} * dy - Int{wy} * dx;  // x's fraction times den
        if (den == 0) {
            if (on != 0) return false;
            // On one line: the fractions of x's ends along s.
            const Wide dd = Wide{dx} * dx + Wide{dy} * dy;
            const Wide t0 = Wide{wx} * dx + Wide{wy} * dy;
            const Wide t3 = Wide{int64_t{x.p3.x} - s.x0} * dx + Wide{int64_t{x.p3.y} - s.y0} * dy;
            return 4 * std::max(t0, t3) >= lo * dd && 4 * std::min(t0, t3) <= hi * dd;
        }
        // Most segments near the path cross s's line beyond their ends, if
        // at all: that is told before s's own fraction is worked out.
        if (den < 0 ? (on > 0 || on < den) : (on < 0 || on > den)) return false;
        Int along = Int{wx} * fy - Int{wy} * fx;  // s's fraction times den
        if (den < 0) {
            den = -den;
            along = -along;
        }
        return 4 * Wide{along} >= lo * Wide{den} && 4 * Wide{along} <= hi * Wide{den};
    }

    // The segments of the index by position: the edges as listed (those
    // held otherwise left out), then others_.
    size_t SegmentCount() const { return edges_->size() + others_.size(); }
    const CubicSegment& SegmentAt(size_t i) const {
        return i < edges_->size() ? (*edges_)[i]->seg : others_[i - edges_->size()];
    }
    static FixedRect BoxOf(const CubicSegment& s) {
        if (!StraightForm(s)) return Widened(SegmentHullBox(s), kBooleanTol);
        return FixedRect{std::min(s.p0.x, s.p3.x), std::min(s.p0.y, s.p3.y), std::max(s.p0.x, s.p3.x), std::max(s.p0.y, s.p3.y)};
    }

    // The second grid: every segment of the index by the cells its box
    // (a curve's widened) meets, over the common box of those boxes, cell
    // k's segments being entries_[cellStarts_[k]] up to
    // entries_[cellStarts_[k + 1]]; segments meeting more than
    // kMostSegmentCells cells are listed apart and always checked. The
    // cells are doubled while there would be more than kCellsPerSegment
    // for each segment.
    //
    // Where the cells hold kBlockedCell segments or more on average, each
    // cell counted once for each segment in it (the paths near a segment
    // read its cell), they hold their segments four to a block instead
    // (blocked_), cell k
    // in blocks_[cellStarts_[k]] up to blocks_[cellStarts_[k + 1]], the
    // last block's lanes past them empty: a path's box is tested against
    // a block's four boxes at once.
    //
    // Where the cells hold blocks, each listed edge's position is written
    // to its runAt (free once the split is done), so that BlocksClear tells
    // the edges it passes over by their positions alone.
    __attribute__((noinline)) void BuildSegmentCells() const {
        segmentsMade_ = true;
        const size_t count = SegmentCount();
        const size_t listed = edges_->size();
        const int64_t side = SampledDoubleExtent(count, [this](size_t i) -> const CubicSegment& { return SegmentAt(i); });
        segmentShift_ = std::bit_width(static_cast<uint64_t>(std::max<int64_t>(side, 1)));
        boxes_.resize(count);
        // Each segment's cells: its first (lowest) cell, and its columns
        // and rows less one in the low and high byte of its shape;
        // kNoCells for those not in the grid.
        constexpr uint16_t kNoCells = 0xFFFF;
        std::vector<uint16_t> shape(count, 0);
        std::vector<uint32_t> first(count);
        bool any = false;
        FixedRect common{};
        for (size_t i = 0; i < count; ++i) {
            if (i < listed) {
                // An edge the index holds as it stands is straight: its box
                // is its ends'.
                const ArrangementEdge* edge = (*edges_)[i];
                if (edge->flags & kNotStored) {
                    shape[i] = kNoCells;
                    continue;
                }
                boxes_[i] = edge->box;
            } else {
                boxes_[i] = BoxOf(others_[i - listed]);
            }
            common = any ? Union(common, boxes_[i]) : boxes_[i];
            any = true;
        }
        const auto span = [this](int64_t lo, int64_t hi) { return (hi >> segmentShift_) - (lo >> segmentShift_) + 1; };
        const int64_t most = std::max<int64_t>(kCellsPerSegment * static_cast<int64_t>(count), 64);
        while (span(common.x0, common.x1) * span(common.y0, common.y1) > most) ++segmentShift_;
        narrow_ = int64_t{common.x1} - common.x0 < (int64_t{1} << 31) && int64_t{common.y1} - common.y0 < (int64_t{1} << 31);
        gridX0_ = int64_t{common.x0} >> segmentShift_;
        gridY0_ = int64_t{common.y0} >> segmentShift_;
        gridCols_ = span(common.x0, common.x1);
        gridRows_ = span(common.y0, common.y1);
        ReserveWritten(cellStarts_, static_cast<size_t>(gridCols_ * gridRows_) + 1);
        cellStarts_.assign(static_cast<size_t>(gridCols_ * gridRows_) + 1, 0);
        // Counted, then placed: most segments lie in one cell.
        const auto eachCell = [this](uint32_t from, uint16_t cells, auto&& each) {
            const uint32_t cols = (cells & 0xFF) + 1u;
            const uint32_t rows = (cells >> 8) + 1u;
            for (uint32_t y = 0; y < rows; ++y, from += static_cast<uint32_t>(gridCols_)) {
                for (uint32_t x = 0; x < cols; ++x) each(from + x);
            }
        };
        // A straight segment over more cells than kMostSegmentCells is
        // placed in the cells along it (some kLineCellsPerSegment for each
        // segment at most, together), a curve or what the room leaves out
        // listed apart.
        std::vector<uint32_t> lined;
        // A straight segment whose box meets two columns and two rows or
        // more is placed in the cells it passes through alone.
        std::vector<uint32_t> walked;
        int64_t lineRoom = kLineCellsPerSegment * static_cast<int64_t>(count);
        for (size_t i = 0; i < count; ++i) {
            if (shape[i] == kNoCells) continue;
            const FixedRect& r = boxes_[i];
            const int64_t x0 = (int64_t{r.x0} >> segmentShift_) - gridX0_;
            const int64_t y0 = (int64_t{r.y0} >> segmentShift_) - gridY0_;
            const int64_t cols = (int64_t{r.x1} >> segmentShift_) - gridX0_ - x0 + 1;
            const int64_t rows = (int64_t{r.y1} >> segmentShift_) - gridY0_ - y0 + 1;
            if (cols * rows > kMostSegmentCells) {
                shape[i] = kNoCells;
                const CubicSegment& x = SegmentAt(i);
                if (i < listed || StraightForm(x)) {
                    int64_t cells = 0;
                    EachLineCell(x, [&cells](size_t) { ++cells; });
                    if (cells <= lineRoom) {
                        lineRoom -= cells;
                        lined.push_back(static_cast<uint32_t>(i));
                        EachLineCell(x, [this](size_t cell) { ++cellStarts_[cell + 1]; });
                        continue;
                    }
                }
                apart_.push_back(static_cast<uint32_t>(i));
                continue;
            }
            if (cols > 1 && rows > 1 && (i < listed || StraightForm(SegmentAt(i)))) {
                shape[i] = kNoCells;
                walked.push_back(static_cast<uint32_t>(i));
                EachWalkedCell(SegmentAt(i), [this](size_t cell) { ++cellStarts_[cell + 1]; });
                continue;
            }
            first[i] = static_cast<uint32_t>(y0 * gridCols_ + x0);
            shape[i] = static_cast<uint16_t>((cols - 1) | ((rows - 1) << 8));
            if (shape[i] == 0) ++cellStarts_[first[i] + 1];
            else eachCell(first[i], shape[i], [this](uint32_t cell) { ++cellStarts_[cell + 1]; });
        }
        uint64_t placed = 0;
        uint64_t met = 0;  // the sum of each segment's cell count
        for (size_t k = 1; k < cellStarts_.size(); ++k) {
            placed += cellStarts_[k];
            met += uint64_t{cellStarts_[k]} * cellStarts_[k];
        }
        blocked_ = met >= kBlockedCell * placed;
        blocks_.clear();
        entries_.clear();
        if (!blocked_) {
            for (size_t k = 1; k < cellStarts_.size(); ++k) cellStarts_[k] += cellStarts_[k - 1];
            ReserveWritten(entries_, cellStarts_.back());
            entries_.resize(cellStarts_.back());
            std::vector<uint32_t> fill(cellStarts_.begin(), cellStarts_.end() - 1);
            for (size_t i = 0; i < count; ++i) {
                const CellEntry entry{boxes_[i], static_cast<uint32_t>(i)};
                if (shape[i] == 0) entries_[fill[first[i]]++] = entry;
                else if (shape[i] != kNoCells) eachCell(first[i], shape[i], [&](uint32_t cell) { entries_[fill[cell]++] = entry; });
            }
            for (const uint32_t i : walked) {
                const CellEntry entry{boxes_[i], i};
                EachWalkedCell(SegmentAt(i), [&](size_t cell) { entries_[fill[cell]++] = entry; });
            }
            for (const uint32_t i : lined) {
                const CellEntry entry{boxes_[i], i};
                EachLineCell(SegmentAt(i), [&](size_t cell) { entries_[fill[cell]++] = entry; });
            }
            return;
        }
        // The counts become the cells' first blocks; fill holds the lane
        // the cell's next segment goes to, counted over all blocks.
        std::vector<uint32_t> fill(cellStarts_.size() - 1);
        for (size_t k = 1; k < cellStarts_.size(); ++k) {
            fill[k - 1] = 4 * cellStarts_[k - 1];
            cellStarts_[k] = cellStarts_[k - 1] + (cellStarts_[k] + 3) / 4;
        }
        blocks_.assign(cellStarts_.back(), kEmptyBlock);
        const auto place = [this](uint32_t lane, const FixedRect& r, uint32_t i) {
            EntryBlock& block = blocks_[lane / 4];
            const uint32_t j = lane % 4;
            block.x0[j] = r.x0;
            block.y0[j] = r.y0;
            block.x1[j] = r.x1;
            block.y1[j] = r.y1;
            block.at[j] = i;
        };
        for (size_t i = 0; i < count; ++i) {
            const uint32_t at = static_cast<uint32_t>(i);
            if (i < listed) (*edges_)[i]->runAt = at & 0x7FFFFFFF;
            if (shape[i] == 0) place(fill[first[i]]++, boxes_[i], at);
            else if (shape[i] != kNoCells) eachCell(first[i], shape[i], [&](uint32_t cell) { place(fill[cell]++, boxes_[i], at); });
        }
        for (const uint32_t i : walked) {
            EachWalkedCell(SegmentAt(i), [&](size_t cell) { place(fill[cell]++, boxes_[i], i); });
        }
        for (const uint32_t i : lined) {
            EachLineCell(SegmentAt(i), [&](size_t cell) { place(fill[cell]++, boxes_[i], i); });
        }
        // With segments apart, PathClear never reads the marks.
        if (!apart_.empty()) return;
        if (narrow_) MarkNoded<int64_t>();
        else MarkNoded<Wide>();
    }

    // Whether an edge ending at a point (or starting there, for edge->prev)
    // and another edge are in one vertex ring there: ring is the first
    // edge's (an edge ending at the point), other the second's.
    static bool SameRing(const ArrangementEdge* ring, const ArrangementEdge* other) {
        const ArrangementEdge* m = ring;
        do {
            if (m == other) return true;
            m = m->vertexRing;
        } while (m != ring);
        return false;
    }

    // Whether segments i and j, straight, whose boxes meet, meet at most
    // at an end of both where they are edges of one vertex ring (the
    // edges Through passes over at that vertex), and are not along one
    // line beyond it. Exact, in Int; false where unsure.
    template <class Int>
    __attribute__((always_inline)) bool MeetOnlyAtVertex(size_t i, size_t j) const {
        const size_t listed = edges_->size();
        const CubicSegment& a = SegmentAt(i);
        const CubicSegment& b = SegmentAt(j);
        if ((i >= listed && !StraightForm(a)) || (j >= listed && !StraightForm(b))) return false;
        const bool s00 = PointsEqual(a.p0, b.p0);
        const bool s03 = PointsEqual(a.p0, b.p3);
        const bool s30 = PointsEqual(a.p3, b.p0);
        const bool s33 = PointsEqual(a.p3, b.p3);
        const int64_t ax = int64_t{a.p3.x} - a.p0.x;
        const int64_t ay = int64_t{a.p3.y} - a.p0.y;
        const int64_t bx = int64_t{b.p3.x} - b.p0.x;
        const int64_t by = int64_t{b.p3.y} - b.p0.y;
        if (!(s00 | s03 | s30 | s33)) {
            // No shared end: they must lie apart, one wholly on one side of
            // the other's line.
            const Int o0 = Int{ax} * (int64_t{b.p0.y} - a.p0.y) - Int{ay} * (int64_t{b.p0.x} - a.p0.x);
            const Int o3 = Int{ax} * (int64_t{b.p3.y} - a.p0.y) - Int{ay} * (int64_t{b.p3.x} - a.p0.x);
            if ((o0 > 0 && o3 > 0) || (o0 < 0 && o3 < 0)) return true;
            const Int q0 = Int{bx} * (int64_t{a.p0.y} - b.p0.y) - Int{by} * (int64_t{a.p0.x} - b.p0.x);
            const Int q3 = Int{bx} * (int64_t{a.p3.y} - b.p0.y) - Int{by} * (int64_t{a.p3.x} - b.p0.x);
            return (q0 > 0 && q3 > 0) || (q0 < 0 && q3 < 0);
        }
        // One shared end, both edges: off one line they meet there alone;
        // along one line, where they leave it in opposite directions.
        if (s00 + s03 + s30 + s33 != 1 || i >= listed || j >= listed) return false;
        const int64_t ux = s00 || s03 ? -ax : ax;  // a from the shared end
        const int64_t uy = s00 || s03 ? -ay : ay;
        const int64_t vx = s00 || s30 ? -bx : bx;  // b from the shared end
        const int64_t vy = s00 || s30 ? -by : by;
        if (Int{ux} * vy == Int{uy} * vx && !(Wide{ux} * vx + Wide{uy} * vy < 0)) return false;
        // The ring at the shared end: the edge ending there, or the one
        // before the edge starting there.
        const ArrangementEdge* ea = (*edges_)[i];
        const ArrangementEdge* eb = (*edges_)[j];
        return SameRing(s00 || s03 ? ea->prev : ea, s00 || s30 ? eb->prev : eb);
    }

    // What the pass over the cells reads of a segment (MarkNoded): the
    // numbers of the vertex rings at its ends and its extent. A listed
    // edge's end is in the ring of the edges ending there, numbered by the
    // position of its first listed edge; its start in the ring of the edge
    // before it. A segment of others_, or a listed edge whose start is in
    // a ring of no listed edge, is given numbers of its own (count and
    // more), which no other segment's match.
    struct RingEnds {
        uint32_t start;
        uint32_t end;
        int64_t dx;
        int64_t dy;
    };

    // Fills rings_. A ring whose edges do not all end at one point V (nor
    // the edges after them start there), whose number would then not tell
    // a shared point, has those edges unmarked, as has an edge of no
    // length: the pairs of segments with one ring in common at one end are
    // then two edges at one vertex, which MeetOnlyAtVertex would ask only
    // whether they leave it along one line in one direction (MarkNoded).
    void MarkRings() const {
        const size_t count = SegmentCount();
        const size_t listed = edges_->size();
        const ArrangementEdge* const* list = edges_->data();
        const auto at = [list, listed](const ArrangementEdge* x) {
            const uint32_t k = x->runAt;
            return k < listed && list[k] == x ? k : kEmptyLane;
        };
        rings_.resize(count);
        for (size_t i = 0; i < listed; ++i) rings_[i].end = kEmptyLane;
        for (size_t i = 0; i < listed; ++i) {
            if (rings_[i].end != kEmptyLane) continue;
            const ArrangementEdge* first = list[i];
            const FixedPoint v = first->seg.p3;
            bool sound = true;
            const ArrangementEdge* m = first;
            do {
                if (const uint32_t k = at(m); k != kEmptyLane) rings_[k].end = static_cast<uint32_t>(i);
                sound &= PointsEqual(m->seg.p3, v) & PointsEqual(m->next->seg.p0, v);
                m = m->vertexRing;
            } while (m != first);
            if (sound) continue;
            do {
                if (const uint32_t k = at(m); k != kEmptyLane) noded_[k] = 0;
                if (const uint32_t k = at(m->next); k != kEmptyLane) noded_[k] = 0;
                m = m->vertexRing;
            } while (m != first);
        }
        for (size_t i = 0; i < listed; ++i) {
            const ArrangementEdge* x = list[i];
            const uint32_t k = at(x->prev);
            RingEnds& r = rings_[i];
            r.start = k != kEmptyLane ? rings_[k].end : static_cast<uint32_t>(count + i);
            r.dx = int64_t{x->seg.p3.x} - x->seg.p0.x;
            r.dy = int64_t{x->seg.p3.y} - x->seg.p0.y;
            if ((r.dx | r.dy) == 0) noded_[i] = 0;
        }
        for (size_t j = listed; j < count; ++j) rings_[j] = RingEnds{static_cast<uint32_t>(count + j), static_cast<uint32_t>(count + j), 0, 0};
    }

    // Where the cells hold blocks and no segment is apart: marks in noded_
    // the segments that every other segment in their cells meets at most
    // at a vertex of both, the two edges of one vertex ring there
    // (MeetOnlyAtVertex). A path through V along two such edges p and e
    // meets no segment but the edges at V (those of V's ring and the edges
    // after them), which Through and Witness pass over, p and e meeting
    // others only at their ends: every segment that meets one of them lies
    // in one of its cells with it (the cells of a segment's box or, along a
    // straight segment over many, those it passes through).
    //
    // Most pairs whose boxes meet are two edges at one vertex (four edges
    // at each crossing), which fail only where they leave it along one line
    // in one direction: such a pair is told from the numbers of the rings
    // at its ends and its extents (MarkRings), without reading the edges.
    template <class Int>
    __attribute__((noinline)) void MarkNoded() const {
        noded_.assign(SegmentCount(), 1);
        MarkRings();
        const auto pair = [this](uint32_t i, uint32_t j) {
            if (i == kEmptyLane || j == kEmptyLane) return;
            // The ends of i and j in one ring: once, two edges at one vertex
            // V, which meet elsewhere only along one line, leaving V in one
            // direction (their extents from V, each its own or turned about
            // where it ends at V); more, two edges between the same
            // vertices, or one that begins and ends in one ring.
            const RingEnds& ri = rings_[i];
            const RingEnds& rj = rings_[j];
            const bool ss = ri.start == rj.start;
            const bool se = ri.start == rj.end;
            const bool es = ri.end == rj.start;
            const bool ee = ri.end == rj.end;
            const int shared = ss + se + es + ee;
            bool fails;
            if (shared == 1) {
                if (Int{ri.dx} * rj.dy != Int{ri.dy} * rj.dx) return;
                const Wide dot = Wide{ri.dx} * rj.dx + Wide{ri.dy} * rj.dy;
                fails = ss || ee ? !(dot < 0) : !(dot > 0);
            } else {
                fails = shared != 0 || !MeetOnlyAtVertex<Int>(i, j);
            }
            if (fails) {
                noded_[i] = 0;
                noded_[j] = 0;
            }
        };
        // Block u's lanes against block w's turned by r lanes (lane k
        // against lane k + r, modulo 4), for the lanes of mask.
        const auto blocks = [&pair](const EntryBlock& u, const EntryBlock& w, auto r, auto lanes) {
            constexpr int kR = decltype(r)::value;
            constexpr unsigned mask = decltype(lanes)::value;
            const Lanes miss = (Rotated<kR>(w.x0) > u.x1) | (u.x0 > Rotated<kR>(w.x1)) | (Rotated<kR>(w.y0) > u.y1) |
                               (u.y0 > Rotated<kR>(w.y1));
            for (unsigned met = ~LaneSigns(miss) & mask; met != 0; met &= met - 1) {
                const int k = std::countr_zero(met);
                pair(u.at[k], w.at[(k + kR) & 3]);
            }
        };
        using R0 = std::integral_constant<int, 0>;
        using R1 = std::integral_constant<int, 1>;
        using R2 = std::integral_constant<int, 2>;
        using R3 = std::integral_constant<int, 3>;
        using All = std::integral_constant<unsigned, 0xFu>;
        using FirstTwo = std::integral_constant<unsigned, 0x3u>;
        // Each two segments of a cell once: within a block, lane k against
        // k + 1 (all four) and k + 2 (the first two); two blocks, each
        // lane against each.
        const size_t cells = cellStarts_.size() - 1;
        for (size_t k = 0; k < cells; ++k) {
            const EntryBlock* const end = blocks_.data() + cellStarts_[k + 1];
            for (const EntryBlock* u = blocks_.data() + cellStarts_[k]; u != end; ++u) {
                blocks(*u, *u, R1{}, All{});
                blocks(*u, *u, R2{}, FirstTwo{});
                for (const EntryBlock* w = u + 1; w != end; ++w) {
                    blocks(*u, *w, R0{}, All{});
                    blocks(*u, *w, R1{}, All{});
                    blocks(*u, *w, R2{}, All{});
                    blocks(*u, *w, R3{}, All{});
                }
            }
        }
    }

    // Calls each(cell) for the cells of the second grid that straight
    // segment s passes through, exactly: a cell holds the points whose
    // coordinates, rounded down, fall in it. From the cell of s's left end,
    // the side of the cell's corner ahead (right, and above or below as s
    // rises or falls) to s's line tells where s leaves the cell: through
    // its right side where the line passes on the far side of the corner
    // (below it, rising; above it or through it, falling), through the top
    // or bottom where it passes on the near side, and into the cell beyond
    // the corner where it passes through it, rising (at the corner, a point
    // of s lies in that cell, and none in the two beside it).
    template <class EachFn>
    void EachWalkedCell(const CubicSegment& s, EachFn&& each) const {
        FixedPoint a = s.p0;
        FixedPoint b = s.p3;
        if (a.x > b.x) std::swap(a, b);
        const int shift = segmentShift_;
        const int64_t unit = int64_t{1} << shift;
        int64_t c = (int64_t{a.x} >> shift) - gridX0_;
        int64_t r = (int64_t{a.y} >> shift) - gridY0_;
        const int64_t cEnd = (int64_t{b.x} >> shift) - gridX0_;
        const int64_t rEnd = (int64_t{b.y} >> shift) - gridY0_;
        const bool up = b.y >= a.y;
        const Wide dx = int64_t{b.x} - a.x;
        const Wide dy = int64_t{b.y} - a.y;
        for (;;) {
            each(static_cast<size_t>(r * gridCols_ + c));
            if (c == cEnd) {
                if (r == rEnd) return;
                r += up ? 1 : -1;
                continue;
            }
            if (r == rEnd) {
                ++c;
                continue;
            }
            // The corner ahead, and its side to the line (positive where it
            // lies to the left, counterclockwise with y up: the line passes
            // below it).
            const int64_t cx = (c + gridX0_ + 1) * unit;
            const int64_t cy = (r + gridY0_ + (up ? 1 : 0)) * unit;
            const Wide side = dx * (cy - a.y) - dy * (cx - a.x);
            if (up) {
                if (side >= 0) ++c;
                if (side <= 0) ++r;
            } else if (side > 0) {
                --r;
            } else {
                ++c;
            }
        }
    }

    // Calls each(cell) for the cells of the second grid that straight
    // segment s may pass through: in each column it spans, the rows
    // between the heights of its line at the column's sides (a unit
    // wider each way, which covers the rounding of the doubles many times
    // over), within the rows of its ends.
    template <class EachFn>
    void EachLineCell(const CubicSegment& s, EachFn&& each) const {
        FixedPoint a = s.p0;
        FixedPoint b = s.p3;
        if (a.x > b.x) std::swap(a, b);
        const int shift = segmentShift_;
        const int64_t c0 = (int64_t{a.x} >> shift) - gridX0_;
        const int64_t c1 = (int64_t{b.x} >> shift) - gridX0_;
        const int64_t rLo = (int64_t{std::min(a.y, b.y)} >> shift) - gridY0_;
        const int64_t rHi = (int64_t{std::max(a.y, b.y)} >> shift) - gridY0_;
        const double slope = a.x == b.x ? 0.0 : static_cast<double>(int64_t{b.y} - a.y) / static_cast<double>(int64_t{b.x} - a.x);
        const auto rowAt = [&](double y) { return (static_cast<int64_t>(std::floor(y)) >> shift) - gridY0_; };
        for (int64_t c = c0; c <= c1; ++c) {
            int64_t r0 = rLo;
            int64_t r1 = rHi;
            if (c0 != c1) {
                const int64_t left = std::max<int64_t>(a.x, (c + gridX0_) * (int64_t{1} << shift));
                const int64_t right = std::min<int64_t>(b.x, (c + gridX0_ + 1) * (int64_t{1} << shift));
                const double yl = static_cast<double>(a.y) + static_cast<double>(left - a.x) * slope;
                const double yr = static_cast<double>(a.y) + static_cast<double>(right - a.x) * slope;
                r0 = std::max(rLo, rowAt(std::min(yl, yr) - 1.0));
                r1 = std::min(rHi, rowAt(std::max(yl, yr) + 1.0));
            }
            for (int64_t r = r0; r <= r1; ++r) each(static_cast<size_t>(r * gridCols_ + c));
        }
    }

    // Whether segment i, other than p and e, stays off the path (see the
    // class comment). An edge the index holds as it stands is the straight
    // segment between its ends, whichever straight form the edge keeps (an
    // edge as built often has its control points at its ends); MeetsPart
    // reads only the ends.
    // The edges skip(edge) names (p and e at least) are passed over.
    template <bool kAtVertex, class SkipFn>
    bool StaysOff(size_t i, const FixedRect& box, const PathView& path, const FixedRect& pathBox, const SkipFn& skip) const {
        return !BoxesOverlap(box, pathBox) || StaysOffMet<kAtVertex>(i, path, skip);
    }

    // StaysOff for a segment whose box meets the path's. skip names p and e
    // and, with kAtVertex, edges with an end at V (p's end): the others are
    // not looked for among those.
    template <bool kAtVertex, class SkipFn>
    __attribute__((always_inline)) bool StaysOffMet(size_t i, const PathView& path, const SkipFn& skip) const {
        const CubicSegment* x;
        if (i < path.listedCount) {
            const ArrangementEdge* edge = path.listed[i];
            if (edge == path.p || edge == path.e) return true;
            if constexpr (kAtVertex) {
                if ((PointsEqual(edge->seg.p0, path.v) || PointsEqual(edge->seg.p3, path.v)) && skip(edge)) return true;
            }
            x = &edge->seg;
        } else {
            x = &others_[i - path.listedCount];
            if (!StraightForm(*x)) return false;
        }
        if (narrow_) return !MeetsPart<int64_t>(*x, path.a, 1, 4) && !MeetsPart<int64_t>(*x, path.b, 0, 3);
        return !MeetsPart<Wide>(*x, path.a, 1, 4) && !MeetsPart<Wide>(*x, path.b, 0, 3);
    }

    // StaysOffMet for a segment skip does not name.
    __attribute__((always_inline)) bool StaysOffUnskipped(size_t i, const PathView& path) const {
        const CubicSegment* x;
        if (i < path.listedCount) {
            x = &path.listed[i]->seg;
        } else {
            x = &others_[i - path.listedCount];
            if (!StraightForm(*x)) return false;
        }
        if (narrow_) return !MeetsPart<int64_t>(*x, path.a, 1, 4) && !MeetsPart<int64_t>(*x, path.b, 0, 3);
        return !MeetsPart<Wide>(*x, path.a, 1, 4) && !MeetsPart<Wide>(*x, path.b, 0, 3);
    }

    // Whether the second grid is there, making it at this ask if the asks
    // so far have come to what it costs.
    bool SegmentsReady() const {
        if (segmentsMade_) return true;
        // The second grid costs about what kWitnessEdges counts asked
        // cost for each of its edges: the first few paths ask the
        // count instead (unless Build foresaw many). Its entries are
        // 32-bit: beyond kMostGridSegments, the counts are always asked.
        if (++witnessAsked_ <= SegmentCount() / kWitnessEdges || SegmentCount() > kMostGridSegments) return false;
        BuildSegmentCells();
        return true;
    }

    bool Witness(const ArrangementEdge* p, const ArrangementEdge* e) const {
        if (!SegmentsReady()) return false;
        if (blocked_) return PathClear<false>(p, e, [p, e](const ArrangementEdge* x) { return x == p || x == e; }, nullptr, 0);
        return EntriesClearOf(p, e);
    }

    // The box of a path along p from a quarter of its length on and along
    // e up to three quarters (one unit round), and the cells of the second
    // grid it meets, from row ys to ye and column xs to xe (no segment lies
    // outside the grid).
    struct PathCells {
        FixedRect box;
        int64_t ys;
        int64_t ye;
        int64_t xs;
        int64_t xe;
    };
    // False where the path meets more than kMostQueryCells cells: it is not
    // looked at cell by cell.
    __attribute__((always_inline)) bool PathCellsOf(const CubicSegment& a, const CubicSegment& b, PathCells& out) const {
        const int64_t ax = (3 * int64_t{a.p0.x} + a.p3.x) >> 2;
        const int64_t ay = (3 * int64_t{a.p0.y} + a.p3.y) >> 2;
        const int64_t bx = (int64_t{b.p0.x} + 3 * int64_t{b.p3.x}) >> 2;
        const int64_t by = (int64_t{b.p0.y} + 3 * int64_t{b.p3.y}) >> 2;
        const int64_t x0 = std::min({ax, bx, int64_t{a.p3.x}}) - 1;
        const int64_t y0 = std::min({ay, by, int64_t{a.p3.y}}) - 1;
        const int64_t x1 = std::max({ax, bx, int64_t{a.p3.x}}) + 1;
        const int64_t y1 = std::max({ay, by, int64_t{a.p3.y}}) + 1;
        const int64_t cx0 = x0 >> segmentShift_;
        const int64_t cy0 = y0 >> segmentShift_;
        const int64_t cx1 = x1 >> segmentShift_;
        const int64_t cy1 = y1 >> segmentShift_;
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMostQueryCells) return false;
        const auto clamp = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        out.box = FixedRect{clamp(x0), clamp(y0), clamp(x1), clamp(y1)};
        out.ys = std::max(cy0 - gridY0_, int64_t{0});
        out.ye = std::min(cy1 - gridY0_, gridRows_ - 1);
        out.xs = std::max(cx0 - gridX0_, int64_t{0});
        out.xe = std::min(cx1 - gridX0_, gridCols_ - 1);
        return true;
    }

    // PathClear for Witness (skipping p and e) where the cells hold their
    // segments one by one: the few segments of most of its paths are
    // looked at without working out what PathView holds first.
    bool EntriesClearOf(const ArrangementEdge* p, const ArrangementEdge* e) const {
        const CubicSegment& a = p->seg;
        const CubicSegment& b = e->seg;
        PathCells cells;
        if (!PathCellsOf(a, b, cells)) return false;
        const FixedRect& path = cells.box;
        const auto staysOff = [&](size_t i, const FixedRect& box) {
            if (!BoxesOverlap(box, path)) return true;
            if (i < edges_->size() && ((*edges_)[i] == p || (*edges_)[i] == e)) return true;
            const CubicSegment& x = SegmentAt(i);
            if (i >= edges_->size() && !StraightForm(x)) return false;
            if (narrow_) return !MeetsPart<int64_t>(x, LegOf(a), 1, 4) && !MeetsPart<int64_t>(x, LegOf(b), 0, 3);
            return !MeetsPart<Wide>(x, LegOf(a), 1, 4) && !MeetsPart<Wide>(x, LegOf(b), 0, 3);
        };
        for (const uint32_t i : apart_) {
            if (!staysOff(i, boxes_[i])) return false;
        }
        // A row's cells from column xs to xe hold their segments one after
        // another.
        for (int64_t y = cells.ys; y <= cells.ye; ++y) {
            const size_t row = static_cast<size_t>(y * gridCols_);
            const size_t end = cellStarts_[row + static_cast<size_t>(cells.xe) + 1];
            for (size_t k = cellStarts_[row + static_cast<size_t>(cells.xs)]; k < end; ++k) {
                if (!staysOff(entries_[k].at, entries_[k].box)) return false;
            }
        }
        return true;
    }

    // The most edges at a vertex Through looks at, each way.
    static constexpr size_t kMostThrough = 8;

    // Four 32-bit lanes.
    using Lanes = int32_t __attribute__((vector_size(16)));

    // The positions of the segments PathClear passes over, each in four
    // lanes: p's, e's and (through a vertex) those of the edges at V; where
    // fewer than four, the lanes up to four hold -1 (no position), so that
    // the first four are compared without counting.
    struct SkippedLanes {
        Lanes at[2 + 2 * kMostThrough];
        size_t count;
    };

    // Whether every segment of the index but those skip names stays off p
    // from a quarter of its length on and off e up to three quarters. skip
    // names p, e and the count edges at (with kAtVertex, the edges at V).
    template <bool kAtVertex, class SkipFn>
    bool PathClear(const ArrangementEdge* p, const ArrangementEdge* e, const SkipFn& skip, const ArrangementEdge* const* at,
                   size_t count) const {
        if (blocked_ && apart_.empty() && NodedPair<kAtVertex>(p, e, at, count)) return true;
        const CubicSegment& a = p->seg;
        const CubicSegment& b = e->seg;
        PathCells cells;
        if (!PathCellsOf(a, b, cells)) return false;
        const FixedRect& box = cells.box;
        const PathView path{edges_->data(), edges_->size(), p, e, a.p3, LegOf(a), LegOf(b)};
        for (const uint32_t i : apart_) {
            if (!StaysOff<kAtVertex>(i, boxes_[i], path, box, skip)) return false;
        }
        if (!blocked_) return EntriesClear<kAtVertex>(path, box, cells.ys, cells.ye, cells.xs, cells.xe, skip);
        // The positions of the segments skip names, in lanes (see
        // BlocksClear): p's, e's and those of the edges at. p and e are
        // listed (the edges classified, and the edge before one or a
        // counted one); an edge at V whose position does not lead back to
        // it is not listed (nor in the grid), and the path is refused
        // rather than another edge passed over.
        SkippedLanes skipped;
        skipped.count = count + 2;
        skipped.at[0] = Lanes{} + static_cast<int32_t>(p->runAt);
        skipped.at[1] = Lanes{} + static_cast<int32_t>(e->runAt);
        skipped.at[2] = Lanes{} - 1;
        skipped.at[3] = Lanes{} - 1;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t i = at[k]->runAt;
            if (i >= path.listedCount || path.listed[i] != at[k]) return false;
            skipped.at[k + 2] = Lanes{} + static_cast<int32_t>(i);
        }
        return BlocksClear(path, box, cells.ys, cells.ye, cells.xs, cells.xe, skipped);
    }

    // PathClear told from the marks of MarkNoded: p and e are marked, so a
    // segment meeting them meets them only at an end they share with it,
    // where it is an edge of the same vertex ring. On the path, that end is
    // V, and the edges of V's ring and those after them are the edges skip
    // names: with kAtVertex, those of p's ring and the edges after them,
    // e's start being in it (Through); without, p alone at V and e after
    // it (Witness, for a vertex no other edge reaches). The edges at are
    // listed, which PathClear asks of them.
    template <bool kAtVertex>
    bool NodedPair(const ArrangementEdge* p, const ArrangementEdge* e, const ArrangementEdge* const* at, size_t count) const {
        const size_t listed = edges_->size();
        const ArrangementEdge* const* list = edges_->data();
        const uint32_t pAt = p->runAt;
        const uint32_t eAt = e->runAt;
        if (pAt >= listed || eAt >= listed || list[pAt] != p || list[eAt] != e || !noded_[pAt] || !noded_[eAt]) return false;
        if constexpr (kAtVertex) {
            if (e->prev != p && !SameRing(p, e->prev)) return false;
        } else {
            if (e->prev != p || p->next != e || !RingAlone(p)) return false;
        }
        for (size_t k = 0; k < count; ++k) {
            const uint32_t i = at[k]->runAt;
            if (i >= listed || list[i] != at[k]) return false;
        }
        return true;
    }

    // PathClear's look at the path's cells, from row ys to ye and column xs
    // to xe, where the cells hold their segments one by one.
    template <bool kAtVertex, class SkipFn>
    __attribute__((noinline)) bool EntriesClear(const PathView& path, const FixedRect& box, int64_t ys, int64_t ye, int64_t xs,
                                                int64_t xe, const SkipFn& skip) const {
        // A row's cells from column xs to xe hold their segments one after
        // another.
        for (int64_t y = ys; y <= ye; ++y) {
            const size_t row = static_cast<size_t>(y * gridCols_);
            const size_t end = cellStarts_[row + static_cast<size_t>(xe) + 1];
            for (size_t k = cellStarts_[row + static_cast<size_t>(xs)]; k < end; ++k) {
                if (!StaysOff<kAtVertex>(entries_[k].at, entries_[k].box, path, box, skip)) return false;
            }
        }
        return true;
    }

    // PathClear's look at the path's cells, from row ys to ye and column xs
    // to xe, where the cells hold their segments in blocks (blocked_),
    // passing over the segments skipped names. Those are listed edges, and
    // every listed edge holds its position (runAt): a block's positions are
    // compared with theirs four at a time, and the segments left are
    // looked at without reading the edge list to tell them apart.
    __attribute__((noinline)) bool BlocksClear(const PathView& path, const FixedRect& box, int64_t ys, int64_t ye, int64_t xs,
                                               int64_t xe, const SkippedLanes& skipped) const {
        // The boxes of a block's four segments are tested at once: a lane
        // misses where its box lies off the path's on one side.
        const Lanes px0 = Lanes{} + box.x0;
        const Lanes py0 = Lanes{} + box.y0;
        const Lanes px1 = Lanes{} + box.x1;
        const Lanes py1 = Lanes{} + box.y1;
        // A row's cells from column xs to xe hold their blocks one after
        // another.
        const EntryBlock* const blocks = blocks_.data();
        for (int64_t y = ys; y <= ye; ++y) {
            const size_t row = static_cast<size_t>(y * gridCols_);
            const EntryBlock* const end = blocks + cellStarts_[row + static_cast<size_t>(xe) + 1];
            for (const EntryBlock* next = blocks + cellStarts_[row + static_cast<size_t>(xs)]; next != end; ++next) {
                const EntryBlock& block = *next;
                const Lanes miss = (block.x0 > px1) | (px0 > block.x1) | (block.y0 > py1) | (py0 > block.y1);
                unsigned met = ~LaneSigns(miss) & 0xFu;
                if (met == 0) continue;
                Lanes at;
                std::memcpy(&at, block.at, sizeof at);
                Lanes same = (at == skipped.at[0]) | (at == skipped.at[1]) | (at == skipped.at[2]) | (at == skipped.at[3]);
                for (size_t j = 4; j < skipped.count; ++j) same |= at == skipped.at[j];
                for (met &= ~LaneSigns(same); met != 0; met &= met - 1) {
                    const uint32_t i = block.at[std::countr_zero(met)];
                    if (i != kEmptyLane && !StaysOffUnskipped(i, path)) return false;
                }
            }
        }
        return true;
    }

    // The sign bits of v's lanes, lane j's as bit j.
    static unsigned LaneSigns(const Lanes& v) {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<const __m128i&>(v))));
#else
        return static_cast<unsigned>((v[0] < 0) | ((v[1] < 0) << 1) | ((v[2] < 0) << 2) | ((v[3] < 0) << 3));
#endif
    }

    // v's lanes turned by r: lane k holds v's lane k + r, modulo 4.
    template <int r>
    static Lanes Rotated(const Lanes& v) {
        if constexpr (r == 0) {
            return v;
        } else {
            return __builtin_shufflevector(v, v, r, (r + 1) % 4, (r + 2) % 4, (r + 3) % 4);
        }
    }

    static constexpr int64_t kMostSegmentCells = 64;
    static constexpr int64_t kLineCellsPerSegment = 4;
    // A cell's blocks leave up to three lanes empty, and there are no more
    // cells than segments (kCellsPerSegment): the lanes, counted in 32
    // bits, come to kMostSegmentCells + kLineCellsPerSegment + 3 for each
    // segment at most.
    static constexpr size_t kMostGridSegments = UINT32_MAX / (kMostSegmentCells + kLineCellsPerSegment + 3);
    static constexpr int64_t kCellsPerSegment = 1;
    static constexpr size_t kWitnessEdges = 128;

    static constexpr size_t kFewSuspects = 8;
    // A path checked itself costs some ten times what marking the cells of
    // a suspect does: below one path through a lone vertex for each
    // kLonePathsPerSuspect suspects, the first grid is not made.
    static constexpr size_t kLonePathsPerSuspect = 8;
    static constexpr size_t kSampledEdges = 64;
    static constexpr int64_t kMostCells = int64_t{1} << 22;
    static constexpr int64_t kMostQueryCells = 16;
    // Below this many segments to a cell, a block's four lanes are mostly
    // empty ones, and the cells are read one segment at a time.
    static constexpr uint64_t kBlockedCell = 12;
    // Until built, no chain holds: where the index was made from a copy of
    // the loops, its segments were not checked against the edges.
    bool refused_ = true;
    const std::vector<ArrangementEdge*>* edges_ = nullptr;
    std::vector<CubicSegment> others_;
    // The second grid, made when first wanted.
    mutable bool segmentsMade_ = false;
    mutable size_t witnessAsked_ = 0;
    mutable int segmentShift_ = 1;
    mutable bool narrow_ = false;
    mutable int64_t gridX0_ = 0;
    mutable int64_t gridY0_ = 0;
    mutable int64_t gridCols_ = 0;
    mutable int64_t gridRows_ = 0;
    mutable std::vector<uint32_t> cellStarts_;
    // Four segments of a cell, their boxes' sides lane by lane (lane j's
    // box is x0[j], y0[j], x1[j], y1[j]) and their positions. An empty
    // lane's box, from the greatest x and y to the least, meets a path's
    // only where that box covers every coordinate: it is marked kEmptyLane.
    static constexpr uint32_t kEmptyLane = UINT32_MAX;
    struct EntryBlock {
        Lanes x0;
        Lanes y0;
        Lanes x1;
        Lanes y1;
        uint32_t at[4];
    };
    static constexpr EntryBlock kEmptyBlock{Lanes{} + INT32_MAX, Lanes{} + INT32_MAX, Lanes{} + INT32_MIN, Lanes{} + INT32_MIN,
                                            {kEmptyLane, kEmptyLane, kEmptyLane, kEmptyLane}};
    mutable std::vector<EntryBlock> blocks_;
    mutable bool blocked_ = false;
    // Where the cells hold blocks: by position, whether a segment meets the
    // others only at vertices (MarkNoded).
    mutable std::vector<uint8_t> noded_;
    // While MarkNoded runs: the numbers of the rings at each segment's ends
    // (see MarkRings).
    mutable std::vector<RingEnds> rings_;
    // A segment in a cell, with its box: the boxes of a cell's segments
    // are read one after another.
    struct CellEntry {
        FixedRect box;
        uint32_t at;
    };
    mutable std::vector<CellEntry> entries_;
    mutable std::vector<FixedRect> boxes_;
    mutable std::vector<uint32_t> apart_;
    std::vector<FixedRect> suspects_;
    FixedRect all_{};
    // Whether NearSuspects checks every path near all_ itself, the first
    // grid not made.
    bool witnessNear_ = false;
    // The first grid: a bit for each cell of all_, row by row.
    std::vector<uint64_t> cells_;
    int shift_ = 1;
    int64_t cx0_ = 0;
    int64_t cy0_ = 0;
    int64_t cols_ = 0;
    int64_t rows_ = 0;
};

}  // namespace iw::boolean_engine
