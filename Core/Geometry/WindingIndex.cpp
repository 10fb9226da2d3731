// The winding index: windings at many points and the sides of straight pieces
// of one path, answered from strips of its segments instead of a walk over
// every segment.
#include "Core/Geometry/Winding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MemoryPrefault.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/WindingCounts.h"

namespace iw {

using winding_detail::HalfCounts;
using winding_detail::WindingAccumulate;
using winding_detail::WindingStraightPiece;

WindingIndex::WindingIndex(PHandle* ph) {
    PHandleCheckLive(ph);
    // Sized once: growing the entries as they come copies them over and
    // over.
    size_t nodes = 0;
    size_t contours = 0;
    for (const PContour* c = ph->contours; c; c = c->next, ++contours) nodes += c->nodeCount > 0 ? static_cast<size_t>(c->nodeCount) : 0;
    entries_.reserve(nodes);
    contourBounds_.reserve(contours);
    contourEnds_.reserve(contours);
    for (const PContour* c = ph->contours; c; c = c->next) Add(c);
}

WindingIndex::WindingIndex(const PContour* contour) {
    if (contour) {
        entries_.reserve(contour->nodeCount > 0 ? static_cast<size_t>(contour->nodeCount) : 0);
        Add(contour);
    }
}

WindingIndex::~WindingIndex() {
    for (SideStrips* strips : {&rows_, &columns_}) {
        if (strips->chosen && strips->coarseShift == 0 && !strips->lines.empty()) {
            SortedLast(strips == &rows_) = strips->unsortedReads > kSortAfterReads * static_cast<int64_t>(strips->lines.size());
        }
    }
    GiveBack(bands_.items, SpareItems(kSpareBands));
    GiveBack(rows_.partial.items, SpareItems(kSpareRowItems));
    GiveBack(columns_.partial.items, SpareItems(kSpareColumnItems));
    GiveBack(rows_.lines, SpareLines(true));
    GiveBack(columns_.lines, SpareLines(false));
}

WindingIndex::SideListing& WindingIndex::TheSideListing() {
    static SideListing listing = kListingChosen;
    return listing;
}

void WindingIndex::SetSideListing(SideListing listing) { TheSideListing() = listing; }

int64_t& WindingIndex::TheListingLimit() {
    static int64_t limit = kListingLimit;
    return limit;
}

void WindingIndex::SetListingLimit(int64_t limit) { TheListingLimit() = std::clamp<int64_t>(limit, 1, kListingLimit); }

int64_t& WindingIndex::TheScanLimit() {
    static int64_t limit = kScanWorkPerEntry;
    return limit;
}

void WindingIndex::SetScanLimit(int64_t workPerEntry) { TheScanLimit() = std::clamp<int64_t>(workPerEntry, 0, kScanWorkPerEntry * 1024); }

int64_t& WindingIndex::TheRelistLimit() {
    static int64_t limit = kRelistPerEntry;
    return limit;
}

void WindingIndex::SetRelistLimit(int64_t readsPerEntry) { TheRelistLimit() = std::clamp<int64_t>(readsPerEntry, 0, INT64_MAX / 4); }

WindingIndex::ItemStore& WindingIndex::SpareItems(int use) {
    static ItemStore spare[kSpareUses];
    return spare[use];
}

bool& WindingIndex::SortedLast(bool alongY) {
    static bool sorted[2] = {false, false};
    return sorted[alongY ? 1 : 0];
}

WindingIndex::LineStore& WindingIndex::SpareLines(bool alongY) {
    static LineStore spareRows;
    static LineStore spareColumns;
    return alongY ? spareRows : spareColumns;
}

namespace {

constexpr size_t kStoreHugePageBytes = size_t{2} << 20;

// Whether a store of `bytes` is a mapping of its own (MapHugeAligned).
bool StoreIsMapping(size_t bytes) { return bytes >= kStoreHugePageBytes / 2; }

}  // namespace

void* WindingIndex::StoreMemory(size_t bytes) {
    void* p = nullptr;
    if (!StoreIsMapping(bytes)) {
        p = std::malloc(std::max<size_t>(bytes, 1));
    } else {
        p = MapHugeAligned(bytes);
        // The listing is written from the front right after (a vector
        // grows by moving its items in, then appends): a large one is
        // backed by a thread of its own ahead of those writes.
        if (p) PrefaultInBackground(p, bytes);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void WindingIndex::FreeStoreMemory(void* p, size_t bytes) noexcept {
    if (StoreIsMapping(bytes)) {
        UnmapHugeAligned(p, bytes);
    } else {
        std::free(p);
    }
}

template <class Store>
void WindingIndex::GiveBack(Store& store, Store& spare) {
    // The larger storage is the one kept, whatever its size, as long as the
    // index let go of used a quarter of it: what stays held is at most four
    // times the last index's need (or 16 MB), so one large boolean does not
    // pin its storage under a run of small ones, and a run of large ones
    // (tens of MB of strips at 100,000 vertices) reuses it.
    constexpr size_t kAlwaysKept = (size_t{16} << 20) / sizeof(typename Store::value_type);
    const size_t capacity = store.capacity();
    if (capacity > std::max(kAlwaysKept, 4 * store.size())) return;
    if (capacity > spare.capacity()) spare.swap(store);
}

void WindingIndex::Add(const PContour* c) {
    for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) AddSegment(ContourSegment(prev, prev->next));
    CloseContour(c->bounds);
}

FixedRect WindingIndex::BoxOf(const Entry& e) const {
    if (e.curve >= 0) return curves_[static_cast<size_t>(e.curve)].box;
    return FixedRect{std::min(e.p0.x, e.p3.x), std::min(e.p0.y, e.p3.y), std::max(e.p0.x, e.p3.x), std::max(e.p0.y, e.p3.y)};
}

namespace winding_strip_detail {

// The ref of a straight item in the side strips: its direction in v (a
// curved item's ref is its entry's index).
constexpr int32_t kItemUp = -1;
constexpr int32_t kItemDown = -2;
// The direction of a straight item as a sign: 1 up, -1 down, without a
// branch or compare (queries read it for every item they reach).
constexpr int ItemSign(int32_t ref) { return 2 * ref + 3; }
static_assert(ItemSign(kItemUp) == 1 && ItemSign(kItemDown) == -1);

// The width of the strips (bands of y or columns of x) that index n entries
// over a range of the given width, the entries' extents across the strips
// summing to extents. About four entries a strip at the least, and no more
// than 65,536 strips. Listing costs about extents / w + n items, the
// queries (about one per entry) about n (extents + n w) / range: w =
// sqrt(extents range) / n balances the two.
int64_t WindingStripWidth(int64_t range, int64_t extents, size_t n) {
    const int64_t count = std::clamp<int64_t>(static_cast<int64_t>(n) / 4, 1, 65536);
    const int64_t thinnest = std::max<int64_t>(1, range / count + 1);
    const double balanced = std::sqrt(static_cast<double>(extents) * static_cast<double>(range)) / static_cast<double>(n);
    return balanced > static_cast<double>(thinnest) && balanced < static_cast<double>(range)
               ? static_cast<int64_t>(balanced)
               : thinnest;
}

// The strip floor((v - origin) / width) of a value v >= origin. Both are
// Fixed, so the offset fits 32 bits unsigned, and so does the width of any
// strips but a single one over the whole range: a 32-bit division then
// takes a fraction of the time of a 64-bit one.
struct StripNumber {
    int64_t origin;
    int64_t width;
    bool narrow;
    StripNumber(int64_t origin, int64_t width) : origin(origin), width(width), narrow(width <= int64_t{UINT32_MAX}) {}
    int32_t operator()(int64_t v) const {
        const int64_t d = v - origin;
        if (narrow) return static_cast<int32_t>(static_cast<uint32_t>(d) / static_cast<uint32_t>(width));
        return static_cast<int32_t>(d / width);
    }
};

// An entry's extent in v (the low and high ends of its box): a straight
// entry's are its ends', a curved one's its hull box's.
struct EntrySpan {
    int64_t v0;
    int64_t v1;
};

template <typename Entry, typename Curves>
[[gnu::always_inline]] inline EntrySpan SpanOf(const Entry& e, const Curves& curves, bool alongY) {
    if (e.curve >= 0) {
        const FixedRect& box = curves[static_cast<size_t>(e.curve)].box;
        return alongY ? EntrySpan{box.y0, box.y1} : EntrySpan{box.x0, box.x1};
    }
    const int64_t a = alongY ? e.p0.y : e.p0.x;
    const int64_t b = alongY ? e.p3.y : e.p3.x;
    return EntrySpan{std::min(a, b), std::max(a, b)};
}

// Every entry's first and last strip (those of its box's low and high ends
// in v).
template <typename Entries, typename Curves, typename Spans>
void StripSpans(const Entries& entries, const Curves& curves, bool alongY, int64_t low, int64_t width, Spans& first,
                Spans& last) {
    const StripNumber strip(low, width);
    first.resize(entries.size());
    last.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const EntrySpan span = SpanOf(entries[i], curves, alongY);
        first[i] = strip(span.v0);
        last[i] = strip(span.v1);
    }
}

// Both listings of the side strips (plain strips and the tree of strips)
// list the entries' items alike and differ only in where a straight entry's
// lines go: spanning(i, f, l) is called for each straight entry i reaching
// from strip f across at least one whole strip to strip l.
//
// Counts the items of each strip into itemStarts[k + 1], every entry's
// first and last strip given (StripSpans). A straight entry is listed in
// the strips of its two ends, unless it lies level with the strips (it
// crosses none of their lines); a curved one in every strip it meets.
template <typename Entries, typename Spans, typename Spanning>
void CountStripItems(const Entries& entries, bool alongY, const Spans& first, const Spans& last, std::vector<int32_t>& itemStarts,
                     Spanning&& spanning) {
    // One loop for each axis, the axis fixed in it.
    const auto count = [&](auto axis) __attribute__((always_inline)) {
        constexpr bool y = decltype(axis)::value;
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            const int32_t f = first[i];
            const int32_t l = last[i];
            if (e.curve < 0) {
                if ((y ? e.p0.y == e.p3.y : e.p0.x == e.p3.x)) continue;
                ++itemStarts[static_cast<size_t>(f) + 1];
                if (l != f) ++itemStarts[static_cast<size_t>(l) + 1];
                if (l - f >= 2) spanning(i, f, l);
            } else {
                for (int32_t k = f; k <= l; ++k) ++itemStarts[static_cast<size_t>(k) + 1];
            }
        }
    };
    if (alongY) count(std::true_type{});
    else count(std::false_type{});
}

// Places the items counted by CountStripItems, each strip's from
// nextItem[k] on. Straight items are listed from their lower end in v, with
// the direction in ref (kItemUp or kItemDown); a curved item's ref is its
// entry's index.
template <typename Item, typename Line, typename Entries, typename Spans, typename Items, typename Spanning>
void PlaceStripItems(const Entries& entries, bool alongY, const Spans& first, const Spans& last,
                     std::vector<int32_t>& nextItems, Items&& items, Spanning&& spanning) {
    int32_t* const nextItem = nextItems.data();
    // One loop for each axis, the axis fixed in it.
    const auto place = [&](auto axis) __attribute__((always_inline)) {
        constexpr bool y = decltype(axis)::value;
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& seg = entries[i];
            const int32_t f = first[i];
            const int32_t l = last[i];
            if (seg.curve >= 0) {
                const Item item = y ? Item{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y, static_cast<int32_t>(i)}
                                    : Item{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x, static_cast<int32_t>(i)};
                for (int32_t k = f; k <= l; ++k) items[static_cast<size_t>(nextItem[static_cast<size_t>(k)]++)] = item;
                continue;
            }
            const Line line = y ? Line{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y} : Line{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x};
            if (line.v0 == line.v3) continue;
            const Item item = line.v0 < line.v3 ? Item{line.u0, line.v0, line.u3, line.v3, kItemUp}
                                                : Item{line.u3, line.v3, line.u0, line.v0, kItemDown};
            items[static_cast<size_t>(nextItem[static_cast<size_t>(f)]++)] = item;
            if (l != f) items[static_cast<size_t>(nextItem[static_cast<size_t>(l)]++)] = item;
            if (l - f >= 2) spanning(i, f, l);
        }
    };
    if (alongY) place(std::true_type{});
    else place(std::false_type{});
}

}  // namespace winding_strip_detail

