/*
 * Works out which stretches of a line's band, or which vertical intervals of a rectangle, stay
 * free of shapes. ComputeLineSpans and ComputeVerticalSpans both go through ComputeAxisSpans, the
 * latter with x and y exchanged, and it narrows one interval list in turn by protrusions, the
 * enclosing shape and each obstacle. For a polygon, SampleLines lays lines across the band,
 * AddPolygonCrossings records the weighted edge crossings on them, and CombineSpans sweeps
 * intervals and crossings together in x order. Weights count half crossings, so passing an edge in
 * full adds 2 or -2.
 */
#include "text/composition/LineSpans.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Core/Object/ExceptionRec.h"
#include "text/composition/TextBlock.h"

namespace iw {

namespace line_spans_detail {

constexpr size_t kGrowStep = 10;  // lists grow by ten entries
constexpr int32_t kMaxScanlines = 11;
constexpr int32_t kMinScanlines = 4;
constexpr Fixed kUnclosedReach = 100 * kFixedOne;  // an interval left open ends this far on

// Clamps instead of wrapping when a 64-bit result leaves the range. The lower bound is INT32_MIN +
// 1, so a result never equals kSubpathSeparator.
Fixed Saturate(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

void Reserve(SpanList& list) {
    if (list.entries.size() == list.entries.capacity())
        list.entries.reserve(list.entries.size() + kGrowStep);
}

bool IsMarker(int32_t kind) { return kind == kSpanStart || kind == kSpanEnd; }

// One turn around a point sums to 2 or -2, and a line running along an edge can give 1. Even-odd
// therefore tests modulo 4: 2, -2 and 1 are inside, 4 (two turns) is outside. Non-zero takes 4 as
// inside too.
bool InsideSum(int32_t s, bool evenOdd) { return evenOdd ? (s & 3) != 0 : s != 0; }

// A polygon's values seen along the axis the spans run on: along the axis
// (lo, hi) and across it (lo, hi).
struct AxisInsets {
    Fixed alongLo, alongHi, acrossLo, acrossHi;
};

AxisInsets Horizontal(const WrapPolygon& p) { return {p.left, p.right, p.bottom, p.top}; }
AxisInsets Vertical(const WrapPolygon& p) { return {p.bottom, p.top, p.left, p.right}; }

// The sampling lines across a band [lo, hi] extended by extLo below and
// extHi above; count from the band's height unless fixed is given.
std::vector<SpanList> SampleLines(Fixed lo, Fixed hi, Fixed extLo, Fixed extHi, int32_t mode, int32_t fixedCount) {
    const int64_t h = static_cast<int64_t>(hi) - lo;
    const int64_t half = -(std::llabs(h) / 2);
    int64_t a = extLo, b = extHi;
    // Strongly negative extensions collapse the sampled stretch to one point of height starting at
    // the middle. For a band from 0 to 10 with -3 on both sides, -6 is below -5, so both become
    // -5, H rises from 0 to 1 and the lines run from 5 to 6.
    if (a + b < half)
        a = b = half;
    const int64_t H = std::max<int64_t>(h + a + b, kFixedOne);
    int32_t count = fixedCount;
    if (count <= 0) {
        // A band of 10 extended by 10 on both sides has H = 30, ratio 6 and so 7 lines, 5 apart;
        // without extensions the ratio 2 gives 3, raised to 4. The cap is applied in 64 bits
        // because a thin band with large extensions would overflow Fixed.
        const int64_t ratio = std::min<int64_t>((2 * H << 16) / std::max<int64_t>(h, kFixedOne), 64 * kFixedOne);
        count = FixedToInt(static_cast<Fixed>(ratio)) + 1;
        count = std::clamp(count, kMinScanlines, kMaxScanlines);
    }
    // Quick mode overrides fixedCount too. Its line ignores the extensions, and the early return
    // for a count of 1 keeps count - 1 below from being a zero divisor.
    if (mode == kSpanModeQuick)
        count = 1;
    std::vector<SpanList> lines;
    lines.reserve(static_cast<size_t>(count));
    if (count == 1) {
        lines.push_back(NewSpanList(Saturate(lo + h / 2)));
        return lines;
    }
    const int64_t start = static_cast<int64_t>(lo) - a;
    for (int32_t i = 0; i < count; ++i)
        lines.push_back(NewSpanList(Saturate(start + H * i / (count - 1))));
    return lines;
}

// Combines every interval of the list by itself and joins the results.
SpanList CombineEach(const SpanList& intervals, const std::vector<SpanList>& lines, bool inside, Fixed a, Fixed b,
                     bool evenOdd) {
    const int32_t n = static_cast<int32_t>(lines.size());
    // CombineSpans pushes interval ends apart and tracks one open or closed state, so neighbours
    // must not share a call. With standoffs of 5, 0 to 10 and 12 to 20 would become -5 to 15 and 7
    // to 25; the end at 15 would close both and the second would be lost. Fewer than four entries
    // hold at most one interval.
    if (intervals.entries.size() < 4)
        return CombineSpans(intervals, lines.data(), n, inside, a, b, evenOdd);
    SpanList joined = NewSpanList(intervals.coordinate);
    const auto& e = intervals.entries;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].kind != kSpanStart)
            continue;
        Fixed end = Saturate(static_cast<int64_t>(e[i].x) + kUnclosedReach);
        if (i + 1 < e.size() && e[i + 1].kind == kSpanEnd)
            end = e[i + 1].x;
        SpanList one = NewSpanList(intervals.coordinate);
        SpanListAppend(one, e[i].x, kSpanStart);
        SpanListAppend(one, end, kSpanEnd);
        const SpanList part = CombineSpans(one, lines.data(), n, inside, a, b, evenOdd);
        for (const SpanEntry& entry : part.entries)
            SpanListAppend(joined, entry.x, entry.kind);
    }
    return joined;
}

