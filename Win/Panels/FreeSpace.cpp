/*
 * Keeps the unoccupied part of an area as rectangles that may overlap, so that testing whether
 * something fits needs only one rectangle at a time. A map starts from one rectangle, a
 * subtraction rebuilds the list, and the nearest-position search reads it without changing it.
 */
#include "Win/Panels/FreeSpace.h"

#include <algorithm>
#include <cmath>

namespace iw {

namespace {
// Strict comparisons: rectangles that only share an edge do not meet, so an obstacle touching a
// free rectangle leaves it whole.
bool Meets(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
bool Holds(const FixedRect& outer, const FixedRect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}
bool NonEmpty(const FixedRect& r) { return r.x0 < r.x1 && r.y0 < r.y1; }
}  // namespace

FreeSpace NewFreeSpace(const FixedRect& rect) {
    FreeSpace map;
    if (NonEmpty(rect))
        map.free.push_back(rect);
    return map;
}

void FreeSpaceSubtract(FreeSpace& map, const FixedRect& rect) {
    if (!NonEmpty(rect))
        return;
    std::vector<FixedRect> out;
    out.reserve(map.free.size() + 4);
    for (const FixedRect& f : map.free) {
        if (!Meets(f, rect)) {
            out.push_back(f);
            continue;
        }
        // Taking 40..60 by 40..60 out of 0..100 by 0..100 gives a left part 0..40 by 0..100 and a
        // lower part 0..100 by 0..40, which share a corner. Where the obstacle reaches past an
        // edge, that side's part comes out empty or inverted and is dropped below.
        const FixedRect parts[4] = {
            {f.x0, f.y0, rect.x0, f.y1},  // left
            {f.x0, f.y0, f.x1, rect.y0},  // below
            {rect.x1, f.y0, f.x1, f.y1},  // right
            {f.x0, rect.y1, f.x1, f.y1},  // above
        };
        for (const FixedRect& p : parts)
            if (NonEmpty(p))
                out.push_back(p);
    }
    // A part inside another one adds no place.
    std::vector<FixedRect> kept;
    kept.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        bool inside = false;
        for (size_t j = 0; j < out.size() && !inside; ++j)
            if (i != j && Holds(out[j], out[i]) &&
                (!Holds(out[i], out[j]) || j < i))  // of two equal ones keep the first
                inside = true;
        if (!inside)
            kept.push_back(out[i]);
    }
    map.free = std::move(kept);
}

bool FreeSpaceNearest(const FreeSpace& map, const FixedRect& rect, FixedRect* out) {
    const int64_t w = int64_t(rect.x1) - rect.x0, h = int64_t(rect.y1) - rect.y0;
    double best = 32000.0 * 65536.0;
    bool found = false;
    FixedRect result{};
    for (const FixedRect& f : map.free) {
        // This size test must come before the clamps, whose upper bound would otherwise lie below
        // the lower one.
        if (int64_t(f.x1) - f.x0 < w || int64_t(f.y1) - f.y0 < h)
            continue;
        // The nearest position of the rectangle inside f: its corner
        // clamped into the range that keeps it inside.
        const int64_t x = std::clamp<int64_t>(rect.x0, f.x0, int64_t(f.x1) - w);
        const int64_t y = std::clamp<int64_t>(rect.y0, f.y0, int64_t(f.y1) - h);
        const double d = std::hypot(double(x - rect.x0), double(y - rect.y0));
        if (d < best) {
            best = d;
            found = true;
            result = FixedRect{Fixed(x), Fixed(y), Fixed(x + w), Fixed(y + h)};
            if (d == 0)
                break;
        }
    }
    if (found && out)
        *out = result;
    return found;
}

}  // namespace iw
