// The vertex join that ends the split: ends of edges within the snapping
// distance of each other are moved onto one point and their rings merged.
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathBooleanEngine.h"

namespace iw::boolean_engine {

namespace {

// Ends the vertex join scans one by one after each end before it searches
// the rest of the window.
constexpr size_t kJoinScanSteps = 16;

// An end as the vertex join sorts it: x and y in one key that orders as x,
// then y.
struct JoinEnd {
    int64_t key;
    ArrangementEdge* edge;
    Fixed X() const { return static_cast<Fixed>(key >> 32); }
    Fixed Y() const { return static_cast<Fixed>(static_cast<int64_t>(static_cast<uint32_t>(key)) + INT32_MIN); }
};

int64_t JoinKey(const FixedPoint& p) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(p.x)) << 32) + (int64_t{p.y} - INT32_MIN);
}

// An end as the check below lists it for the join, with its place in loop
// order.
struct JoinCheckEnd {
    Fixed x;
    Fixed y;
    ArrangementEdge* edge;
    uint32_t at;
};

// An end as the check below sorts it: its column and y in one key that
// orders as column, then y (see JoinColumnKey), its x, and its place in
// loop order.
struct JoinPlacedEnd {
    uint64_t key;
    Fixed x;
    uint32_t end;
};

// An array kept from job to job and written without being cleared first
// (the items it held are lost when it grows).
template <typename T>
struct JoinArray {
    std::unique_ptr<T[]> items;
    size_t capacity = 0;

    T* Room(size_t n) {
        if (n > capacity) {
            const size_t wanted = std::max(n, 2 * capacity);
            items.reset();
            capacity = 0;
            items.reset(new T[wanted]);
            capacity = wanted;
        }
        return items.get();
    }
    // Room for n items that are all written next: new storage is backed
    // at once for them.
    T* RoomWritten(size_t n) {
        if (n <= capacity) return items.get();
        T* const room = Room(n);
        PrefaultForWrite(room, n * sizeof(T));
        return room;
    }
    // Room for n, the first `used` items kept.
    T* Grow(size_t used, size_t n) {
        if (n <= capacity) return items.get();
        const size_t wanted = std::max(n, 2 * capacity);
        std::unique_ptr<T[]> grown(new T[wanted]);
        std::copy(items.get(), items.get() + used, grown.get());
        items = std::move(grown);
        capacity = wanted;
        return items.get();
    }
    void Release(size_t keep) {
        if (capacity > keep) {
            items.reset();
            capacity = 0;
        }
    }
};

// The working arrays of the vertex join and its check. A boolean joins up
// to three arrangements, each with as many ends as edges: the arrays are
// kept from job to job so that a job neither takes (and clears) fresh
// pages for them nor grows them again. Those grown past kJoinKeptEnds ends
// are given back after the job.
struct JoinScratch {
    // Every end's edge by its place in loop order.
    JoinArray<ArrangementEdge*> edges;
    // The ends of edges not marked collapsed as read, in loop order (see
    // FindJoinClusters).
    JoinArray<JoinPlacedEnd> read;
    // The places of the ends of edges marked collapsed, in loop order.
    JoinArray<uint32_t> lying;
    size_t readCount = 0;
    size_t lyingCount = 0;
    std::vector<FixedRect> loopBoxes;  // the union of each loop's edges' boxes, as read
    // The ends of edges not marked collapsed as sorted, and one more place
    // past them with a key above every other.
    JoinArray<JoinPlacedEnd> placed;
    std::vector<JoinCheckEnd> chosen;
    std::vector<uint32_t> columnStarts;
    std::vector<uint8_t> columnTaken;
    std::vector<uint32_t> takenColumns;
    std::vector<uint8_t> reached;
    std::vector<uint32_t> queue;
    std::vector<JoinEnd> ends;
    std::vector<uint8_t> moved;
    std::vector<uint32_t> runEnd;
    std::vector<ArrangementEdge*> ring;
    // Whether the check read every loop (loopBoxes, points and edges hold
    // what it read), and whether the join moved an end since.
    bool readValid = false;
    bool movedAny = false;
};

constexpr size_t kJoinKeptEnds = size_t{1} << 20;