// The spans along one axis: interval [lo, hi] of the band, the band across
// it [acrossLo, acrossHi]; polygons already in the axis's coordinates (x
// along the axis).
int32_t ComputeAxisSpans(Fixed lo, Fixed hi, Fixed acrossLo, Fixed acrossHi, const WrapPolygon* inside,
                         const AxisInsets* insideInsets, const WrapPolygon* polygons, const AxisInsets* insets,
                         int32_t polygonCount, int32_t mode, const Protrusion* protrusions, bool vertical,
                         std::vector<std::pair<Fixed, Fixed>>* out) {
    SpanList intervals = NewSpanList(0);
    SpanListAppend(intervals, lo, kSpanStart);
    SpanListAppend(intervals, hi, kSpanEnd);
    const Fixed middle = Saturate(acrossLo + (static_cast<int64_t>(acrossHi) - acrossLo) / 2);

    if (protrusions) {
        SpanList line = NewSpanList(middle);
        for (int32_t i = 0; i < kProtrusionSlots; ++i) {
            const Protrusion& slot = protrusions[i];
            if (slot.bottom == 0 || slot.bottom >= acrossHi)
                continue;
            const Fixed below = Saturate(static_cast<int64_t>(middle) - kFixedOne);
            const Fixed above = Saturate(static_cast<int64_t>(middle) + kFixedOne);
            // Each slot becomes two upright edges reaching one point past the line both ways, so
            // they are crossed in full. Overlapping slots add up: 10 to 30 and 20 to 40 give the
            // sums 2, 4, 2, 0 and block 10 to 40 as one piece.
            AddEdgeCrossing(middle, line, slot.left, below, slot.left, above, 1);
            AddEdgeCrossing(middle, line, slot.right, below, slot.right, above, -1);
        }
        if (!line.entries.empty())
            intervals = CombineSpans(intervals, &line, 1, false, 0, 0, false);
    }

    // The vertical pass takes four lines whatever the extent; 0 lets SampleLines derive the count.
    const int32_t fixedCount = vertical ? kMinScanlines : 0;
    if (inside && !intervals.entries.empty()) {
        const AxisInsets& in = *insideInsets;
        // Margins across the axis come from sampling beyond the band: the shape must also contain
        // lines moved out by its insets. Margins along the axis are left to CombineSpans.
        std::vector<SpanList> lines = SampleLines(acrossLo, acrossHi, in.acrossLo, in.acrossHi, mode, fixedCount);
        AddPolygonCrossings(lines.data(), static_cast<int32_t>(lines.size()), inside->points.data(),
                            static_cast<int32_t>(inside->points.size()), true);
        intervals = CombineSpans(intervals, lines.data(), static_cast<int32_t>(lines.size()), true, in.alongLo,
                                 in.alongHi, inside->evenOdd);
    }

    for (int32_t k = 0; k < polygonCount && !intervals.entries.empty(); ++k) {
        const WrapPolygon& polygon = polygons[k];
        const AxisInsets& s = insets[k];
        // The room kept below the band is the obstacle's far side's standoff.
        std::vector<SpanList> lines = SampleLines(acrossLo, acrossHi, s.acrossHi, s.acrossLo, mode, fixedCount);
        AddPolygonCrossings(lines.data(), static_cast<int32_t>(lines.size()), polygon.points.data(),
                            static_cast<int32_t>(polygon.points.size()), false);
        // The standoffs go in crosswise: a free span's left end meets the obstacle's right side,
        // so widenLeft is the standoff on that side.
        intervals = CombineEach(intervals, lines, false, s.alongHi, s.alongLo, polygon.evenOdd);
    }

    const auto& e = intervals.entries;
    for (size_t i = 0; i + 1 < e.size(); ++i)
        if (e[i].kind == kSpanStart && e[i + 1].kind == kSpanEnd)
            out->emplace_back(e[i].x, e[i + 1].x);
    return static_cast<int32_t>(out->size());
}

