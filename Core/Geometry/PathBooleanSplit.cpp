// The crossing search: every pair of edges whose boxes overlap is paired
// (PairEdges), found through the loops' reach indexes, band grids and piece
// indexes, and a loop is paired with itself along its list where that
// finds the same pairs; then the vertex join runs and collapsed edges are
// unlinked.
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathBooleanEngine.h"

namespace iw::boolean_engine {

namespace {

// UnlinkCollapsed once the split is over. The vertex at r's start joins
// the one at its end by moving its predecessor's end there; where the
// predecessor is then alone in its ring and its successor already starts
// there (most edges unlinked then: the split had merged r's ring with its
// predecessor's, or left both alone), the move reshapes the predecessor
// alone, and there is no built record or reach to keep: that is done here
// without MoveVertex's walk round the ring. (The plain search unlinks
// every edge through UnlinkCollapsed, for the tests to compare.)
void UnlinkCollapsedAfterSplit(ArrangementEdge* r) {
    ArrangementEdge* const pred = r->prev;
    ArrangementEdge* const succ = r->next;
    if (succ == r || pred == succ) {
        UnlinkCollapsed(r);
        return;
    }
    ArrangementEdge* const ringMate = RingAlone(r) ? nullptr : r->vertexRing;
    RingRemove(r);
    pred->next = succ;
    succ->prev = pred;
    ArrangementLoop* const loop = r->loop;
    if (loop->first == r) loop->first = succ;
    const FixedPoint p = r->seg.p3;
    if (RingAlone(pred) && !Splitting(pred) && PointsEqual(succ->seg.p0, p)) {
        CubicSegment& s = pred->seg;
        if (!PointsEqual(s.p3, p)) {
            MoveSegmentEnd(s, p);
            pred->flags |= kReshaped;
            pred->moved = 1;
            // A straight edge's hull is the box of its ends.
            pred->box = SegmentIsStraight(s) ? FixedRect{std::min(s.p0.x, p.x), std::min(s.p0.y, p.y), std::max(s.p0.x, p.x), std::max(s.p0.y, p.y)}
                                             : SegmentHullBox(s);
        }
        if (EdgeCollapsed(pred)) pred->collapsed = true;
        if (EdgeCollapsed(succ)) succ->collapsed = true;
    } else {
        MoveVertex(pred, p);
    }
    if (ringMate) MergeRings(ringMate, pred);
    PathPoolFree(r);
    --PathState().liveEdges;
}

// The lines of a loop's long built edges over a grid of square cells: each
// cell lists the built edges whose band (the points within 2 kReachMargin
// of the line) passes through it. Where built edges are long and slanting
// their reaches are large boxes that overlap one another many times over,
// and a small box meets hundreds of reaches but comes near few lines: the
// grid finds those few from the cells the box overlaps. A box no larger
// than `reachOf` across, overlapping the reach of a banded edge (one within
// its bandLimit) and coming within 2 kReachMargin of its line, holds a point
// of that edge's band, and the band is listed as far as `reachOf` beyond
// bandLimit: the box overlaps a cell that lists the edge.
//
// Where every banded edge was straight as built, a box of any size that
// overlaps such an edge's reach at x and holds a point y within
// 2 kReachMargin of its line overlaps a cell that lists the edge too. Where
// y lies along the line within the listed stretch, y is listed. Otherwise y
// lies beyond an end a of the edge, farther along the line than any point
// of the stretch, and the box spanned by x and y (part of the box) holds a
// point within 2 kReachMargin of a in x and in y: on each axis a is the end
// of the edge's box that the line's direction points to, the reach (the
// edge's box widened by no more than 2 kReachMargin while banded, see
// bandLimit) keeps x within 2 kReachMargin beyond it, and y lies no more
// than 2 kReachMargin short of it. The stretch holds a, and every point
// within the padding (above 2 kReachMargin) of the stretch in x and in y
// lies in a cell that lists the edge (see Finish). A curved edge's box can
// stand off its line farther than its points do: a grid that holds one
// answers small boxes only.
struct ArrangementBandGrid {
    // The stretch of a banded edge's line to list: the points at t0 to t1
    // along the unit direction (ux, uy) from (ox, oy).
    struct Band {
        uint32_t builtAt;
        double ox, oy, ux, uy, t0, t1;
    };
    std::vector<Band> bands;
    // The line of each banded edge by position, as its record holds it (a
    // record's line never changes once made), and whether the edge is
    // banded still: then its line holds, and a box that stays clear of the
    // line stays clear of all its pieces. Kept beside the cells so that the
    // search passes over most edges it finds without reading their records
    // (see Refresh, which brings `live` up to date).
    struct BandLine {
        double nx = 0;
        double ny = 0;
        double c = 0;
        bool live = false;
    };
    std::vector<BandLine> lines;
    // The cells, column by column from (x0, y0), `cell` raw units wide; the
    // edges of cell c are entries[cellStart[c]] to entries[cellStart[c + 1]],
    // in list order.
    std::vector<uint32_t> cellStart;
    std::vector<uint32_t> entries;
    int64_t x0 = 0;
    int64_t y0 = 0;
    int64_t cell = 1;
    int64_t columns = 0;
    int64_t rows = 0;
    int64_t reachOf = 0;
    bool straight = true;  // whether every banded edge was straight as built (then boxes of any size are answered)

    void Clear() {
        straight = true;
        bands.clear();
        lines.clear();
        cellStart.clear();
        entries.clear();
        foundValid = false;
    }

    bool Empty() const { return entries.empty(); }

    // Takes the line of built edge e (one that holds) into the grid if it
    // spans no more than 4096 lengths `step` over what it must cover.
    void AddEdge(ArrangementEdge* e, ArrangementBuiltEdge& record, double step) {
        const FixedRect limit = Widened(record.reach, kReachMargin);
        const FixedRect cover = Widened(limit, reachOf);
        const double ux = RecordLine(record).ny;
        const double uy = -RecordLine(record).nx;
        const double ox = e->seg.p0.x;
        const double oy = e->seg.p0.y;
        double t0 = INFINITY;
        double t1 = -INFINITY;
        for (const Fixed x : {cover.x0, cover.x1}) {
            for (const Fixed y : {cover.y0, cover.y1}) {
                const double t = (x - ox) * ux + (y - oy) * uy;
                t0 = std::min(t0, t);
                t1 = std::max(t1, t);
            }
        }
        const double count = std::ceil((t1 - t0) / step);
        if (!(count >= 1) || count > 4096) return;  // not worth it: left to the reach index
        bands.push_back(Band{e->builtAt, ox, oy, ux, uy, t0, t1});
        if (!StraightForm(e->seg)) straight = false;
        if (lines.size() < positions) lines.resize(positions);
        const ArrangementBuiltLine& line = RecordLine(record);
        lines[e->builtAt] = BandLine{line.nx, line.ny, line.c, true};
        record.banded = true;
        record.bandLimit = limit;
    }

    // The padded boxes of the pieces of band b at most `length` long, in
    // raw units (the band lies within them).
    template <typename F>
    static void ForEachPieceBox(const Band& b, double length, const F& f) {
        const double pad = 2.0 * static_cast<double>(kReachMargin) + 4;
        const auto clamp = [](double v) {
            return static_cast<int64_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        };
        const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil((b.t1 - b.t0) / length)));
        for (int64_t i = 0; i < n; ++i) {
            const double ta = b.t0 + (b.t1 - b.t0) * static_cast<double>(i) / static_cast<double>(n);
            const double tb = b.t0 + (b.t1 - b.t0) * static_cast<double>(i + 1) / static_cast<double>(n);
            const double xa = b.ox + ta * b.ux;
            const double ya = b.oy + ta * b.uy;
            const double xb = b.ox + tb * b.ux;
            const double yb = b.oy + tb * b.uy;
            f(clamp(std::floor(std::min(xa, xb) - pad)), clamp(std::floor(std::min(ya, yb) - pad)), clamp(std::ceil(std::max(xa, xb) + pad)),
              clamp(std::ceil(std::max(ya, yb) + pad)));
        }
    }

    // The cells that box [bx0, bx1] x [by0, by1] overlaps, as column and
    // row ranges; false when it lies outside the grid.
    bool CellRange(int64_t bx0, int64_t by0, int64_t bx1, int64_t by1, int64_t& c0, int64_t& r0, int64_t& c1, int64_t& r1) const {
        if (bx1 < x0 || by1 < y0) return false;
        c0 = std::max<int64_t>(0, (bx0 - x0) / cell);
        r0 = std::max<int64_t>(0, (by0 - y0) / cell);
        c1 = std::min(columns - 1, (bx1 - x0) / cell);
        r1 = std::min(rows - 1, (by1 - y0) / cell);
        return c0 <= c1 && r0 <= r1;
    }

    // Lays the grid over the bands: cells about a quarter of `reachOf`
    // wide, or wider so that they number at most 16 for each band (and 4096
    // more); each band listed, column by column, in the rows that the
    // stretch of its line within the column (and the band's padding either
    // side) reaches, padded as the band is.
    //
    // A point of the band in column c lies within the band's half width of
    // a point of the stretch whose x is within that of the column, so on
    // the part of the stretch cut off by the column widened by the padding;
    // and its y within the padding of that part's. The padding exceeds the
    // half width by a few raw units, far more than the rounding of any of
    // this (so a line all but upright, cut off by a column far beyond its
    // ends, is taken whole).
    void Finish() {
        cellStart.clear();
        entries.clear();
        foundValid = false;
        if (bands.empty()) return;
        int64_t bx0 = INT64_MAX;
        int64_t by0 = INT64_MAX;
        int64_t bx1 = INT64_MIN;
        int64_t by1 = INT64_MIN;
        for (const Band& b : bands) {
            ForEachPieceBox(b, INFINITY, [&](int64_t px0, int64_t py0, int64_t px1, int64_t py1) {
                bx0 = std::min(bx0, px0);
                by0 = std::min(by0, py0);
                bx1 = std::max(bx1, px1);
                by1 = std::max(by1, py1);
            });
        }
        x0 = bx0;
        y0 = by0;
        cell = std::max<int64_t>(reachOf / 4, 4 * kReachMargin);
        const int64_t maxCells = 16 * static_cast<int64_t>(bands.size()) + 4096;
        for (;;) {
            columns = (bx1 - bx0) / cell + 1;
            rows = (by1 - by0) / cell + 1;
            if (columns * rows <= maxCells) break;
            cell *= 2;
        }
        // Each band's cells once (one run of rows a column), then counted
        // into place.
        struct Mark {
            uint32_t cell;
            uint32_t builtAt;
        };
        std::vector<Mark> marks;
        const double pad = 2.0 * static_cast<double>(kReachMargin) + 4;
        const auto clamp = [](double v) {
            return static_cast<int64_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        };
        for (const Band& b : bands) {
            const double xa = b.ox + b.t0 * b.ux;
            const double xb = b.ox + b.t1 * b.ux;
            int64_t c0, r0, c1, r1;
            if (!CellRange(clamp(std::floor(std::min(xa, xb) - pad)), y0, clamp(std::ceil(std::max(xa, xb) + pad)), y0, c0, r0, c1, r1)) continue;
            for (int64_t c = c0; c <= c1; ++c) {
                double ta = b.t0;
                double tb = b.t1;
                if (b.ux != 0) {
                    const double left = static_cast<double>(x0 + c * cell) - pad;
                    const double right = static_cast<double>(x0 + (c + 1) * cell) + pad;
                    const double ua = (left - b.ox) / b.ux;
                    const double ub = (right - b.ox) / b.ux;
                    ta = std::max(ta, std::min(ua, ub));
                    tb = std::min(tb, std::max(ua, ub));
                    if (!(ta <= tb)) continue;
                }
                const double ya = b.oy + ta * b.uy;
                const double yb = b.oy + tb * b.uy;
                int64_t cc0, cc1;
                if (!CellRange(x0, clamp(std::floor(std::min(ya, yb) - pad)), x0, clamp(std::ceil(std::max(ya, yb) + pad)), cc0, r0, cc1, r1)) continue;
                for (int64_t r = r0; r <= r1; ++r) marks.push_back(Mark{static_cast<uint32_t>(c * rows + r), b.builtAt});
            }
        }
        cellStart.assign(static_cast<size_t>(columns * rows) + 1, 0);
        for (const Mark& m : marks) ++cellStart[m.cell + 1];
        for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
        entries.resize(marks.size());
        std::vector<uint32_t> next(cellStart.begin(), cellStart.end() - 1);
        for (const Mark& m : marks) entries[next[m.cell]++] = m.builtAt;
    }

