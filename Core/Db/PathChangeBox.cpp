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
    // A move draws nothing, so it only sets the pen; the start enters the box when a changed
    // segment leaves from it.
    void MoveTo(Fixed x, Fixed y, bool) override { current_ = {x, y}; }
    void LineTo(Fixed x, Fixed y, bool changed) override {
        if (changed) {
            Add(current_);
            Add({x, y});
        }
        current_ = {x, y};
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, bool changed) override {
        // The curve lies within the hull of its four points, so their box contains it, though it
        // may be larger than the curve's exact box.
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
        // The first point sets the box, because growing the zero rectangle would pull the origin
        // in.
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

// A path with kPathFillOpen counts as closed here, as it does in WalkOutline during a comparison.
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
        // Passes every segment on as changed, and adds the start so that a path of one point still
        // gives a box.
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
    // The outer handles of an open path belong to no segment, so the walk does not report them;
    // they are added when their point is selected or the whole path is wanted.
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

// Returns 0 when either index is out of range, 1 for a straight segment with both handles on their
// anchors and 2 for a curve. With one valid index, that half of out is still filled.
int16_t Path::GetSegment(int16_t a, int16_t b, FixedPoint out[4]) const {
    const PathPoint* p = Points();
    const bool aIn = a >= 0 && a < count_, bIn = b >= 0 && b < count_;
    if (aIn) {
        out[0] = p[a].anchor;
        out[1] = p[a].out;
    }
    if (bIn) {
        out[2] = p[b].in;
        out[3] = p[b].anchor;
    }
    if (!aIn || !bIn)
        return 0;
    return out[1] == out[0] && out[2] == out[3] ? 1 : 2;
}

// Walks both paths in step from one end and returns the index in this path of the first point of
// the first unequal segment, or -1 when a walk runs out or wraps before a difference. For straight
// open paths A B C D E and A B D E, the forward walk stops at B-C and returns 1; the backward walk
// passes D-E, stops at C-D and returns 2.
int16_t Path::FindDifferingSegment(const Path* other, bool fromStart) const {
    auto same = [&](int16_t a0, int16_t a1, int16_t b0, int16_t b1) {
        FixedPoint s[4], t[4];
        if (GetSegment(a0, a1, s) == 0 || other->GetSegment(b0, b1, t) == 0)
            return false;
        return std::equal(s, s + 4, t);
    };
    // Every step moves both walks on by one point, so a walk that has not
    // wrapped or run out after count steps never will.
    const int32_t guard = std::max<int32_t>(count_, other->count_) + 1;
    if (fromStart) {
        int16_t a = 0, b = 0;
        for (int32_t step = 0; step < guard; ++step) {
            const int16_t na = NextPointIndex(a), nb = other->NextPointIndex(b);
            if (na < 0 || nb < 0)
                return -1;
            if (!same(a, na, b, nb))
                return a;
            if (na == 0 || nb == 0)
                return -1;
            a = na, b = nb;
        }
        return -1;
    }
    // Going backward, a closed path starts at point 0, so its closing segment is compared first;
    // an open path starts at its last point.
    const int16_t startA = (pathFlags_ & kPathClosed) ? 0 : static_cast<int16_t>(count_ - 1);
    const int16_t startB = (other->pathFlags_ & kPathClosed) ? 0 : static_cast<int16_t>(other->count_ - 1);
    int16_t a = startA, b = startB;
    for (int32_t step = 0; step < guard; ++step) {
        const int16_t pa = PrevPointIndex(a), pb = other->PrevPointIndex(b);
        if (pa < 0 || pb < 0)
            return -1;
        if (!same(pa, a, pb, b))
            return pa;
        if (pa == startA || pb == startB)
            return -1;
        a = pa, b = pb;
    }
    return -1;
}

void Path::WalkOutline(const FixedMatrix* matrix, CompareSink& sink, OutlineComparison* compare) {
    const int16_t n = count_;
    // The closing edge of a path with only kPathFillOpen is walked in a comparison but not in a
    // plain walk.
    const uint16_t closedBits = compare ? (kPathClosed | kPathFillOpen) : kPathClosed;
    const bool closed = (pathFlags_ & closedBits) != 0;
    if (n <= 0)
        return;
    const PathPoint* p = Points();
    // Which segments (by the index of their first point) count as changed.
    int32_t lo = 0, hi = 30000;
    bool sameCount = false;
    Path* other = compare ? compare->other : nullptr;
    const bool otherClosed = other && (other->pathFlags_ & (kPathClosed | kPathFillOpen)) != 0;
    if (other) {
        if (other->count_ == n) {
            sameCount = true;
        } else {
            const int16_t f = FindDifferingSegment(other, true);
            const int16_t l = FindDifferingSegment(other, false);
            compare->wholeRedraw = 0;
            if (f >= 0 && l >= 0) {
                // Both ends of the change are known: in the example at FindDifferingSegment,
                // segments 1 to 2 count as changed.
                lo = f, hi = l;
            } else if (f >= 0) {
                lo = 0, hi = f;
                compare->wholeRedraw = 1;
                // For A B C D against B C D, only segment 0 is new. The other way round the
                // removed segment lies in the other path alone, so the empty range 1 to 0 marks
                // nothing here.
                if (f == 0 && n < other->count_)
                    lo = 1, hi = 0;
            } else if (l >= 0) {
                lo = l, hi = 30000;
                compare->wholeRedraw = 1;
                // The mirrored case: for A B C against A B C D the backward walk gives l = 1, so
                // lo becomes 2 and both segments count as unchanged.
                if (n == l + 2 && n < other->count_)
                    lo = l + 1;
            } else {
                compare->wholeRedraw = 1;
            }
        }
    }
    auto changedAt = [&](int16_t s, int16_t e) -> bool {
        if (!other)
            return true;
        if (!sameCount)
            return s >= lo && s <= hi;
        // The closing segment has no counterpart when the other path is open.
        if (s == n - 1 && e == 0 && !otherClosed)
            return true;
        // Only the handles facing the segment matter; the start's in and the end's out belong to
        // its neighbours.
        const PathPoint* q = other->Points();
        return !(p[s].anchor == q[s].anchor && p[s].out == q[s].out && p[e].in == q[e].in &&
                 p[e].anchor == q[e].anchor);
    };
    auto map = [&](FixedPoint v) { return matrix ? MtxTransformPoint(*matrix, v.x, v.y) : v; };
    auto segment = [&](int16_t s, int16_t e) {
        const bool changed = changedAt(s, e);
        const FixedPoint end = map(p[e].anchor);
        if (p[s].out == p[s].anchor && p[e].in == p[e].anchor) {
            sink.LineTo(end.x, end.y, changed);
        } else {
            const FixedPoint c1 = map(p[s].out), c2 = map(p[e].in);
            sink.CurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y, changed);
        }
        return changed;
    };
    const FixedPoint start = map(p[0].anchor);
    // The move carries the flag of the first segment; the lone point of an open path counts as
    // changed.
    sink.MoveTo(start.x, start.y, n > 1 ? changedAt(0, 1) : (closed ? changedAt(0, 0) : true));
    for (int16_t i = 1; i < n; ++i)
        segment(static_cast<int16_t>(i - 1), i);
    if (closed) {
        // The closing segment goes out as its own line or curve before ClosePath, so a curved
        // closing edge reaches the sink.
        const bool changed = segment(static_cast<int16_t>(n - 1), 0);
        sink.ClosePath(changed);
    }
}