// Exchanging x and y reverses the outline's direction, so each crossing sum changes sign. Neither
// fill rule depends on the sign, and separators survive because both their coordinates are equal.
std::vector<FixedPoint> Swapped(const std::vector<FixedPoint>& points) {
    std::vector<FixedPoint> out(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        out[i] = FixedPoint{points[i].y, points[i].x};
    return out;
}

}  // namespace line_spans_detail

using namespace line_spans_detail;

SpanList NewSpanList(Fixed coordinate) {
    SpanList list;
    list.coordinate = coordinate;
    list.entries.reserve(kGrowStep);
    return list;
}

void SpanListReset(SpanList& list, Fixed coordinate) {
    list.coordinate = coordinate;
    list.entries.clear();
}

void SpanListAppend(SpanList& list, Fixed x, int16_t kind) {
    if (kind == 0)
        return;
    // This keeps starts and ends strictly alternating, so a sweep can append its state at each
    // stop and only changes are stored. The order of x is not checked; callers append in ascending
    // order.
    if (list.entries.empty() ? kind == kSpanEnd : list.entries.back().kind == kind)
        return;
    Reserve(list);
    list.entries.push_back(SpanEntry{x, kind});
}

void CrossingListInsert(SpanList& list, Fixed x, int32_t weight) {
    if (weight == 0)
        return;
    auto& e = list.entries;
    size_t i = 0;
    while (i < e.size() && e[i].x < x)
        ++i;
    for (size_t j = i; j < e.size() && e[j].x == x; ++j) {
        if (IsMarker(e[j].kind) || IsMarker(weight)) {
            i = j;
            break;
        }
        // The clamp keeps a sum from reaching 10000 or -10000, which would read as an interval
        // marker. Weights that cancel leave an entry of kind 0, which adds nothing in the sweep.
        e[j].kind = static_cast<int16_t>(std::clamp(e[j].kind + weight, -9999, 9999));
        return;
    }
    Reserve(list);
    e.insert(e.begin() + static_cast<std::ptrdiff_t>(i), SpanEntry{x, static_cast<int16_t>(weight)});
}