JoinScratch& TheJoinScratch() {
    static JoinScratch scratch;
    return scratch;
}

// Empties the arrays for the next job, giving back those grown past
// kJoinKeptEnds ends.
void ReleaseJoinScratch(JoinScratch& s) {
    const auto drop = [](auto& v) {
        if (v.capacity() > kJoinKeptEnds) std::remove_reference_t<decltype(v)>().swap(v);
        v.clear();
    };
    s.edges.Release(kJoinKeptEnds);
    s.read.Release(kJoinKeptEnds);
    s.lying.Release(kJoinKeptEnds);
    s.placed.Release(kJoinKeptEnds);
    s.readCount = 0;
    s.lyingCount = 0;
    s.readValid = false;
    s.movedAny = false;
    drop(s.loopBoxes);
    drop(s.chosen);
    drop(s.columnStarts);
    drop(s.columnTaken);
    drop(s.takenColumns);
    drop(s.reached);
    drop(s.queue);
    drop(s.ends);
    drop(s.moved);
    drop(s.runEnd);
    s.ring.clear();
}

// Which ends the vertex join below must visit.
enum class JoinScope {
    kNothing,   // none: the join would change nothing
    kClusters,  // those the check listed in the join's ends, in its order
    kAll,       // every end
};

// The check's sort key of an end in a column: the column from bit 34 up,
// y + 3 * 2^31 (from 2^32 to 2^33) below. Two ends' keys differ by less
// than d < 2^32 exactly where they share a column and their y differ by
// less than d, and the y of an end in the next column lies within d of
// an end's y exactly where the two keys differ by more than 2^34 - d and
// less than 2^34 + d: neither sum nor difference carries into the column.
constexpr int kJoinColumnBit = 34;

uint64_t JoinColumnKey(size_t column, Fixed y) {
    return (static_cast<uint64_t>(column) << kJoinColumnBit) + static_cast<uint64_t>(int64_t{y} + 3 * (int64_t{1} << 31));
}

Fixed JoinKeyY(uint64_t key) {
    return static_cast<Fixed>(static_cast<int64_t>(key & ((uint64_t{1} << kJoinColumnBit) - 1)) - 3 * (int64_t{1} << 31));
}