void WindingIndex::SortBands() const {
    using winding_strip_detail::WindingStripWidth;
    if (bandsMade_) return;
    bandsMade_ = true;
    if (entries_.empty()) return;
    int64_t minY = INT64_MAX;
    int64_t maxY = INT64_MIN;
    int64_t extents = 0;
    for (const Entry& e : entries_) {
        const winding_strip_detail::EntrySpan span = winding_strip_detail::SpanOf(e, curves_, true);
        minY = std::min(minY, span.v0);
        maxY = std::max(maxY, span.v1);
        extents += span.v1 - span.v0;
    }
    // Bands only choose which entries a query looks at: every entry
    // spanning the query y is in its band. A query reads the entries
    // spanning its y and those ending within its band, and an entry is
    // listed once in every band it meets, so long entries in thin bands
    // cost memory and time to list for few entries fewer a query: see
    // WindingStripWidth.
    minY_ = minY;
    bandHeight_ = Fill(bands_, minY_, maxY, WindingStripWidth(maxY - minY, extents, entries_.size()), true);
}

int64_t WindingIndex::Fill(Strips& strips, int64_t origin, int64_t high, int64_t width, bool alongY) const {
    const std::vector<Entry>& entries = entries_;
    // Counted first, then filled in entry order: one array for all strips.
    // Where the items would not fit the listing limit, the strips are made
    // wider until they do: a single strip lists every entry once.
    std::vector<int32_t> first(entries.size());
    std::vector<int32_t> last(entries.size());
    int64_t stripCount = 0;
    for (;;) {
        int64_t total = 0;
        stripCount = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const winding_strip_detail::EntrySpan span = winding_strip_detail::SpanOf(entries[i], curves_, alongY);
            first[i] = static_cast<int32_t>((span.v0 - origin) / width);
            last[i] = static_cast<int32_t>((span.v1 - origin) / width);
            stripCount = std::max<int64_t>(stripCount, int64_t{last[i]} + 1);
            total += int64_t{last[i]} - first[i] + 1;
        }
        if (total <= TheListingLimit() || width > high - origin) break;
        width *= 2;
    }
    strips.starts.assign(static_cast<size_t>(stripCount) + 1, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        for (int32_t k = first[i]; k <= last[i]; ++k) ++strips.starts[static_cast<size_t>(k) + 1];
    }
    for (size_t k = 1; k < strips.starts.size(); ++k) strips.starts[k] += strips.starts[k - 1];
    // Every item is written below; storage kept from an earlier index is
    // used again.
    strips.items.swap(SpareItems(kSpareBands));
    strips.items.resize(static_cast<size_t>(strips.starts.back()));
    std::vector<int32_t> next(strips.starts.begin(), strips.starts.end() - 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& seg = entries[i];
        const int32_t ref = seg.curve < 0 ? ~static_cast<int32_t>(i) : static_cast<int32_t>(i);
        const Item item = alongY ? Item{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y, ref}
                                 : Item{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x, ref};
        for (int32_t k = first[i]; k <= last[i]; ++k) strips.items[static_cast<size_t>(next[static_cast<size_t>(k)]++)] = item;
    }
    return width;
}

int16_t WindingIndex::Winding(Fixed x, Fixed y) const {
    SortBands();
    if (bands_.starts.empty() || y < minY_) return 0;
    const int64_t band = (y - minY_) / bandHeight_;
    if (band >= static_cast<int64_t>(bands_.starts.size()) - 1) return 0;
    // Per contour, as PHandleWinding sums ContourWinding: each contour's
    // half counts are halved on their own, and a contour counts only where
    // its bounds hold the point. A band lists its entries in the order they
    // were added, contour by contour, so each contour's entries form one run.
    // The run of the contour being counted ends before entry currentEnd.
    int32_t w = 0;
    uint32_t currentEnd = 0;
    bool inside = false;
    HalfCounts counts;
    const Item* const end = bands_.items.data() + bands_.starts[static_cast<size_t>(band) + 1];
    for (const Item* it = bands_.items.data() + bands_.starts[static_cast<size_t>(band)]; it != end; ++it) {
        const uint32_t index = static_cast<uint32_t>(it->ref < 0 ? ~it->ref : it->ref);
        if (index >= currentEnd) {
            w += counts.left / 2;
            counts = HalfCounts{};
            const size_t contour = static_cast<size_t>(std::upper_bound(contourEnds_.begin(), contourEnds_.end(), index) -
                                                       contourEnds_.begin());
            currentEnd = contourEnds_[contour];
            inside = FixedRectContains(contourBounds_[contour], x, y);
        }
        if (!inside) continue;
        if (it->ref < 0) {
            // As WindingAccumulate does for a straight entry: its box first.
            // A band's items hold the ends as they are, x and y.
            if (y < std::min(it->v0, it->v3) || y > std::max(it->v0, it->v3) || x < std::min(it->u0, it->u3)) continue;
            WindingStraightPiece(FixedPoint{it->u0, it->v0}, FixedPoint{it->u3, it->v3}, x, y, counts);
            continue;
        }
        WindingAccumulate(SegmentOf(entries_[index]), x, y, 0, counts);
    }
    w += counts.left / 2;
    return static_cast<int16_t>(w);
}

namespace winding_sides_detail {

// Where a straight piece from a to b crosses the line v = at (v the second
// coordinate, u the first) as the fraction num / den of u (den > 0), and the
// half count t of the crossing (as WindingStraightPiece: 2 for a crossing
// between the ends, 1 at an end, signed by the direction in v; 0 for none).
struct SideCrossing {
    __int128 num = 0;
    int64_t den = 1;
    int t = 0;
};

SideCrossing CrossingAt(int64_t au, int64_t av, int64_t bu, int64_t bv, int64_t at) {
    SideCrossing c;
    if (at < std::min(av, bv) || at > std::max(av, bv)) return c;
    if (av < bv) c.t = (at < bv) + (av < at);
    else if (bv < av) c.t = -((at < av) + (bv < at));
    if (c.t == 0) return c;
    if (at == av) {
        c.num = au;
    } else if (at == bv) {
        c.num = bu;
    } else {
        // u = au + (at - av)(bu - au) / (bv - av)
        const int64_t den = bv - av;
        c.num = static_cast<__int128>(au) * den + static_cast<__int128>(at - av) * (bu - au);
        c.den = den;
        if (c.den < 0) {
            c.num = -c.num;
            c.den = -c.den;
        }
    }
    return c;
}

// -1, 0, 1 as x / dx compares with y / dy (both denominators positive).
// Numerators stay below 2^66 and denominators below 2^33, so the cross
// products fit in 128 bits.
int CompareFractions(__int128 x, int64_t dx, __int128 y, int64_t dy) {
    const __int128 l = x * dy;
    const __int128 r = y * dx;
    return l < r ? -1 : (l > r ? 1 : 0);
}

struct FloorQuotient {
    int64_t whole;
    int64_t rest;
};

// num / den (den > 0) rounded down, and the remainder (0 <= rest < den),
// for a quotient well within 2^53: guessed in doubles (off by one at most)
// and corrected exactly, cheaper than a 128-bit division.
inline FloorQuotient FloorDivide(__int128 num, int64_t den) {
    int64_t whole = static_cast<int64_t>(std::floor(static_cast<double>(num) / static_cast<double>(den)));
    __int128 rest = num - static_cast<__int128>(whole) * den;
    while (rest < 0) {
        --whole;
        rest += den;
    }
    while (rest >= den) {
        ++whole;
        rest -= den;
    }
    return FloorQuotient{whole, static_cast<int64_t>(rest)};
}

}  // namespace winding_sides_detail