void AddEdgeCrossing(Fixed y, SpanList& list, Fixed x0, Fixed y0, Fixed x1, Fixed y1, int32_t w) {
    // Swapping the ends leaves the sign of w alone, so the caller must pass the weight for the
    // edge's real direction.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y < y0 || y > y1)
        return;
    Fixed x = x0;
    // The product of the two differences can exceed 64 bits. An edge from (10, 0) to (30, 40)
    // meets y = 10 at 10 + 20 * 10 / 40 = 15.
    if (y1 != y0)
        x = Saturate(static_cast<int64_t>(
            x0 + static_cast<__int128>(static_cast<int64_t>(x1) - x0) * (static_cast<int64_t>(y) - y0) /
                     (static_cast<int64_t>(y1) - y0)));
    // The parts of the edge below and above the line add w each. At a vertex on the line two
    // rising edges give 1 + 1 = 2, a full crossing, while the rising and falling edges of a peak
    // cancel to 0.
    CrossingListInsert(list, x, (y0 < y ? w : 0) + (y < y1 ? w : 0));
}

void AddPolygonCrossings(SpanList* lists, int32_t n, const FixedPoint* points, int32_t count, bool inside) {
    if (n <= 0 || !points || count <= 0)
        return;
    if (!inside && n > 2) {
        // Lines are moved before crossings are recorded, so the lists must come in empty: a
        // crossing taken at the old height would not fit the new coordinate.
        const Fixed low = lists[0].coordinate, high = lists[n - 1].coordinate;
        Fixed leftY = low, rightY = high;
        bool any = false;
        Fixed leftX = 0, rightX = 0;
        for (int32_t i = 0; i < count; ++i) {
            const FixedPoint& p = points[i];
            if (IsSubpathSeparator(p) || p.y < low || p.y > high)
                continue;
            if (!any || p.x < leftX) {
                leftX = p.x;
                leftY = p.y;
            }
            if (!any || p.x > rightX) {
                rightX = p.x;
                rightY = p.y;
            }
            any = true;
        }
        const Fixed a = std::min(leftY, rightY), b = std::max(leftY, rightY);
        // The outer lines stay where they are. With lines at 0, 10, 20 and 30, a leftmost point at
        // 13 and a rightmost at 4, the lines become 0, 4, 13 and 30. If no point lies in the band,
        // a and b equal the outer heights and nothing moves.
        if (a > low && a < high)
            lists[1].coordinate = a;
        if (b > low && b < high)
            lists[n - 2].coordinate = b;
    }
    int32_t subpathStart = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (IsSubpathSeparator(points[i])) {
            subpathStart = i + 1;
            continue;
        }
        // Each subpath is closed by an edge from its last point to its first. A repeated closing
        // point only yields an edge without height, which is skipped.
        const bool last = i + 1 >= count || IsSubpathSeparator(points[i + 1]);
        const FixedPoint& p = points[i];
        const FixedPoint& q = last ? points[subpathStart] : points[i + 1];
        // A flat side lying on a line still counts through its neighbours: half weights of 1 at
        // its left end and -1 at its right end leave a sum of 1 between them, which is inside.
        if (p.y == q.y)
            continue;
        const bool up = p.y < q.y;
        const FixedPoint& a = up ? p : q;
        const FixedPoint& b = up ? q : p;
        for (int32_t k = 0; k < n; ++k)
            AddEdgeCrossing(lists[k].coordinate, lists[k], a.x, a.y, b.x, b.y, up ? 1 : -1);
    }
}