// Finds the ends the vertex join below can change, without its sort. On
// the way it reads each loop's box (the union of its edges' boxes) into
// s.loopBoxes, every end's edge, in loop order, into s.edges, and the
// places of the ends of collapsed edges, in loop order, into s.lying.
//
// Call two ends of edges not marked collapsed linked where they lie within
// kNear of each other (in x and in y). Where every two linked ends already
// stand at one point in one vertex ring, the join moves no end and merges
// no rings, in whatever order it visits them (it passes over collapsed
// edges, and only its moves mark more edges collapsed). The split merges
// the ends of every pair of edges it pairs, so this holds for most ends.
// Otherwise the join's work stays within the clusters of linked ends that
// hold a pair apart: it moves an end only onto another end of its cluster
// (every end lies where one of its cluster lay), with its ring (whose ends
// share its point), and marks collapsed only edges whose two ends come
// within kNear (the edge that follows a moved end ends in the same cluster
// as the end moved). The join's scan for an end stops at the first end in
// its order that lies kNear or more to its right, which may be an end of
// no such cluster: each cluster's ends lie between its leftmost and
// rightmost x, so the join visits every end, collapsed or not, whose x
// lies in that stretch (those of other clusters change nothing there), in
// its own order, and does all that the join over every end would do.
//
// The ends are put into columns at least 1 << kMinColumnShift raw units
// wide (more than kNear: linked ends lie in one column or in neighbouring
// ones, so a cluster's columns are one run), counted and keyed by the walk
// that reads them, and placed by one more pass over what it read (the ends
// of collapsed edges are left out); they are then sorted by column
// and y, in one key (most columns hold a few ends, which the placing leaves
// together: they are sorted by insertion, in one pass over all of them).
// Each end is checked against the ends after it in its column and in the
// next one, found by one pointer that follows the ends along; the clusters
// of the ends found apart are followed from them through their links;
// every end of their columns is listed in s.ends for the join, in the
// join's order.
// Which pairs are checked does not hang on the order of ends of equal
// keys, nor does anything found. kAll where that would take longer than
// the join over every end (ends piled up within kNear of one another).
JoinScope FindJoinClusters(const std::vector<ArrangementLoop*>& loops, int64_t near, JoinScratch& s) {
    constexpr int kMinColumnShift = 10;
    static_assert((int64_t{1} << kMinColumnShift) > 3 * int64_t{kBooleanTol});
    // The columns span the loops' boxes as built (the split leaves them so
    // while it runs): an end that lies beyond them (a crossing rounded just
    // off its edge's hull, say) is put into the nearest column, which keeps
    // the columns in the order of x and linked ends in one column or in
    // neighbouring ones. There are no more columns than live edges.
    int64_t x0 = INT64_MAX;
    int64_t x1 = INT64_MIN;
    for (const ArrangementLoop* l : loops) {
        if (!l->first) continue;
        x0 = std::min<int64_t>(x0, l->box.x0);
        x1 = std::max<int64_t>(x1, l->box.x1);
    }
    if (x0 > x1) return JoinScope::kNothing;
    size_t room = static_cast<size_t>(std::max(PathState().liveEdges, 0)) + 1;
    int shift = kMinColumnShift;
    while (static_cast<uint64_t>(x1 - x0) >> shift >= room) ++shift;
    const size_t columns = static_cast<size_t>(static_cast<uint64_t>(x1 - x0) >> shift) + 1;
    // Ends beyond the columns are rare: one unsigned comparison finds both
    // sides.
    const auto columnOf = [&, last = static_cast<uint64_t>(columns) - 1](Fixed x) {
        const uint64_t c = static_cast<uint64_t>(int64_t{x} - x0) >> shift;
        if (c <= last) [[likely]] return static_cast<size_t>(c);
        return static_cast<size_t>(int64_t{x} < x0 ? 0 : last);
    };
    // counts[c] (starts[c + 1]) counts the ends of column c as the walk
    // reads them.
    std::vector<uint32_t>& starts = s.columnStarts;
    ReserveWritten(starts, columns + 2);
    starts.assign(columns + 2, 0);
    uint32_t* const counts = starts.data() + 1;
    // The walk reads each end's edge, and lists the end of an edge not
    // marked collapsed as it will be sorted (its key, x and place), or the
    // place of the end of a collapsed edge in lying.
    ArrangementEdge** edges = s.edges.RoomWritten(room);
    JoinPlacedEnd* read = s.read.Room(room);
    uint32_t* lying = s.lying.Room(room);
    size_t total = 0;
    JoinPlacedEnd* readEnd = read;  // past the ends of edges not collapsed
    size_t lyingCount = 0;
    s.loopBoxes.resize(loops.size());
    const int64_t left = x0;
    const uint64_t last = columns - 1;
    for (size_t l = 0; l < loops.size(); ++l) {
        ArrangementEdge* const first = loops[l]->first;
        if (!first) continue;
        BoxLanes box = LanesOf(first->box);
        ArrangementEdge* e = first;
        do {
            if (total == room) [[unlikely]] {
                const size_t placedSoFar = static_cast<size_t>(readEnd - read);
                edges = s.edges.Grow(total, 2 * room);
                read = s.read.Grow(placedSoFar, 2 * room);
                readEnd = read + placedSoFar;
                lying = s.lying.Grow(lyingCount, 2 * room);
                room *= 2;
            }
            const FixedPoint p = e->seg.p3;
            const BoxLanes b = LanesOf(e->box);
            box = b < box ? b : box;
            edges[total] = e;
            if (e->collapsed) [[unlikely]] {
                lying[lyingCount++] = static_cast<uint32_t>(total);
            } else {
                uint64_t c = static_cast<uint64_t>(int64_t{p.x} - left) >> shift;
                if (c > last) [[unlikely]] c = int64_t{p.x} < left ? 0 : last;
                ++counts[c];
                *readEnd++ = JoinPlacedEnd{JoinColumnKey(c, p.y), p.x, static_cast<uint32_t>(total)};
            }
            ++total;
            e = e->next;
        } while (e != first);
        s.loopBoxes[l] = FixedRect{box[0], box[1], ~box[2], ~box[3]};
    }
    const size_t n = static_cast<size_t>(readEnd - read);
    s.readCount = total;
    s.lyingCount = lyingCount;
    if (n < 2) return JoinScope::kNothing;
    // The keys hold columns below 2^30.
    if (columns >= (size_t{1} << 29)) return JoinScope::kAll;
    for (size_t c = 0; c <= columns; ++c) starts[c + 1] += starts[c];
    // One more place before the first end holds a key below every other,
    // and one past the last end a key above every other. The ends of
    // collapsed edges are not placed: they stand in loop order in lying
    // lists them.
    JoinPlacedEnd* const placed = s.placed.RoomWritten(n + 2) + 1;
    // Placing an end moves its column's start on by one, so that each
    // column's start ends at the next one's: they are moved back after.
    {
        uint32_t* const next = starts.data();
        for (size_t k = 0; k < n; ++k) {
            const uint64_t key = read[k].key;
            std::memcpy(&placed[next[key >> kJoinColumnBit]++], &read[k], sizeof(JoinPlacedEnd));
        }
    }
    for (size_t c = columns + 1; c > 0; --c) starts[c] = starts[c - 1];
    starts[0] = 0;
    placed[-1] = JoinPlacedEnd{0, 0, 0};
    placed[n] = JoinPlacedEnd{UINT64_MAX, 0, 0};
    // By insertion, until it has moved ends 8 places an end (a few columns
    // crowded with ends): then sorted whole. most is the greatest key so
    // far, the key of the end before the next one taken.
    {
        const auto byKey = [](const JoinPlacedEnd& a, const JoinPlacedEnd& b) { return a.key < b.key; };
        int64_t moves = 8 * static_cast<int64_t>(n) + 1024;
        uint64_t most = placed[0].key;
        for (JoinPlacedEnd* at = placed + 1; at != placed + n; ++at) {
            const uint64_t key = at->key;
            if (most <= key) {
                most = key;
                continue;
            }
            const JoinPlacedEnd v = *at;
            JoinPlacedEnd* to = at;
            do {
                to[0] = to[-1];
                --to;
            } while (to[-1].key > key);
            *to = v;
            moves -= at - to;
            if (moves < 0) {
                std::sort(placed, placed + n, byKey);
                break;
            }
        }
    }
    // The check gives up once it took 16 steps an end.
    int64_t budget = 16 * static_cast<int64_t>(n) + 1024;
    const auto apart = [&](const JoinPlacedEnd& a, const JoinPlacedEnd& b) {
        if (std::llabs(int64_t{a.x} - b.x) >= near) return false;
        if (a.x != b.x || a.key != b.key) return true;
        const ArrangementEdge* const target = edges[a.end];
        const ArrangementEdge* const from = edges[b.end];
        const ArrangementEdge* m = from;
        do {
            if (m == target) return false;
            m = m->vertexRing;
        } while (m != from && --budget > 0);
        return true;
    };
    // The ends found apart from an end linked to them, by their places.
    std::vector<uint8_t>& reached = s.reached;
    std::vector<uint32_t>& queue = s.queue;
    const auto reach = [&](size_t i) {
        if (reached.empty()) reached.assign(n, 0);
        if (reached[i]) return;
        reached[i] = 1;
        queue.push_back(static_cast<uint32_t>(i));
    };
    constexpr uint64_t kColumnStep = uint64_t{1} << kJoinColumnBit;
    const uint64_t d = static_cast<uint64_t>(near);
    // Most ends have none after them in their column within d in y and
    // none in the next column: the scan reads the next key in its column and
    // follows the next column with one pointer (the first end there not
    // below the current end's reach in y).
    const JoinPlacedEnd* const stop = placed + n;
    const JoinPlacedEnd* next = placed;
    for (const JoinPlacedEnd* a = placed; a != stop; ++a) {
        const uint64_t key = a->key;
        if (a[1].key < key + d) [[unlikely]] {
            for (const JoinPlacedEnd* b = a + 1; b->key < key + d; ++b) {
                if (--budget < 0) return JoinScope::kAll;
                if (apart(*a, *b)) reach(static_cast<size_t>(a - placed));
            }
        }
        const uint64_t from = key + kColumnStep - d + 1;
        while (next->key < from) ++next;
        if (next->key < key + kColumnStep + d) [[unlikely]] {
            for (const JoinPlacedEnd* b = next; b->key < key + kColumnStep + d; ++b) {
                if (--budget < 0) return JoinScope::kAll;
                if (apart(*a, *b)) reach(static_cast<size_t>(a - placed));
            }
        }
    }
    if (budget < 0) return JoinScope::kAll;
    if (queue.empty()) return JoinScope::kNothing;
    // The clusters, followed from the ends found apart, and their columns.
    std::vector<uint8_t>& taken = s.columnTaken;
    std::vector<uint32_t>& takenColumns = s.takenColumns;
    taken.assign(columns, 0);
    takenColumns.clear();
    for (size_t q = 0; q < queue.size(); ++q) {
        const size_t i = queue[q];
        const JoinPlacedEnd& a = placed[i];
        const size_t c = columnOf(a.x);
        if (!taken[c]) {
            taken[c] = 1;
            takenColumns.push_back(static_cast<uint32_t>(c));
        }
        const uint64_t y = a.key & (kColumnStep - 1);
        for (size_t k = c > 0 ? c - 1 : c; k <= c + 1 && k < columns; ++k) {
            const uint64_t column = static_cast<uint64_t>(k) << kJoinColumnBit;
            JoinPlacedEnd* const b = placed + starts[k];
            JoinPlacedEnd* const e = placed + starts[k + 1];
            for (JoinPlacedEnd* j = std::lower_bound(b, e, column + y - d + 1, [](const JoinPlacedEnd& v, uint64_t w) { return v.key < w; });
                 j->key < column + y + d; ++j) {
                if (--budget < 0) return JoinScope::kAll;
                if (std::llabs(int64_t{j->x} - a.x) < near) reach(static_cast<size_t>(j - placed));
            }
        }
    }
    // Every end of the clusters' columns, in the join's order: by x, then
    // y, then loop order.
    std::vector<JoinCheckEnd>& chosen = s.chosen;
    chosen.clear();
    std::sort(takenColumns.begin(), takenColumns.end());
    // The check changed no edge: the ends of collapsed edges are read from
    // them again.
    for (const uint32_t c : takenColumns) {
        for (size_t i = starts[c]; i < starts[c + 1]; ++i) {
            const JoinPlacedEnd& v = placed[i];
            chosen.push_back(JoinCheckEnd{v.x, JoinKeyY(v.key), edges[v.end], v.end});
        }
    }
    for (size_t i = 0; i < lyingCount; ++i) {
        const FixedPoint p = edges[lying[i]]->seg.p3;
        if (taken[columnOf(p.x)]) chosen.push_back(JoinCheckEnd{p.x, p.y, edges[lying[i]], lying[i]});
    }
    std::sort(chosen.begin(), chosen.end(), [](const JoinCheckEnd& a, const JoinCheckEnd& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.at < b.at;
    });
    s.ends.clear();
    for (const JoinCheckEnd& k : chosen) s.ends.push_back(JoinEnd{JoinKey(FixedPoint{k.x, k.y}), k.edge});
    return JoinScope::kClusters;
}

