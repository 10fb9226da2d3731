// Cutting a long path into pieces for the older file generations, whose
// readers take at most 1000 points per path.
#include <algorithm>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"

namespace iw {

namespace pathsplitlong_detail {

// Spreads a path over a new group under the same parent, choosing the method by shape and size. A
// path of up to 1000 points goes in as one clone. A longer closed one is intersected with vertical
// strips so that its fill survives, and a longer open one is cut into runs of points that keep its
// stroke. TruncatePoints stands apart and shortens a path in place.
constexpr int16_t kLongPath = 1000;
constexpr int16_t kRunLength = 800;

void AddPiece(Group* group, Element* piece) {
    piece->SetParent(group);
    group->InsertElem(piece, kAppendIndex);
}

// Handles are included because a cubic stays within its control points, so strips over this box
// cover the whole outline. The path must have at least one point.
FixedRect ControlBox(Path* path) {
    const PathPoint* p = path->Points();
    FixedRect r{p[0].anchor.x, p[0].anchor.y, p[0].anchor.x, p[0].anchor.y};
    for (int16_t i = 0; i < path->GetPointCount(); ++i)
        for (const FixedPoint& q : {p[i].anchor, p[i].in, p[i].out}) {
            r.x0 = std::min(r.x0, q.x), r.y0 = std::min(r.y0, q.y);
            r.x1 = std::max(r.x1, q.x), r.y1 = std::max(r.y1, q.y);
        }
    return r;
}

}  // namespace pathsplitlong_detail

// This can shorten a path but not extend it: a negative n or one not below the count is ignored. A
// path left with one point or none also loses its closed flag.
void Path::TruncatePoints(int16_t n) {
    if (n < 0 || n >= count_)
        return;
    count_ = n;
    ReservePoints(n);
    if (n <= 1)
        pathFlags_ &= static_cast<uint16_t>(~kPathClosed);
    InvalidateBBox();
}

Group* Path::SplitLongPath() {
    using namespace pathsplitlong_detail;
    OPtr<Group> group(NewGroup());
    group->SetParent(GetParent());
    const int16_t n = count_;
    MName* fillKey = PropKey(Key::kFill);
    MName* strokeKey = PropKey(Key::kStroke);
    if (n == 0) {
    } else if (IsClosed() || n <= kLongPath) {
        // A closed path of 2500 points gives 2500 / 800 + 1 = 4 strips.
        const int32_t pieces = n <= kLongPath ? 1 : n / kRunLength + 1;
        // An outline that does not cross itself fills the same under either rule, so even-odd is
        // kept just where it matters.
        const bool evenOdd = IsEvenOdd() && !IsSimpleOutline();
        auto finish = [&](Element* piece) {
            if (PropLst* list = GetAttrList())
                piece->SetAttrList(static_cast<PropLst*>(list->Clone()));
            if (Object* fill = GetAttr(fillKey))
                piece->SetAttr(fillKey, fill->Clone());
            // The strips' cut edges are not part of the outline, and a stroke would draw them.
            if (pieces > 1)
                piece->RemoveAttr(strokeKey);
            piece->SetEvenOdd(evenOdd);
            AddPiece(group.get(), piece);
        };
        if (pieces == 1) {
            OPtr<Path> copy(static_cast<Path*>(Clone()));
            finish(copy.get());
        } else {
            // Vertical strips of the control box, each intersected with the
            // path by the path-geometry library.
            const FixedRect box = ControlBox(this);
            const int64_t width = static_cast<int64_t>(box.x1) - box.x0;
            PHandle* source = nullptr;
            try {
                source = ElemToPHandlePlain(this, nullptr);
                for (int32_t k = 0; k < pieces; ++k) {
                    // One strip's right edge comes from the same formula as the next one's left,
                    // so rounding leaves no gap. The product is formed in 64 bits. The extra unit
                    // on the outer sides keeps the cutter's edges off the outline's extremes.
                    FixedRect strip{static_cast<Fixed>(box.x0 + width * k / pieces), box.y0 - kFixedOne,
                                    static_cast<Fixed>(box.x0 + width * (k + 1) / pieces), box.y1 + kFixedOne};
                    if (k == 0)
                        strip.x0 -= kFixedOne;
                    if (k == pieces - 1)
                        strip.x1 += kFixedOne;
                    OPtr<Path> rect(NewRectPath(strip));
                    PHandle* cutter = ElemToPHandlePlain(rect.get(), nullptr);
                    PHandle* part = PHandleIntersect(cutter, source, 0);
                    PHandleFree(cutter);
                    Element* piece = nullptr;
                    if (part)
                        PHandleToElemsExact(part, nullptr, &piece);
                    if (part)
                        PHandleFree(part);
                    if (piece) {
                        OPtr<Element> held(piece);
                        piece->Release();
                        finish(piece);
                    }
                }
                PHandleFree(source);
            } catch (...) {
                // An exception may leave the source, a cutter or a part allocated, so one call
                // covers them all.
                PHandleFreeAll();
                throw;
            }
        }
    } else {
        // Runs of at most 800 points sharing their end points; the last run
        // takes the rest when at most 1000 are left.
        int16_t flatness = 0;
        AccessFlatness(&flatness, true);
        Object* stroke = GetAttr(strokeKey);
        int32_t start = 0;
        while (start < n - 1) {
            // end is exclusive. With 2000 points the runs are 0-799, 799-1598 and 1598-1999, which
            // is 800, 800 and 402 points.
            int32_t end = n - start <= kLongPath ? n : start + kRunLength;
            NewGuard<Path> run(NewPath());
            if (PropLst* list = GetAttrList())
                run->SetAttrList(static_cast<PropLst*>(list->Clone()));
            run->SetPathFlags(static_cast<uint16_t>(pathFlags_ & ~(kPathClosed | kPathFillOpen)));
            run->AccessFlatness(&flatness, false);
            run->RemoveAttr(fillKey);
            if (stroke)
                run->SetAttr(strokeKey, stroke->Clone());
            for (int32_t i = start; i < end; ++i)
                run->AppendPoint(Points()[i]);
            Path* piece = run.Hand();
            AddPiece(group.get(), piece);
            // The next run repeats this one's last point; otherwise the segment between them would
            // be lost.
            start = end - 1;
        }
    }
    // The added reference outlives the local pointer, so the caller has to release the group.
    group->Retain();
    return group.get();
}

}  // namespace iw
