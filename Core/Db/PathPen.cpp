// The pen tool's click on a path and the knife's cut at a point: both answer
// an edited copy and leave the path alone, so that the caller can record the
// replacement.
#include <cstdlib>

#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/NewGuard.h"

namespace iw {

namespace pathpen_detail {

// Maps a page coordinate into the path's own space, finds what lies there within a tolerance and
// builds the edited clone that suits it. PenClick tries its cases in a fixed order, from
// continuing or closing at an end down to picking an existing point, and the first match answers.
// SplitAt looks for a segment instead of a point. Results go back in the caller's struct as the
// clone plus a part number, which these methods compose as a one-based point number with flag bits
// above it. continuationEnd_ carries the pen's end from one click to the next.
bool InPenSquare(FixedPoint q, FixedPoint p, Fixed tolerance) {
    // The subtraction is done in 64 bits because two coordinates of opposite sign can lie further
    // apart than 32 bits hold.
    return std::llabs(static_cast<int64_t>(q.x) - p.x) <= tolerance &&
           std::llabs(static_cast<int64_t>(q.y) - p.y) <= tolerance;
}

// The point in the path's own coordinates.
FixedPoint ToPathSpace(Path* path, Fixed x, Fixed y) {
    FixedMatrix fromPage = kIdentityMatrix;
    path->GetMatrix(nullptr, &fromPage, true);
    return (fromPage.flags & kMtxIdentity) ? FixedPoint{x, y} : MtxTransformPoint(fromPage, x, y);
}

}  // namespace pathpen_detail

bool Path::IsOpenPath(Object* object) {
    auto* path = ObjectCast<Path>(object);
    return path && !path->IsClosed();
}

bool Path::PenClick(int16_t kind, Fixed x, Fixed y, Fixed tolerance, int32_t options, bool forcedNew,
                    PenClickResult* out) {
    using namespace pathpen_detail;
    // A locked path returns before *out is reset, so the caller's old contents stay there; an
    // empty path returns after the reset.
    if (!out || IsLocked())
        return false;
    *out = PenClickResult{};
    const FixedPoint p = ToPathSpace(this, x, y);
    const int16_t n = GetPointCount();
    if (n <= 0)
        return false;
    const int16_t last = static_cast<int16_t>(n - 1);
    // The end the pen continues.
    int32_t end = continuationEnd_;
    // A selected last point wins over a selected first one, and both win over the remembered end.
    // A remembered index that is no longer an end falls back to the last point: 3 in a path of six
    // points becomes 5.
    if (Points()[last].marks & kPointSelected)
        end = last;
    else if (Points()[0].marks & kPointSelected)
        end = 0;
    if (end != 0 && end != last)
        end = last;
    // This is written to the path itself, not to a clone, and stays set even when the click ends
    // in false.
    continuationEnd_ = end;
    const bool canContinue = !IsClosed() && CountSelectedPoints() > 0 && !forcedNew;
    const auto endIndex = static_cast<int16_t>(end);
    const auto otherEnd = static_cast<int16_t>(end == 0 ? last : 0);
    auto hits = [&](int16_t i) { return InPenSquare(Points()[i].anchor, p, tolerance); };
    auto copyOnly = [&](int16_t selected) {
        NewGuard<Path> copy(static_cast<Path*>(Clone()));
        copy->SelectOnly(selected);
        return OPtr<Path>(copy.Hand());
    };

    if (canContinue && n > 1) {
        if (hits(endIndex) && (options & 0x100)) {
            // The continuation end becomes a corner whose handle towards the
            // next pen point is retracted.
            NewGuard<Path> copy(static_cast<Path*>(Clone()));
            PathPoint& q = copy->Points()[endIndex];
            q.kind = static_cast<int16_t>(q.kind & ~0xF);
            if (endIndex == last) {
                q.out = q.anchor;
                // The low three bits of handleModes belong to the out handle and bits 3-5 to the
                // in handle, so each branch replaces just its own field: 0x12 becomes 0x11 here.
                q.handleModes = static_cast<uint8_t>((q.handleModes & ~0x07) | 0x01);
            } else {
                q.in = q.anchor;
                q.handleModes = static_cast<uint8_t>((q.handleModes & ~0x38) | 0x08);
            }
            copy->RefreshAutoHandles();
            out->copy = copy.Hand();
            out->part = 0;
            out->continuation = q.anchor;
            return true;
        }
        if (hits(otherEnd)) {
            // Closing the path at its other end.
            OPtr<Path> copy = copyOnly(otherEnd);
            PathPoint& q = copy->Points()[otherEnd];
            // With kind 3 the flag tells which end closed the path: the first point gives 0x4001,
            // the last of five points gives 0x3005.
            int32_t part = otherEnd + 1;
            if (kind == 3) {
                if (otherEnd == 0) {
                    q.in = q.anchor;
                    part += 0x4000;
                } else {
                    q.out = q.anchor;
                    part += 0x3000;
                }
            }
            copy->SetClosed(true, true);
            out->continuation = q.anchor;
            out->copy = std::move(copy);
            out->part = part;
            return true;
        }
    }
    // Reached with no selection or a forced new path, and also by a click on the continuation end
    // without option 0x100. The end is picked up again as the sole selected point.
    if (!IsClosed()) {
        for (int16_t i : {static_cast<int16_t>(0), last}) {
            if (!hits(i))
                continue;
            out->copy = copyOnly(i);
            out->part = i + 1 + (kind == 3 ? (i == 0 ? 0x2000 : 0x1000) : 0);
            out->continuation = Points()[i].anchor;
            return true;
        }
    }
    if (canContinue) {
        NewGuard<Path> copy(static_cast<Path*>(Clone()));
        copy->DeselectAll();
        // A single point is both first and last, so it is extended at the back. After the insert
        // the copy has n + 1 points, which makes n the index of its new last one.
        const auto at = static_cast<int16_t>(endIndex == 0 && n > 1 ? 0 : n);
        out->part = copy->InsertSimplePoint(at, kind, p.x, p.y, true);
        copy->continuationEnd_ = at == 0 ? 0 : n;
        out->copy = copy.Hand();
        out->continuation = p;
        return true;
    }
    for (int16_t i = 0; i < n; ++i) {
        if (!hits(i))
            continue;
        out->copy = copyOnly(i);
        out->part = i + 1 + (kind == 3 ? 0x3000 : 0);
        out->continuation = Points()[i].anchor;
        return true;
    }
    return false;
}

bool Path::SplitAt(KnifeRecord& record) {
    using namespace pathpen_detail;
    if (IsLocked())
        return false;
    const FixedPoint p = ToPathSpace(this, record.x, record.y);
    // The outline under the point (its segment test).
    const int16_t segments = SegmentCount();
    int16_t hit = -1;
    // The first segment within tolerance wins, in path order, even if a later one is nearer.
    for (int16_t i = 0; i < segments && hit < 0; ++i) {
        CubicPts c;
        GetSegment(i, c.p);
        const FixedPoint q = CubicPointAt(c, CubicNearestT(c, p));
        const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
        if (dx * dx + dy * dy <= static_cast<double>(record.tolerance) * record.tolerance)
            hit = i;
    }
    if (hit < 0)
        return false;
    NewGuard<Path> copy(static_cast<Path*>(Clone()));
    copy->DeselectAll();
    int16_t kind = record.kind;
    int32_t flag = 0;
    if (kind == 3) {
        kind = 0;
        flag = 0x3000;
    }
    copy->SmoothPoint(hit, kind, p.x, p.y);
    record.hit = p;
    record.copy = copy.Hand();
    // Segment hit starts at index hit, so the position after it has the one-based number hit + 2:
    // segment 0 gives 2, or 0x3002 for kind 3.
    record.part = flag + hit + 2;
    return true;
}

}  // namespace iw