// Puts every edge that ends at a point into one vertex ring, first moving
// ends that lie within the snapping distance of another end onto it. The
// pairing merges and snaps only the pairs it looks at: without
// self-crossings a loop's own pairs are skipped (the points where a resolved
// contour touches itself), and an edge split after it was paired is not
// paired again, so such ends would stay separate vertices and leave the
// trace dead ends.
//
// The ends are sorted by x, then y, ends at one point in loop order (the
// loops in turn, each from its first edge). For each end q in that order,
// the ends after it are visited in order until one lies kNear or more to
// the right of q, and each one near q is moved onto q and joined with it.
// The order of ends at one point decides how their rings are spliced, so
// it is a total order: the result does not hang on how a sort leaves ties.
//
// Moves are few: an end no move has touched still stands at its sorted
// place, so the scan reads it from the sorted keys (in order in memory)
// and visits the edge only where it lies near q. The ends a move touches
// are marked by their sorted places and read from their edges. Among the
// unmoved ends only the ones within kNear of q in y can be joined, and
// where many share one x (a vertical line of ends) they are found by
// halving the run of that x instead of visiting it whole.
void JoinVertices(const std::vector<ArrangementLoop*>& loops, JoinScratch& s) {
    constexpr int64_t kNear = 3 * kBooleanTol;
    const JoinScope scope = gArrangementPlainSearch ? JoinScope::kAll : FindJoinClusters(loops, kNear, s);
    s.readValid = !gArrangementPlainSearch;
    if (scope == JoinScope::kNothing) return;
    using End = JoinEnd;
    std::vector<End>& ends = s.ends;
    if (scope == JoinScope::kAll) {
        // Sorted by their ends as they stand now, the ends copied beside
        // the edges so that the sort compares without visiting every edge,
        // x and y in one key that orders as x, then y. They are listed in
        // loop order and the sort is stable, so ends at one point stay in
        // loop order.
        ends.clear();
        ends.reserve(static_cast<size_t>(std::max(PathState().liveEdges, 0)));
        for (ArrangementLoop* l : loops) {
            if (l->first) ForEachEdge(l, [&](ArrangementEdge* e) { ends.push_back(End{JoinKey(e->seg.p3), e}); });
        }
        std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.key < b.key; });
    }
    const size_t n = ends.size();
    if (gArrangementPlainSearch) {
        // The kept array's place, read once (the moves below could change
        // the array as far as the compiler can tell).
        const End* const sorted = ends.data();
        for (size_t i = 0; i < n; ++i) {
            ArrangementEdge* q = sorted[i].edge;
            if (q->collapsed) continue;
            for (size_t j = i + 1; j < n; ++j) {
                ArrangementEdge* r = sorted[j].edge;
                if (int64_t{r->seg.p3.x} - q->seg.p3.x >= kNear) break;
                if (r->collapsed || !PointsNear(q->seg.p3, r->seg.p3, kNear)) continue;
                if (!PointsEqual(q->seg.p3, r->seg.p3)) {
                    MoveVertex(r, q->seg.p3);
                    s.movedAny = true;
                }
                MergeRings(q, r);
            }
        }
        return;
    }
    // The sorted places of the ends a move has touched: a byte each, and
    // the same places in order. The others stand as sorted.
    std::vector<uint8_t>& moved = s.moved;
    moved.assign(n, 0);
    std::set<uint32_t> movedAt;
    const auto pointAt = [&](size_t k) { return moved[k] ? ends[k].edge->seg.p3 : FixedPoint{ends[k].X(), ends[k].Y()}; };
    // Marks every end of r's ring before a move takes them. An end not
    // marked yet stands at its sorted place, among the ends of its key; one
    // that is not found there was moved (and marked) before.
    std::vector<ArrangementEdge*>& ring = s.ring;
    const auto markRing = [&](ArrangementEdge* r) {
        ring.clear();
        ArrangementEdge* m = r;
        do {
            ring.push_back(m);
            m = m->vertexRing;
        } while (m != r);
        const auto byKey = [&](const ArrangementEdge* a, const ArrangementEdge* b) {
            const int64_t ka = JoinKey(a->seg.p3);
            const int64_t kb = JoinKey(b->seg.p3);
            return ka != kb ? ka < kb : std::less<const ArrangementEdge*>()(a, b);
        };
        std::sort(ring.begin(), ring.end(), byKey);
        for (size_t a = 0; a < ring.size();) {
            const int64_t key = JoinKey(ring[a]->seg.p3);
            size_t b = a + 1;
            while (b < ring.size() && JoinKey(ring[b]->seg.p3) == key) ++b;
            const auto lo = std::lower_bound(ends.begin(), ends.end(), key, [](const End& e, int64_t v) { return e.key < v; });
            for (auto at = lo; at != ends.end() && at->key == key; ++at) {
                const auto place = static_cast<size_t>(at - ends.begin());
                if (moved[place] || !std::binary_search(ring.begin() + static_cast<std::ptrdiff_t>(a), ring.begin() + static_cast<std::ptrdiff_t>(b),
                                                        at->edge, std::less<const ArrangementEdge*>())) {
                    continue;
                }
                moved[place] = 1;
                movedAt.insert(static_cast<uint32_t>(place));
            }
            a = b;
        }
    };
    // One step of the scan for q at the sorted place k: false where it
    // stops (the end there lies kNear or more to the right of q's, or q was
    // collapsed when its scan began: its scan does nothing then). p is q's
    // end, read again after a move. Until the first end near q nothing has
    // changed since its scan began, so q's flag is read there.
    size_t qAt = 0;
    FixedPoint p{};
    bool qChecked = false;
    const auto visit = [&](size_t k) {
        const FixedPoint at = pointAt(k);
        if (int64_t{at.x} - p.x >= kNear) return false;
        if (!PointsNear(p, at, kNear)) return true;
        ArrangementEdge* q = ends[qAt].edge;
        if (!qChecked) {
            qChecked = true;
            if (q->collapsed) return false;
        }
        ArrangementEdge* r = ends[k].edge;
        if (r->collapsed) return true;
        if (!PointsEqual(p, at)) {
            markRing(r);
            MoveVertex(r, q->seg.p3);
            s.movedAny = true;
        }
        MergeRings(q, r);
        p = q->seg.p3;
        return true;
    };
    // The end of the run of ends sharing the x of each end, made when a
    // window first needs it.
    std::vector<uint32_t>& runEnd = s.runEnd;
    const auto firstX = [&](size_t from, size_t to, int64_t x) {
        return static_cast<size_t>(
            std::lower_bound(ends.begin() + static_cast<std::ptrdiff_t>(from), ends.begin() + static_cast<std::ptrdiff_t>(to), x,
                             [](const End& e, int64_t v) { return e.X() < v; }) -
            ends.begin());
    };
    for (size_t i = 0; i < n; ++i) {
        qAt = i;
        p = pointAt(i);
        qChecked = false;
        // Most windows hold a few ends: they are scanned end by end, and
        // only a scan that goes on past kJoinScanSteps ends is searched.
        size_t j = i + 1;
        bool stopped = false;
        for (const size_t until = std::min(n, i + 1 + kJoinScanSteps); j < until; ++j) {
            // An unmoved end is read from its key: the scan stops there or
            // passes it by without visiting its edge unless it lies near q.
            if (!moved[j]) {
                const int64_t dx = int64_t{ends[j].X()} - p.x;
                if (dx >= kNear) {
                    stopped = true;
                    break;
                }
                const int64_t dy = int64_t{ends[j].Y()} - p.y;
                if (dx <= -kNear || dy >= kNear || dy <= -kNear) continue;
            }
            if (!visit(j)) {
                stopped = true;
                break;
            }
        }
        if (stopped || j >= n) continue;
        if (runEnd.empty()) {
            runEnd.resize(n);
            for (size_t k = n; k-- > 0;) {
                runEnd[k] = static_cast<uint32_t>(k + 1 < n && ends[k + 1].X() == ends[k].X() ? runEnd[k + 1] : k + 1);
            }
        }
        const FixedPoint start = p;
        // Unmoved ends from jKey on lie kNear or more to the right of q (the
        // scan stops at the first of them); those before lo lie kNear or
        // more to its left; those between lie within kNear of it in x.
        const size_t jKey = firstX(j, n, int64_t{start.x} + kNear);
        const size_t lo = firstX(j, jKey, int64_t{start.x} - kNear + 1);
        // The first unmoved end in [from, to) within kNear of q in y, or to.
        const auto nextNear = [&](size_t from, size_t to) {
            size_t k = std::max(from, lo);
            while (k < to) {
                const size_t run = std::min<size_t>(runEnd[k], to);
                const auto y0 = std::lower_bound(ends.begin() + static_cast<std::ptrdiff_t>(k), ends.begin() + static_cast<std::ptrdiff_t>(run),
                                                 int64_t{start.y} - kNear + 1, [](const End& e, int64_t v) { return e.Y() < v; });
                if (y0 != ends.begin() + static_cast<std::ptrdiff_t>(run) && int64_t{y0->Y()} < int64_t{start.y} + kNear) {
                    return static_cast<size_t>(y0 - ends.begin());
                }
                k = run;
            }
            return to;
        };
        while (j < n) {
            if (!PointsEqual(p, start)) {
                // q itself was moved: the rest of its scan as it stands.
                while (j < n && visit(j)) ++j;
                break;
            }
            if (j >= jKey) {
                if (!moved[j] || !visit(j)) break;
                ++j;
                continue;
            }
            const auto m = movedAt.lower_bound(static_cast<uint32_t>(j));
            const size_t limit = std::min(m == movedAt.end() ? n : size_t{*m}, jKey);
            const size_t c = nextNear(j, limit);
            if (c < limit) {
                if (!visit(c)) break;
                j = c + 1;
                continue;
            }
            j = limit;
            if (j < jKey) {
                if (!visit(j)) break;
                ++j;
            }
        }
    }
}

}  // namespace