namespace winding_sides_detail {

// Crossings placed in doubles are off by far less than this (a few
// millionths of a raw unit); closer ones are compared exactly.
constexpr double kNear = 0.01;

// Where a straight piece crosses the line v = at, in doubles.
[[gnu::always_inline]] inline double CrossingU(int64_t u0, int64_t v0, int64_t u3, int64_t v3, int64_t at) {
    return static_cast<double>(u0) + static_cast<double>(at - v0) * static_cast<double>(u3 - u0) / static_cast<double>(v3 - v0);
}

// -1, 0, 1 as the crossing of the straight piece l with the line v = at
// compares with the fraction num / den; near is the crossing in doubles.
template <class L>
[[gnu::always_inline]] inline int CompareCrossing(const L& l, int64_t at, double near, double u, __int128 num, int64_t den) {
    if (near < u - kNear) return -1;
    if (near > u + kNear) return 1;
    const SideCrossing c = CrossingAt(l.u0, l.v0, l.u3, l.v3, at);
    return CompareFractions(c.num, c.den, num, den);
}

// -1, 0, 1 as the crossings of two straight pieces with the line v = at
// compare (both pieces crossing it between their ends).
template <class L>
[[gnu::always_inline]] inline int CompareCrossings(const L& a, double nearA, const L& b, double nearB, int64_t at) {
    if (nearA < nearB - kNear) return -1;
    if (nearA > nearB + kNear) return 1;
    const SideCrossing c = CrossingAt(a.u0, a.v0, a.u3, a.v3, at);
    const SideCrossing d = CrossingAt(b.u0, b.v0, b.u3, b.v3, at);
    return CompareFractions(c.num, c.den, d.num, d.den);
}

// A line of the side strips' sweeps (its du / dv in slope) placed on the
// line of v: at is its u there.
template <typename Sweep>
void PlaceSweep(Sweep& s, int64_t v) {
    s.at = static_cast<double>(s.line.u0) + static_cast<double>(v - s.line.v0) * s.slope;
}

// SweepBefore where the crossings placed in doubles are too close to tell.
template <typename Sweep>
[[gnu::noinline]] bool SweepBeforeExactly(const Sweep& a, const Sweep& b, int64_t v, int64_t next) {
    const int order = CompareCrossings(a.line, a.at, b.line, b.at, v);
    if (order != 0) return order < 0;
    Sweep a2 = a;
    Sweep b2 = b;
    PlaceSweep(a2, next);
    PlaceSweep(b2, next);
    return CompareCrossings(a.line, a2.at, b.line, b2.at, next) < 0;
}

// The order of two sweep lines placed on the line v: by their crossings of
// it, then of the line next (beyond v, and within both lines' reach). The
// sorts and merges of the sweeps call it for every pair they look at, and
// nearly all are told apart by the crossings placed in doubles.
template <typename Sweep>
[[gnu::always_inline]] inline bool SweepBefore(const Sweep& a, const Sweep& b, int64_t v, int64_t next) {
    if (a.at < b.at - kNear) return true;
    if (a.at > b.at + kNear) return false;
    return SweepBeforeExactly(a, b, v, next);
}

}  // namespace winding_sides_detail

void WindingIndex::FillSides(SideStrips& strips, bool alongY) const {
    using winding_strip_detail::WindingStripWidth;
    strips.made = true;
    if (entries_.empty()) return;
    const size_t n = entries_.size();
    int64_t low = INT64_MAX;
    int64_t high = INT64_MIN;
    int64_t extents = 0;
    int64_t curvedExtents = 0;
    // The passes over the entries below run one loop for each axis, the
    // axis fixed in it.
    const auto bound = [&](auto axis) __attribute__((always_inline)) {
        for (const Entry& e : entries_) {
            const auto [v0, v1] = winding_strip_detail::SpanOf(e, curves_, decltype(axis)::value);
            low = std::min(low, v0);
            high = std::max(high, v1);
            extents += v1 - v0;
            if (e.curve >= 0) curvedExtents += v1 - v0;
        }
    };
    if (alongY) bound(std::true_type{});
    else bound(std::false_type{});
    // As the bands of y (see SortBands), every straight entry listed as a
    // line in every strip it crosses: a query searches one strip's lines.
    const SideListing listing = TheSideListing();
    const int64_t width = WindingStripWidth(high - low, extents, n);
    const int64_t stripCount = (high - low) / width + 1;
    // kListingChosen lists strips wider than the balanced ones, 2^shift
    // times as wide (so an entry's wide strips are its balanced ones
    // shifted down), answering only where the balanced strips would (up
    // to their reach):
    // - where the caller told how many queries come on this axis (q), as
    //   wide as balances listing against those: the balanced width assumes
    //   about one query an entry, half of them on each axis, and q queries
    //   weigh as (extents + n w) q / range against listing extents / w,
    //   which puts the balance at sqrt(n / 2q) times the balanced width (to
    //   the nearest power of two, and never thinner);
    // - otherwise coarse first (see kCoarseShift), where the balanced
    //   strips would be more than a few, until the queries have read about
    //   what listing those costs.
    // Not where the listing limit was lowered: the balanced strips could
    // then fall back to the tree, whose reach differs.
    const bool told = listing == kListingChosen && strips.expected >= 0;
    int shift = 0;
    if (told) {
        const double ratio = static_cast<double>(n) / (2 * static_cast<double>(std::max<int64_t>(strips.expected, 1)));
        shift = std::clamp(static_cast<int>(std::lround(std::log2(ratio) / 2)), 0, kMostToldShift);
    } else if (listing == kListingChosen && !strips.refined && stripCount > (int64_t{2} << kCoarseShift)) {
        shift = kCoarseShift;
    }
    if (TheListingLimit() != kListingLimit) shift = 0;
    // The entries' strips are found once, for the count here and the
    // listing. The same pass counts the items and lines of the strips
    // listed first (the wide ones where shift > 0, each entry's wide strips
    // being its balanced ones shifted down), which a separate pass over the
    // entries in FillStrips cost about as much again; first and last then
    // hold those strips. The balanced strips are found again only where the
    // listing falls back to them.
    SpanStore first(n);
    SpanStore last(n);
    // Written whole below.
    PrefaultForWrite(first.data(), n * sizeof(int32_t));
    PrefaultForWrite(last.data(), n * sizeof(int32_t));
    const winding_strip_detail::StripNumber strip(low, width);
    const size_t countedStrips = static_cast<size_t>((stripCount - 1) >> shift) + 1;
    StripCounts counts;
    counts.shift = shift;
    strips.partial.starts.assign(countedStrips + 1, 0);
    strips.startingAt.assign(countedStrips + 1, 0);
    counts.lineSteps.assign(countedStrips + 1, 0);
    int32_t* const itemCounts = strips.partial.starts.data() + 1;
    int32_t* const startingCounts = strips.startingAt.data() + 1;
    int32_t* const lineSteps = counts.lineSteps.data();
    int64_t listed = 0;
    int64_t lineTotal = 0;
    // One loop for each axis and each form of the strip numbers (see
    // StripNumber), both fixed in it.
    const auto span = [&](auto axis, auto narrowWidth, auto counting) __attribute__((always_inline)) {
        constexpr bool y = decltype(axis)::value;
        const auto stripOf = [&strip](int64_t v) __attribute__((always_inline)) {
            const int64_t d = v - strip.origin;
            if constexpr (decltype(narrowWidth)::value) {
                return static_cast<int32_t>(static_cast<uint32_t>(d) / static_cast<uint32_t>(strip.width));
            } else {
                return static_cast<int32_t>(d / strip.width);
            }
        };
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = entries_[i];
            if (e.curve >= 0) {
                const FixedRect& box = curves_[static_cast<size_t>(e.curve)].box;
                const int32_t f = stripOf(y ? box.y0 : box.x0) >> shift;
                const int32_t l = stripOf(y ? box.y1 : box.x1) >> shift;
                first[i] = f;
                last[i] = l;
                if constexpr (decltype(counting)::value) {
                    for (int32_t k = f; k <= l; ++k) ++itemCounts[k];
                }
                continue;
            }
            const Fixed a = y ? e.p0.y : e.p0.x;
            const Fixed b = y ? e.p3.y : e.p3.x;
            const int32_t f = stripOf(std::min(a, b));
            const int32_t l = stripOf(std::max(a, b));
            listed += std::max(l - f - 1, 0);
            const int32_t fw = f >> shift;
            const int32_t lw = l >> shift;
            first[i] = fw;
            last[i] = lw;
            if constexpr (!decltype(counting)::value) continue;
            // A straight entry level with the strips crosses none of their
            // lines: it is not listed.
            if (a == b) continue;
            ++itemCounts[fw];
            itemCounts[lw] += lw != fw;
            if (lw - fw >= 2) {
                ++lineSteps[fw + 1];
                --lineSteps[lw];
                ++startingCounts[fw];
                lineTotal += lw - fw - 1;
            }
        }
    };
    // Where the lines are sure to go into the tree (see below), which
    // counts its own, nothing is counted: an entry reaching s in v
    // crosses at least s / width - 2 whole strips.
    const int64_t leastListed = (extents - curvedExtents) / width - 2 * static_cast<int64_t>(n);
    const bool surelyTree = listing == kListingChosen ? leastListed > kTreeLinesPerEntry * static_cast<int64_t>(n) || leastListed > kTreeLines
                                                      : listing == kListingTree;
    const auto spanAxis = [&](auto counting) __attribute__((always_inline)) {
        if (strip.narrow) {
            if (alongY) span(std::true_type{}, std::true_type{}, counting);
            else span(std::false_type{}, std::true_type{}, counting);
        } else {
            if (alongY) span(std::true_type{}, std::false_type{}, counting);
            else span(std::false_type{}, std::false_type{}, counting);
        }
    };
    if (surelyTree) spanAxis(std::false_type{});
    else spanAxis(std::true_type{});
    counts.lineTotal = lineTotal;
    // The balanced strips, where the listing falls back to them from wide
    // ones.
    const auto balanced = [&]() {
        if (shift == 0) return;
        winding_strip_detail::StripSpans(entries_, curves_, alongY, low, width, first, last);
        counts.shift = -1;
    };
    // Where that lists many lines (see kTreeLinesPerEntry), they cost more
    // to list than the searches of the tree's few nodes a query makes: the
    // lines go into the tree, over strips as thin as allowed. A straight
    // entry is listed there as two items at most and as lines in a few
    // nodes, however many strips it crosses: only curved entries, listed in
    // every strip they meet, weigh against thin strips (see
    // WindingStripWidth).
    // (surelyTree implies it: listed is more than leastListed.)
    const bool tree = surelyTree || (listing == kListingChosen ? listed > kTreeLinesPerEntry * static_cast<int64_t>(n) || listed > kTreeLines
                                                               : listing == kListingTree);
    // Strips holding more items or lines than the listing limit fall back
    // to the tree, and a tree holding more to wider strips, down to a single
    // strip, which lists every entry once at most and no lines.
    // Strips listed again at the balanced width are sorted at once: the
    // queries have read more than they will hold (see kRelistPerEntry).
    // Told how many queries come, the lines are sorted at once where those
    // queries will read more of them one by one than the strips hold (more
    // queries than strips, each reading one strip's share).
    const bool lazy = (listing == kListingChosen && !strips.refined &&
                       (told ? strips.expected <= ((stripCount - 1) >> shift) + 1 : !SortedLast(alongY))) ||
                      listing == kListingLazyStrips;
    if (shift > 0 && !tree && listed > 0) {
        if (FillStrips(strips, alongY, low, high, width << shift, lazy, first, last, &counts)) {
            strips.chosen = true;
            strips.coarseShift = shift;
            strips.reach = low + stripCount * width;
            // Told strips stay as they are; coarse ones are listed again
            // once the queries have read enough.
            const int64_t perEntry = TheRelistLimit();
            strips.relistAfter = told || perEntry > (INT64_MAX / 4 - listed) / static_cast<int64_t>(n)
                                     ? INT64_MAX / 2
                                     : perEntry * static_cast<int64_t>(n) + listed;
            return;
        }
    }
    if (!tree) {
        balanced();
        if (FillStrips(strips, alongY, low, high, width, lazy, first, last, counts.shift == 0 ? &counts : nullptr)) {
            strips.chosen = listing == kListingChosen;
            return;
        }
    }
    // The tree lists no starting lines.
    std::vector<int32_t>().swap(strips.startingAt);
    const int64_t treeWidth = WindingStripWidth(high - low, curvedExtents, n);
    // Without a count of the queries to come, the tree is listed coarse
    // first (see kCoarseTreeShift), answering only where the balanced tree
    // would (up to its reach), and listed again at the balanced width once
    // the queries have read about what listing it costs: as for coarse
    // strips, kRelistPerEntry reads an entry and one for each line the
    // plain strips would list (more than the tree's lines, each of which
    // costs many reads' worth to sort).
    const int64_t treeStrips = (high - low) / treeWidth + 1;
    if (listing == kListingChosen && !told && !strips.refined && TheListingLimit() == kListingLimit &&
        treeStrips > (int64_t{2} << kCoarseTreeShift) && FillTree(strips, alongY, low, high, treeWidth << kCoarseTreeShift)) {
        strips.coarseShift = kCoarseTreeShift;
        strips.reach = low + treeStrips * treeWidth;
        const int64_t perEntry = TheRelistLimit();
        strips.relistAfter = perEntry > (INT64_MAX / 4 - listed) / static_cast<int64_t>(n) ? INT64_MAX / 2
                                                                                          : perEntry * static_cast<int64_t>(n) + listed;
        return;
    }
    for (int64_t w = treeWidth; !FillTree(strips, alongY, low, high, w); w *= 2) {
    }
}

