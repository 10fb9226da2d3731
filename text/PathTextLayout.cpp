/*
 * Turns a path element into measured polylines and works out where text begins on them and how far
 * its glyphs are spread. PreparePath drives the setup: it replaces the line info with a forward
 * polyline and a second one, reversed when the path is closed, fills in the start and end offsets
 * and has the text recomposed. Offsets already stored in the tags win over the computed defaults.
 * StartPosition touches no shared state and turns such offsets into a start and a spacing for one
 * alignment.
 */
#include "text/PathTextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "text/lines/Paragraph.h"
#include "text/PathTextLineInfo.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"

namespace iw {
namespace pathlayout {

namespace {

bool IsSeparator(const FixedPoint& p) {
    return p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator;
}

Fixed SegmentLength(const FixedPoint& a, const FixedPoint& b) {
    if (IsSeparator(a) || IsSeparator(b))
        return 0;
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    // The cap is 32767 points in 16.16, applied before rounding so that the result fits a Fixed.
    return static_cast<Fixed>(std::lround(std::min(std::hypot(dx, dy), 2147418112.0)));
}

// Entry i measures from point i to point i + 1, so the last entry stays 0. The walk fields are
// reset because they refer to the old lengths. The count must not exceed the points held.
void RecomputeLengths(PathBuilderBuffer& p) {
    const auto n = static_cast<size_t>(std::max(p.count, 0));
    p.lengths.assign(n, 0);
    int64_t total = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        p.lengths[i] = SegmentLength(p.points[i], p.points[i + 1]);
        total += p.lengths[i];
    }
    p.hasLengths = true;
    p.totalLength = total > kPathBuilderLengthOverflow ? kPathBuilderLengthOverflow : static_cast<Fixed>(total);
    p.walkPosition = 0;
    p.walkState = 0;
}

struct PolylineFree {
    void operator()(PathBuilderBuffer* p) const { PathBuilderFree(p); }
};
using Owned = std::unique_ptr<PathBuilderBuffer, PolylineFree>;

}  // namespace

// The caller owns the result, which is null for a null path. The path builder's state is shared,
// so it is saved first and put back on success and on failure alike.
PathBuilderBuffer* PolylineOf(Element* path) {
    if (!path)
        return nullptr;
    PathBuilderState saved;
    PathBuilderSave(&saved);
    try {
        PathBuilderNew();
        PathBuilderSink sink;
        path->PathForAll(nullptr, sink);
        Owned polyline(PathBuilderDetach());
        PathBuilderRestore(saved);
        if (polyline && !polyline->hasLengths)
            RecomputeLengths(*polyline);
        return polyline.release();
    } catch (...) {
        PathBuilderDiscard();
        PathBuilderRestore(saved);
        throw;
    }
}

PathBuilderBuffer* ReversedCopy(const PathBuilderBuffer& polyline) {
    Owned copy(PathBuilderCopy(&polyline));
    if (!copy)
        Raise(err::kMemory);
    const auto n = static_cast<size_t>(std::clamp<int32_t>(copy->count, 0, static_cast<int32_t>(copy->points.size())));
    std::reverse(copy->points.begin(), copy->points.begin() + static_cast<std::ptrdiff_t>(n));
    // The copied first point must follow the new points[0]. The lengths are measured again too,
    // because reversing changes which segment each index names.
    if (n > 0)
        copy->first = copy->points[0];
    RecomputeLengths(*copy);
    return copy.release();
}

void DefaultOffsets(const PathBuilderBuffer& p, bool oval, Fixed* start, Fixed* end) {
    const Fixed total = p.totalLength;
    *start = 0;
    *end = total;
    if (oval) {
        *end = total / 2;
        return;
    }
    const int32_t n = std::clamp<int32_t>(p.count, 0, static_cast<int32_t>(p.points.size()));
    if (!p.closed || n == 0)
        return;
    const auto len = [&](int32_t i) -> int64_t {
        return i >= 0 && static_cast<size_t>(i) < p.lengths.size() ? p.lengths[static_cast<size_t>(i)] : 0;
    };
    int32_t left = -1, right = -1;
    for (int32_t i = 0; i < n; ++i) {
        const FixedPoint& v = p.points[static_cast<size_t>(i)];
        if (IsSeparator(v))
            continue;
        // Five units of slack keep the first of several nearly equal vertices: after x = 0, a
        // vertex at -3 is not a new leftmost.
        if (left < 0 || v.x < p.points[static_cast<size_t>(left)].x - 5)
            left = i;
        if (right < 0 || v.x > p.points[static_cast<size_t>(right)].x + 5)
            right = i;
    }
    if (left < 0)
        return;
    // The arc position of a vertex, moved to the middle of a vertical edge there. On a 10 pt
    // square (0,0), (10,0), (10,10), (0,10), (0,0), the rightmost vertex lies at 10 and half its
    // edge makes 15; the leftmost gives -5, so a start can be negative.
    const auto positionOf = [&](int32_t vertex) {
        int64_t pos = 0;
        for (int32_t i = 0; i < vertex; ++i)
            pos += len(i);
        const FixedPoint& v = p.points[static_cast<size_t>(vertex)];
        if (vertex == 0) {
            // The edge at the extreme may run into the first point from the
            // end of the path: go back along it by half of each segment.
            for (int32_t k = n - 2; k > 0; --k) {
                const FixedPoint& s = p.points[static_cast<size_t>(k)];
                if (IsSeparator(s) || std::llabs(int64_t{s.x} - v.x) >= 10)
                    break;
                pos -= len(k) / 2;
            }
        }
        for (int32_t k = vertex; k + 1 < n; ++k) {
            const FixedPoint& e = p.points[static_cast<size_t>(k + 1)];
            if (IsSeparator(e) || std::llabs(int64_t{e.x} - v.x) >= 10)
                break;
            pos += len(k) / 2;
        }
        return static_cast<Fixed>(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX));
    };
    *start = positionOf(left);
    *end = positionOf(right);
}