// The vertex join (see JoinVertices). Where loopBoxes is given and the
// join read every loop before it changed anything and then moved no end
// (only moves change edges' boxes and marks), returns true with what it
// read: each loop's box (the union of its edges' boxes; loops without
// edges are left as they were) and the edges marked collapsed, in loop
// order, appended to collapsed.
bool ArrangementJoinVertices(const std::vector<ArrangementLoop*>& loops, std::vector<FixedRect>* loopBoxes,
                             std::vector<ArrangementEdge*>* collapsed) {
    JoinScratch& s = TheJoinScratch();
    struct Release {
        JoinScratch& s;
        ~Release() { ReleaseJoinScratch(s); }
    } release{s};
    JoinVertices(loops, s);
    if (!loopBoxes || !collapsed || !s.readValid || s.movedAny) return false;
    for (size_t l = 0; l < loops.size(); ++l) {
        if (loops[l]->first) (*loopBoxes)[l] = s.loopBoxes[l];
    }
    ArrangementEdge* const* const edges = s.edges.items.get();
    const uint32_t* const lying = s.lying.items.get();
    ReserveWritten(*collapsed, collapsed->size() + s.lyingCount);
    for (size_t i = 0; i < s.lyingCount; ++i) collapsed->push_back(edges[lying[i]]);
    return true;
}

}  // namespace iw::boolean_engine

