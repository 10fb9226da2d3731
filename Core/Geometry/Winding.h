#pragma once
// Where points and contours lie relative to paths: winding numbers (the basis
// of every fill-rule decision), contour orientation, the containment relation
// of two closed contours and the nearest point of a path.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

struct PHandle;
struct PContour;

// Orientation codes. Positive: interior winding +1, clockwise with y upwards.
inline constexpr int kOrientNegative = 0;
inline constexpr int kOrientUndetermined = 1;
inline constexpr int kOrientPositive = 2;

// Relation codes of two closed contours A and B.
inline constexpr int kRelApart = 0;
inline constexpr int kRelIdentical = 1;
inline constexpr int kRelCrossing = 2;       // or meeting without either inside the other
inline constexpr int kRelTouchBoth = 3;      // touching in both senses
inline constexpr int kRelAInside = 4;
inline constexpr int kRelAInsideTouching = 5;
inline constexpr int kRelBInside = 6;
inline constexpr int kRelBInsideTouching = 7;

// Two points either side of s at parameter t (sideA to the right of the
// direction of travel), at least half a tolerance away; false when the
// tangent there is too short to tell the sides.
bool SegmentSidePoints(const CubicSegment& s, Fixed t, Fixed distance, FixedPoint& sideA, FixedPoint& sideB);
// Winding number of the point; 0 outside the contour's bounds.
int16_t ContourWinding(const PContour* contour, Fixed x, Fixed y);
int16_t PHandleWinding(PHandle* ph, Fixed x, Fixed y);
int ContourDirection(const PContour* contour);
// ContourDirection(contour) for a closed contour stored from count straight
// segments as they stand (each node past the first holds its segment's end
// as anchor and both control points, each segment starting at the end of
// the one before it), and then turned round where reversed: read from the
// segments rather than walking the nodes.
int StraightLoopDirection(const PContour* contour, const CubicSegment* segments, size_t count, bool reversed);
// The common orientation of all contours; undetermined when they differ or
// there is none.
int PHandleDirection(PHandle* ph);
int ContourRelation(const PContour* a, const PContour* b, bool testCrossings);
// The point of ph nearest to target replaces reference (on a tie the candidate
// nearer to the old reference wins); returns the distance, 0 for an empty path.
Fixed PHandleNearestPoint(PHandle* ph, const FixedPoint& target, FixedPoint& reference);