void AddPolygonCrossingsVertical(SpanList* lists, int32_t n, const FixedPoint* points, int32_t count, bool inside) {
    if (!points || count <= 0)
        return;
    const std::vector<FixedPoint> swapped = Swapped(std::vector<FixedPoint>(points, points + count));
    AddPolygonCrossings(lists, n, swapped.data(), count, inside);
}

SpanList CombineSpans(const SpanList& intervals, const SpanList* lists, int32_t n, bool inside, Fixed widenLeft,
                      Fixed widenRight, bool evenOdd) {
    // Widening before the sweep and shrinking after it acts like growing the obstacle by its
    // standoffs. Interval 0 to 100, obstacle 40 to 60, widenLeft 5 and widenRight 3: -5 to 103 is
    // cut to -5 to 40 and 60 to 103, then shrunk to 0 to 37 and 65 to 100.
    const bool widen = widenLeft != 0 || widenRight != 0;
    SpanList source = intervals;
    if (widen)
        for (SpanEntry& e : source.entries) {
            if (e.kind == kSpanStart)
                e.x = Saturate(static_cast<int64_t>(e.x) - widenLeft);
            else if (e.kind == kSpanEnd)
                e.x = Saturate(static_cast<int64_t>(e.x) + widenRight);
        }
    n = std::max(n, 0);
    // The sweep: every entry in x order, the interval list's first on equal x.
    struct Item {
        Fixed x;
        int32_t source;  // 0 the intervals, 1.. the scanlines
        int32_t kind;
    };
    std::vector<Item> items;
    size_t total = source.entries.size();
    for (int32_t k = 0; k < n; ++k)
        total += lists[k].entries.size();
    items.reserve(total);
    for (const SpanEntry& e : source.entries)
        items.push_back(Item{e.x, 0, e.kind});
    for (int32_t k = 0; k < n; ++k)
        for (const SpanEntry& e : lists[k].entries)
            items.push_back(Item{e.x, k + 1, e.kind});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.x != b.x ? a.x < b.x : a.source < b.source;
    });
    std::vector<int32_t> sums(static_cast<size_t>(n), 0);
    // Nothing is open before the first start, yet crossings left of it must still enter the sums.
    int32_t state = kSpanEnd;
    SpanList result = NewSpanList(intervals.coordinate);
    // Entries at one x are taken together: the state at x is the one after
    // all of them, so no span of zero width appears.
    for (size_t i = 0; i < items.size();) {
        const Fixed x = items[i].x;
        for (; i < items.size() && items[i].x == x; ++i) {
            if (items[i].source == 0)
                state = items[i].kind;
            else
                sums[static_cast<size_t>(items[i].source - 1)] += items[i].kind;
        }
        bool free = state == kSpanStart;
        for (int32_t k = 0; free && k < n; ++k) {
            const bool in = InsideSum(sums[static_cast<size_t>(k)], evenOdd);
            free = inside ? in : !in;
        }
        SpanListAppend(result, x, free ? kSpanStart : kSpanEnd);
    }
    if (!widen)
        return result;
    SpanList shrunk = NewSpanList(intervals.coordinate);
    const int64_t both = static_cast<int64_t>(widenLeft) + widenRight;
    const auto& e = result.entries;
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        if (e[i].kind != kSpanStart || e[i + 1].kind != kSpanEnd)
            continue;
        // A span no wider than both margins together would come out empty or reversed, such as a
        // width of 8 with margins 5 and 3.
        if (static_cast<int64_t>(e[i + 1].x) - e[i].x <= both)
            continue;
        SpanListAppend(shrunk, Saturate(static_cast<int64_t>(e[i].x) + widenLeft), kSpanStart);
        SpanListAppend(shrunk, Saturate(static_cast<int64_t>(e[i + 1].x) - widenRight), kSpanEnd);
    }
    return shrunk;
}