    // The positions of the built edges listed in the cells that box
    // overlaps, in list order, each once; the answer stands until the next
    // call. A box within one cell (most boxes searched are a piece's) is
    // answered with the cell's own list. The cells do not change once laid,
    // so the answer for the same cells as the last is the last (the pieces
    // of one edge, searched one after another, mostly lie in the same
    // cells).
    std::span<const uint32_t> Find(const FixedRect& box) {
        int64_t c0, r0, c1, r1;
        if (Empty() || !CellRange(box.x0, box.y0, box.x1, box.y1, c0, r0, c1, r1)) return {};
        if (c0 == c1 && r0 == r1) {
            const size_t cellAt = static_cast<size_t>(c0 * rows + r0);
            return {entries.data() + cellStart[cellAt], cellStart[cellAt + 1] - cellStart[cellAt]};
        }
        if (foundValid && c0 == foundCells[0] && r0 == foundCells[1] && c1 == foundCells[2] && r1 == foundCells[3]) {
            return {found.data(), foundCount};
        }
        foundCount = 0;
        if (found.size() < positions) found.resize(positions);
        if ((c1 - c0) + (r1 - r0) == 1) {
            // Two cells: their lists merged, an edge listed in both
            // written once.
            const size_t first = static_cast<size_t>(c0 * rows + r0);
            const size_t second = static_cast<size_t>(c1 * rows + r1);
            const uint32_t* a = entries.data() + cellStart[first];
            const uint32_t* const aEnd = entries.data() + cellStart[first + 1];
            const uint32_t* b = entries.data() + cellStart[second];
            const uint32_t* const bEnd = entries.data() + cellStart[second + 1];
            uint32_t* out = found.data();
            while (a != aEnd && b != bEnd) {
                const uint32_t x = *a;
                const uint32_t y = *b;
                *out++ = std::min(x, y);
                a += x <= y ? 1 : 0;
                b += y <= x ? 1 : 0;
            }
            out = std::copy(a, aEnd, out);
            out = std::copy(b, bEnd, out);
            foundCount = static_cast<size_t>(out - found.data());
        } else {
            // The entries of several cells: each cell's list is in order,
            // but not the lists together. Their positions are marked in a
            // bitmap and read out in order over the words they span (each
            // position once, so no more than there are built edges), unless
            // those words are many more than the entries, far apart in a
            // long loop: then the entries are gathered, sorted and made
            // unique in place at the start of found, which keeps its size
            // (at least positions, so that it is not cleared again for each
            // answer).
            size_t count = 0;
            uint32_t lowest = UINT32_MAX;
            uint32_t highest = 0;
            for (int64_t c = c0; c <= c1; ++c) {
                const uint32_t* from = entries.data() + cellStart[static_cast<size_t>(c * rows + r0)];
                const uint32_t* to = entries.data() + cellStart[static_cast<size_t>(c * rows + r1) + 1];
                for (const uint32_t* v = from; v != to; ++v) {
                    lowest = std::min(lowest, *v);
                    highest = std::max(highest, *v);
                }
                count += static_cast<size_t>(to - from);
            }
            const size_t firstWord = lowest >> 6;
            const size_t lastWord = highest >> 6;
            if (count == 0) {
                foundCount = 0;
            } else if (lastWord - firstWord < std::max(kMarkWords, 4 * count)) {
                const size_t words = (positions + 63) / 64;
                if (marks.size() < words) marks.resize(words, 0);
                for (int64_t c = c0; c <= c1; ++c) {
                    const uint32_t* from = entries.data() + cellStart[static_cast<size_t>(c * rows + r0)];
                    const uint32_t* to = entries.data() + cellStart[static_cast<size_t>(c * rows + r1) + 1];
                    for (const uint32_t* v = from; v != to; ++v) marks[*v >> 6] |= uint64_t{1} << (*v & 63);
                }
                uint32_t* out = found.data();
                for (size_t w = firstWord; w <= lastWord; ++w) {
                    for (uint64_t m = marks[w]; m != 0; m &= m - 1) *out++ = static_cast<uint32_t>(64 * w + static_cast<size_t>(std::countr_zero(m)));
                    marks[w] = 0;
                }
                foundCount = static_cast<size_t>(out - found.data());
            } else {
                size_t at = 0;
                for (int64_t c = c0; c <= c1; ++c) {
                    const uint32_t* from = entries.data() + cellStart[static_cast<size_t>(c * rows + r0)];
                    const uint32_t* to = entries.data() + cellStart[static_cast<size_t>(c * rows + r1) + 1];
                    const size_t n = static_cast<size_t>(to - from);
                    if (found.size() < at + n) found.resize(at + n);
                    std::copy(from, to, found.begin() + static_cast<std::ptrdiff_t>(at));
                    at += n;
                }
                const auto end = found.begin() + static_cast<std::ptrdiff_t>(at);
                std::sort(found.begin(), end);
                foundCount = static_cast<size_t>(std::unique(found.begin(), end) - found.begin());
            }
        }
        foundValid = true;
        foundCells[0] = c0;
        foundCells[1] = r0;
        foundCells[2] = c1;
        foundCells[3] = r1;
        return {found.data(), foundCount};
    }

    // The built edges' positions run below this (set with the bands).
    size_t positions = 0;

private:
    // The edges of several cells are put in order through a bitmap of the
    // loop's positions (kept clear between calls), read out over the words
    // the answer spans, when these are fewer than kMarkWords or four times
    // the entries gathered.
    static constexpr size_t kMarkWords = 32;
    std::vector<uint64_t> marks;  // made when first wanted
    std::vector<uint32_t> found;  // the last answer of several cells, foundCount long
    size_t foundCount = 0;
    bool foundValid = false;
    int64_t foundCells[4] = {};  // the cells it was found for, c0, r0, c1, r1
};

// The built edges of every loop of a split and their boxes as built, loop
// after loop in one array each (each loop's index views its stretch): they
// are reserved once for the live edges, which the loops hold between them,
// instead of growing by moves loop by loop (large inputs hold hundreds of
// thousands). Their storage is backed a stretch at a time, each as long as
// what the arrays hold, ahead of the items written into it.
struct ArrangementBuiltLists {
    std::vector<ArrangementEdge*> built;
    std::vector<FixedRect> boxes;
    size_t backed = 0;  // the items whose storage was backed

    void Reserve(size_t n) {
        built.reserve(n);
        boxes.reserve(n);
        backed = 0;
    }

    // Backs the next stretch once the items reach the backed ones, growing
    // both arrays first where the live edges fell short of them.
    __attribute__((noinline)) void Back() {
        if (built.size() == built.capacity() || boxes.size() == boxes.capacity()) {
            GrowForPush(built);
            GrowForPush(boxes);
            backed = built.size();
        }
        const size_t room = std::min(built.capacity(), boxes.capacity());
        const size_t to = std::min(room, backed + std::max<size_t>(backed, 16));
        PrefaultForWrite(built.data() + backed, (to - backed) * sizeof(ArrangementEdge*));
        PrefaultForWrite(boxes.data() + backed, (to - backed) * sizeof(FixedRect));
        backed = to;
    }
};

// The built edges of one loop in list order under a binary tree of what
// they cover (node 1 the root, node k with children 2k and 2k + 1, leaves
// from `size`): the reaches of those in pieces, the boxes of the others (see
// CoverOf; the plain search covers every reach). Searching it in order gives
// the built edges whose pieces may overlap a box, in the order the list
// holds them.
struct ArrangementReachIndex {
    std::span<ArrangementEdge* const> built;  // in the split's ArrangementBuiltLists, once placed
    ArrangementBuiltRecords records;
    std::vector<FixedRect> nodes;
    // The same tree over the reaches of the edges the band grid does not
    // hold (the others' leaves empty).
    std::vector<FixedRect> loose;
    ArrangementBandGrid band;
    size_t size = 1;
    std::span<const FixedRect> boxes;  // the built edges' boxes, while built
    bool treesMade = false;
    size_t listedFrom = 0;  // where the loop's stretch of the lists starts

    // Takes the loop's built edges into the end of lists; the index views
    // them once every loop's are taken (Place). The trees are made when the
    // loop is first searched (MakeTrees).
    void Build(ArrangementLoop* l, ArrangementBuiltLists& lists) {
        // One walk of the list (larger than the caches on large inputs)
        // takes what the tree needs of each edge, and no more: the rest is
        // worked out from the boxes when the loop is first searched.
        const size_t start = lists.built.size();
        ForEachEdge(l, [&](ArrangementEdge* e) {
            const size_t at = lists.built.size();
            e->builtAt = static_cast<uint32_t>(at - start) & 0x7FFFFFFF;
            e->isBuilt = 1;
            if (at == lists.backed) lists.Back();
            lists.built.push_back(e);
            lists.boxes.push_back(e->box);
        });
        listedFrom = start;
        const size_t n = lists.built.size() - start;
        built = {};
        boxes = {};
        ReserveWritten(records.of, n);
        records.of.assign(n, nullptr);
        records.built = nullptr;
        records.blocks.clear();
        records.lastBlock = 0;
        records.usedInLast = 0;
        records.ClearGrown();
        l->records = &records;
        treesMade = false;
    }

    // Views the loop's stretch of lists, which no longer grow.
    void Place(const ArrangementBuiltLists& lists) {
        const size_t n = records.of.size();
        built = {lists.built.data() + listedFrom, n};
        boxes = {lists.boxes.data() + listedFrom, n};
        records.built = built.data();
    }