void WindingIndex::ExpectSideQueries(int64_t alongY, int64_t alongX) {
    rows_.expected = std::max<int64_t>(alongY, 0);
    columns_.expected = std::max<int64_t>(alongX, 0);
}

void WindingIndex::RefineSides(SideStrips& strips, bool alongY) const {
    // The coarse strips' storage is handed to the spares, from which the
    // balanced strips take it.
    GiveBack(strips.partial.items, SpareItems(alongY ? kSpareRowItems : kSpareColumnItems));
    GiveBack(strips.lines, SpareLines(alongY));
    SideStrips fresh;
    fresh.scanned = strips.scanned;
    fresh.scanLimit = strips.scanLimit;
    fresh.refined = true;
    fresh.expected = strips.expected;
    strips = std::move(fresh);
    FillSides(strips, alongY);
}

bool WindingIndex::FillStrips(SideStrips& strips, bool alongY, int64_t low, int64_t high, int64_t width, bool lazy,
                              const SpanStore& first, const SpanStore& last, StripCounts* counted) const {
    strips.origin = low;
    strips.width = width;
    const size_t stripCount = static_cast<size_t>((high - low) / width) + 1;
    // Counted first, then filled in entry order: one array of items and one
    // of lines for all strips.
    std::vector<int32_t>& itemStarts = strips.partial.starts;
    std::vector<int32_t>& startingAt = strips.startingAt;
    // Lines a strip: +1 where an entry's lines begin, -1 past their end.
    std::vector<int32_t> lineSteps;
    int64_t lineTotal = 0;
    if (counted) {
        // Counted on FillSides's pass over the entries.
        lineSteps.swap(counted->lineSteps);
        lineTotal = counted->lineTotal;
    } else {
        itemStarts.assign(stripCount + 1, 0);
        lineSteps.assign(stripCount + 1, 0);
        startingAt.assign(stripCount + 1, 0);
        winding_strip_detail::CountStripItems(entries_, alongY, first, last, itemStarts, [&](size_t, int32_t f, int32_t l) {
            ++lineSteps[static_cast<size_t>(f) + 1];
            --lineSteps[static_cast<size_t>(l)];
            ++startingAt[static_cast<size_t>(f) + 1];
            lineTotal += l - f - 1;
        });
    }
    // A strip counts each entry once at most; the sums over all strips are
    // checked against the listing limit before they are formed.
    const bool oneStrip = high - low < width;
    int64_t itemTotal = 0;
    for (size_t k = 1; k <= stripCount; ++k) itemTotal += itemStarts[k];
    if (!oneStrip && (itemTotal > TheListingLimit() || lineTotal > TheListingLimit())) return false;
    for (size_t k = 1; k <= stripCount; ++k) {
        itemStarts[k] += itemStarts[k - 1];
        startingAt[k] += startingAt[k - 1];
    }
    // Every strip's lines are its leaf's, in strip order: node leaves + k
    // holds strip k's.
    int32_t leaves = 1;
    while (static_cast<size_t>(leaves) < stripCount) leaves *= 2;
    strips.leaves = leaves;
    strips.topNode = leaves;
    strips.nodeStarts.assign(2 * static_cast<size_t>(leaves) + 1, 0);
    int32_t* const lineStarts = strips.nodeStarts.data() + leaves;
    int32_t running = 0;
    for (size_t k = 0; k < stripCount; ++k) {
        running += lineSteps[k];
        lineStarts[k + 1] = lineStarts[k] + running;
    }
    for (size_t k = stripCount + 1; k <= static_cast<size_t>(leaves); ++k) lineStarts[k] = lineStarts[stripCount];
    strips.partial.items.swap(SpareItems(alongY ? kSpareRowItems : kSpareColumnItems));
    strips.partial.items.resize(static_cast<size_t>(itemStarts.back()));
    strips.lines.swap(SpareLines(alongY));
    strips.lines.resize(static_cast<size_t>(lineStarts[stripCount]));
    strips.ordered.assign(2 * static_cast<size_t>(leaves), 1);
    // Items go to the strips holding the entries' ends; the straight
    // entries with lines are listed by the strip they start in.
    std::vector<int32_t> nextItem(itemStarts.begin(), itemStarts.end() - 1);
    ReserveWritten(strips.starting, static_cast<size_t>(startingAt.back()));
    strips.starting.resize(static_cast<size_t>(startingAt.back()));
    std::vector<int32_t> nextStarting(startingAt.begin(), startingAt.end() - 1);
    // Listed as they come until the queries have read kSortAfterReads
    // times as many lines one by one as the strips hold: a boolean
    // that asks few questions of many entries never sorts them. The lines
    // of the entries crossing more than kShortLines strips are written
    // as the entries are placed, the others when a query first lands in
    // their strip. Their order within a strip is free: a strip's unsorted
    // lines are read one by one.
    std::vector<int32_t>& nextLine = strips.shortAt;
    if (lazy) nextLine.assign(lineStarts, lineStarts + stripCount);
    const auto place = [&](auto lazyLines) __attribute__((always_inline)) {
        // Through plain pointers: the compiler cannot tell that writing an
        // item leaves the vectors' own pointers as they were, and read them
        // again for every entry.
        Item* const items = strips.partial.items.data();
        SideStrips::StartingLine* const starting = strips.starting.data();
        int32_t* const nextStart = nextStarting.data();
        ListedLine* const lines = strips.lines.data();
        int32_t* const nextLines = nextLine.data();
        winding_strip_detail::PlaceStripItems<Item, Line>(
            entries_, alongY, first, last, nextItem, items, [&](size_t i, int32_t f, int32_t l) {
                starting[nextStart[f]++] = SideStrips::StartingLine{static_cast<int32_t>(i), l};
                if (!decltype(lazyLines)::value || l - f <= kShortLines) return;
                const Entry& seg = entries_[i];
                const ListedLine line = alongY ? ListedLine{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y, 0}
                                               : ListedLine{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x, 0};
                for (int32_t k = f + 1; k < l; ++k) lines[nextLines[k]++] = line;
            });
    };
    if (lazy) place(std::true_type{});
    else place(std::false_type{});
    strips.groupEnds.assign(2 * stripCount, -1);
    strips.lazy = lazy;
    strips.unsortedReads = 0;
    if (!lazy) {
        SortStripLines(strips, alongY);
        return true;
    }
    strips.shortFilled.assign(stripCount, 0);
    std::fill(strips.ordered.begin() + leaves, strips.ordered.end(), uint8_t{0});
    return true;
}

