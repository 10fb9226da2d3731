// What an edit of a path changed: the comparison walk against the other
// version of the path and the redraw box computed from it.
#include <algorithm>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

namespace pathchangebox_detail {

// The box of everything the changed calls of a walk touch.
class ChangedBoxSink final : public Path::CompareSink {
public:
    void MoveTo(Fixed x, Fixed y, bool) override { current_ = {x, y}; }
    void LineTo(Fixed x, Fixed y, bool changed) override {
        if (changed) {
            Add(current_);
            Add({x, y});
        }
        current_ = {x, y};
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, bool changed) override {
        if (changed) {
            Add(current_);
            Add({c1x, c1y});
            Add({c2x, c2y});
            Add({x, y});
        }
        current_ = {x, y};
    }
    void ClosePath(bool) override {}
    void Add(FixedPoint p) {
        if (empty_) {
            box_ = {p.x, p.y, p.x, p.y};
            empty_ = false;
            return;
        }
        box_.x0 = std::min(box_.x0, p.x), box_.y0 = std::min(box_.y0, p.y);
        box_.x1 = std::max(box_.x1, p.x), box_.y1 = std::max(box_.y1, p.y);
    }
    bool Empty() const { return empty_; }
    const FixedRect& Box() const { return box_; }

private:
    FixedPoint current_{};
    FixedRect box_{};
    bool empty_ = true;
};

bool SameSegment(const PathPoint& a0, const PathPoint& a1, const PathPoint& b0, const PathPoint& b1) {
    return a0.anchor == b0.anchor && a0.out == b0.out && a1.in == b1.in && a1.anchor == b1.anchor;
}

bool ClosedLike(const Path* p) {
    return (const_cast<Path*>(p)->GetPathFlags() & (kPathClosed | kPathFillOpen)) != 0;
}

// The changed box of one version against the other (page coordinates),
// widened by the stroke's extent.
bool ChangedBox(Path* path, Path* other, bool whole, Fixed extent, FixedRect* out, bool* countsDiffer) {
    FixedMatrix toPage = kIdentityMatrix;
    path->GetMatrix(&toPage, nullptr, true);
    ChangedBoxSink sink;
    if (whole) {
        struct All final : Path::CompareSink {
            ChangedBoxSink* inner;
            void MoveTo(Fixed x, Fixed y, bool) override {
                inner->MoveTo(x, y, true);
                inner->Add({x, y});
            }
            void LineTo(Fixed x, Fixed y, bool) override { inner->LineTo(x, y, true); }
            void CurveTo(Fixed a, Fixed b, Fixed c, Fixed d, Fixed x, Fixed y, bool) override {
                inner->CurveTo(a, b, c, d, x, y, true);
            }
            void ClosePath(bool) override {}
        } all;
        all.inner = &sink;
        path->ComparisonWalk(&toPage, other, all, countsDiffer);
    } else {
        path->ComparisonWalk(&toPage, other, sink, countsDiffer);
    }
    const int16_t n = path->GetPointCount();
    if (n > 0 && !path->IsClosed()) {
        const PathPoint& first = path->Points()[0];
        const PathPoint& last = path->Points()[n - 1];
        auto map = [&](FixedPoint p) { return MtxTransformPoint(toPage, p.x, p.y); };
        if (whole || (first.marks & kPointSelected))
            sink.Add(map(first.in));
        if (whole || (last.marks & kPointSelected))
            sink.Add(map(last.out));
        if (path->GetPathFlags() & kPathFillOpen) {
            sink.Add(map(first.anchor));
            sink.Add(map(last.anchor));
        }
    }
    if (sink.Empty())
        return false;
    FixedRect box = sink.Box();
    box.x0 -= extent, box.y0 -= extent, box.x1 += extent, box.y1 += extent;
    *out = box;
    return true;
}

void Unite(FixedRect& a, const FixedRect& b) {
    a.x0 = std::min(a.x0, b.x0), a.y0 = std::min(a.y0, b.y0);
    a.x1 = std::max(a.x1, b.x1), a.y1 = std::max(a.y1, b.y1);
}

}  // namespace pathchangebox_detail