    // The trees and the band grid of the loop, made when it is first
    // searched. The loops are searched in order (see ArrangementSplit): a
    // loop's edges change only once it is searched, or in its pairings
    // with the loops after it, when it is never searched again. So it
    // still stands as built here, as the boxes hold it (a loop never
    // searched, such as the first of two operands, needs no trees).
    void MakeTrees(ArrangementLoop* l) {
        treesMade = true;
        const size_t n = built.size();
        size = 1;
        while (size < n) size *= 2;
        // The band grid pays where reaches overlap one another many times
        // over (long slanting edges); stretches are about as long as the
        // side of the loop's box shared out among its edges.
        band.Clear();
        const double loopArea =
            std::max(1.0, (static_cast<double>(l->box.x1) - l->box.x0) * (static_cast<double>(l->box.y1) - l->box.y0));
        if (n >= 64 && ReachAreaExceeds(16 * loopArea)) {
            // No fewer than 1/32 of the banded lines' length a built edge,
            // so the stretches number about 32 a built edge at most.
            double lineLength = 0;
            for (const ArrangementEdge* e : built) {
                if (BuiltLineOf(e->seg).holds) {
                    lineLength += std::hypot(static_cast<double>(e->seg.p3.x) - e->seg.p0.x,
                                             static_cast<double>(e->seg.p3.y) - e->seg.p0.y);
                }
            }
            const double step = std::max({std::sqrt(loopArea / static_cast<double>(n)),
                                          lineLength / (32.0 * static_cast<double>(n)),
                                          8.0 * static_cast<double>(kReachMargin)});
            band.reachOf = static_cast<int64_t>(step);
            band.positions = n;
            for (ArrangementEdge* e : built) {
                if (BuiltLineOf(e->seg).holds) band.AddEdge(e, MakeBuiltRecord(e), step);
            }
            band.Finish();
        }
        // The leaves as built, or as the records of the built edges that
        // have one (the band's) hold them, in one pass, then the nodes
        // above.
        ReserveWritten(nodes, 2 * size);
        nodes.assign(2 * size, FixedRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        FixedRect* const leaves = nodes.data() + size;
        ArrangementBuiltEdge* const* const of = records.of.data();
        if (gArrangementPlainSearch) {
            for (size_t i = 0; i < n; ++i) leaves[i] = of[i] ? of[i]->reach : Widened(boxes[i], kReachMargin);
        } else {
            for (size_t i = 0; i < n; ++i) leaves[i] = of[i] ? CoverOf(built[i], *of[i]) : boxes[i];
        }
        Unite(nodes);
        FinishRefresh(l);
    }

    // Whether the sum of the areas of the built edges' reaches as built,
    // Widened(box, kReachMargin) each (the clamp of each side to the Fixed
    // range once), added up in list order, exceeds limit.
    //
    // Each area is at most that of the widest box's width and the tallest
    // box's height, each widened likewise without the clamps: where that
    // many times the count stays below limit by more than the sum's
    // rounding could add (a part in 2^52 a term, so far below a millionth
    // for any count of edges), the sum stays below too (most loops: their
    // boxes are small). The sum only grows as terms are added, so it is
    // over limit once a part of it is. Where no box comes within
    // kReachMargin of the range's ends (nearly always), no side is clamped
    // and the spans are the same without the clamps.
    bool ReachAreaExceeds(double limit) const {
        uint32_t widest = 0;
        uint32_t tallest = 0;
        for (const FixedRect& b : boxes) {
            const uint32_t w = static_cast<uint32_t>(b.x1) - static_cast<uint32_t>(b.x0);
            const uint32_t h = static_cast<uint32_t>(b.y1) - static_cast<uint32_t>(b.y0);
            widest = w > widest ? w : widest;
            tallest = h > tallest ? h : tallest;
        }
        const double most = static_cast<double>(int64_t{widest} + 2 * kReachMargin) * static_cast<double>(int64_t{tallest} + 2 * kReachMargin);
        if (most * static_cast<double>(boxes.size()) * (1 + 1e-6) < limit) return false;
        Fixed lowest = INT32_MAX;
        Fixed highest = INT32_MIN;
        for (const FixedRect& b : boxes) {
            lowest = std::min({lowest, b.x0, b.y0});
            highest = std::max({highest, b.x1, b.y1});
        }
        double area = 0;
        if (int64_t{lowest} - kReachMargin >= INT32_MIN && int64_t{highest} + kReachMargin <= INT32_MAX) {
            for (const FixedRect& b : boxes) {
                area += static_cast<double>(int64_t{b.x1} - b.x0 + 2 * kReachMargin) * static_cast<double>(int64_t{b.y1} - b.y0 + 2 * kReachMargin);
                if (area > limit) return true;
            }
            return false;
        }
        const auto span = [](Fixed lo, Fixed hi) {
            return static_cast<double>(std::min<int64_t>(int64_t{hi} + kReachMargin, INT32_MAX) -
                                       std::max<int64_t>(int64_t{lo} - kReachMargin, INT32_MIN));
        };
        for (const FixedRect& b : boxes) {
            area += span(b.x0, b.x1) * span(b.y0, b.y1);
            if (area > limit) return true;
        }
        return false;
    }

    // The nodes above the leaves of tree, level by level. Those above only
    // empty leaves stay empty, as made.
    void Unite(std::vector<FixedRect>& tree) const {
        for (size_t lo = size / 2, hi = (size + built.size() - 1) / 2; lo >= 1; lo /= 2, hi /= 2) {
            for (size_t k = lo; k <= hi; ++k) tree[k] = Union(tree[2 * k], tree[2 * k + 1]);
        }
    }

    void Refresh(ArrangementLoop* l) {
        for (size_t i = 0; i < built.size(); ++i) {
            if (const ArrangementBuiltEdge* r = records.of[i]) nodes[size + i] = gArrangementPlainSearch ? r->reach : CoverOf(built[i], *r);
        }
        Unite(nodes);
        FinishRefresh(l);
    }

    // The loose tree and the loop's view of the trees, once the nodes stand.
    void FinishRefresh(ArrangementLoop* l) {
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        if (!band.Empty()) {
            ReserveWritten(loose, 2 * size);
            loose.assign(2 * size, none);
            for (size_t i = 0; i < built.size(); ++i) {
                const bool banded = records.of[i] && records.of[i]->banded;
                if (!banded) loose[size + i] = nodes[size + i];
                if (i < band.lines.size()) band.lines[i].live = banded;
            }
            Unite(loose);
        }
        l->reachGrew = false;
        if (!gArrangementPlainSearch) {
            l->coverTree = nodes.data();
            l->looseTree = loose.empty() ? nullptr : loose.data();
            l->coverLeaves = size;
        }
    }

    // Whether the band grid answers for a box (see ArrangementBandGrid:
    // small boxes, or any box where the banded edges were all straight);
    // never in the plain search, which lists every reach from the tree.
    bool Banded(const FixedRect& box) const {
        return !gArrangementPlainSearch && !band.Empty() &&
               (band.straight || (int64_t{box.x1} - box.x0 <= band.reachOf && int64_t{box.y1} - box.y0 <= band.reachOf));
    }

    // The positions from on whose leaves, as the tree holds them (the
    // whole tree, or with loose that of the edges the band grid does not
    // hold), overlap box, in list order: one walk finds them all where a
    // search per edge would descend again for each. The answer stands until
    // the tree grows or is refreshed.
    void Overlapping(bool loose, size_t from, const FixedRect& box, std::vector<size_t>& out) const {
        out.clear();
        if (from >= built.size()) return;
        const FixedRect* tree = loose ? this->loose.data() : nodes.data();
        if (gArrangementPlainSearch) CollectFromRoot(tree, 1, 0, size, from, box, out);
        else Collect(tree, from, box, out);
    }

    // Takes into out (the answer of Overlapping for the same tree and box,
    // from at or before from, in list order) the leaves at from or later
    // that grew to overlap box since: leaves only grow until the tree is
    // refreshed, so out then holds what Overlapping would answer now from
    // from on. False, with out as it was, when more leaves grew than were
    // noted: the caller lists again.
    bool TakeGrown(bool loose, size_t from, const FixedRect& box, std::vector<size_t>& out, size_t outFrom) const {
        if (records.grownOverflow) return false;
        const FixedRect* tree = loose ? this->loose.data() : nodes.data();
        for (size_t g = 0; g < records.grownCount; ++g) {
            const uint32_t p = records.grown[g];
            if (p < from || p >= built.size() || !BoxesOverlap(tree[size + p], box)) continue;
            const auto at = std::lower_bound(out.begin() + static_cast<std::ptrdiff_t>(outFrom), out.end(), size_t{p});
            if (at == out.end() || *at != p) out.insert(at, p);
        }
        return true;
    }

    // The plain search: down from the root, skipping the subtrees wholly
    // before from.
    void CollectFromRoot(const FixedRect* tree, size_t k, size_t lo, size_t hi, size_t from, const FixedRect& box,
                         std::vector<size_t>& out) const {
        if (hi <= from || !BoxesOverlap(tree[k], box)) return;
        if (k >= size) {
            if (lo < built.size()) out.push_back(lo);
            return;
        }
        const size_t mid = (lo + hi) / 2;
        CollectFromRoot(tree, 2 * k, lo, mid, from, box, out);
        CollectFromRoot(tree, 2 * k + 1, mid, hi, from, box, out);
    }

    // A node holds the union of the leaves below it (or more), so a leaf
    // overlaps box only where every node above it does: the leaves from on
    // are searched from the leaf of from upwards (ForEachTreeLeafFrom). A
    // box that misses the root misses every leaf (the loose tree of a loop
    // whose edges are all banded holds none).
    void Collect(const FixedRect* tree, size_t from, const FixedRect& box, std::vector<size_t>& out) const {
        if (!BoxesOverlap(tree[1], box)) return;
        ForEachTreeLeafFrom(tree, size, from, box, [&](size_t i) {
            if (i < built.size()) out.push_back(i);
            return true;
        });
    }
};

// The reaches of one loop's built edges as they were when the splitting
// began, for the bounds on the splitting (see ArrangementSplit), which
// count the pairs of built edges whose reaches overlapped then. Counting
// costs as much as a search of every edge, so it is done only when the
// splitting comes near the bounds that hold without it; the reaches are
// taken then, those of built edges that changed since from their records.
struct ArrangementReachSnapshot {
    std::vector<FixedRect> reaches;
    std::vector<FixedRect> nodes;
    size_t size = 1;

    void Take(const ArrangementReachIndex& index) {
        reaches.clear();
        reaches.reserve(index.built.size());
        for (const ArrangementEdge* e : index.built) {
            const ArrangementBuiltEdge* record = BuiltRecord(e);
            reaches.push_back(record ? record->builtReach : Widened(e->box, kReachMargin));
        }
    }

    // The tree of the reaches (as the reach index builds it), made when
    // first counted against.
    void MakeTree() {
        if (!nodes.empty()) return;
        size = 1;
        while (size < reaches.size()) size *= 2;
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        nodes.assign(2 * size, none);
        for (size_t i = 0; i < reaches.size(); ++i) nodes[size + i] = reaches[i];
        for (size_t k = size - 1; k >= 1; --k) nodes[k] = Union(nodes[2 * k], nodes[2 * k + 1]);
    }

    // How many reaches at position from or later overlap box, searched from
    // the leaf of from upwards as ArrangementReachIndex::Collect lists them.
    // The leaves past the last reach are never counted.
    int64_t CountFrom(size_t from, const FixedRect& box) const {
        if (from >= reaches.size() || !BoxesOverlap(nodes[1], box)) return 0;
        int64_t count = 0;
        ForEachTreeLeafFrom(nodes.data(), size, from, box, [&](size_t i) {
            count += i < reaches.size() ? 1 : 0;
            return true;
        });
        return count;
    }
};

// The boxes that overlap a present box, from it on (or after it), in
// order: the pairs (i, j) of loops to pair, in order of i, then of j. The
// boxes go under a binary tree of their unions in the order of their
// centres along a Z curve, so that the boxes under a node lie near one
// another: a search then descends only near the boxes it overlaps. (In list
// order the loops of a resolved operand lie all over the plane, and the
// unions of neighbours in the list span most of it, so that a search in
// list order descends nearly everywhere.) Each box's partners are found
// with one search of the tree, then put in order; they are not kept, as
// loops that all overlap one another make pairs by the million.
// The plain search tests every box after it instead, the reference.
struct OverlappingBoxPairs {
    std::vector<FixedRect> boxes;
    std::vector<uint8_t> present;
    std::vector<uint32_t> placed;  // the present boxes in Z-curve order
    std::vector<FixedRect> nodes;
    size_t size = 1;