void WindingIndex::FillShortLines(SideStrips& strips, size_t k, bool alongY) const {
    strips.shortFilled[k] = 1;
    ListedLine* line = strips.lines.data() + strips.shortAt[k];
    // A short entry crossing strip k (from strip f to strip last, f < k <
    // last, last - f <= kShortLines) starts in one of the kShortLines - 1
    // strips before it.
    const int32_t strip = static_cast<int32_t>(k);
    // Through plain pointers, which writing a line cannot change.
    const int32_t* const startingAt = strips.startingAt.data();
    const SideStrips::StartingLine* const starting = strips.starting.data();
    const Entry* const entries = entries_.data();
    for (int32_t f = std::max(0, strip - kShortLines + 1); f < strip; ++f) {
        for (int32_t j = startingAt[f]; j < startingAt[f + 1]; ++j) {
            const SideStrips::StartingLine& from = starting[j];
            if (from.last <= strip || from.last - f > kShortLines) continue;
            const Entry& seg = entries[from.entry];
            *line++ = alongY ? ListedLine{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y, 0}
                             : ListedLine{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x, 0};
        }
    }
}

void WindingIndex::SortStripLines(SideStrips& strips, bool alongY) const {
    using winding_sides_detail::CompareCrossings;
    const int64_t low = strips.origin;
    const int64_t width = strips.width;
    const size_t stripCount = strips.partial.starts.size() - 1;
    const int32_t leaves = strips.leaves;
    const int32_t* const lineStarts = strips.nodeStarts.data() + leaves;
    strips.lazy = false;
    std::fill(strips.ordered.begin(), strips.ordered.end(), uint8_t{1});
    // The straight entries with lines, listed by the strip they start in.
    const std::vector<int32_t>& startingAt = strips.startingAt;
    const std::vector<SideStrips::StartingLine>& starting = strips.starting;
    // The strips are swept in order, carrying the lines from one strip to
    // the next: lines that do not cross keep their order, so each strip's
    // order is the last one's, less the lines that end, merged with the
    // lines that begin (sorted among themselves). A strip's lines all reach
    // from its first line of v to the next strip's first line; they are in
    // order at every line between when they are at those two, which is
    // checked exactly. So each strip's lines come in order at its first line
    // (carried from the last strip's check, or sorted afresh after a strip
    // whose lines cross), and are checked at the next strip's first line;
    // a strip whose lines are out of order there (two cross within it) is
    // read one line at a time.
    struct SweepLine {
        Line line;
        double slope;  // du / dv
        double at;     // u where the line crosses the line of v being looked at
        int32_t last;  // the strip holding the line's upper end
        int32_t half;  // its half count across the strips: 2 upwards, -2 downwards
        // line.u0 and line.v0 in doubles, for placing the line on every
        // strip's first line: u0 + (v - v0) slope as PlaceSweep works it
        // out (v - v0 is exact in doubles), without converting them there.
        double u0;
        double v0;
    };
    // The lines stay where they are made (line j of starting at sweep[j]);
    // the strips pass their numbers along, which costs a fraction of
    // moving the lines themselves.
    std::vector<SweepLine> sweep(starting.size());
    const auto place = [](SweepLine& s, int64_t v) { winding_sides_detail::PlaceSweep(s, v); };
    // Lines ordered by their crossings of the line v (as placed in .at),
    // then of the line next (beyond v, and within every line's reach).
    const auto lessAt = [&sweep](int64_t v, int64_t next) {
        return [&sweep, v, next](int32_t a, int32_t b) {
            return winding_sides_detail::SweepBefore(sweep[static_cast<size_t>(a)], sweep[static_cast<size_t>(b)], v, next);
        };
    };
    std::vector<int32_t> current(starting.size());
    std::vector<int32_t> kept(starting.size());
    std::vector<int32_t> incoming;
    size_t carried = 0;
    // Whether the lines carried into the next strip are in order at its
    // first line.
    bool carriedInOrder = true;
    // The lines carried into a strip (current, at the start of each pass)
    // are those of the last strip that reach beyond this one: the last
    // strip's pass keeps only those as it writes its lines out.
    for (size_t k = 1; k + 1 < stripCount; ++k) {
        const int64_t firstV = low + static_cast<int64_t>(k) * width;
        const int64_t nextV = firstV + width;
        const auto less = lessAt(firstV, nextV);
        if (!carriedInOrder) std::sort(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(carried), less);
        incoming.clear();
        for (int32_t j = startingAt[k - 1]; j < startingAt[k]; ++j) {
            const SideStrips::StartingLine& from = starting[static_cast<size_t>(j)];
            const Entry& seg = entries_[static_cast<size_t>(from.entry)];
            const Line line = alongY ? Line{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y} : Line{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x};
            SweepLine& s = sweep[static_cast<size_t>(j)];
            s = SweepLine{line,
                          static_cast<double>(int64_t{line.u3} - line.u0) / static_cast<double>(int64_t{line.v3} - line.v0),
                          0,
                          from.last,
                          line.v0 < line.v3 ? 2 : -2,
                          static_cast<double>(line.u0),
                          static_cast<double>(line.v0)};
            place(s, firstV);
            incoming.push_back(j);
        }
        if (carried + incoming.size() == 0) {
            carriedInOrder = true;
            continue;
        }
        if (incoming.size() > 1) std::sort(incoming.begin(), incoming.end(), less);
        // One pass merges the lines beginning here (sorted among
        // themselves) into those carried, as std::merge would place them
        // (after the carried lines equal to one), writes them out, places
        // them at the next strip's first line and checks them there, and
        // keeps those reaching beyond the next strip, in order, for it.
        ListedLine* const lines = strips.lines.data() + lineStarts[k];
        int32_t written = 0;
        int32_t sum = 0;
        bool ordered = true;
        const Line* lastLine = nullptr;
        double lastAt = 0;
        size_t keptCount = 0;
        const int32_t nextStrip = static_cast<int32_t>(k) + 1;
        const double nextAt = static_cast<double>(nextV);
        SweepLine* const sweepLines = sweep.data();
        int32_t* const keptIds = kept.data();
        const auto write = [&](int32_t id) __attribute__((always_inline)) {
            SweepLine& s = sweepLines[id];
            lines[written] = ListedLine{s.line.u0, s.line.v0, s.line.u3, s.line.v3, sum};
            sum += s.half;
            s.at = s.u0 + (nextAt - s.v0) * s.slope;
            if (lastLine && ordered) ordered = CompareCrossings(*lastLine, lastAt, s.line, s.at, nextV) <= 0;
            lastLine = &s.line;
            lastAt = s.at;
            ++written;
            keptIds[keptCount] = id;
            keptCount += static_cast<size_t>(s.last > nextStrip);
        };
        // Few lines begin in a strip against the many carried through it:
        // each is then placed by halving the lines carried.
        const bool halving = incoming.size() * static_cast<size_t>(std::bit_width(carried)) < carried;
        size_t from = 0;
        for (const int32_t id : incoming) {
            size_t to = from;
            if (halving) {
                to = static_cast<size_t>(std::upper_bound(current.begin() + static_cast<std::ptrdiff_t>(from),
                                                          current.begin() + static_cast<std::ptrdiff_t>(carried), id, less) -
                                         current.begin());
            } else {
                while (to < carried && !less(id, current[to])) ++to;
            }
            for (; from < to; ++from) write(current[from]);
            write(id);
        }
        for (; from < carried; ++from) write(current[from]);
        current.swap(kept);
        carried = keptCount;
        strips.ordered[static_cast<size_t>(leaves) + k] = ordered ? 1 : 0;
        carriedInOrder = ordered;
    }
    // Needed no more once the lines are sorted.
    std::vector<int32_t>().swap(strips.startingAt);
    std::vector<SideStrips::StartingLine>().swap(strips.starting);
}