// Answers PHandleWinding of one unchanging path quickly: its segments are
// sorted into bands of y, so a query looks only at the segments that span
// the point's y. Used where one path is queried many times. Each listing is
// made when first asked for: the bands for Winding, and strips of y and of
// x for StraightSides.
class WindingIndex {
public:
    explicit WindingIndex(PHandle* ph);
    // The same for one contour (ContourWinding).
    explicit WindingIndex(const PContour* contour);
    // The index WindingIndex(ph) makes for a path whose contours, in ph's
    // list order, hold segments [ends[k - 1], ends[k]) (ends[-1] being 0) as
    // ContourSegment reads them, within bounds[k]; ends and bounds are
    // equally long, ends ascending up to segments.size().
    WindingIndex(const std::vector<CubicSegment>& segments, const std::vector<size_t>& ends,
                 const std::vector<FixedRect>& bounds);
    // The same index built as the segments come, for callers that would
    // otherwise gather them into an array only to have it read once: an
    // empty index with room for the given counts, then, contour by contour,
    // AddSegment for each of its segments (as ContourSegment reads them) and
    // CloseContour with its bounds. All before the first query.
    WindingIndex(size_t segments, size_t contours);
    // Inline, as callers add each of their segments in a tight loop: a
    // straight segment (its control points on its ends) is written as its
    // two ends without a test on the way; the one test after it hands the
    // others on to be kept with their control points.
    void AddSegment(const CubicSegment& stored) {
        entries_.push_back(Entry{stored.p0, stored.p3, kStraightEntry});
        const bool firstAtStart = stored.c1 == stored.p0;
        const bool secondAtEnd = stored.c2 == stored.p3;
        const bool together = stored.c1 == stored.c2;
        // Straight: c1 at p0 and c2 at p3, or both on one end.
        if (!((firstAtStart & secondAtEnd) | (together & (firstAtStart | secondAtEnd)))) KeepCurve(stored);
    }
    void CloseContour(const FixedRect& bounds) {
        contourBounds_.push_back(bounds);
        contourEnds_.push_back(static_cast<uint32_t>(entries_.size()));
    }
    WindingIndex(WindingIndex&&) = default;
    WindingIndex& operator=(WindingIndex&&) = default;
    ~WindingIndex();
    int16_t Winding(Fixed x, Fixed y) const;
    // The windings of the faces on either side of a straight segment of the
    // indexed path from a to b (right of the direction of travel first),
    // found exactly: along a line across the segment's middle, every
    // straight segment's crossing is compared with the segment's own as a
    // fraction, so faces thinner than any probe distance are told apart
    // (crossings of curved segments are placed to within the winding
    // count's tolerance). False when the segment spans fewer than 2 raw
    // units both ways.
    bool StraightSides(const FixedPoint& a, const FixedPoint& b, int16_t& right, int16_t& left) const;
    // Whether StraightSides counts the sides of the segment from a to b on
    // a line of y (a steep segment), rather than of x: the rule it applies.
    static bool SidesAlongY(const FixedPoint& a, const FixedPoint& b) {
        const int64_t dx = int64_t{b.x} - a.x;
        const int64_t dy = int64_t{b.y} - a.y;
        return (dy < 0 ? -dy : dy) >= (dx < 0 ? -dx : dx);
    }
    // The number of StraightSides queries to come on lines of y and of x
    // (see SidesAlongY), where the caller knows it before the first query.
    // kListingChosen then lists each axis's strips at once at the width
    // that balances listing them against that many queries (see
    // FillSides), sorted at once where those queries will read more lines
    // than the strips hold, and does not scan first where the queries are
    // too many for the scans to pay. Without it the index adapts to the
    // queries as they come (the scans, the coarse strips, the lazy sort):
    // a caller that cannot tell how many will come leaves it unsaid. Only
    // the cost depends on it, never an answer.
    void ExpectSideQueries(int64_t alongY, int64_t alongX);
    // How the lines StraightSides counts are listed in indexes made from
    // now on: kListingChosen picks by size; the others force one listing.
    // kListingLazyStrips lists the lines in strips, each strip's in entry
    // order until the queries have read enough of them one by one (as
    // kListingChosen does where it picks strips, unless the last index's
    // queries were many, see SortedLast); kListingStrips sorts them at
    // once. All give the same answers at a different cost: only for
    // comparing them. Before listing the lines, kListingChosen answers the
    // first queries by a scan of the entries (see ScanSides) until they
    // have cost about what listing them costs; kListingScan answers every
    // query so (but those beyond every entry, which need the listing).
    enum SideListing { kListingChosen, kListingStrips, kListingTree, kListingLazyStrips, kListingScan };
    static void SetSideListing(SideListing listing);
    // The most items, or lines, one listing holds in indexes made from now
    // on (kListingLimit unless lowered, only to test the fallback): their
    // offsets are 32-bit. Strips that would hold more are made wider, and
    // side strips that would list more lines put them into the tree.
    static constexpr int64_t kListingLimit = INT32_MAX;
    static void SetListingLimit(int64_t limit);
    // The scans of one axis stop, and the strips are listed, once the boxes
    // and entries they have looked at are this many times the entries.
    // Listing the strips of an axis costs about as much as looking at 12
    // boxes an entry: a run of queries then costs at most about a quarter
    // more than listing the strips at once, and the few queries of a
    // boolean with few crossings (or crossings far apart) list nothing.
    // Scans where many entries lie near every line, as in overlapping
    // shapes asked many times, give way after a few queries.
    static constexpr int64_t kScanWorkPerEntry = 3;
    // The work, per entry, after which the scans of kListingChosen give way
    // to the strips, in indexes not asked yet (kScanWorkPerEntry unless
    // changed, only to test the switch-over: 0 scans only the first query
    // of each axis).
    static void SetScanLimit(int64_t workPerEntry);
    // The reads, per entry, after which coarse strips are listed again at
    // the balanced width, in indexes not asked yet (kRelistPerEntry unless
    // changed, only to test the switch-over: 0 lists them again once the
    // queries have read as many items and lines as the balanced strips
    // hold lines; INT64_MAX / 4 keeps them coarse).
    static void SetRelistLimit(int64_t readsPerEntry);
    static constexpr int64_t kRelistPerEntry = 8;

private:
    void Add(const PContour* contour);
    // Turns the entry just added for stored into a curved one.
    void KeepCurve(const CubicSegment& stored);
    void SortBands() const;