    void Build(std::vector<FixedRect> allBoxes, std::vector<uint8_t> isPresent) {
        boxes = std::move(allBoxes);
        present = std::move(isPresent);
        const size_t count = boxes.size();
        // The present boxes by the Z-curve place of their centres, the bits
        // of x and y (offset to unsigned) interleaved.
        const auto spread = [](uint64_t v) {
            v &= 0xFFFFFFFF;
            v = (v | (v << 16)) & 0x0000FFFF0000FFFF;
            v = (v | (v << 8)) & 0x00FF00FF00FF00FF;
            v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0F;
            v = (v | (v << 2)) & 0x3333333333333333;
            v = (v | (v << 1)) & 0x5555555555555555;
            return v;
        };
        std::vector<std::pair<uint64_t, uint32_t>> keyed;
        keyed.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (!present[i]) continue;
            const FixedRect& b = boxes[i];
            const uint64_t cx = static_cast<uint64_t>(((int64_t{b.x0} + b.x1) >> 1) - INT32_MIN);
            const uint64_t cy = static_cast<uint64_t>(((int64_t{b.y0} + b.y1) >> 1) - INT32_MIN);
            keyed.emplace_back(spread(cx) | (spread(cy) << 1), static_cast<uint32_t>(i));
        }
        std::sort(keyed.begin(), keyed.end());
        placed.resize(keyed.size());
        for (size_t k = 0; k < keyed.size(); ++k) placed[k] = keyed[k].second;
        size = 1;
        while (size < placed.size()) size *= 2;
        nodes.assign(2 * size, FixedRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        for (size_t k = 0; k < placed.size(); ++k) nodes[size + k] = boxes[placed[k]];
        for (size_t k = size - 1; k >= 1; --k) nodes[k] = Union(nodes[2 * k], nodes[2 * k + 1]);
    }

    // The present boxes from `from` on that overlap box i, in order, into
    // out: one search of the whole tree, whose leaves past the boxes hold
    // empty boxes (see ForEachTreeLeafFrom).
    void Partners(size_t i, size_t from, std::vector<uint32_t>& out) const {
        out.clear();
        const FixedRect& box = boxes[i];
        if (gArrangementPlainSearch) {
            for (size_t j = from; j < boxes.size(); ++j) {
                if (present[j] && BoxesOverlap(boxes[j], box)) out.push_back(static_cast<uint32_t>(j));
            }
            return;
        }
        if (placed.empty()) return;
        ForEachTreeLeafFrom(nodes.data(), size, 0, box, [&](size_t k) {
            if (k < placed.size() && placed[k] >= from) out.push_back(placed[k]);
            return true;
        });
        if (out.size() > 1) std::sort(out.begin(), out.end());
    }
};


// What SelfPassChangesNothing works on: the loop's boxes in list order and
// its monotone chains.
struct SelfPassScratch {
    // A run of edges in list order whose boxes follow one another along the
    // axis, each of nonzero extent and ending where the next begins or
    // before (rising) or the other way round: the boxes of two edges of one
    // chain that are not neighbours are apart along the axis. Where
    // acrossKnown, both ends of the boxes across the axis only rise or only
    // fall along the chain (or stay), so that the edges of a chain that meet
    // a box lie in one run of it, found by halving.
    struct Chain {
        size_t start;
        size_t length;
        bool rising;
        bool acrossRising;  // across the axis, taken along the axis
        bool acrossKnown;   // whether the chain was split where it turns across the axis
        FixedRect box;      // the union of its edges' boxes
    };
    std::vector<FixedRect> boxes;
    std::vector<Chain> chains;
};

// Whether no two edges of a loop of n edges (boxes in list order) that are
// not neighbours in the list have overlapping boxes. Settled through the
// loop's chains along x (or y, where x makes too many): two edges of one
// chain overlap only as neighbours, and two of different chains only
// where the chains' boxes do, within the common part of those boxes; the
// edges of both that meet it, in order along the axis, are merged like
// sorted lists. False too where the chains or the pairs the merge meets
// come to more than a few for each edge (the plain pass answers those).
// Out of line, as the start of the walk below: each runs once a loop, and
// inlined they would crowd the pairing's inner loops out of the inliner's
// reach.
template <bool kAlongY>
__attribute__((noinline)) bool OnlyNeighboursOverlapAlong(SelfPassScratch& s) {
    const std::vector<FixedRect>& boxes = s.boxes;
    const size_t n = boxes.size();
    const auto lo = [](const FixedRect& b) { return kAlongY ? b.y0 : b.x0; };
    const auto hi = [](const FixedRect& b) { return kAlongY ? b.y1 : b.x1; };
    const auto acrossLo = [](const FixedRect& b) { return kAlongY ? b.x0 : b.y0; };
    const auto acrossHi = [](const FixedRect& b) { return kAlongY ? b.x1 : b.y1; };
    const size_t chainsMost = 8 * n + 256;  // bounds the squared count
    // The chains, split where the boxes turn across the axis too (acrossToo)
    // or not; false where they come to too many.
    const auto makeChains = [&](bool acrossToo) {
        s.chains.clear();
        for (size_t k = 0; k < n;) {
            size_t end = k + 1;
            int way = 0;     // 1 rising, -1 falling, 0 one edge so far
            int across = 0;  // the same across the axis, in list order; 0 while level
            Fixed aLo = lo(boxes[k]);
            Fixed aHi = hi(boxes[k]);
            Fixed aAcrossLo = acrossLo(boxes[k]);
            Fixed aAcrossHi = acrossHi(boxes[k]);
            if (aLo < aHi) {
                for (; end < n; ++end) {
                    const FixedRect& b = boxes[end];
                    const Fixed bLo = lo(b);
                    const Fixed bHi = hi(b);
                    if (!(bLo < bHi)) break;
                    const int link = aHi <= bLo ? 1 : bHi <= aLo ? -1 : 0;
                    if (link == 0 || (way != 0 && link != way)) break;
                    const Fixed bAcrossLo = acrossLo(b);
                    const Fixed bAcrossHi = acrossHi(b);
                    if (acrossToo) {
                        const bool up = bAcrossLo >= aAcrossLo && bAcrossHi >= aAcrossHi;
                        const bool down = bAcrossLo <= aAcrossLo && bAcrossHi <= aAcrossHi;
                        const int step = up && down ? 0 : up ? 1 : down ? -1 : 2;
                        if (step == 2 || (step != 0 && across != 0 && step != across)) break;
                        if (step != 0) across = step;
                    }
                    way = link;
                    aLo = bLo;
                    aHi = bHi;
                    aAcrossLo = bAcrossLo;
                    aAcrossHi = bAcrossHi;
                }
            }
            SelfPassScratch::Chain c{k, end - k, way >= 0, (across >= 0) == (way >= 0), acrossToo, boxes[k]};
            if (acrossToo) {
                // Both ends of the boxes only rise or only fall along the
                // chain, along the axis and across it: the first and the
                // last box hold the extremes.
                c.box = Union(c.box, boxes[end - 1]);
            } else {
                for (size_t m = k + 1; m < end; ++m) c.box = Union(c.box, boxes[m]);
            }
            s.chains.push_back(c);
            if (s.chains.size() * s.chains.size() > chainsMost) return false;
            k = end;
        }
        return true;
    };
    // Splitting across too makes the common parts of the chains' boxes
    // small (the four quarters of a circle meet at their ends), but makes
    // many chains of a zigzag along the axis.
    if (!makeChains(true) && !makeChains(false)) return false;
    // The position in the list of the t-th edge of chain c along the axis:
    // both ends of the boxes grow strictly with t.
    const auto at = [](const SelfPassScratch::Chain& c, size_t t) { return c.rising ? c.start + t : c.start + c.length - 1 - t; };
    const auto neighbours = [n](size_t p, size_t q) { return (p + 1) % n == q || (q + 1) % n == p; };
    // The run of chain c's edges (from, to) in order along the axis whose
    // boxes may meet box m: those reaching m along the axis and across it.
    const auto runMeeting = [&](const SelfPassScratch::Chain& c, const FixedRect& m, size_t& from, size_t& to) {
        // The first t for which keep(t) holds, keep holding from there on.
        const auto firstFrom = [&](auto keep) {
            size_t first = 0;
            for (size_t count = c.length; count > 0;) {
                const size_t half = count / 2;
                if (keep(first + half)) {
                    count = half;
                } else {
                    first += half + 1;
                    count -= half + 1;
                }
            }
            return first;
        };
        const auto box = [&](size_t t) -> const FixedRect& { return boxes[at(c, t)]; };
        from = firstFrom([&](size_t t) { return hi(box(t)) >= lo(m); });
        to = firstFrom([&](size_t t) { return lo(box(t)) > hi(m); });
        if (!c.acrossKnown) return;
        if (c.acrossRising) {
            from = std::max(from, firstFrom([&](size_t t) { return acrossHi(box(t)) >= acrossLo(m); }));
            to = std::min(to, firstFrom([&](size_t t) { return acrossLo(box(t)) > acrossHi(m); }));
        } else {
            from = std::max(from, firstFrom([&](size_t t) { return acrossLo(box(t)) <= acrossHi(m); }));
            to = std::min(to, firstFrom([&](size_t t) { return acrossHi(box(t)) < acrossLo(m); }));
        }
    };
    size_t scanned = 0;
    const size_t scannedMost = 4 * n + 256;
    for (size_t ca = 0; ca < s.chains.size(); ++ca) {
        const SelfPassScratch::Chain& a = s.chains[ca];
        for (size_t cb = ca + 1; cb < s.chains.size(); ++cb) {
            const SelfPassScratch::Chain& b = s.chains[cb];
            if (!BoxesOverlap(a.box, b.box)) continue;
            const FixedRect common{std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0), std::min(a.box.x1, b.box.x1),
                                   std::min(a.box.y1, b.box.y1)};
            size_t aFrom, aTo, bFrom, bTo;
            runMeeting(a, common, aFrom, aTo);
            runMeeting(b, common, bFrom, bTo);
            // The edges of b from j0 on reach up to x's start along the
            // axis or beyond; x's successors start no sooner.
            size_t j0 = bFrom;
            for (size_t t = aFrom; t < aTo; ++t) {
                const size_t p = at(a, t);
                const FixedRect& x = boxes[p];
                while (j0 < bTo && hi(boxes[at(b, j0)]) < lo(x)) ++j0;
                for (size_t j = j0; j < bTo; ++j) {
                    const size_t q = at(b, j);
                    const FixedRect& y = boxes[q];
                    if (lo(y) > hi(x)) break;
                    if (++scanned > scannedMost) return false;
                    if (BoxesOverlap(x, y) && !neighbours(p, q)) return false;
                }
            }
        }
    }
    return true;
}

bool OnlyNeighboursOverlap(SelfPassScratch& s, bool alongY) {
    return alongY ? OnlyNeighboursOverlapAlong<true>(s) : OnlyNeighboursOverlapAlong<false>(s);
}