namespace iw {

std::vector<PathJoinedEdge> PathBooleanJoinForTesting(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& loops,
                                                      const std::vector<std::pair<int32_t, int32_t>>& merged,
                                                      const std::vector<int32_t>& collapsed) {
    using namespace boolean_engine;
    ArrangementFree();
    PathLibraryState& st = PathState();
    ArrangementRoot* root = PathPoolNew<ArrangementRoot>();
    st.arrangement = root;
    std::vector<ArrangementLoop*> made;
    std::vector<ArrangementEdge*> edges;
    for (const auto& points : loops) {
        if (points.empty()) continue;
        ArrangementLoop* loop = PathPoolNew<ArrangementLoop>();
        ++st.liveLoops;
        for (size_t k = 0; k < points.size(); ++k) {
            const FixedPoint from{points[k].first, points[k].second};
            const auto& [x, y] = points[(k + 1) % points.size()];
            const FixedPoint to{x, y};
            edges.push_back(AppendEdge(loop, CubicSegment{from, to, to, to}));
        }
        AppendLoop(root, loop);
        made.push_back(loop);
    }
    for (const auto& [a, b] : merged) {
        if (a >= 0 && b >= 0 && static_cast<size_t>(a) < edges.size() && static_cast<size_t>(b) < edges.size()) {
            MergeRings(edges[static_cast<size_t>(a)], edges[static_cast<size_t>(b)]);
        }
    }
    for (const int32_t k : collapsed) {
        if (k >= 0 && static_cast<size_t>(k) < edges.size()) edges[static_cast<size_t>(k)]->collapsed = true;
    }
    ArrangementJoinVertices(made);
    std::unordered_map<const ArrangementEdge*, int32_t> number;
    for (size_t k = 0; k < edges.size(); ++k) number[edges[k]] = static_cast<int32_t>(k);
    std::vector<PathJoinedEdge> joined;
    for (const ArrangementEdge* e : edges) joined.push_back({e->seg.p3.x, e->seg.p3.y, number.at(e->vertexRing), e->collapsed});
    ArrangementFree();
    return joined;
}

}  // namespace iw