    // A segment as the index keeps it: its ends, and where it is curved the
    // number of its control points and hull box in curves_ (kStraightEntry
    // where it is straight, its line form being its ends and its box theirs).
    // Most segments are straight: their entries are all the queries read.
    static constexpr int32_t kStraightEntry = -1;
    struct Entry {
        FixedPoint p0;
        FixedPoint p3;
        int32_t curve;
    };
    struct Curve {
        FixedPoint c1;
        FixedPoint c2;
        FixedRect box;
    };
    // The segment of an entry (in line form where straight) and its hull box.
    CubicSegment SegmentOf(const Entry& e) const {
        if (e.curve < 0) return CubicSegment{e.p0, e.p0, e.p3, e.p3};
        const Curve& c = curves_[static_cast<size_t>(e.curve)];
        return CubicSegment{e.p0, c.c1, c.c2, e.p3};
    }
    FixedRect BoxOf(const Entry& e) const;
    // An entry as a band (or column) lists it: its ends with u along the
    // query line and v across it (x and y for bands, y and x for columns),
    // and its index (complemented when the entry is straight), so that the
    // many queries on straight segments read one compact array.
    struct Item {
        Fixed u0;
        Fixed v0;
        Fixed u3;
        Fixed v3;
        int32_t ref;
    };
    // A straight entry that crosses a side strip from one edge to the other,
    // its ends with u along the query line and v across it.
    struct Line {
        Fixed u0;
        Fixed v0;
        Fixed u3;
        Fixed v3;
    };
    // A line as a side strip or a node of the tree lists it, with the sum
    // of the half counts of the lines ahead of it there (where they are in
    // order): a search reads that sum from the record it ends on.
    struct ListedLine {
        Fixed u0;
        Fixed v0;
        Fixed u3;
        Fixed v3;
        int32_t before;
    };
    // Storage for the listings (StoreMemory): a megabyte or more is a
    // mapping of its own on whole huge pages, which the system is asked to
    // back with huge pages, so that its first touches cost one page fault
    // per 2 MB instead of one per 4 KB (MapHugeAligned); a large one is
    // backed ahead of its writes by a thread (PrefaultInBackground).
    // Throws std::bad_alloc when the system refuses. FreeStoreMemory takes
    // the bytes StoreMemory was asked for.
    static void* StoreMemory(size_t bytes);
    static void FreeStoreMemory(void* p, size_t bytes) noexcept;
    // Hands out item storage without clearing it: Fill writes every item, and
    // clearing an array of millions first cost as much as filling it.
    template <class T>
    struct UnclearedAllocator : std::allocator<T> {
        using value_type = T;
        template <class U>
        struct rebind {
            using other = UnclearedAllocator<U>;
        };
        UnclearedAllocator() = default;
        template <class U>
        UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
        T* allocate(size_t n) {
            if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
            return static_cast<T*>(StoreMemory(n * sizeof(T)));
        }
        void deallocate(T* p, size_t n) noexcept { FreeStoreMemory(p, n * sizeof(T)); }
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
    };
    using ItemStore = std::vector<Item, UnclearedAllocator<Item>>;
    using LineStore = std::vector<ListedLine, UnclearedAllocator<ListedLine>>;
    using SpanStore = std::vector<int32_t, UnclearedAllocator<int32_t>>;
    // Bands of y (and columns of x) stored one after another: band k holds
    // items [starts[k], starts[k + 1]), in the order the entries were added.
    struct Strips {
        std::vector<int32_t> starts;
        ItemStore items;
    };
    // The strips StraightSides reads, along y (bands) or x (columns). A
    // straight entry is listed as an item in the strips holding its ends
    // (from its lower end, its direction in ref); one level with the strips
    // is not listed. Curved entries are items in every strip they meet.
    // The strips between a straight entry's end strips, which it crosses
    // from edge to edge, hold it as a line: either each of them (the lines
    // of strip k are those of node leaves + k), or a tree of strips covers
    // them, where node 1 spans all strips, node i's halves are nodes 2i and
    // 2i + 1, and the leaves (from node `leaves` on) are the strips; the
    // entry is then listed in the fewest nodes of even levels that cover
    // those strips exactly, and every strip's lines are found in the nodes
    // of even levels from its leaf up to the root. Where a node's lines do
    // not cross one another within its span, they are ordered by where they
    // cross it (so by where they cross any line of it), and each line
    // carries the sum of the half counts of the lines ahead of it in its
    // node: the lines before a crossing are then counted by one binary
    // search. Where two of
    // them cross, a tree node's lines are handed down to its four quarters,
    // down to single strips, whose lines are read one by one where they
    // still cross.
    struct SideStrips {
        bool made = false;
        int64_t origin = 0;
        int64_t width = 1;
        Strips partial;
        int32_t leaves = 1;
        // The first node a strip's lines are looked for in, going up from
        // its leaf: the root in the tree; in plain strips, whose lines are
        // all their leaves', the first leaf, so that the walk stops there.
        int32_t topNode = 1;
        // Node i's lines are [nodeStarts[i], nodeStarts[i + 1]).
        std::vector<int32_t> nodeStarts;
        LineStore lines;
        std::vector<uint8_t> ordered;
        // Whether the strips' lines are still in entry order (all strips
        // marked unordered), and how many lines queries have read one by one
        // since they were listed.
        bool lazy = false;
        int64_t unsortedReads = 0;
        // Whether the strips were chosen by size (kListingChosen), so that
        // their queries tell the next index whether to sort at once.
        bool chosen = false;
        // The straight entries with lines (those crossing a strip from edge
        // to edge) by the strip they start in, strip k's from
        // startingAt[k] to startingAt[k + 1], each with the strip of its
        // upper end: kept from listing the strips until their lines are
        // sorted.
        struct StartingLine {
            int32_t entry;
            int32_t last;
        };
        std::vector<int32_t> startingAt;
        std::vector<StartingLine> starting;
        // While the lines are listed as they come, those of entries crossing
        // at most kShortLines strips are written to a strip only when a
        // query first lands in it (FillShortLines): a boolean on
        // crossing-rich input asks of about one strip in ten, and writing
        // every strip's lines cost more than its queries read. Strip k's
        // room holds the longer entries' lines, then from shortAt[k] on
        // the short ones, written where shortFilled[k] is set; a short
        // entry crossing strip k starts in one of the kShortLines strips
        // before it, so its lines are found from starting.
        std::vector<int32_t> shortAt;
        std::vector<uint8_t> shortFilled;
        // Each strip's items are grouped when a second query lands in it
        // (see GroupStripItems; the first reads them all, which costs less
        // than sorting them): strip k's starting items end at
        // groupEnds[2k], its ending items at groupEnds[2k + 1]; both -1
        // while no query has landed there, groupEnds[2k] -1 and
        // groupEnds[2k + 1] -2 after the first.
        std::vector<int32_t> groupEnds;
        // The work of the queries answered by the scan so far (boxes and
        // entries looked at) while the strips were not made, and how much
        // of it they may do (see ScanAnswers).
        int64_t scanned = 0;
        int64_t scanLimit = 0;
        // Strips listed coarse (see kCoarseShift), or wide for the queries
        // a caller told of (see FillSides): coarseShift is the number of
        // times their width was doubled (0 where they are not wider than
        // balanced); reach is the first line of v the strips of the
        // balanced width do not hold (queries from there on answer false,
        // as those strips would); coarseReads counts the items and lines
        // the queries have read, and once it passes relistAfter the strips
        // are listed again at the balanced width (refined).
        int coarseShift = 0;
        bool refined = false;
        int64_t reach = 0;
        int64_t coarseReads = 0;
        int64_t relistAfter = 0;
        // The queries expected on this axis (ExpectSideQueries), -1 where
        // none were announced.
        int64_t expected = -1;
    };
    // Reorders strip k's items, if not done yet, so that a query reads only
    // those that reach its line of v: first the straight items starting in
    // the strip and ending beyond it, by their lower ends ascending; then
    // those ending in it that start before it, by their upper ends
    // descending; then the rest (curved, or both ends in the strip) as
    // they were. The counts are sums, so the order of the items is free.
    // Answers whether they are grouped: not at the first query in the
    // strip, which reads them all as they are.
    static bool GroupStripItems(SideStrips& strips, size_t k);
    // The storage of the last index let go of, kept for the next one (one
    // spare per kind of use): fresh memory costs a page fault at every first
    // touch, and a boolean makes its indexes one after another in like
    // sizes.
    enum SpareUse { kSpareBands, kSpareRowItems, kSpareColumnItems, kSpareUses };
    static ItemStore& SpareItems(int use);
    static LineStore& SpareLines(bool alongY);
    // Whether the last index let go of with chosen strips along y (or x)
    // had them sorted, its queries having read kSortAfterReads times as
    // many lines one by one as they held: a boolean makes its indexes one
    // after another, asked alike, so the next one sorts its lines at once.
    static bool& SortedLast(bool alongY);
    template <class Store>
    static void GiveBack(Store& store, Store& spare);
    // Lists the entries in strips of at least the given width (wider where
    // they would hold more items than the listing limit); answers the width.
    int64_t Fill(Strips& strips, int64_t origin, int64_t high, int64_t width, bool alongY) const;
    void FillSides(SideStrips& strips, bool alongY) const;
    // Lists coarse strips again at the balanced width (see kCoarseShift).
    void RefineSides(SideStrips& strips, bool alongY) const;
    // kListingChosen first lists the strips 2^kCoarseShift times as wide as
    // the balanced width (see WindingStripWidth), which assumes about one
    // query an entry: a boolean on crossing-rich input asks a few hundred
    // queries of tens of thousands of long entries, and the lines of thin
    // strips cost many times what those queries read. Once the queries have
    // read about what listing the balanced strips costs (kRelistPerEntry
    // reads an entry, and one a line), the strips are listed at the
    // balanced width.
    static constexpr int kCoarseShift = 2;
    // The tree is listed first over strips 2^kCoarseTreeShift times as wide
    // as balanced (see FillSides) where the caller did not tell how many
    // queries come: the balanced tree, over strips as thin as allowed,
    // lists every line in a few nodes near each of its ends at every even
    // level and sorts each node's lines, which costs many times what the
    // few queries of a boolean that carries its counts along its chains (a
    // few in a hundred entries) read in the wider strips; the coarse tree
    // has three levels fewer, and its lines are listed in fewer nodes.
    static constexpr int kCoarseTreeShift = 3;
    // The widest strips listed for a caller that told how many queries come
    // (see FillSides): 2^kMostToldShift times the balanced width.
    static constexpr int kMostToldShift = 8;
    static int64_t& TheRelistLimit();
    // The two listings FillSides chooses between: every line in every strip
    // it crosses (FillStrips), or in the tree's nodes (FillTree). Each
    // answers false, its lists unfinished, where they would hold more items
    // or lines than the listing limit.
    // FillStrips lazy lists every strip's lines unsorted, to be sorted by
    // SortStripLines when the queries have read kSortAfterReads times as
    // many lines one by one as the strips hold. It takes every entry's
    // first and last strip.
    // Where counted is given, the strips' items and starting lines are
    // counted already (strips.partial.starts and strips.startingAt hold
    // strip k's at k + 1), with the lines' steps and total in counted.
    struct StripCounts {
        // The shift of the strips counted (see FillSides), -1 where none.
        int shift = 0;
        std::vector<int32_t> lineSteps;
        int64_t lineTotal = 0;
    };
    bool FillStrips(SideStrips& strips, bool alongY, int64_t low, int64_t high, int64_t width, bool lazy,
                    const SpanStore& first, const SpanStore& last, StripCounts* counted) const;
    void SortStripLines(SideStrips& strips, bool alongY) const;
    // A query reads a strip's unsorted lines one by one for a few compares
    // each, while sorting them costs about a hundred instructions a line
    // (the sweeps place, merge and sum every line): the lines are sorted
    // once the queries have read this many times as many lines one by one
    // as all strips hold. At as many, a boolean on crossing-rich input
    // sorted lines that its remaining queries read for a small part of the
    // sort's cost.
    static constexpr int64_t kSortAfterReads = 8;
    // Writes the short lines of lazy strip k (see SideStrips::shortAt).
    void FillShortLines(SideStrips& strips, size_t k, bool alongY) const;
    static constexpr int32_t kShortLines = 8;
    bool FillTree(SideStrips& strips, bool alongY, int64_t low, int64_t high, int64_t width) const;
    // FillSides lists the lines in the tree where the strips would hold more
    // than this many for an entry on average, or more than kTreeLines in
    // all (some hundreds of MB, written and read from memory far beyond
    // the caches).
    static constexpr int64_t kTreeLinesPerEntry = 64;
    static constexpr int64_t kTreeLines = int64_t{8} << 20;