int32_t ComputeLineSpans(FixedRect* rects, int32_t max, const WrapPolygon* inside, const WrapPolygon* polygons,
                         int32_t polygonCount, int32_t mode, const Protrusion* protrusions) {
    if (!rects || max <= 0)
        return 0;
    if (!polygons)
        polygonCount = 0;
    polygonCount = std::max(polygonCount, 0);
    // Copied because rects[0] is both the input and the first result.
    const FixedRect band = rects[0];
    std::vector<AxisInsets> insets(static_cast<size_t>(polygonCount));
    for (int32_t k = 0; k < polygonCount; ++k)
        insets[static_cast<size_t>(k)] = Horizontal(polygons[k]);
    const AxisInsets insideInsets = inside ? Horizontal(*inside) : AxisInsets{};
    std::vector<std::pair<Fixed, Fixed>> spans;
    ComputeAxisSpans(band.x0, band.x1, band.y0, band.y1, inside, &insideInsets, polygons, insets.data(), polygonCount,
                     mode, protrusions, false, &spans);
    const int32_t k = std::min(static_cast<int32_t>(spans.size()), max);
    for (int32_t i = 0; i < k; ++i) {
        rects[i] = band;
        rects[i].x0 = spans[static_cast<size_t>(i)].first;
        rects[i].x1 = spans[static_cast<size_t>(i)].second;
    }
    return k;
}

int32_t ComputeLineSpansSafe(FixedRect* rects, int32_t max, const WrapPolygon* inside, const WrapPolygon* polygons,
                             int32_t polygonCount, int32_t mode, const Protrusion* protrusions) {
    // Results are written only once all spans are known, so after a caught exception rects[0]
    // still holds the band. The caller cannot tell this 0 from a fully blocked band.
    try {
        return ComputeLineSpans(rects, max, inside, polygons, polygonCount, mode, protrusions);
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t ComputeVerticalSpans(FixedRect* rects, int32_t max, const WrapPolygon* inside, const WrapPolygon* polygons,
                             int32_t polygonCount) {
    if (!rects || max <= 0)
        return 0;
    if (!polygons)
        polygonCount = 0;
    polygonCount = std::max(polygonCount, 0);
    const FixedRect band = rects[0];
    // The same sweep with the axes exchanged: x becomes the coordinate the
    // intervals run along.
    std::vector<WrapPolygon> swapped(static_cast<size_t>(polygonCount));
    std::vector<AxisInsets> insets(static_cast<size_t>(polygonCount));
    for (int32_t k = 0; k < polygonCount; ++k) {
        swapped[static_cast<size_t>(k)] = polygons[k];
        // Only the points are exchanged; the copy's margin fields stay unswapped. ComputeAxisSpans
        // reads margins from insets alone, which Vertical puts in axis order.
        swapped[static_cast<size_t>(k)].points = Swapped(polygons[k].points);
        insets[static_cast<size_t>(k)] = Vertical(polygons[k]);
    }
    WrapPolygon swappedInside;
    AxisInsets insideInsets{};
    if (inside) {
        swappedInside = *inside;
        swappedInside.points = Swapped(inside->points);
        insideInsets = Vertical(*inside);
    }
    std::vector<std::pair<Fixed, Fixed>> spans;
    ComputeAxisSpans(band.y0, band.y1, band.x0, band.x1, inside ? &swappedInside : nullptr, &insideInsets,
                     swapped.data(), insets.data(), polygonCount, kSpanModeNormal, nullptr, true, &spans);
    const int32_t k = std::min(static_cast<int32_t>(spans.size()), max);
    for (int32_t i = 0; i < k; ++i) {
        rects[i] = band;
        rects[i].y0 = spans[static_cast<size_t>(i)].first;
        rects[i].y1 = spans[static_cast<size_t>(i)].second;
    }
    return k;
}

int32_t ComputeVerticalSpansSafe(FixedRect* rects, int32_t max, const WrapPolygon* inside,
                                 const WrapPolygon* polygons, int32_t polygonCount) {
    try {
        return ComputeVerticalSpans(rects, max, inside, polygons, polygonCount);
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace iw