// Whether pairing the loop of index with itself would change nothing and
// take no step of work, so that the pass may be left out. It pairs each
// edge q with every edge r after it whose box overlaps q's (at most: it
// skips more), each pair as it stands then, until a pair changes
// something. Here the loop stands as built (no piece split off any of its
// edges yet), it has 3 edges or more, no two edges that are not
// neighbours in the list have overlapping boxes, and each pair of
// neighbours (the first and the last edge among them) is collapsed, or
// keeps its far ends beyond the snapping distance of each other and, taken
// as lines, only touches at the common end with each far end behind it or
// off the other's line (StraightSharingEndTouch answers 1): SharedEndTouch
// then answers that the two only touch without a step of the search, and
// neither far end lies near the inside of the other edge, so that
// JoinEndOnEdge answers no both ways (the common end is an end of both).
// EdgePairProcess returns with nothing changed, having only looked at the
// bounds (BeforeSearch, Exceeded). So does every pair the pass would pair,
// whatever its order. paired tells whether it would pair any (and so look
// at the bounds): the first such look decides, since the pairs change
// neither the work left nor the live edges, and the bounds only widen.
bool SelfPassChangesNothing(const ArrangementReachIndex& index, SelfPassScratch& s, bool& paired) {
    paired = false;
    const std::span<ArrangementEdge* const> built = index.built;
    const size_t n = built.size();
    if (n < 3) return false;
    s.boxes.resize(n);
    for (size_t k = 0; k < n; ++k) {
        ArrangementEdge* e = built[k];
        if (e->next != built[k + 1 < n ? k + 1 : 0]) return false;  // split
        s.boxes[k] = e->box;
        // The pass pairs the edge at k with the next, and the first edge
        // with the last.
        ArrangementEdge* q = k + 1 < n ? e : built[0];
        ArrangementEdge* r = k + 1 < n ? e->next : e;
        if (q->collapsed || r->collapsed || !BoxesOverlap(q->box, r->box)) continue;
        paired = true;
        if (PointsNear(q->seg.p3, r->seg.p3, 3 * kBooleanTol)) return false;
        if (StraightSharingEndTouch(q->seg, r->seg) != 1) return false;
    }
    return OnlyNeighboursOverlap(s, false) || OnlyNeighboursOverlap(s, true);
}

// A loop's pairing with itself, where each edge can meet only the edges a
// few built edges ahead or behind it along the list (an outline divided
// finely, most of whose pairings snap the ends of short edges): each edge
// is paired with the edges that follow it up to a few built edges ahead,
// and those of the first stretch with the last stretch's, instead of the
// loop's crossing index being searched.
// bounds holds, for each built edge, the boxes of its pieces when the pass
// began, widened by kMove; the built edges are taken in stretches of
// `stretch` along the list, and the boxes of two stretches that are not
// next to each other around the loop are apart. While every piece stays
// within its bounds (KeepInReach notes when one leaves), pieces can meet
// only in the same or the next stretch, and there only up to the last
// built edge whose bounds meet the stretch's box (lastNear): the search
// would pair no other. A piece leaving its bounds hands the rest of the
// pass to the search.
// The search pairs the pieces of a built edge whose boxes meet the edge's
// only where its line comes near the edge's box (see the crossing search's
// nearLine): every bounds' diagonal stays below kReachMargin, less a
// margin far above the rounding of that test, so that a piece's box, lying
// within kReachMargin of the line wherever the line holds, comes within 2
// kReachMargin of it at every point: a box meeting that piece's comes near
// the line too, and the walk pairs as the search would.
struct NeighbourPass {
    // A snap moves a vertex by less than this along each axis: pieces as
    // they stood, moved once, stay in their bounds.
    static constexpr int64_t kMove = 3 * int64_t{kBooleanTol};
    // Loops of fewer built edges are searched.
    static constexpr size_t kFewest = 64;
    // Past this many built edges the arrays are given back after the split
    // (see Release); below it they are kept for the next one, so that a
    // large loop's bounds and tree are not cleared and paged in afresh by
    // every split.
    static constexpr size_t kKeptEdges = size_t{1} << 20;
    // The arrays only grow: their first count (bounds) and 2 size (nodes)
    // and stretches (lastNear) entries are the loop's.
    std::vector<FixedRect> bounds;
    std::vector<FixedRect> nodes;  // a tree of the stretches' boxes in list order
    std::vector<size_t> lastNear;  // by stretch
    size_t size = 1;
    size_t count = 0;  // the loop's built edges
    size_t stretch = 0;
    int stretchShift = 0;  // stretch is 1 << stretchShift
    size_t stretches = 0;
    size_t wrapFirst = 0;  // the first built edge of the last stretch whose bounds meet the first stretch's box
    size_t tested = 0;     // pairs of tree nodes tested, against a budget

    // Whether loop l (its built edges those of index) can be paired with
    // itself this way; if so, l's pieces are held to their bounds from here
    // on (until Stop).
    __attribute__((noinline)) bool Start(const ArrangementReachIndex& index, ArrangementLoop* l) {
        const std::span<ArrangementEdge* const> built = index.built;
        count = built.size();
        if (count < kFewest) return false;
        const FixedRect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        constexpr int64_t kDiagonal = kReachMargin - 64;
        const int64_t margin = gSelfWalkMargin > 0 ? gSelfWalkMargin : kMove;
        // A built edge without a record stands as built, one piece whose box
        // the index kept: most loops are paired with themselves before
        // anything moved them, and their bounds are read from that array
        // without walking the list. The pieces of the others follow them in
        // the list up to the next built edge.
        const bool kept = index.boxes.size() == count;
        if (bounds.size() < count) {
            ReserveWritten(bounds, count);
            bounds.resize(count);
        }
        // The stretches of 4 are gathered as their bounds are made.
        stretch = 4;
        stretchShift = 2;
        stretches = (count + stretch - 1) / stretch;
        size = 1;
        while (size < stretches) size *= 2;
        if (nodes.size() < 2 * size) {
            ReserveWritten(nodes, 2 * size);
            nodes.resize(2 * size);
        }
        FixedRect* const leaves = nodes.data() + size;
        // The arrays' places, read once (the stores below could change them
        // as far as the compiler can tell).
        ArrangementBuiltEdge* const* const records = index.records.of.data();
        const FixedRect* const keptBoxes = index.boxes.data();
        FixedRect* const out = bounds.data();
        ArrangementEdge* const* const builtAt = built.data();
        const ArrangementEdge* const stop = l->first;
        // A box widened by margin is each of its lanes (see LanesOf)
        // less margin, held at INT32_MIN (Widened): a lane below lowest
        // would pass it. Margins of 2^30 or more (set by tests) are
        // widened one side at a time.
        const bool laneWiden = margin < (int64_t{1} << 30);
        const BoxLanes by = BoxLanes{1, 1, 1, 1} * static_cast<int32_t>(laneWiden ? margin : 0);
        const BoxLanes lowest = BoxLanes{1, 1, 1, 1} * static_cast<int32_t>(INT32_MIN + (laneWiden ? margin : 0));
        const BoxLanes floor = BoxLanes{1, 1, 1, 1} * INT32_MIN;
        // A box whose width and height, each widened by 2 margin in full,
        // come below kDiagonal / sqrt(2) has a shorter diagonal (holding
        // the sides at the limits only narrows it): the others are
        // measured as Widened leaves them.
        constexpr int64_t kShortSide = 3665;
        static_assert(2 * kShortSide * kShortSide < kDiagonal * kDiagonal);
        const int64_t shortLimit = kShortSide - 1 - 2 * margin;
        const bool shortTest = shortLimit >= 0;
        const BoxBits shortSide = BoxBits{1, 1, 1, 1} * static_cast<uint32_t>(shortTest ? shortLimit : 0);
        // The box of built edge k's pieces as they stand.
        const auto boxOf = [&](size_t k) {
            if (kept && !records[k]) [[likely]] return LanesOf(keptBoxes[k]);
            const ArrangementEdge* e = builtAt[k];
            BoxLanes v = LanesOf(e->box);
            for (e = e->next; e != stop && !e->isBuilt; e = e->next) {
                const BoxLanes piece = LanesOf(e->box);
                v = piece < v ? piece : v;
            }
            return v;
        };
        // Each stretch is read in one pass: each box's lanes less margin,
        // modulo 2^32, into out, with the union of the boxes and whether
        // each is short enough to pass the test of its diagonal below. Where
        // all are and the union lies far enough from INT32_MIN for no lane
        // to be held there, those are the bounds, and the union less margin
        // is the stretch's box (the least of the lanes less margin is the
        // least lane less margin). The others, and once one was (a loop of
        // long edges), all after it, are made box by box, as below, each box
        // read back from out (margin added back, modulo 2^32).
        const BoxBits byBits = reinterpret_cast<BoxBits>(by);
        bool quick = laneWiden && shortTest;
        for (size_t g = 0, k = 0; g < stretches; ++g) {
            const size_t from = k;
            const size_t end = std::min(count, k + stretch);
            const bool read = quick;
            if (quick) [[likely]] {
                BoxLanes all = LanesOf(none);
                BoxLanes shortAll = BoxLanes{-1, -1, -1, -1};
                for (; k < end; ++k) {
                    const BoxLanes v = boxOf(k);
                    const BoxBits u = reinterpret_cast<BoxBits>(v);
                    out[k] = RectOfLanes(reinterpret_cast<BoxLanes>(u - byBits));
                    all = v < all ? v : all;
                    const BoxBits extent = ~(u + __builtin_shufflevector(u, u, 2, 3, 0, 1));
                    shortAll &= extent <= shortSide;
                }
                const BoxLanes fits = shortAll & (all >= lowest);
                uint64_t fitsAll[2];
                std::memcpy(fitsAll, &fits, sizeof fitsAll);
                if ((fitsAll[0] & fitsAll[1]) == ~uint64_t{0}) [[likely]] {
                    leaves[g] = RectOfLanes(all - by);
                    continue;
                }
                quick = false;
                k = from;
            }
            BoxLanes stretchBox = LanesOf(none);
            for (; k < end; ++k) {
                BoxLanes v;
                if (read) v = reinterpret_cast<BoxLanes>(reinterpret_cast<BoxBits>(LanesOf(out[k])) + byBits);
                else v = boxOf(k);
                // x1 - x0, y1 - y0, x1 - x0, y1 - y0 (modulo 2^32: a box
                // wider than that is measured below).
                const BoxBits u = reinterpret_cast<BoxBits>(v);
                const BoxBits extent = ~(u + __builtin_shufflevector(u, u, 2, 3, 0, 1));
                const BoxLanes fits = extent <= shortSide;
                uint64_t fitsBoth;
                std::memcpy(&fitsBoth, &fits, sizeof fitsBoth);
                if (!shortTest || fitsBoth != ~uint64_t{0}) [[unlikely]] {
                    const FixedRect b = Widened(RectOfLanes(v), margin);
                    const int64_t w = int64_t{b.x1} - b.x0;
                    const int64_t h = int64_t{b.y1} - b.y0;
                    // A side as long as the limit settles it, and keeps the
                    // squares of boxes up to 2^32 wide from overflowing.
                    if (w >= kDiagonal || h >= kDiagonal || w * w + h * h >= kDiagonal * kDiagonal) return false;
                }
                BoxLanes b;
                if (laneWiden) [[likely]] {
                    const BoxLanes less = reinterpret_cast<BoxLanes>(u - reinterpret_cast<BoxBits>(by));
                    b = v < lowest ? floor : less;
                } else {
                    b = LanesOf(Widened(RectOfLanes(v), margin));
                }
                out[k] = RectOfLanes(b);
                stretchBox = b < stretchBox ? b : stretchBox;
            }
            leaves[g] = RectOfLanes(stretchBox);
        }
        // Stretches of 4, then of 8 and 16, whose trees are those of 4
        // without their lowest levels.
        std::fill(leaves + stretches, leaves + size, none);
        {
            FixedRect* const tree = nodes.data();
            for (size_t k = size - 1; k >= 1; --k) {
                const BoxLanes a = LanesOf(tree[2 * k]);
                const BoxLanes b = LanesOf(tree[2 * k + 1]);
                tree[k] = RectOfLanes(a < b ? a : b);
            }
        }
        for (;;) {
            if (Stretches()) {
                l->walkBounds = bounds.data();
                l->walkLeft = false;
                ++gSelfPassesWalked.walked;
                return true;
            }
            if (stretch == 16) return false;
            stretch *= 2;
            ++stretchShift;
            stretches = (count + stretch - 1) / stretch;
            size /= 2;
        }
    }