void Path::ComparisonWalk(const FixedMatrix* matrix, Path* other, CompareSink& sink, bool* countsDiffer) {
    OutlineComparison compare{other, 0};
    WalkOutline(matrix, sink, other ? &compare : nullptr);
    // This is true only when the counts differ and the change was not bounded from both ends, so a
    // difference in count alone can leave it false.
    if (countsDiffer)
        *countsDiffer = compare.wholeRedraw != 0;
}

bool Path::ComputeChangeBox(Element* otherElement, int16_t mode, FixedRect* out) {
    using namespace pathchangebox_detail;
    // Reset first, so that an early return leaves no box from a previous edit.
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
        // With these fills on a closed shape, a local edit is treated as a change of every
        // segment.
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
            // The widest margin of the four sides is used on all of them: geometric x from 100 to
            // 200 and visual x from 97 to 205 give margins 3 and 5, so extent is at least 5. The 0
            // keeps a smaller visual box from shrinking the result.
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
    // Moving an edge of a filled shape repaints the area between both outlines, so the other
    // version counts too. Swapping the roles reports the segments that only that version has.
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
    // True says that the comparison was made; when nothing changed, changeBox_ stays empty.
    return true;
}

void Path::TakeChangeBox(int16_t mode, FixedRect* out) {
    FixedRect box;
    if (TakeChangeBox(&box)) {
        if (out)
            *out = box;
        return;
    }
    // Without a stored change box, the path's full box for the mode is used.
    GetBBox(mode, out);
}

}  // namespace iw
