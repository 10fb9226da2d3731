#include "Core/Db/PathWalker.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

// Chords per curve: fine enough that the chord length of a quarter circle of
// a few hundred points is within a hundredth of a point of its arc and its
// direction within a degree.
constexpr int kChordsPerCurve = 64;

class WalkerSink : public OutlineSink {
public:
    explicit WalkerSink(PathWalker& w) : w_(w) {}
    void MoveTo(Fixed x, Fixed y) override {
        // One walker follows one contour: later contours continue it.
        if (w_.x.empty())
            Add(x, y);
        else
            LineTo(x, y);
        start_ = {x, y};
    }
    void LineTo(Fixed x, Fixed y) override {
        Add(x, y);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const CubicSegment s{cur_, {c1x, c1y}, {c2x, c2y}, {x, y}};
        for (int i = 1; i <= kChordsPerCurve; ++i) {
            const FixedPoint p = SegmentPointAt(s, static_cast<double>(i) / kChordsPerCurve);
            AddDouble(FixedToDouble(p.x), FixedToDouble(p.y));
        }
        cur_ = {x, y};
    }
    void ClosePath() override {
        w_.closed = true;
        if (!w_.x.empty())
            Add(start_.x, start_.y);
        cur_ = start_;
    }

private:
    void Add(Fixed x, Fixed y) {
        AddDouble(FixedToDouble(x), FixedToDouble(y));
        cur_ = {x, y};
    }
    void AddDouble(double x, double y) {
        double len = 0;
        if (!w_.x.empty()) {
            const double dx = x - w_.x.back(), dy = y - w_.y.back();
            if (dx == 0 && dy == 0)
                return;
            len = w_.length.back() + std::hypot(dx, dy);
        }
        w_.x.push_back(x);
        w_.y.push_back(y);
        w_.length.push_back(len);
    }
    PathWalker& w_;
    FixedPoint cur_{}, start_{};
};

Fixed ToFixedSaturated(double v) {
    return DoubleToFixed(std::clamp(v, -32767.0, 32767.0));
}

}  // namespace

namespace pathwalker_detail {
void PlaceOnWalker(const PathWalker& w, size_t* walkSeg, Fixed distance, FixedMatrix* out, int16_t orientation);
}  // namespace pathwalker_detail

PathWalker BuildPathWalker(Element* path) {
    PathWalker w;
    if (!path)
        return w;
    WalkerSink sink(w);
    path->PathForAll(nullptr, sink);
    if (!w.length.empty())
        w.total = ToFixedSaturated(w.length.back());
    return w;
}

void PathWalkerPointAt(const PathWalker& w, Fixed distance, FixedMatrix* out, int16_t orientation) {
    size_t seg = 1;
    pathwalker_detail::PlaceOnWalker(w, &seg, distance, out, orientation);
}

void PathWalkerReset(PathWalker& w) {
    w.walkSegment = 1;
    w.walkLength = 0;
}

void PathPlacementMatrix(PathWalker& w, Fixed distance, FixedMatrix* out, int16_t orientation) {
    size_t seg = w.walkSegment;
    pathwalker_detail::PlaceOnWalker(w, &seg, distance, out, orientation);
    w.walkSegment = seg;
    w.walkLength = w.x.size() > 1 ? w.length[seg - 1] : 0;
}

namespace pathwalker_detail {

void PlaceOnWalker(const PathWalker& w, size_t* walkSeg, Fixed distance, FixedMatrix* out, int16_t orientation) {
    MtxSetIdentity(*out);
    if (w.x.empty())
        return;
    double d = FixedToDouble(distance);
    const double total = w.length.back();
    for (int i = 0; w.closed && d < 0 && total > 0 && i < 20; ++i)
        d += total;
    d = std::clamp(d, 0.0, total);
    // The piece that holds the distance (the last one at the very end),
    // searched on from the walk state.
    size_t seg = 1;
    if (w.x.size() > 1) {
        seg = std::clamp<size_t>(*walkSeg, 1, w.x.size() - 1);
        if (d < w.length[seg - 1])
            seg = 1;
        while (seg + 1 < w.x.size() && w.length[seg] <= d)
            ++seg;
        *walkSeg = seg;
    }
    double px = w.x[0], py = w.y[0], dx = 1, dy = 0;
    if (w.x.size() > 1) {
        const double l0 = w.length[seg - 1], l1 = w.length[seg];
        const double f = l1 > l0 ? (d - l0) / (l1 - l0) : 0;
        dx = w.x[seg] - w.x[seg - 1];
        dy = w.y[seg] - w.y[seg - 1];
        px = w.x[seg - 1] + f * dx;
        py = w.y[seg - 1] + f * dy;
        const double n = std::hypot(dx, dy);
        dx /= n;
        dy /= n;
    }
    const Fixed tx = ToFixedSaturated(px), ty = ToFixedSaturated(py);
    // The divisor of a skew stays at least 0.1 in size.
    const auto atLeastTenth = [](double v) { return std::abs(v) < 0.1 ? (v < 0 ? -0.1 : 0.1) : v; };
    switch (orientation) {
    case kPlaceTurned:
        MtxSetValues(*out, ToFixedSaturated(dx), ToFixedSaturated(dy), ToFixedSaturated(-dy), ToFixedSaturated(dx),
                     tx, ty);
        break;
    case kPlaceSkewVertical:
        // Vertical lines stay vertical; horizontal ones follow the path.
        MtxSetValues(*out, kFixedOne, ToFixedSaturated(dy / atLeastTenth(dx)), 0, kFixedOne, tx, ty);
        break;
    case kPlaceSkewHorizontal:
        // Horizontal lines stay horizontal; vertical ones lean along the path.
        MtxSetValues(*out, kFixedOne, 0, ToFixedSaturated(dx / atLeastTenth(dy)), kFixedOne, tx, ty);
        break;
    default:
        MtxSetTranslate(*out, tx, ty);
        break;
    }
}

}  // namespace pathwalker_detail

int32_t PathLeftmostPoint(Element* path) {
    const int16_t n = path ? path->GetPointCount() : 0;
    int32_t best = 0;
    if (n <= 0)
        return 0;
    PathPoint b;
    path->AccessPoint(0, &b, true);
    for (int16_t i = 1; i < n; ++i) {
        PathPoint p;
        path->AccessPoint(i, &p, true);
        const int64_t dx = int64_t{p.anchor.x} - b.anchor.x, dy = int64_t{p.anchor.y} - b.anchor.y;
        const bool better = dx < 0 || ((dx < 0 ? -dx : dx) < (dy < 0 ? -dy : dy) / 4 && dy < 0);
        if (better) {
            best = i;
            b = p;
        }
    }
    return best;
}

}  // namespace iw