    // Gives back arrays grown past kKeptEdges built edges.
    void Release() {
        if (bounds.size() > kKeptEdges) {
            std::vector<FixedRect>().swap(bounds);
            std::vector<FixedRect>().swap(nodes);
            std::vector<size_t>().swap(lastNear);
        }
    }

    static void Stop(ArrangementLoop* l) {
        if (l->walkLeft) ++gSelfPassesWalked.handedOver;
        l->walkBounds = nullptr;
        l->walkLeft = false;
    }

    // The last built edge that the edges of built edge at pair with along
    // the list, and the first of those they pair with across the list's
    // end (count if none).
    size_t NearLast(size_t at) const { return lastNear[at >> stretchShift]; }
    size_t WrapFirst(size_t at) const { return at < stretch ? wrapFirst : count; }

    // Whether the stretches, their boxes the leaves of the tree (at size),
    // are apart but for those next to each other; if so, where each
    // stretch's edges pair up to.
    bool Stretches() {
        const size_t s = stretch;
        tested = 0;
        if (!Within()) return false;
        if (lastNear.size() < stretches) lastNear.resize(stretches);
        for (size_t g = 0; g < stretches; ++g) {
            const FixedRect& box = nodes[size + g];
            size_t last = std::min(count, (g + 2) * s) - 1;
            while (!BoxesOverlap(bounds[last], box)) --last;  // stops within g
            lastNear[g] = last;
        }
        wrapFirst = count;
        for (size_t k = (stretches - 1) * s; k < count; ++k) {
            if (BoxesOverlap(bounds[k], nodes[size])) {
                wrapFirst = k;
                break;
            }
        }
        return true;
    }

    // Whether no two stretches that are not next to each other around the
    // loop have overlapping boxes: for each node of the tree over more than
    // two stretches, its two halves are Apart. Where they are, every node
    // is tested, so the test count (against its budget) does not hang on
    // the order in which the nodes are taken: level by level.
    bool Within() {
        for (size_t span = size, first = 1; span > 2; span /= 2, first *= 2) {
            for (size_t k = first, lo = 0; k < 2 * first && lo < stretches; ++k, lo += span) {
                if (!Apart(2 * k, lo, lo + span / 2, 2 * k + 1, lo + span / 2, lo + span)) return false;
            }
        }
        return true;
    }

    // The same for every stretch below node a (stretches alo to ahi) and
    // every one below node b (blo to bhi, all after a's): where two nodes'
    // boxes overlap, the wider one's halves are tested in turn, depth
    // first, from a stack of the pairs still to test. Gives up (false) past
    // a budget of a few tests for each stretch.
    bool Apart(size_t a, size_t alo, size_t ahi, size_t b, size_t blo, size_t bhi) {
        struct Pair {
            size_t a, alo, ahi, b, blo, bhi;
        };
        // Each pair on the stack halves one node of the pair below it:
        // there are fewer than 2 * 64.
        Pair stack[128];
        size_t depth = 0;
        const FixedRect* const tree = nodes.data();
        const size_t budget = 8 * stretches + 1024;
        for (;;) {
            if (blo < stretches) {
                const size_t bLast = std::min(bhi, stretches) - 1;
                // Next to each other: along the list, or the first and the last.
                if (!(bLast - alo <= 1 || (ahi - alo == 1 && alo == 0 && blo == stretches - 1))) {
                    if (++tested > budget) return false;
                    if (BoxesOverlap(tree[a], tree[b])) {
                        if (ahi - alo >= bhi - blo && ahi - alo > 1) {
                            const size_t mid = (alo + ahi) / 2;
                            stack[depth++] = Pair{2 * a + 1, mid, ahi, b, blo, bhi};
                            a = 2 * a;
                            ahi = mid;
                            continue;
                        }
                        if (bhi - blo <= 1) return false;
                        const size_t mid = (blo + bhi) / 2;
                        stack[depth++] = Pair{a, alo, ahi, 2 * b + 1, mid, bhi};
                        b = 2 * b;
                        bhi = mid;
                        continue;
                    }
                }
            }
            if (depth == 0) return true;
            const Pair& p = stack[--depth];
            a = p.a;
            alo = p.alo;
            ahi = p.ahi;
            b = p.b;
            blo = p.blo;
            bhi = p.bhi;
        }
    }
};

// Kept from one split to the next, up to NeighbourPass::kKeptEdges built
// edges: a large loop's arrays are not paged in afresh by every split.
NeighbourPass& TheNeighbourPass() {
    static NeighbourPass pass;
    return pass;
}

SelfPassScratch& TheSelfPassScratch() {
    static SelfPassScratch scratch;
    return scratch;
}

// The tail of every pass of the split: the vertex join, then the
// unlinking of collapsed edges, then the loops' and the root's boxes made
// again.
void JoinAndUnlink(ArrangementRoot* root, const std::vector<ArrangementLoop*>& loops, const SplitLimits& limits) {
    // The join reads every loop before it changes anything: where it then
    // moved no end, the loops' boxes (the unions of their edges' boxes) and
    // the collapsed edges it read stand, and the lists, which can be far
    // larger than the caches, are not walked again (most inputs).
    std::vector<FixedRect> madeBoxes(loops.size());
    std::vector<ArrangementEdge*> collapsed;
    const bool joinRead = ArrangementJoinVertices(loops, &madeBoxes, &collapsed);
    // Unlinking moves vertices, which may collapse further edges. An edge
    // marked when a move shrank it may have grown again since (a later move
    // of its other end, or the unlinking of its neighbours): it is unlinked
    // only while it still lies within the snapping distance of its end, or
    // each unlinking would carry the vertex before it on along a run of
    // short edges (a finely divided outline) and cut the outline short.
    // The loops' boxes are made again from their edges' boxes (each edge's
    // box is made from its segment whenever the segment changes) by each
    // walk that finds the collapsed edges: the boxes of the last, which
    // finds none, stand. Each union is taken as the least of four lanes
    // (see LanesOf), as the build joins its edges' boxes.
    // With changedOnly, the walk takes the loops marked unlinkChanged
    // alone (and clears the marks): the others keep their boxes and hold
    // no marked edge (see below). A walk of every loop leaves the marks;
    // a loop marked still is only walked once more than it need be.
    const auto boxLoops = [&](std::vector<ArrangementEdge*>& marked, bool changedOnly) {
        for (size_t i = 0; i < loops.size(); ++i) {
            ArrangementLoop* l = loops[i];
            if (changedOnly) {
                if (!l->unlinkChanged) continue;
                l->unlinkChanged = false;
            }
            if (!l->first) continue;
            BoxLanes joined = LanesOf(l->first->box);
            ForEachEdge(l, [&](ArrangementEdge* e) {
                const BoxLanes made = LanesOf(e->box);
                joined = made < joined ? made : joined;
                if (e->collapsed) marked.push_back(e);
            });
            madeBoxes[i] = RectOfLanes(joined);
        }
    };
    const auto keepBoxes = [&] {
        bool first = true;
        for (size_t i = 0; i < loops.size(); ++i) {
            ArrangementLoop* l = loops[i];
            if (!l->first) continue;
            l->box = madeBoxes[i];
            root->box = first ? l->box : Union(root->box, l->box);
            first = false;
        }
    };
    if (!joinRead) boxLoops(collapsed, false);
    // Whether a marked edge still lies within the snapping distance of its
    // end is read off its box (see EdgeCollapsed), which every change of
    // its segment made anew: large inputs mark tens of thousands. The
    // plain search tests the points themselves, the reference.
    //
    // Once a walk of every loop has listed the marked edges, a round of
    // unlinking changes only the loops of the edges it unlinks and those
    // of the edges it moves: an unlinking moves its predecessor's end, and
    // with it (see MoveVertex) the edges of that vertex's ring and the
    // edges after them, and marks only edges among those. Every other loop
    // keeps its edges, so its box, and holds no marked edge (each marked
    // edge was listed, and the round unmarked or unlinked it): the walk
    // after the round takes the loops so noted alone, in the same order,
    // instead of every list again (large inputs: hundreds of thousands of
    // edges, for a few hundred unlinked). The plain search walks every
    // loop, the reference.
    const bool plain = gArrangementPlainSearch;
    // Loops are marked only for such a walk, and no longer once every
    // live loop is (a few large loops: every unlinking would walk a ring
    // for nothing).
    bool listedAll = !joinRead;  // whether collapsed holds every marked edge
    while (!collapsed.empty()) {
        const bool changedOnly = listedAll && !plain;
        size_t unmarked = 0;  // live loops not marked yet
        if (changedOnly) {
            for (const ArrangementLoop* l : loops) unmarked += l->first ? 1 : 0;
        }
        const auto mark = [&unmarked](ArrangementLoop* l) {
            if (l->unlinkChanged) return;
            l->unlinkChanged = true;
            --unmarked;
        };
        for (ArrangementEdge* e : collapsed) {
            if (!(plain ? Collapsed(e->seg) : EdgeCollapsed(e))) {
                e->collapsed = false;
                continue;
            }
            if (unmarked > 0) {
                mark(e->loop);
                ArrangementEdge* const pred = e->prev;
                ArrangementEdge* m = pred;
                do {
                    mark(m->loop);
                    mark(m->next->loop);
                    m = m->vertexRing;
                } while (m != pred);
            }
            if (plain) {
                UnlinkCollapsed(e);
            } else {
                UnlinkCollapsedAfterSplit(e);
            }
            // Between two unlinkings the lists and rings hold together.
            if (limits.MovesExceeded()) PHandleRaise(err::kRunaway);
        }
        collapsed.clear();
        boxLoops(collapsed, changedOnly);
        listedAll = true;
    }
    keepBoxes();
}

}  // namespace