void Path::ComparisonWalk(const FixedMatrix* matrix, Path* other, CompareSink& sink, bool* countsDiffer) {
    using namespace pathchangebox_detail;
    const int16_t n = count_;
    if (countsDiffer)
        *countsDiffer = false;
    if (n <= 0)
        return;
    const PathPoint* p = Points();
    const bool closedLike = ClosedLike(this);
    const int16_t segments = closedLike ? n : static_cast<int16_t>(n - 1);
    std::vector<bool> changed(static_cast<size_t>(std::max<int16_t>(segments, 0)), true);
    if (other) {
        const int16_t m = other->GetPointCount();
        const PathPoint* q = other->Points();
        const bool otherClosed = ClosedLike(other);
        const int16_t otherSegments = otherClosed ? m : static_cast<int16_t>(m - 1);
        if (m == n) {
            for (int16_t s = 0; s < segments; ++s) {
                const int16_t e = static_cast<int16_t>((s + 1) % n);
                const bool closing = s == n - 1;
                changed[static_cast<size_t>(s)] = closing && !otherClosed ? true : !SameSegment(p[s], p[e], q[s], q[e]);
            }
        } else {
            if (countsDiffer)
                *countsDiffer = true;
            // Segments agree from the start while both agree, and from the
            // ends backwards; what lies between counts as changed.
            auto segmentOf = [](const PathPoint* pts, int16_t count, int16_t s, PathPoint* a, PathPoint* b) {
                *a = pts[s];
                *b = pts[(s + 1) % count];
            };
            int16_t front = 0;
            const int16_t common = std::min(segments, otherSegments);
            while (front < common) {
                PathPoint a0, a1, b0, b1;
                segmentOf(p, n, front, &a0, &a1);
                segmentOf(q, m, front, &b0, &b1);
                if (!SameSegment(a0, a1, b0, b1))
                    break;
                ++front;
            }
            int16_t back = 0;
            while (back < common - front) {
                PathPoint a0, a1, b0, b1;
                segmentOf(p, n, static_cast<int16_t>(segments - 1 - back), &a0, &a1);
                segmentOf(q, m, static_cast<int16_t>(otherSegments - 1 - back), &b0, &b1);
                if (!SameSegment(a0, a1, b0, b1))
                    break;
                ++back;
            }
            for (int16_t s = 0; s < segments; ++s)
                changed[static_cast<size_t>(s)] = s >= front && s < segments - back;
        }
    }
    auto map = [&](FixedPoint v) { return matrix ? MtxTransformPoint(*matrix, v.x, v.y) : v; };
    const FixedPoint start = map(p[0].anchor);
    sink.MoveTo(start.x, start.y, segments > 0 ? changed[0] : true);
    for (int16_t s = 0; s < segments; ++s) {
        const PathPoint& a = p[s];
        const PathPoint& b = p[(s + 1) % n];
        const FixedPoint end = map(b.anchor);
        if (a.out == a.anchor && b.in == b.anchor) {
            sink.LineTo(end.x, end.y, changed[static_cast<size_t>(s)]);
        } else {
            const FixedPoint c1 = map(a.out), c2 = map(b.in);
            sink.CurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y, changed[static_cast<size_t>(s)]);
        }
    }
    if (closedLike)
        sink.ClosePath(segments > 0 ? changed[static_cast<size_t>(segments - 1)] : true);
}

bool Path::ComputeChangeBox(Element* otherElement, int16_t mode, FixedRect* out) {
    using namespace pathchangebox_detail;
    changeBox_ = kEmptyChangeBox;
    auto* other = ObjectCast<Path>(otherElement);
    if (!other)
        return false;
    bool whole = false, addOther = false;
    Fixed extent = 0;
    if (mode >= 2) {
        Object* contents = GetAttr(PropKey(Key::kContents));
        Object* fill = GetAttr(PropKey(Key::kFill));
        Object* stroke = GetAttr(PropKey(Key::kStroke));
        const bool shaped = ClosedLike(this) || ClosedLike(other);
        if (fill && shaped &&
            (fill->IsKindOf(classid::kTaperedFill) || fill->IsKindOf(classid::kRadialFill) ||
             fill->IsKindOf(classid::kLensFill)))
            whole = true;
        else if (contents && ClosedLike(this) != ClosedLike(other))
            whole = true;
        else if (fill)
            addOther = true;
        if (stroke) {
            if (stroke->IsKindOf(classid::kBrushStroke))
                return false;
            // The stroke's reach beyond the outline on every side.
            FixedRect geometric, visual;
            GetBBox(0, &geometric);
            GetBBox(5, &visual);
            extent = std::max({geometric.x0 - visual.x0, geometric.y0 - visual.y0, visual.x1 - geometric.x1,
                               visual.y1 - geometric.y1, Fixed{0}});
        }
    }
    FixedRect box{};
    bool countsDiffer = false;
    const bool any = ChangedBox(this, other, whole, extent, &box, &countsDiffer);
    const bool onlyRemoved = other->GetPointCount() > GetPointCount() && extent == 0 &&
                             !(GetPathFlags() & kPathFillOpen);
    if (onlyRemoved) {
        if (any)
            changeBox_ = box;
        return true;
    }
    FixedRect total = box;
    bool have = any;
    if (addOther || whole) {
        FixedRect otherBox{};
        bool ignored = false;
        if (ChangedBox(other, this, whole, extent, &otherBox, &ignored)) {
            if (have)
                Unite(total, otherBox);
            else
                total = otherBox;
            have = true;
        }
    }
    if (have) {
        changeBox_ = total;
        if (out)
            *out = total;
    }
    return true;
}

void Path::TakeChangeBox(int16_t mode, FixedRect* out) {
    FixedRect box;
    if (TakeChangeBox(&box)) {
        if (out)
            *out = box;
        return;
    }
    GetBBox(mode, out);
}

}  // namespace iw