bool WindingIndex::FillTree(SideStrips& strips, bool alongY, int64_t low, int64_t high, int64_t width) const {
    using winding_sides_detail::CompareCrossings;
    const size_t n = entries_.size();
    strips.origin = low;
    strips.width = width;
    const size_t stripCount = static_cast<size_t>((high - low) / width) + 1;
    int32_t leaves = 1;
    while (static_cast<size_t>(leaves) < stripCount) leaves *= 2;
    strips.leaves = leaves;
    strips.topNode = 1;
    const size_t nodeCount = 2 * static_cast<size_t>(leaves);
    // The nodes of even levels (counted from the leaves) covering strips
    // [from, to] exactly, each handed to use: the fewest nodes that cover
    // them, those of odd levels replaced by their two halves. A query then
    // searches the nodes of half the levels, for at most twice the lines a
    // level.
    const auto cover = [leaves](int32_t from, int32_t to, auto&& use) {
        for (int32_t lo = from + leaves, hi = to + leaves + 1, level = 0; lo < hi; lo >>= 1, hi >>= 1, ++level) {
            if (lo & 1) {
                if (level % 2 == 0) {
                    use(lo);
                } else {
                    use(2 * lo);
                    use(2 * lo + 1);
                }
                ++lo;
            }
            if (hi & 1) {
                --hi;
                if (level % 2 == 0) {
                    use(hi);
                } else {
                    use(2 * hi);
                    use(2 * hi + 1);
                }
            }
        }
    };
    // Counted first, then filled in entry order: one array of items for all
    // strips, one of the lines given to every node.
    std::vector<int32_t> first(n);
    std::vector<int32_t> last(n);
    std::vector<int32_t>& itemStarts = strips.partial.starts;
    itemStarts.assign(stripCount + 1, 0);
    std::vector<int32_t> givenStarts(nodeCount + 1, 0);
    int64_t givenTotal = 0;
    winding_strip_detail::StripSpans(entries_, curves_, alongY, low, width, first, last);
    winding_strip_detail::CountStripItems(entries_, alongY, first, last, itemStarts, [&](size_t, int32_t f, int32_t l) {
        cover(f + 1, l - 1, [&](int32_t node) {
            ++givenStarts[static_cast<size_t>(node) + 1];
            ++givenTotal;
        });
    });
    // As in FillStrips, the sums are checked before they are formed; a
    // single strip lists every entry once at most and no lines.
    const bool oneStrip = high - low < width;
    const int64_t limit = oneStrip ? INT32_MAX : TheListingLimit();
    int64_t itemTotal = 0;
    for (size_t k = 1; k <= stripCount; ++k) itemTotal += itemStarts[k];
    if (itemTotal > limit || givenTotal > limit) return false;
    for (size_t k = 1; k <= stripCount; ++k) itemStarts[k] += itemStarts[k - 1];
    for (size_t k = 1; k <= nodeCount; ++k) givenStarts[k] += givenStarts[k - 1];
    strips.partial.items.swap(SpareItems(alongY ? kSpareRowItems : kSpareColumnItems));
    strips.partial.items.resize(static_cast<size_t>(itemStarts.back()));
    // Items go to the strips holding the entries' ends, lines to the nodes
    // covering the strips between.
    std::vector<int32_t> nextItem(itemStarts.begin(), itemStarts.end() - 1);
    std::vector<int32_t> given(static_cast<size_t>(givenStarts.back()));
    std::vector<int32_t> nextGiven(givenStarts.begin(), givenStarts.end() - 1);
    winding_strip_detail::PlaceStripItems<Item, Line>(entries_, alongY, first, last, nextItem, strips.partial.items,
                                                      [&](size_t i, int32_t f, int32_t l) {
                                                          cover(f + 1, l - 1, [&](int32_t node) {
                                                              given[static_cast<size_t>(nextGiven[static_cast<size_t>(node)]++)] =
                                                                  static_cast<int32_t>(i);
                                                          });
                                                      });
    strips.groupEnds.assign(2 * stripCount, -1);
    // The nodes are taken from the root down. A node's lines (those given
    // to it, and those of the node two levels up where that one's cross)
    // all reach from its first line of v to the first line past its last
    // strip; they are in order at every line between when they are at those
    // two. So they are sorted at the first (ties by the last) and checked at
    // the last, exactly; out of order there (two cross within the node),
    // they are handed down to its four quarters, or, at a single strip, read
    // one by one.
    struct SweepLine {
        Line line;
        double slope;  // du / dv
        double at;     // u where the line crosses the line of v being looked at
    };
    const auto place = [](SweepLine& s, int64_t v) { winding_sides_detail::PlaceSweep(s, v); };
    // Lines ordered by their crossings of the line v (as placed in .at),
    // then of the line next (beyond v, and within every line's reach).
    const auto lessAt = [](int64_t v, int64_t next) {
        return [v, next](const SweepLine& a, const SweepLine& b) { return winding_sides_detail::SweepBefore(a, b, v, next); };
    };
    strips.nodeStarts.assign(nodeCount + 1, 0);
    strips.ordered.assign(nodeCount, 1);
    strips.lines.swap(SpareLines(alongY));
    strips.lines.clear();
    strips.lines.reserve(given.size());
    // The lines of the nodes whose lines cross, kept for their halves.
    std::vector<int32_t> handed;
    std::vector<int32_t> handedStart(nodeCount, -1);
    std::vector<int32_t> handedEnd(nodeCount, -1);
    std::vector<int32_t> ids;
    std::vector<SweepLine> current;
    int levelLow = 1;  // the first node of the current level
    int level = 0;     // log2 of the strips a node of the current level spans
    while ((int32_t{1} << level) < leaves) ++level;
    for (size_t node = 1; node < nodeCount; ++node) {
        if (node == static_cast<size_t>(levelLow) * 2) {
            levelLow *= 2;
            --level;
        }
        strips.nodeStarts[node + 1] = strips.nodeStarts[node];
        ids.assign(given.begin() + givenStarts[node], given.begin() + givenStarts[node + 1]);
        // The lines of the node two levels up, where they cross.
        const size_t up = node / 4;
        if (up >= 1 && handedStart[up] >= 0) ids.insert(ids.end(), handed.begin() + handedStart[up], handed.begin() + handedEnd[up]);
        if (ids.empty()) continue;
        const int64_t firstStrip = (static_cast<int64_t>(node) << level) - leaves;
        const int64_t firstV = low + firstStrip * width;
        const int64_t lastV = firstV + (int64_t{1} << level) * width;
        current.clear();
        for (const int32_t i : ids) {
            const Entry& seg = entries_[static_cast<size_t>(i)];
            const Line line = alongY ? Line{seg.p0.x, seg.p0.y, seg.p3.x, seg.p3.y} : Line{seg.p0.y, seg.p0.x, seg.p3.y, seg.p3.x};
            SweepLine s{line, static_cast<double>(int64_t{line.u3} - line.u0) / static_cast<double>(int64_t{line.v3} - line.v0), 0};
            place(s, firstV);
            current.push_back(s);
        }
        // Sorted by their crossings placed in doubles, which the sort
        // compares cheaply, then each run of lines whose crossings lie
        // within kNear of the next one's (those the doubles cannot tell
        // apart) by SweepBefore: lines of different runs lie in the order of
        // their crossings in doubles, as SweepBefore would put them. Lines
        // SweepBefore finds equal cross alike throughout the node, so their
        // order among themselves changes no count.
        std::sort(current.begin(), current.end(), [](const SweepLine& a, const SweepLine& b) { return a.at < b.at; });
        for (size_t runStart = 0, j = 1; j <= current.size(); ++j) {
            if (j < current.size() && !(current[j - 1].at < current[j].at - winding_sides_detail::kNear)) continue;
            if (j - runStart > 1) {
                std::sort(current.begin() + static_cast<std::ptrdiff_t>(runStart), current.begin() + static_cast<std::ptrdiff_t>(j),
                          lessAt(firstV, lastV));
            }
            runStart = j;
        }
        bool ordered = true;
        for (size_t j = 0; j < current.size(); ++j) {
            place(current[j], lastV);
            if (j > 0 && CompareCrossings(current[j - 1].line, current[j - 1].at, current[j].line, current[j].at, lastV) > 0) {
                ordered = false;
                break;
            }
        }
        // Lines handed down are listed again in the quarters: both lists
        // grow beyond the lines given, and stay within the listing limit.
        if (static_cast<int64_t>(std::max(handed.size(), strips.lines.size()) + ids.size()) > limit) return false;
        if (!ordered && node < static_cast<size_t>(leaves)) {
            handedStart[node] = static_cast<int32_t>(handed.size());
            handed.insert(handed.end(), ids.begin(), ids.end());
            handedEnd[node] = static_cast<int32_t>(handed.size());
            continue;
        }
        strips.ordered[node] = ordered ? 1 : 0;
        int32_t sum = 0;
        for (const SweepLine& s : current) {
            strips.lines.push_back(ListedLine{s.line.u0, s.line.v0, s.line.u3, s.line.v3, sum});
            sum += s.line.v0 < s.line.v3 ? 2 : -2;
        }
        strips.nodeStarts[node + 1] = static_cast<int32_t>(strips.lines.size());
    }
    return true;
}

bool WindingIndex::GroupStripItems(SideStrips& strips, size_t k) {
    int32_t* const ends = strips.groupEnds.data() + 2 * k;
    if (ends[0] >= 0) return true;
    if (ends[1] == -1) {
        ends[1] = -2;
        return false;
    }
    Item* const items = strips.partial.items.data();
    Item* const begin = items + strips.partial.starts[k];
    Item* const end = items + strips.partial.starts[k + 1];
    // A straight item lies in the strips of its two ends: here, one that
    // ends beyond the strip starts in it, and one that starts before it
    // ends in it.
    const int64_t stripLow = strips.origin + static_cast<int64_t>(k) * strips.width;
    const int64_t stripHigh = stripLow + strips.width;
    Item* const starting = std::partition(begin, end, [stripHigh](const Item& it) { return it.ref < 0 && it.v3 >= stripHigh; });
    Item* const ending = std::partition(starting, end, [stripLow](const Item& it) { return it.ref < 0 && it.v0 < stripLow; });
    std::sort(begin, starting, [](const Item& x, const Item& y) { return x.v0 < y.v0; });
    std::sort(starting, ending, [](const Item& x, const Item& y) { return x.v3 > y.v3; });
    ends[0] = static_cast<int32_t>(starting - items);
    ends[1] = static_cast<int32_t>(ending - items);
    return true;
}