void ArrangementSplit(ArrangementRoot* root, bool selfCrossings) {
    std::vector<ArrangementLoop*> loops;
    ForEachLoop(root, [&](ArrangementLoop* l) { loops.push_back(l); });
    const int32_t edges = PathState().liveEdges;
    // Every pair of edges whose boxes overlap is paired, in the order of a
    // walk of both lists: for each edge q of loop a (pieces split off q
    // included), the edges r of loop b from its start (or, within one loop,
    // those after q), pieces inserted by splits included. The reach index
    // of b skips the built edges none of whose pieces can overlap q.
    std::vector<ArrangementReachIndex> index;
    ReserveWritten(index, loops.size());
    index.resize(loops.size());
    std::vector<std::unique_ptr<ArrangementPieceIndex>> pieceIndexes;
    std::vector<size_t> candidates;  // the reaches overlapping the current q
    ArrangementBuiltLists builtLists;
    builtLists.Reserve(static_cast<size_t>(std::max(edges, 0)));
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i]->first) index[i].Build(loops[i], builtLists);
    }
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i]->first) index[i].Place(builtLists);
    }
    // The bounds grow with the work the input asks for: the pairs of built
    // edges whose boxes overlap are the only ones that can cross, each at
    // most 9 times (two cubics), adding 2 edges a crossing. Degenerate
    // input (curves along one another) that keeps splitting beyond that, or
    // beyond the subdivision budget, raises 47.
    // The pairs of loops with edges whose boxes overlap, in order of i, then
    // of j.
    // Loop boxes stay as built while the arrangement is split.
    OverlappingBoxPairs loopPairs;
    {
        std::vector<FixedRect> boxes;
        std::vector<uint8_t> present;
        for (const ArrangementLoop* l : loops) {
            boxes.push_back(l->box);
            present.push_back(l->first ? 1 : 0);
        }
        loopPairs.Build(std::move(boxes), std::move(present));
    }
    const auto forEachLoopPair = [&](const auto& f) {
        std::vector<uint32_t> partners;
        for (size_t i = 0; i < loops.size(); ++i) {
            if (!loops[i]->first) continue;
            loopPairs.Partners(i, selfCrossings ? i : i + 1, partners);
            for (const uint32_t j : partners) f(i, size_t{j});
        }
    };
    // The bounds without the pairs hold until the splitting comes near
    // them (work below one pair's subdivision budget, or more live edges):
    // only then are the pairs counted and the bounds widened, so that they
    // end as they would have been with the pairs counted first.
    std::vector<ArrangementReachSnapshot> asBuilt(loops.size());
    // A lone curve crossing itself, and the ends joined onto edges near
    // them, split a few edges beyond the pairs' count: 256 and 16 an edge
    // leave room for them (see the folder's README).
    const int64_t baseEdgeBound = 16 * int64_t{edges} + 256;
    // The edges moved with their vertices, in the pairings and in the
    // unlinking of collapsed edges after them, are bounded too: a thousand
    // an edge of the input and a few thousand more. Drawings move a few
    // dozen an edge at most (a few hundred where many ends meet near one
    // point); the bound stops the snapping cascades of degenerate input,
    // where each snap grows the ring the next one walks, at a cost that
    // grows with the input as the other bounds do.
    gVertexMoves = 0;
    gMarkSplitPieces = false;
    const int64_t moveBudget = kMoveBudgetBase + kMoveBudgetPerEdge * int64_t{std::max(edges, 0)};
    SplitLimits limits{gSplitStartWork ? gSplitStartWork : 1000000 + int64_t{1000} * edges, static_cast<int32_t>(std::min<int64_t>(baseEdgeBound, INT32_MAX)), {}, moveBudget};
    limits.widen = [&]() {
        for (size_t i = 0; i < loops.size(); ++i) asBuilt[i].Take(index[i]);
        int64_t pairs = 0;
        forEachLoopPair([&](size_t i, size_t j) {
            asBuilt[j].MakeTree();
            const ArrangementReachSnapshot& a = asBuilt[i];
            for (size_t k = 0; k < a.reaches.size(); ++k) pairs += asBuilt[j].CountFrom(i == j ? k + 1 : 0, a.reaches[k]);
        });
        const int64_t edgeBound = std::max<int64_t>(baseEdgeBound, edges + 18 * pairs);
        limits.work += int64_t{1000} * pairs;
        limits.maxEdges = static_cast<int32_t>(std::min<int64_t>(edgeBound, INT32_MAX));
    };
    SelfPassScratch& selfScratch = TheSelfPassScratch();
    NeighbourPass& neighbours = TheNeighbourPass();
    forEachLoopPair([&](size_t i, size_t j) {
        if (i == j && !gArrangementPlainSearch) {
            bool paired = false;
            if (SelfPassChangesNothing(index[i], selfScratch, paired)) {
                ++gSelfPassesSkipped;
                if (paired) {
                    // The bounds, as the pass's first pair would look at them.
                    limits.BeforeSearch();
                    if (limits.Exceeded()) PHandleRaise(err::kRunaway);
                }
                return;
            }
        }
        {
            ArrangementLoop* a = loops[i];
            ArrangementLoop* b = loops[j];
            ArrangementReachIndex& bIndex = index[j];
            if (!bIndex.treesMade) bIndex.MakeTrees(b);
            ArrangementEdge* const stop = b->first;
            // Pairs q with r and with the pieces that follow r up to the next
            // built edge (or the end of b's list), in list order; pieces
            // whose boxes miss q's are skipped through the built edge's
            // piece index, made again whenever a pairing changed a piece
            // (the plain search walks them all).
            // The tests of each piece walked are all pure, the box first:
            // most pieces walked miss q's box.
            // Stop is b's first edge, a built edge: the walks along b's list
            // end at the next built edge, which they test for alone.
            const auto pairRun = [&](ArrangementEdge* q, ArrangementEdge* r) {
                ArrangementEdge* const built = bIndex.built[r->builtAt];
                ArrangementBuiltEdge* const record = bIndex.records.of[r->builtAt];
                if (!record || record->pieceCount <= kPieceWalkLimit || gArrangementPlainSearch) {
                    do {
                        if (BoxesOverlap(q->box, r->box) && r != q && !r->collapsed) PairEdges(q, r, limits);
                        r = r->next;
                    } while (!r->isBuilt);
                    return;
                }
                // From r to the end of its run, then from run to run
                // through the index (made again first when it fell behind).
                // It is made before the first run is walked: a built edge
                // without an index is one run from its start to the next
                // built edge.
                // The index stands between most runs: only the making is
                // called out of line.
                const auto make = [&] {
                    if (!record->pieces) {
                        pieceIndexes.push_back(std::make_unique<ArrangementPieceIndex>());
                        record->pieces = pieceIndexes.back().get();
                    }
                    record->pieces->Build(built, stop);
                    record->piecesChanged = false;
                };
                if (!record->pieces || record->piecesChanged) make();
                for (;;) {
                    do {
                        if (BoxesOverlap(q->box, r->box) && r != q && !r->collapsed) PairEdges(q, r, limits);
                        r = r->next;
                    } while (!r->isBuilt && !r->runHead);
                    if (r->isBuilt) break;
                    if (record->piecesChanged) make();
                    r = record->pieces->FirstFrom(r->runAt, q->box);
                    if (!r) break;
                }
            };
            // Within one loop walked along its list (see NeighbourPass):
            // pairs q with the edges from r on, in list order, up to the
            // built edge at last (or the list's end). False where q
            // collapsed (its pairings do nothing from then on), or, with
            // from the built edge the search goes on from, where a piece
            // left its bounds: the pieces left of the built edge being
            // walked are paired first, as the search would have paired them
            // after finding that built edge (see pairRun).
            const bool walking = a == b && !gArrangementPlainSearch && neighbours.Start(bIndex, b);
            const size_t builtCount = bIndex.built.size();
            // (The box tested first, as in pairRun.)
            // The list holds the built edges in order, each followed by its
            // pieces (pieces are inserted after the edge they are split
            // from, and nothing is unlinked while splitting), from stop on:
            // from an edge at or before built edge last, the edges up to
            // last's pieces are those before the next built edge, or before
            // stop where last is the last one (end). The walk runs up to
            // end, read once.
            const auto walkTo = [&](ArrangementEdge* q, ArrangementEdge* r, size_t last, ArrangementEdge* end, size_t& from) {
                if (r == stop || r->builtAt > last) return true;
                while (r != end) {
                    if (BoxesOverlap(q->box, r->box) && !r->collapsed) {
                        PairEdges(q, r, limits);
                        if (q->collapsed) {
                            from = builtCount;
                            return false;
                        }
                        if (b->walkLeft) {
                            for (r = r->next; r != stop && !r->isBuilt; r = r->next) {
                                if (BoxesOverlap(q->box, r->box) && !r->collapsed) PairEdges(q, r, limits);
                            }
                            from = r == stop ? builtCount : r->builtAt;
                            return false;
                        }
                    }
                    r = r->next;
                }
                return true;
            };
            // Pairs q with the edges after it that the walk along the list
            // reaches; whether the search is to pair it with the built
            // edges from `from` on.
            const auto searchFrom = [&](ArrangementEdge* q, size_t& from) {
                if (a != b) return true;
                if (walking && !b->walkLeft) {
                    // A collapsed edge is paired with nothing (see
                    // EdgePairProcess).
                    if (q->collapsed) return false;
                    const size_t nearLast = neighbours.NearLast(q->builtAt);
                    ArrangementEdge* const nearEnd = nearLast + 1 < builtCount ? bIndex.built[nearLast + 1] : stop;
                    if (!walkTo(q, q->next, nearLast, nearEnd, from)) return !q->collapsed;
                    // Those of the last stretch, from the first stretch.
                    const size_t farFirst = std::max(nearLast + 1, neighbours.WrapFirst(q->builtAt));
                    if (farFirst < builtCount && !walkTo(q, bIndex.built[farFirst], builtCount, stop, from)) return !q->collapsed;
                    return false;
                }
                // The pieces after q of q's own built edge come first.
                ArrangementEdge* r = q->next;
                if (r != stop && !r->isBuilt) pairRun(q, r);
                from = q->builtAt + 1;
                return true;
            };
            ArrangementEdge* q = a->first;
            do {
                size_t from = 0;
                if (BoxesOverlap(q->box, b->box) && searchFrom(q, from)) {
                    // The built edges whose reaches overlap q's box, in list
                    // order, but for those whose pieces all lie along a line
                    // that q's box stays clear of, and those not split yet
                    // whose own box misses q's (pairing them would do
                    // nothing: a built edge without pieces is its whole
                    // run).
                    // Whether pairing q with built edge o would do nothing
                    // for want of pieces: o is still whole (one piece) and
                    // is q itself, collapsed or clear of q's box.
                    const auto wholeAndApart = [q](const ArrangementEdge* o, const ArrangementBuiltEdge* record) {
                        return !gArrangementPlainSearch && (!record || record->pieceCount == 1) &&
                               (o == q || o->collapsed || !BoxesOverlap(q->box, o->box));
                    };
                    const auto nearOwnLine = [&](const ArrangementEdge* built) { return !wholeAndApart(built, BuiltRecord(built)); };
                    const auto nearLine = [q, &wholeAndApart](const ArrangementEdge* built) {
                        ArrangementBuiltEdge* record = BuiltRecord(built);
                        if (wholeAndApart(built, record)) return false;
                        // A box holding an end of a built edge that stands
                        // as built holds a point of its line: it comes
                        // within any distance of it, rounding being far
                        // below 2 kReachMargin (as for the pieces either
                        // side of a vertex).
                        if (!gArrangementPlainSearch && !record &&
                            (PointInBox(built->seg.p0, q->box) || PointInBox(built->seg.p3, q->box))) {
                            return true;
                        }
                        const ArrangementBuiltLine line = record ? RecordLine(*record) : BuiltLineOf(built->seg);
                        return !line.holds || BoxNearBuiltLine(line, q->box);
                    };
                    // A small box asks the band grid for the banded edges
                    // near it (made again when the box moves out of wanted)
                    // and the reach index for the rest; the earlier of the
                    // two that the exact test takes comes next.
                    // The reaches that overlap wanted (q's box as it was
                    // when listed) are listed once and listed again only
                    // when the tree is refreshed or q's box leaves wanted;
                    // whether nearLine takes one is asked when it comes up,
                    // since pairing can change it. Every reach that meets
                    // q's box meets wanted, which holds it.
                    const auto wantedOf = [q] { return gArrangementPlainSearch ? Widened(q->box, kReachMargin) : q->box; };
                    FixedRect wanted = wantedOf();
                    bool banded = false;
                    bool nearFound = false;
                    std::span<const uint32_t> near;  // the band grid's answer for wanted
                    size_t nearAt = 0;  // the place in near that the band pass reads on from
                    bool listed = false;
                    size_t candidateAt = 0;
                    for (;;) {
                        if (b->reachGrew) {
                            bIndex.Refresh(b);
                            listed = false;
                        }
                        if (b->coverGrew) {
                            // Listed again only when more leaves grew than
                            // were noted.
                            if (listed) listed = bIndex.TakeGrown(banded, from, wanted, candidates, candidateAt);
                            bIndex.records.ClearGrown();
                            b->coverGrew = false;
                        }
                        if (!nearFound) {
                            banded = bIndex.Banded(wanted);
                            if (banded) near = bIndex.band.Find(wanted);
                            nearAt = 0;
                            nearFound = true;
                            listed = false;
                        }
                        if (!listed) {
                            bIndex.Overlapping(banded, from, wanted, candidates);
                            candidateAt = 0;
                            listed = true;
                        }
                        while (candidateAt < candidates.size() && candidates[candidateAt] < from) ++candidateAt;
                        int64_t k = -1;
                        for (size_t c = candidateAt; c < candidates.size(); ++c) {
                            if (nearLine(bIndex.built[candidates[c]])) {
                                k = static_cast<int64_t>(candidates[c]);
                                break;
                            }
                        }
                        if (banded) {
                            // From never falls back, so the grid's answer is
                            // read on from where the last pass stopped (the
                            // edges passed over lie before from now). An edge
                            // still banded whose line q's box stays clear of
                            // is passed over on the grid's copy of its line.
                            const size_t until = k < 0 ? SIZE_MAX : static_cast<size_t>(k);
                            const ArrangementBandGrid::BandLine* lines = bIndex.band.lines.data();
                            const size_t count = near.size();
                            // Within one loop the search starts after q's
                            // own built edge, well into the answer.
                            while (nearAt + 8 <= count && near[nearAt + 7] < from) nearAt += 8;
                            while (nearAt < count && near[nearAt] < from) ++nearAt;
                            for (; nearAt < count && near[nearAt] < until; ++nearAt) {
                                const size_t at = near[nearAt];
                                const ArrangementBandGrid::BandLine& line = lines[at];
                                if (line.live) {
                                    // The record's line, which holds: nearLine
                                    // would test it again.
                                    if (!BoxNearBuiltLine(ArrangementBuiltLine{true, line.nx, line.ny, line.c}, q->box)) continue;
                                    const ArrangementEdge* c = bIndex.built[at];
                                    if (BoxesOverlap(BuiltRecord(c)->reach, wanted) && nearOwnLine(c)) {
                                        k = static_cast<int64_t>(at);
                                        break;
                                    }
                                    continue;
                                }
                                const ArrangementEdge* c = bIndex.built[at];
                                if (BoxesOverlap(ReachOf(c), wanted) && nearLine(c)) {
                                    k = static_cast<int64_t>(at);
                                    break;
                                }
                            }
                        }
                        if (k < 0) break;
                        ArrangementEdge* const built = bIndex.built[static_cast<size_t>(k)];
                        pairRun(q, built);
                        from = static_cast<size_t>(k) + 1;
                        if (!BoxInside(q->box, wanted)) {
                            wanted = wantedOf();
                            nearFound = false;
                        }
                    }
                }
                q = q->next;
            } while (q != a->first);
            if (walking) NeighbourPass::Stop(b);
        }
    });
    neighbours.Release();
    if (selfScratch.boxes.capacity() > NeighbourPass::kKeptEdges) selfScratch = SelfPassScratch{};
    // The loops are no longer being split (see Splitting).
    for (ArrangementLoop* l : loops) {
        l->records = nullptr;
        l->walkBounds = nullptr;
        l->coverTree = nullptr;
        l->looseTree = nullptr;
    }
    JoinAndUnlink(root, loops, limits);
}

