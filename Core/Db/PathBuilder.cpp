/*
 * Turns move, line, curve and close calls into one list of points in a heap buffer owned through
 * gCurrent, measuring each piece as its end point arrives. Every point goes through AddPoint,
 * which grows the buffer and keeps the running total. PathBuilderNew has to come first, as the
 * drawing calls do nothing without a buffer. A subpath has to open with PathBuilderMoveTo, because
 * curves start at the current point and a close returns to the last move.
 */
#include "Core/Db/PathBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace iw {

namespace pathbuilder_detail {

PathBuilderBuffer* gCurrent = nullptr;
int32_t gSize = 0;

bool IsSeparator(const FixedPoint& p) {
    return p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator;
}

void AddPoint(Fixed x, Fixed y) {
    PathBuilderBuffer* b = gCurrent;
    if (!b)
        return;
    // The 100 entries match the initial capacity, so both vectors have the same length from the
    // first point on.
    if (!b->hasLengths) {
        b->hasLengths = true;
        b->lengths.assign(100, 0);
    }
    if (b->count >= b->capacity) {
        b->capacity += 100;
        b->points.resize(static_cast<size_t>(b->capacity));
        b->lengths.resize(static_cast<size_t>(b->capacity));
        gSize = b->capacity;
    }
    const FixedPoint p{x, y};
    b->points[static_cast<size_t>(b->count)] = p;
    if (b->count > 0) {
        const FixedPoint prev = b->points[static_cast<size_t>(b->count - 1)];
        Fixed length = 0;
        // The separator is a marker, not a position; measuring to it would add a false distance to
        // the total.
        if (!IsSeparator(p) && !IsSeparator(prev)) {
            length = FixedVectorLength(p.x - prev.x, p.y - prev.y);
            // Summed in 64 bits so that a long outline sticks at the overflow value instead of
            // wrapping.
            const int64_t total = static_cast<int64_t>(b->totalLength) + length;
            b->totalLength = total > kPathBuilderLengthOverflow ? kPathBuilderLengthOverflow : static_cast<Fixed>(total);
        }
        b->lengths[static_cast<size_t>(b->count - 1)] = length;
    }
    ++b->count;
    b->current = p;
}

struct FlatCurve {
    int64_t x[4], y[4];
    int depth;
};

bool IsFlat(const FlatCurve& c) {
    // Six halvings give at most 2^6 = 64 pieces, the emission limit in PathBuilderCurveTo.
    if (c.depth >= 6)
        return true;
    auto whole = [](int64_t v) { return static_cast<int32_t>(v >> 16); };
    if (whole(c.x[1]) == whole(c.x[0]) && whole(c.y[1]) == whole(c.y[0]) && whole(c.x[2]) == whole(c.x[3]) &&
        whole(c.y[2]) == whole(c.y[3]))
        return true;
    const int64_t dx = whole(c.x[3]) - whole(c.x[0]), dy = whole(c.y[3]) - whole(c.y[0]);
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    // Estimates the chord without a square root: (30, 40) gives 40 + 15 = 55, where the exact
    // length is 50.
    const int64_t length = std::max<int64_t>(std::max(ax, ay) + std::min(ax, ay) / 2, 1);
    for (int k = 1; k <= 2; ++k) {
        const int64_t vx = whole(c.x[k]) - whole(c.x[0]), vy = whole(c.y[k]) - whole(c.y[0]);
        // The cross product is the chord length times the handle's distance from the chord, so a
        // handle more than about one whole unit off forces a split.
        if (std::llabs(dx * vy - dy * vx) > length)
            return false;
    }
    return true;
}

}  // namespace pathbuilder_detail

PathBuilderBuffer* PathBuilderCurrent() {
    return pathbuilder_detail::gCurrent;
}

void PathBuilderNew() {
    using namespace pathbuilder_detail;
    delete gCurrent;
    gCurrent = new PathBuilderBuffer;
    gCurrent->points.resize(100);
    gSize = 100;
}

void PathBuilderMoveTo(Fixed x, Fixed y) {
    using namespace pathbuilder_detail;
    PathBuilderBuffer* b = gCurrent;
    if (!b)
        return;
    b->subpathStart = {x, y};
    if (b->count > 0)
        AddPoint(kPathBuilderSeparator, kPathBuilderSeparator);
    else
        b->first = {x, y};
    AddPoint(x, y);
}

void PathBuilderLineTo(Fixed x, Fixed y) {
    pathbuilder_detail::AddPoint(x, y);
}

void PathBuilderCurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
    using namespace pathbuilder_detail;
    PathBuilderBuffer* b = gCurrent;
    if (!b)
        return;
    const FixedPoint c = b->current;
    FlatCurve curve{{0, static_cast<int64_t>(x1) - c.x, static_cast<int64_t>(x2) - c.x, static_cast<int64_t>(x3) - c.x},
                    {0, static_cast<int64_t>(y1) - c.y, static_cast<int64_t>(y2) - c.y, static_cast<int64_t>(y3) - c.y},
                    0};
    // Small curves are scaled up so that the whole-unit flatness test has
    // precision to work with.
    int k = 0;
    auto fits = [&](int shift) {
        for (int i = 0; i < 4; ++i)
            if (std::llabs(curve.x[i] << shift) > 0x20000000 || std::llabs(curve.y[i] << shift) > 0x20000000)
                return false;
        return true;
    };
    // Finds the largest shift that keeps the coordinates within 0x20000000. With 0x10000 as the
    // largest offset k becomes 13, so one whole unit in IsFlat is 1/8192 of an outline unit. The
    // limit of 30 ends the loop when all offsets are 0.
    while (k < 30 && fits(k + 1))
        ++k;
    for (int i = 0; i < 4; ++i) {
        curve.x[i] *= int64_t{1} << k;
        curve.y[i] *= int64_t{1} << k;
    }
    std::vector<FlatCurve> stack{curve};
    int emitted = 0;
    while (!stack.empty() && emitted < 64) {
        FlatCurve cur = stack.back();
        stack.pop_back();
        // The first half is worked on at once and the second waits on the stack, so end points
        // come out in order along the curve.
        while (!IsFlat(cur)) {
            FlatCurve a{}, s{};
            const int64_t* X = cur.x;
            const int64_t* Y = cur.y;
            const int64_t x01 = (X[0] + X[1]) >> 1, x12 = (X[1] + X[2]) >> 1, x23 = (X[2] + X[3]) >> 1;
            const int64_t y01 = (Y[0] + Y[1]) >> 1, y12 = (Y[1] + Y[2]) >> 1, y23 = (Y[2] + Y[3]) >> 1;
            const int64_t xa = (x01 + x12) >> 1, xb = (x12 + x23) >> 1, xm = (xa + xb) >> 1;
            const int64_t ya = (y01 + y12) >> 1, yb = (y12 + y23) >> 1, ym = (ya + yb) >> 1;
            a = {{X[0], x01, xa, xm}, {Y[0], y01, ya, ym}, cur.depth + 1};
            s = {{xm, xb, x23, X[3]}, {ym, yb, y23, Y[3]}, cur.depth + 1};
            stack.push_back(s);
            cur = a;
        }
        // Only the end is added, since the start is already in the buffer.
        AddPoint(static_cast<Fixed>((cur.x[3] >> k) + c.x), static_cast<Fixed>((cur.y[3] >> k) + c.y));
        ++emitted;
    }
}

void PathBuilderClose() {
    using namespace pathbuilder_detail;
    PathBuilderBuffer* b = gCurrent;
    if (!b)
        return;
    b->closed = 1;
    if (!(b->current == b->subpathStart))
        AddPoint(b->subpathStart.x, b->subpathStart.y);
}

PathBuilderBuffer* PathBuilderDetach() {
    using namespace pathbuilder_detail;
    PathBuilderBuffer* b = std::exchange(gCurrent, nullptr);
    gSize = 0;
    if (b) {
        b->walkPosition = 0;
        b->walkState = 0;
        b->current = b->first;
    }
    return b;
}

void PathBuilderFree(PathBuilderBuffer* buffer) {
    delete buffer;
}

PathBuilderBuffer* PathBuilderCopy(const PathBuilderBuffer* buffer) {
    return buffer ? new PathBuilderBuffer(*buffer) : nullptr;
}

void PathBuilderDiscard() {
    using namespace pathbuilder_detail;
    delete std::exchange(gCurrent, nullptr);
    gSize = 0;
}

void PathBuilderSave(PathBuilderState* state) {
    using namespace pathbuilder_detail;
    if (!state)
        return;
    // Clearing gCurrent keeps a nested PathBuilderNew from deleting the saved buffer.
    state->buffer = std::exchange(gCurrent, nullptr);
    state->size = std::exchange(gSize, 0);
}

void PathBuilderRestore(const PathBuilderState& state) {
    using namespace pathbuilder_detail;
    // A nested buffer that was not detached is dropped. The state keeps its pointer afterwards, so
    // restore it only once.
    delete gCurrent;
    gCurrent = state.buffer;
    gSize = state.size;
}

}  // namespace iw