void WindingIndex::MakeScanRuns() const {
    scanRunsMade_ = true;
    if (entries_.empty()) return;
    const auto boxesOf = [](const auto& items, const auto& boxOf) {
        std::vector<FixedRect> runs((items.size() + kScanRun - 1) / kScanRun);
        for (size_t r = 0; r < runs.size(); ++r) {
            const size_t end = std::min(items.size(), (r + 1) * kScanRun);
            FixedRect box = boxOf(items[r * kScanRun]);
            for (size_t i = r * kScanRun + 1; i < end; ++i) {
                const FixedRect& b = boxOf(items[i]);
                box = FixedRect{std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
            }
            runs[r] = box;
        }
        return runs;
    };
    const auto self = [](const FixedRect& b) -> const FixedRect& { return b; };
    // The runs of entries: a straight entry's box is its ends', and a curved
    // one's hull box holds its ends, so the ends of all entries give the
    // boxes but for the curves' control points, added after.
    std::vector<FixedRect> runs((entries_.size() + kScanRun - 1) / kScanRun);
    for (size_t r = 0; r < runs.size(); ++r) {
        const size_t end = std::min(entries_.size(), (r + 1) * kScanRun);
        // The ends (p0.x, p0.y, p3.x, p3.y) of the run's entries, four
        // lanes at once.
        using Lanes = int32_t __attribute__((vector_size(16)));
        static_assert(offsetof(Entry, p0) == 0 && offsetof(Entry, p3) == sizeof(FixedPoint) && sizeof(FixedPoint) == 8);
        const auto endsOf = [this](size_t i) {
            Lanes v;
            std::memcpy(&v, &entries_[i], sizeof v);
            return v;
        };
        Lanes lo = endsOf(r * kScanRun);
        Lanes hi = lo;
        // kStraightEntry is -1 (all bits set), a curve's number is not
        // negative: their and over the run is negative only where every
        // entry is straight.
        int32_t curves = kStraightEntry;
        const auto take = [&](size_t i) __attribute__((always_inline)) {
            const Lanes v = endsOf(i);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            curves &= entries_[i].curve;
        };
        // Whole runs (all but perhaps the last) in a loop of fixed length,
        // which the compiler lays out straight.
        if (end - r * kScanRun == kScanRun) {
            for (size_t k = 0; k < kScanRun; ++k) take(r * kScanRun + k);
        } else {
            for (size_t i = r * kScanRun; i < end; ++i) take(i);
        }
        FixedRect box{std::min(lo[0], lo[2]), std::min(lo[1], lo[3]), std::max(hi[0], hi[2]), std::max(hi[1], hi[3])};
        if (curves >= 0) {
            for (size_t i = r * kScanRun; i < end; ++i) {
                if (entries_[i].curve < 0) continue;
                const FixedRect& b = curves_[static_cast<size_t>(entries_[i].curve)].box;
                box = FixedRect{std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
            }
        }
        runs[r] = box;
    }
    scanLevels_.push_back(std::move(runs));
    while (scanLevels_.back().size() > kScanRun) scanLevels_.push_back(boxesOf(scanLevels_.back(), self));
    scanBounds_ = boxesOf(scanLevels_.back(), self)[0];
}

bool WindingIndex::ScanAnswers(const SideStrips& strips, bool alongY, int64_t at) const {
    if (strips.made) return false;
    const SideListing listing = TheSideListing();
    if (listing == kListingChosen) {
        // Told that so many queries come that their scans, each looking at
        // kScanRun boxes of every level at the least, would reach the scan
        // limit, the strips are listed at once.
        if (strips.expected >= 0 &&
            strips.expected > TheScanLimit() * static_cast<int64_t>(entries_.size()) / static_cast<int64_t>(kScanRun * kScanRun)) {
            return false;
        }
        if (scanRunsMade_ && strips.scanned > strips.scanLimit) return false;
    } else if (listing != kListingScan) {
        return false;
    }
    if (!scanRunsMade_) {
        MakeScanRuns();
        rows_.scanLimit = columns_.scanLimit = TheScanLimit() * static_cast<int64_t>(entries_.size());
    }
    // Beyond the highest entry the strips answer or not as their width
    // falls: the strips are listed to tell.
    return at <= (alongY ? scanBounds_.y1 : scanBounds_.x1);
}

template <bool alongY, class Straight, class Curved>
void WindingIndex::ScanSides(int64_t at, SideStrips& strips, Straight&& straight, Curved&& curved) const {
    const auto reaches = [at](const FixedRect& box) __attribute__((always_inline)) {
        const int64_t v0 = alongY ? box.y0 : box.x0;
        const int64_t v1 = alongY ? box.y1 : box.x1;
        return static_cast<uint64_t>(at - v0) <= static_cast<uint64_t>(v1 - v0);
    };
    // The runs still to look into, as (level, run): from the top level
    // down, each run whose box reaches the line hands on its own runs, and
    // at level 0 its entries.
    struct Pending {
        uint32_t level;
        size_t run;
    };
    constexpr size_t kMostLevels = 24;
    Pending pending[kMostLevels * kScanRun];
    size_t count = 0;
    const size_t top = scanLevels_.size() - 1;
    int64_t work = 0;
    const auto visit = [&](size_t level, size_t from, size_t size) __attribute__((always_inline)) {
        const std::vector<FixedRect>& boxes = scanLevels_[level];
        const size_t end = std::min(boxes.size(), from + size);
        work += static_cast<int64_t>(end - from);
        // Pushed last first, so that the runs are taken in entry order;
        // written every time and kept where the box reaches the line, as
        // the boxes that do come in no order a predictor learns.
        for (size_t r = end; r-- > from;) {
            pending[count] = Pending{static_cast<uint32_t>(level), r};
            count += static_cast<size_t>(reaches(boxes[r]));
        }
    };
    visit(top, 0, kScanRun);
    const size_t n = entries_.size();
    while (count > 0) {
        const Pending p = pending[--count];
        if (p.level > 0) {
            visit(p.level - 1, p.run * kScanRun, kScanRun);
            continue;
        }
        const size_t end = std::min(n, (p.run + 1) * kScanRun);
        work += static_cast<int64_t>(end - p.run * kScanRun);
        for (size_t i = p.run * kScanRun; i < end; ++i) {
            const Entry& s = entries_[i];
            if (s.curve >= 0) {
                if (reaches(curves_[static_cast<size_t>(s.curve)].box)) curved(SegmentOf(s));
                continue;
            }
            const Fixed u0 = alongY ? s.p0.x : s.p0.y;
            const Fixed v0 = alongY ? s.p0.y : s.p0.x;
            const Fixed u3 = alongY ? s.p3.x : s.p3.y;
            const Fixed v3 = alongY ? s.p3.y : s.p3.x;
            if (v0 < v3) {
                if (static_cast<uint64_t>(at - v0) <= static_cast<uint64_t>(int64_t{v3} - v0)) straight(u0, v0, u3, v3, 1);
            } else if (v3 < v0) {
                if (static_cast<uint64_t>(at - v3) <= static_cast<uint64_t>(int64_t{v0} - v3)) straight(u3, v3, u0, v0, -1);
            }
        }
    }
    strips.scanned += work;
    // A line so crowded that its scan looked at a sixteenth of the entries
    // (and more than a few hundred): the strips answer such a query for a
    // small part of that, and the shapes around it (many overlapping
    // contours, long edges) make a boolean ask many. The next query lists
    // them.
    if (work > static_cast<int64_t>(kScanRun * kScanRun * kScanRun) && work > static_cast<int64_t>(n / 16)) {
        strips.scanned = std::max(strips.scanned, strips.scanLimit + 1);
    }
}

bool WindingIndex::StraightSides(const FixedPoint& a, const FixedPoint& b, int16_t& right, int16_t& left) const {
    using winding_sides_detail::CompareCrossing;
    using winding_sides_detail::CompareFractions;
    using winding_sides_detail::CrossingAt;
    using winding_sides_detail::CrossingU;
    using winding_sides_detail::kNear;
    using winding_sides_detail::SideCrossing;
    using winding_strip_detail::ItemSign;
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    // Across the longer extent: a line of v (y, or x for a shallow segment)
    // through the segment's middle, the crossings ordered along u.
    const bool alongY = SidesAlongY(a, b);
    const int64_t span = alongY ? dy : dx;
    if (std::llabs(span) < 2 || entries_.empty()) return false;
    const auto u = [alongY](const FixedPoint& p) { return int64_t{alongY ? p.x : p.y}; };
    const auto v = [alongY](const FixedPoint& p) { return int64_t{alongY ? p.y : p.x}; };
    const int64_t at = v(a) + span / 2;
    const SideCrossing own = CrossingAt(u(a), v(a), u(b), v(b), at);
    SideStrips& strips = alongY ? rows_ : columns_;
    // The scan answers where the strips would: the line must reach the
    // lowest entry (the strips' origin); below it, neither answers.
    const bool scan = ScanAnswers(strips, alongY, at);
    if (scan && at < (alongY ? scanBounds_.y0 : scanBounds_.x0)) return false;
    size_t k = 0;
    if (!scan) {
    if (!strips.made) FillSides(strips, alongY);
    if (at < strips.origin) return false;
    if (strips.coarseShift > 0) {
        if (at >= strips.reach) return false;
        const size_t c = static_cast<size_t>((at - strips.origin) / strips.width);
        const size_t leaf = static_cast<size_t>(strips.leaves) + c;
        strips.coarseReads += int64_t{strips.partial.starts[c + 1]} - strips.partial.starts[c] + strips.nodeStarts[leaf + 1] -
                              strips.nodeStarts[leaf];
        if (strips.coarseReads > strips.relistAfter) RefineSides(strips, alongY);
    }
    const int64_t strip = (at - strips.origin) / strips.width;
    if (strip >= static_cast<int64_t>(strips.partial.starts.size()) - 1) return false;
    k = static_cast<size_t>(strip);
    if (strips.lazy && !strips.shortFilled[k]) FillShortLines(strips, k, alongY);
    if (strips.chosen || strips.lazy) {
        // Once the queries have read kSortAfterReads times as many lines
        // one by one as all strips hold, the lines are sorted for the
        // queries to come. Counted for sorted strips too, for the next
        // index (see SortedLast).
        const size_t leaf = static_cast<size_t>(strips.leaves) + k;
        strips.unsortedReads += strips.nodeStarts[leaf + 1] - strips.nodeStarts[leaf];
        if (strips.lazy && strips.unsortedReads > kSortAfterReads * static_cast<int64_t>(strips.lines.size())) {
            SortStripLines(strips, alongY);
        }
    }
    // The strip's items and lines are far apart in memory, and a run of
    // queries rarely asks of one strip twice: the first steps of every
    // ordered node's search are fetched while the items are read.
    __builtin_prefetch(strips.partial.items.data() + strips.partial.starts[k]);
    for (size_t node = static_cast<size_t>(strips.leaves) + k; node >= static_cast<size_t>(strips.topNode); node /= 4) {
        const int32_t lineBegin = strips.nodeStarts[node];
        const int32_t count = strips.nodeStarts[node + 1] - lineBegin;
        if (count == 0 || !strips.ordered[node]) continue;
        const ListedLine* const lines = strips.lines.data() + lineBegin;
        // count * j / step by a shift (step is a power of two): a division
        // here cost more than the misses the prefetches save.
        for (int shift = 1; shift <= 3 && (int32_t{1} << shift) <= count; ++shift) {
            for (int32_t j = 1; j < (int32_t{1} << shift); j += 2) __builtin_prefetch(lines + ((static_cast<int64_t>(count) * j) >> shift));
        }
    }
    }
    // Half counts of the crossings before the segment's own along u, and of
    // those at the very same place (the segment itself and any lying along
    // it).
    int32_t before = 0;
    int32_t same = 0;
    // A curve's crossings are placed by the winding count's subdivision,
    // with the segment's crossing rounded to a whole raw unit.
    // The crossing lies between the segment's ends and the line within its
    // span, so its whole units are Fixed values: found by one division
    // (ownFloor, and the remainder rest, 0 <= rest < den).
    const auto [ownWhole, rest] = winding_sides_detail::FloorDivide(own.num, own.den);
    const Fixed ownFloor = static_cast<Fixed>(ownWhole);
    const Fixed ownCeil = rest == 0 ? ownFloor : ownFloor + 1;
    // Rounded half away from zero.
    const int64_t half = own.den / 2;
    const Fixed roundedU = own.num >= 0 ? (rest + half >= own.den ? ownCeil : ownFloor)
                                        : (rest == 0 || half >= rest ? ownFloor : ownCeil);
    // A straight item whose ends both lie before the whole units around the
    // segment's crossing crosses before it, one whose ends both lie beyond
    // them crosses after: neither needs its crossing placed. Of the rest,
    // crossings are first placed in doubles (off by far less than a
    // hundredth of a raw unit); only those that close are compared exactly.
    const double ownU = static_cast<double>(own.num) / static_cast<double>(own.den);
    const Fixed at32 = static_cast<Fixed>(at);
    // The segment's ends in (u, v), the lower in v first.
    const FixedPoint ownLow = span > 0 ? FixedPoint{static_cast<Fixed>(u(a)), static_cast<Fixed>(v(a))}
                                       : FixedPoint{static_cast<Fixed>(u(b)), static_cast<Fixed>(v(b))};
    const FixedPoint ownHigh = span > 0 ? FixedPoint{static_cast<Fixed>(u(b)), static_cast<Fixed>(v(b))}
                                        : FixedPoint{static_cast<Fixed>(u(a)), static_cast<Fixed>(v(a))};
    // Every test on one straight piece is folded into one branch taken
    // rarely: the pieces of a strip lie before or after the segment's
    // crossing in no order a predictor learns. The piece runs from (u0, v0)
    // up to (u3, v3) (v0 < v3), its half counts signed by sign. All values
    // are raw units on the segment's own line, so they compare as Fixed.
    // counted takes the piece's half count t and whether it reaches the
    // line at all (spans), where the caller knows them already.
    const auto counted = [&](const Fixed su0, const Fixed sv0, const Fixed su3, const Fixed sv3, const int sign, const int t,
                             const bool spans) __attribute__((always_inline)) {
        const bool wholeBefore = std::max(su0, su3) < ownFloor;
        const bool wholeAfter = std::min(su0, su3) > ownCeil;
        before += t & -static_cast<int>(spans & wholeBefore);
        if (!(spans & !wholeBefore & !wholeAfter)) return;
        const double crossU = CrossingU(su0, sv0, su3, sv3, at);
        if (crossU > ownU + kNear) return;
        if (crossU < ownU - kNear) {
            before += t;
            return;
        }
        // The segment itself (or one with the same ends) crosses where it
        // does, without working the crossing out.
        if (su0 == ownLow.x && sv0 == ownLow.y && su3 == ownHigh.x && sv3 == ownHigh.y) {
            same += t;
            return;
        }
        const SideCrossing c = CrossingAt(su0, sv0, su3, sv3, at);
        if (c.t == 0) return;
        const int order = CompareFractions(c.num, c.den, own.num, own.den);
        if (order < 0) before += c.t * sign;
        else if (order == 0) same += c.t * sign;
    };
    const auto upward = [&](const Fixed su0, const Fixed sv0, const Fixed su3, const Fixed sv3, const int sign) __attribute__((always_inline)) {
        const bool spans = (sv0 <= at32) & (at32 <= sv3);
        // The half count as CrossingAt gives it.
        const int t = (static_cast<int>(at32 < sv3) + static_cast<int>(sv0 < at32)) * sign;
        counted(su0, sv0, su3, sv3, sign, t, spans);
    };
    // A curve's crossings as the winding count places them, transposed for
    // a line of x: the half counts keep the sign convention of the straight
    // crossings above.
    const auto curved = [&](const CubicSegment& s) {
        const CubicSegment t = alongY ? s
                                      : CubicSegment{{s.p0.y, s.p0.x}, {s.c1.y, s.c1.x}, {s.c2.y, s.c2.x}, {s.p3.y, s.p3.x}};
        HalfCounts counts;
        WindingAccumulate(t, roundedU, static_cast<Fixed>(at), 0, counts);
        before += counts.left;
    };
    if (scan) {
        if (alongY) ScanSides<true>(at, strips, upward, curved);
        else ScanSides<false>(at, strips, upward, curved);
    } else {
    // Of the items grouped (see GroupStripItems), those starting in the
    // strip reach the line up to the first that starts above it, those
    // ending in it down to the first that ends below it: the items past
    // those do not reach the line and count nothing.
    const Item* const items = strips.partial.items.data();
    const Item* it = items + strips.partial.starts[k];
    if (GroupStripItems(strips, k)) {
        const Item* const startingEnd = items + strips.groupEnds[2 * k];
        // Those read reach it: a starting item ends beyond the strip (above
        // the line), an ending one starts before it (below the line).
        for (; it != startingEnd && it->v0 <= at32; ++it) {
            const int sign = ItemSign(it->ref);
            counted(it->u0, it->v0, it->u3, it->v3, sign, (1 + static_cast<int>(it->v0 < at32)) * sign, true);
        }
        const Item* const endingEnd = items + strips.groupEnds[2 * k + 1];
        for (it = startingEnd; it != endingEnd && it->v3 >= at32; ++it) {
            const int sign = ItemSign(it->ref);
            counted(it->u0, it->v0, it->u3, it->v3, sign, (static_cast<int>(at32 < it->v3) + 1) * sign, true);
        }
        it = endingEnd;
    }
    // The rest (every item, where the strip's first query reads them as
    // they are) are tested one by one.
    const Item* const end = items + strips.partial.starts[k + 1];
    for (; it != end; ++it) {
        if (it->ref < 0) {
            upward(it->u0, it->v0, it->u3, it->v3, ItemSign(it->ref));
            continue;
        }
        curved(SegmentOf(entries_[static_cast<size_t>(it->ref)]));
    }
    // The lines crossing the whole strip, in the nodes of even levels from
    // its leaf up to the root, each with the half count 2 signed by its
    // direction in v.
    const ListedLine* const lines = strips.lines.data();
    for (size_t node = static_cast<size_t>(strips.leaves) + k; node >= static_cast<size_t>(strips.topNode); node /= 4) {
        const int32_t lineBegin = strips.nodeStarts[node];
        const int32_t lineEnd = strips.nodeStarts[node + 1];
        if (lineBegin == lineEnd) continue;
        if (strips.ordered[node]) {
            // In order along u: the first line not before the segment's
            // crossing is found by halving, the sum of those before it read
            // off, and the lines through the crossing itself follow it.
            const auto compare = [&](const ListedLine& l) {
                const double near = CrossingU(l.u0, l.v0, l.u3, l.v3, at);
                if (near < ownU - kNear) return -1;
                if (near > ownU + kNear) return 1;
                // The segment itself crosses where it does.
                const bool up = l.v0 < l.v3;
                if ((up ? l.u0 : l.u3) == ownLow.x && (up ? l.v0 : l.v3) == ownLow.y && (up ? l.u3 : l.u0) == ownHigh.x &&
                    (up ? l.v3 : l.v0) == ownHigh.y) {
                    return 0;
                }
                return CompareCrossing(l, at, near, ownU, own.num, own.den);
            };
            int32_t lo = lineBegin;
            int32_t hi = lineEnd;
            while (lo < hi) {
                const int32_t mid = lo + (hi - lo) / 2;
                if (compare(lines[mid]) < 0) lo = mid + 1;
                else hi = mid;
            }
            if (lo < lineEnd) {
                before += lines[lo].before;
            } else {
                const ListedLine& l = lines[lineEnd - 1];
                before += l.before + (l.v0 < l.v3 ? 2 : -2);
            }
            for (int32_t j = lo; j < lineEnd && compare(lines[j]) == 0; ++j) same += lines[j].v0 < lines[j].v3 ? 2 : -2;
        } else {
            // A listed line reaches from below the node's first line of v to
            // beyond its last strip, so it crosses the line v = at between
            // its ends: its half count is 2, signed by its direction.
            for (int32_t j = lineBegin; j < lineEnd; ++j) {
                const ListedLine& l = lines[j];
                if (l.v0 < l.v3) counted(l.u0, l.v0, l.u3, l.v3, 1, 2, true);
                else counted(l.u3, l.v3, l.u0, l.v0, -1, -2, true);
            }
        }
    }
    }
    // The count runs along a ray towards smaller u. Along a line of y that
    // is the winding count itself (an upward crossing adds one); along a
    // line of x a crossing towards smaller x adds one, the opposite of the
    // sign given above.
    if (!alongY) {
        before = -before;
        same = -same;
    }
    const int16_t low = static_cast<int16_t>(before / 2);
    const int16_t high = static_cast<int16_t>((before + same) / 2);
    // Travelling up, the side of smaller x is on the left; travelling down,
    // on the right. Travelling right (along x), smaller y is on the right.
    const bool lowOnLeft = alongY ? dy > 0 : dx < 0;
    left = lowOnLeft ? low : high;
    right = lowOnLeft ? high : low;
    return true;
}

}  // namespace iw