bool ArrangementResplitMoved(ArrangementRoot* root, bool selfCrossings) {
    // The marked edges in list order, loop by loop, each with its place in
    // that order and the edge after it as listed: the pieces a pairing
    // splits off an edge are inserted after it and nothing is unlinked
    // while pairing, so an edge and its pieces stay the run from it up to
    // that stop. Large arrangements hold hundreds of thousands of edges
    // for a few thousand marked: the walk only reads the others.
    struct Marked {
        ArrangementEdge* edge;
        ArrangementEdge* stop;
        uint32_t at;
        uint32_t loop;
    };
    // Every live edge once, read in one walk of the lists: its box, the
    // edge, its loop and whether it is marked, so that the search for the
    // pairs reads an array instead of walking the lists again.
    struct Listed {
        FixedRect box;
        ArrangementEdge* edge;
        uint32_t loop;
        uint32_t marked;
    };
    std::vector<ArrangementLoop*> loops;
    std::vector<Marked> marked;
    std::vector<Listed> listed;
    listed.reserve(static_cast<size_t>(std::max<int32_t>(PathState().liveEdges, 0)));
    ForEachLoop(root, [&](ArrangementLoop* l) {
        const uint32_t li = static_cast<uint32_t>(loops.size());
        loops.push_back(l);
        if (!l->first) return;
        ForEachEdge(l, [&](ArrangementEdge* e) {
            const uint32_t at = static_cast<uint32_t>(listed.size());
            if (e->moved) marked.push_back(Marked{e, e->next, at, li});
            listed.push_back(Listed{e->box, e, li, e->moved});
        });
    });
    if (marked.empty()) return false;
    gRepassedEdges += static_cast<int64_t>(marked.size());
    // The marked edges over a uniform grid spanning their boxes, at most
    // about one cell a marked edge; each edge then looks up the cells its box
    // overlaps. A pair is taken in one cell only: the one holding the
    // low corner of the two boxes' overlap.
    FixedRect span = marked[0].edge->box;
    for (const Marked& m : marked) span = Union(span, m.edge->box);
    const int64_t side = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(marked.size())))), 1, 1024);
    // Cells no smaller than the median marked box, so that most marked
    // edges lie in a cell or two.
    const auto medianExtent = [&](bool alongX) {
        std::vector<int64_t> extents;
        extents.reserve(marked.size());
        for (const Marked& m : marked) {
            const FixedRect& b = m.edge->box;
            extents.push_back(alongX ? int64_t{b.x1} - b.x0 : int64_t{b.y1} - b.y0);
        }
        std::nth_element(extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2), extents.end());
        return extents[extents.size() / 2];
    };
    const int64_t cellW = std::max((int64_t{span.x1} - span.x0) / side + 1, medianExtent(true) + 1);
    const int64_t cellH = std::max((int64_t{span.y1} - span.y0) / side + 1, medianExtent(false) + 1);
    const auto cellX = [&](int64_t x) { return std::clamp<int64_t>((x - span.x0) / cellW, 0, side - 1); };
    const auto cellY = [&](int64_t y) { return std::clamp<int64_t>((y - span.y0) / cellH, 0, side - 1); };
    std::vector<uint32_t> cellStart(static_cast<size_t>(side * side + 1), 0);
    const auto forCells = [&](const FixedRect& b, const auto& f) {
        const int64_t cx0 = cellX(b.x0), cx1 = cellX(b.x1), cy0 = cellY(b.y0), cy1 = cellY(b.y1);
        for (int64_t cy = cy0; cy <= cy1; ++cy) {
            for (int64_t cx = cx0; cx <= cx1; ++cx) f(static_cast<size_t>(cy * side + cx));
        }
    };
    for (const Marked& m : marked) forCells(m.edge->box, [&](size_t c) { ++cellStart[c + 1]; });
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    std::vector<uint32_t> cellItems(cellStart.back());
    {
        std::vector<uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
        for (uint32_t k = 0; k < marked.size(); ++k) forCells(marked[k].edge->box, [&](size_t c) { cellItems[fill[c]++] = k; });
    }
    // The pairs (marked edge, edge) whose boxes overlap, each once: a
    // pair of two marked edges is taken from the earlier one. Without
    // selfCrossings, edges of one loop are not paired (as in the first
    // pass).
    struct Pair {
        uint32_t marked;
        uint32_t at;
        ArrangementEdge* edge;
        ArrangementEdge* stop;
    };
    std::vector<Pair> pairs;
    for (size_t ei = 0; ei < listed.size(); ++ei) {
        const Listed& e = listed[ei];
        const FixedRect& eb = e.box;
        if (!BoxesOverlap(eb, span)) continue;
        forCells(eb, [&](size_t c) {
            for (uint32_t k = cellStart[c]; k < cellStart[c + 1]; ++k) {
                const Marked& d = marked[cellItems[k]];
                if (d.at == ei || (e.marked && ei < d.at)) continue;
                if (!selfCrossings && d.loop == e.loop) continue;
                const FixedRect& db = d.edge->box;
                if (!BoxesOverlap(db, eb)) continue;
                const int64_t lx = std::max(db.x0, eb.x0);
                const int64_t ly = std::max(db.y0, eb.y0);
                if (static_cast<size_t>(cellY(ly) * side + cellX(lx)) != c) continue;
                pairs.push_back(Pair{cellItems[k], static_cast<uint32_t>(ei), e.edge, e.edge->next});
            }
        });
    }
    for (const Marked& m : marked) m.edge->moved = 0;
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.marked != y.marked ? x.marked < y.marked : x.at < y.at; });
    // The bounds as a first pass on these edges sets them, the pairs
    // counted up front (the starting work set by the tests is the first
    // pass's).
    const int64_t edges = PathState().liveEdges;
    const int64_t pairCount = static_cast<int64_t>(pairs.size());
    gVertexMoves = 0;
    const int64_t moveBudget = kMoveBudgetBase + kMoveBudgetPerEdge * std::max<int64_t>(edges, 0);
    const int64_t edgeBound = std::max<int64_t>(16 * edges + 256, edges + 18 * pairCount);
    SplitLimits limits{1000000 + 1000 * edges + 1000 * pairCount,
                       static_cast<int32_t>(std::min<int64_t>(edgeBound, INT32_MAX)), {}, moveBudget};
    {
        // Pieces split off now are marked for the next pass.
        struct MarkPieces {
            MarkPieces() { gMarkSplitPieces = true; }
            ~MarkPieces() { gMarkSplitPieces = false; }
            MarkPieces(const MarkPieces&) = delete;
            MarkPieces& operator=(const MarkPieces&) = delete;
        } markPieces;
        for (const Pair& p : pairs) {
            const Marked& d = marked[p.marked];
            for (ArrangementEdge* q = d.edge; q != d.stop; q = q->next) {
                for (ArrangementEdge* r = p.edge; r != p.stop && !q->collapsed; r = r->next) {
                    if (!r->collapsed && BoxesOverlap(q->box, r->box)) PairEdges(q, r, limits);
                }
            }
        }
    }
    limits.TakeApartSteps();
    // A pass that moved no vertex and split no edge changed no point: the
    // join and the unlinking of the last pass stand.
    if (gVertexMoves == 0 && PathState().liveEdges == edges) return true;
    JoinAndUnlink(root, loops, limits);
    return true;
}

}  // namespace iw::boolean_engine

namespace iw {

void PathBooleanSetPlainSearch(bool plain) { boolean_engine::gArrangementPlainSearch = plain; }

int64_t PathBooleanSelfPassesSkipped() {
    const int64_t skipped = boolean_engine::gSelfPassesSkipped;
    boolean_engine::gSelfPassesSkipped = 0;
    return skipped;
}

PathSelfWalks PathBooleanSelfPassesWalked() {
    const PathSelfWalks walks = boolean_engine::gSelfPassesWalked;
    boolean_engine::gSelfPassesWalked = PathSelfWalks{};
    return walks;
}

void PathBooleanSetSelfWalkMarginForTesting(int64_t margin) { boolean_engine::gSelfWalkMargin = margin; }

void PathBooleanSetWholeRepassForTesting(bool whole) { boolean_engine::gWholeRepass = whole; }

int64_t PathBooleanRepassedEdges() {
    const int64_t edges = boolean_engine::gRepassedEdges;
    boolean_engine::gRepassedEdges = 0;
    return edges;
}

void PathBooleanSetSplitWorkForTesting(int64_t startWork, size_t apartKept) {
    boolean_engine::gSplitStartWork = startWork;
    boolean_engine::gSplitApartKept = apartKept;
}

}  // namespace iw