    // Whether a query along y (or x) at v = at is answered by the scan
    // rather than the strips: not once the strips are made, nor where the
    // scans so far have cost what listing the strips costs (see
    // kScanWorkPerEntry), nor beyond every entry's reach in v.
    bool ScanAnswers(const SideStrips& strips, bool alongY, int64_t at) const;
    // Hands every entry whose box reaches the line v = at to the counts:
    // straight(u0, v0, u3, v3, sign) for a straight one that is not level,
    // its lower end in v first and sign its direction (1 up, -1 down), and
    // curved(seg) for a curved one; adds the work to strips.scanned.
    template <bool alongY, class Straight, class Curved>
    void ScanSides(int64_t at, SideStrips& strips, Straight&& straight, Curved&& curved) const;
    // Makes the boxes the scan reads: level 0 holds those of the runs of
    // kScanRun entries, each level above those of the runs of kScanRun
    // boxes of the one below, up to a level of kScanRun boxes at most.
    void MakeScanRuns() const;
    // The scan visits the entries in runs of this many, looking into a run
    // only where its box reaches the query's line: consecutive entries are
    // neighbours along their contour, so most runs lie wholly off the line.
    static constexpr size_t kScanRun = 8;

    std::vector<Entry> entries_;
    std::vector<Curve> curves_;
    // Contour k holds entries [contourEnds_[k - 1], contourEnds_[k]), within
    // contourBounds_[k].
    std::vector<FixedRect> contourBounds_;
    std::vector<uint32_t> contourEnds_;
    // The boxes of the entries' runs, level by level (see MakeScanRuns),
    // with the bounds of all entries, made for the first scan.
    mutable bool scanRunsMade_ = false;
    mutable std::vector<std::vector<FixedRect>> scanLevels_;
    mutable FixedRect scanBounds_{};
    static SideListing& TheSideListing();
    static int64_t& TheListingLimit();
    static int64_t& TheScanLimit();
    // The bands Winding reads, made when first asked for.
    mutable bool bandsMade_ = false;
    mutable Strips bands_;
    mutable int64_t minY_ = 0;
    mutable int64_t bandHeight_ = 1;
    // The side strips, each made when first asked for.
    mutable SideStrips rows_;
    mutable SideStrips columns_;
};

// Real roots of a x^4 + b x^3 + c x^2 + d x + e, sorted ascending.
int SolveQuartic(double a, double b, double c, double d, double e, double roots[4]);

// Whether C lies inside the corner that A (ending at their common point) and B
// make on A's right: 1 inside, 0 outside, -1 undecided.
int VertexSideTest(const CubicSegment& a, const CubicSegment& b, const CubicSegment& c);
// Classifies a meeting of A's segments a, a2 and B's segments b, b2 at one
// point; flags already set stay set.
void TouchSides(const CubicSegment& a, const CubicSegment& a2, const CubicSegment& b, const CubicSegment& b2,
                bool& aInB, bool& bInA);
// Whether two curves (A then C, and B then D) cross at their common vertex
// rather than touch.
bool CrossingAtVertex(const CubicSegment& a, const CubicSegment& c, const CubicSegment& b, const CubicSegment& d);

}  // namespace iw