StartAndSpacing StartPosition(Fixed length, bool closed, bool bottom, Fixed f, Fixed g, Fixed h, int32_t alignment,
                              int32_t count) {
    const int64_t L = length;
    // With a length of 0 the reducing loops below would never end and the modulo would divide by
    // zero.
    const bool wraps = closed && L > kFixedOne;
    int64_t gg = g, hh = h;
    // Brings a position into [0, L) on a closed path longer than 1 pt.
    const auto inside = [&](int64_t v) {
        if (!wraps)
            return v;
        v %= L;
        return v < 0 ? v + L : v;
    };
    if (closed) {
        if (wraps) {
            // Offsets at or past the length are taken modulo it.
            while (gg >= L)
                gg -= L;
            while (hh >= L)
                hh -= L;
        }
        // The reversed line counts from the other end. With L = 100, offsets 10 and 40 become 90
        // and 60, and the span between them is the remaining 70 of the loop.
        if (bottom) {
            gg = L - gg;
            hh = L - hh;
            if (wraps) {
                while (gg >= L)
                    gg -= L;
                while (hh >= L)
                    hh -= L;
            }
        }
    }
    int64_t span = 0;
    switch (alignment) {
    case 1:
        gg = hh - f;
        break;
    case 2:
        if (!closed) {
            gg = (gg + hh - f) / 2;
        } else {
            // With L = 100, offsets 80 and 20 and f = 10, the span is 40, its middle 0 and the
            // start 95.
            span = inside(hh - gg);
            gg = inside(gg + span / 2);
            gg = inside(gg - f / 2);
        }
        break;
    case 3:
        if (!closed) {
            span = hh - gg;
        } else {
            if (gg < 0) {
                gg += L;
                hh += L;
            }
            span = hh - gg;
            if (span < 0)
                span += L;
        }
        break;
    default:
        break;
    }
    if (wraps)
        gg = inside(gg);
    StartAndSpacing out;
    // A span of 100 with f = 70 and a count of 4 gives 10 per gap; text longer than the span gets
    // a negative spacing.
    if (alignment == 3 && count > 1)
        out.spacing = static_cast<Fixed>(std::clamp<int64_t>((span - f) / (count - 1), INT32_MIN, INT32_MAX));
    // On an open path, an end offset of 50 and f = 70 would start right-aligned text at -20; it
    // starts at 0 instead.
    out.start = static_cast<Fixed>(std::clamp<int64_t>(gg, 0, INT32_MAX));
    return out;
}


}  // namespace pathlayout

void TFOnPath::PreparePath() {
    using namespace pathlayout;
    // Removed first, so the early returns leave no stale polylines; MarkerPoints then falls back
    // to the first glyph.
    RemoveTag(kLineInfoTag);
    auto* text = ObjectCast<TString>(GetTagObject(this, tag::kText));
    const Paragraph* first = text ? text->ParagraphAt(0) : nullptr;
    const auto length = static_cast<int16_t>(std::clamp<int32_t>(first ? first->Length() : 0, 0, 0x7FFF));
    Element* path = GetPath();
    if (!path) {
        RecomposeAll();
        return;
    }
    OPtr<PathTextLineInfo> info(NewPathTextLineInfo());
    Owned top(PolylineOf(path));
    if (!top) {
        RecomposeAll();
        return;
    }
    Fixed start = 0, end = 0;
    DefaultOffsets(*top, path->IsKindOf(classid::kOval), &start, &end);
    const Fixed total = top->totalLength;
    const bool closed = top->closed != 0;
    Owned bottom(closed ? ReversedCopy(*top) : PathBuilderCopy(top.get()));
    if (!bottom)
        Raise(err::kMemory);
    const auto points = static_cast<int16_t>(std::clamp<int32_t>(top->count, 0, 0x7FFF));
    // The line info takes over both buffers. The top pointer is null afterwards, so its length,
    // closed flag and count are read before this.
    info->Append(0, length, points, 2, top.release());
    info->Append(0, length, points, 0, bottom.release());
    if (HasTag(this, kFixedOffsetTag))
        start = end = GetTagFixed(this, kFixedOffsetTag);
    // On a length of 100, offsets 80 and 20 become -20 and 20, which puts the start before the
    // end.
    if (end < start)
        start -= total;
    if (!HasTag(this, kStartOffsetTag))
        PutTagFixed(this, kStartOffsetTag, start);
    if (!HasTag(this, kEndOffsetTag))
        PutTagFixed(this, kEndOffsetTag, end);
    PutTagObject(this, kLineInfoTag, info.get());
    RecomposeAll();
}

}  // namespace iw
