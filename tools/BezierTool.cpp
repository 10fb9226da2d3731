/*
 * Turns the drag after a pen click into the anchor and two handles of one tracked point.
 * TrackBegin copies that point into document space, TrackMove follows the pointer and calls
 * UpdateHandles, and DrawFeedback and TrackEnd bring the result back into the working copy through
 * OwnSpacePoint. The low twelve bits of part_ hold the one-based point number and the next four
 * the kind of drag, so 0x3002 means point index 1 with kind 3.
 */
#include "tools/BezierTool.h"

#include <cmath>
#include <cstdlib>

#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/ConstrainPoint.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/TrkDisp.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(BezierTool);

namespace beziertool_detail {

struct BezierToolState : RuntimeState {
    OPtr<BezierTool> tool;
};

BezierToolState& TheState() {
    return Runtime::Get().State<BezierToolState>();
}

FixedPoint Map(const FixedMatrix& m, FixedPoint p) {
    return (m.flags & kMtxIdentity) ? p : MtxTransformPoint(m, p.x, p.y);
}

FixedPoint Offset(FixedPoint p, Fixed dx, Fixed dy) {
    return FixedPoint{p.x + dx, p.y + dy};
}

// Halves both components (arithmetic shift) until each lies in
// (-bound, bound]; answers the number of halvings.
int ReduceHandleVector(Fixed* x, Fixed* y) {
    // Both components are shifted together, which keeps the direction apart from the bits shifted
    // out: (30000, 8000) becomes (15000, 4000) with one halving. With both components at the bound
    // of 23169 the length is about 32766, still below 32768.
    int shifts = 0;
    while (*x <= -kBezierHandleBound || *x > kBezierHandleBound || *y <= -kBezierHandleBound ||
           *y > kBezierHandleBound) {
        *x >>= 1;
        *y >>= 1;
        ++shifts;
    }
    return shifts;
}

Fixed RoundToFixed(double v) {
    return static_cast<Fixed>(std::llround(v));
}

}  // namespace beziertool_detail

Object* BezierTool::Init(int32_t classId) {
    OPtr<BezierTool>& slot = beziertool_detail::TheState().tool;
    // While the shared slot is empty, as it is during GetBezierTool, the tool sets itself up; once
    // another tool holds the slot, that one is answered and this object stays uninitialised.
    if (slot && slot.get() != this)
        return slot.get();
    Object* self = PathTool::Init(classId);
    SetDefaultCursor(GetModeCursor(kPenModeContinue));
    return self;
}

int16_t BezierTool::NewPointKind(int32_t modifiers) {
    return (modifiers & kPenModAltRight) ? 1 : 3;
}

Tool* BezierTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace beziertool_detail;
    if (!PathTool::TrackBegin(x, y, doc, clickInfo, view))
        return nullptr;
    singleHandle_ = false;
    if (work_ && (modifiers_ & kToolModConstrain) && !(current_ == start_)) {
        // A Shift click places the new point on the constrained position.
        TransformRecord move = DragTransform(current_);
        work_->Transform(move, part_ & 0xFFF, modifiers_);
    }
    const int16_t index = static_cast<int16_t>((part_ & 0xFFF) - 1);
    if (work_ && part_ != 0 && index >= 0 && index < work_->GetPointCount()) {
        PathPoint p;
        work_->AccessPoint(index, &p, true);
        FixedMatrix toPage = kIdentityMatrix;
        work_->GetMatrix(&toPage, nullptr, true);
        anchor_ = Map(toPage, p.anchor);
        in_ = Map(toPage, p.in);
        out_ = Map(toPage, p.out);
        typeToWrite_ = p.kind;
    } else {
        anchor_ = in_ = out_ = current_;
        typeToWrite_ = (modifiers_ & kPenModAltRight) ? 1 : 0;
    }
    // The drag is measured from the anchor, not from where the button went down, so a press
    // slightly off the point does not shift it.
    start_ = previous_ = current_ = anchor_;
    // Taken before reference_ can be replaced by the anchor below; UpdateHandles needs the old
    // value for the arrival direction and for moving the point.
    referenceAtDown_ = reference_;
    const int32_t kind = (part_ >> 12) & 0xF;
    // A handle is constrained around its own anchor from the first motion
    // on (each handle update makes the anchor the reference).
    if (kind >= 1 && kind <= 4)
        reference_ = anchor_;
    // The pointer counts as sitting on the anchor here, so without modifiers the forced update
    // pulls the dragged handle onto the anchor and leaves the opposite one as it was.
    if (kind == 1 || kind == 2)
        UpdateHandles(true);
    return this;
}

int32_t BezierTool::TrackMove(Fixed x, Fixed y, DocMan*) {
    const int32_t word = GetTrackModifiers();
    previous_ = current_;
    current_ = FixedPoint{x, y};
    state_ = kMoving;
    prevModifiers_ = modifiers_;
    modifiers_ = word;
    if (modifiers_ & kToolModConstrain)
        current_ = ConstrainPoint(reference_, current_);
    const Fixed tolerance = SnapTolerance();
    // The differences are taken in 64 bits so that distant points cannot overflow. Going back to
    // the start does not clear moved_ here, so the release still writes the point.
    if (std::llabs(static_cast<int64_t>(current_.x) - start_.x) > tolerance ||
        std::llabs(static_cast<int64_t>(current_.y) - start_.y) > tolerance) {
        moved_ = true;
        changed_ = true;
    }
    if (part_ != 0)
        UpdateHandles(false);
    if (mode_ == kPenModeRetract || mode_ == kPenModeDelete) {
        // The click edits handles now and neither retracts nor deletes.
        mode_ = kPenModeEditHandle;
        SetTrackCursor(GetModeCursor(kPenModeEditHandle));
    }
    return word;
}

// Chooses from the modifiers how the handles follow, then the point type to write: 1 along the
// arrival direction, 0 for a corner, 2 for aligned handles, or the present type when the whole
// point moves. Unless forced, it changes nothing until the pointer has left the tolerance.
void BezierTool::UpdateHandles(bool force) {
    using namespace beziertool_detail;
    if (!force && !moved_)
        return;
    const int32_t k = (part_ >> 12) & 0xF;
    const int16_t i = static_cast<int16_t>((part_ & 0xFFF) - 1);
    int16_t type = 2;
    bool alongSegment = false;
    bool movePoint = false;
    const Fixed dx = current_.x - previous_.x;
    const Fixed dy = current_.y - previous_.y;
    bool mirror = false;
    // The first update after the single-handle modifier is let go comes here whatever the other
    // modifiers say, so the opposite handle is realigned once before they count again.
    if (singleHandle_ && !(modifiers_ & kBezierModOneHandle)) {
        singleHandle_ = false;
        mirror = true;
    } else if (modifiers_ & kPenModAltRight) {
        // Along the direction in which the path arrives at the anchor.
        alongSegment = true;
        const FixedPoint d{anchor_.x - referenceAtDown_.x, anchor_.y - referenceAtDown_.y};
        const FixedPoint v{current_.x - anchor_.x, current_.y - anchor_.y};
        const Fixed h = ProjectedLength(kFixedOne, v, d);
        FixedPoint handle = anchor_;
        const double length = std::hypot(static_cast<double>(d.x), static_cast<double>(d.y));
        // With d = (3, 4) and h = 10 the handle lands at the anchor plus (6, 8). A zero d, or an h
        // of zero or less, leaves it on the anchor.
        if (length > 0 && h > 0)
            handle = FixedPoint{RoundToFixed(anchor_.x + d.x / length * h), RoundToFixed(anchor_.y + d.y / length * h)};
        if (i == 0) {
            in_ = handle;
            out_ = anchor_;
        } else {
            out_ = handle;
            in_ = anchor_;
        }
        type = 1;
        reference_ = anchor_;
    } else if (modifiers_ & kBezierModMovePoint) {
        movePoint = true;
        anchor_ = Offset(anchor_, dx, dy);
        in_ = Offset(in_, dx, dy);
        out_ = Offset(out_, dx, dy);
        type = static_cast<int16_t>(typeToWrite_ & 0xF);
    } else if (modifiers_ & kBezierModOneHandle) {
        FixedPoint& handle = (k == 1 || k == 3) ? out_ : in_;
        handle = Offset(handle, dx, dy);
        type = 0;
        singleHandle_ = true;
    } else {
        mirror = true;
    }
    // Odd kinds drag the outgoing handle, even ones the incoming. Kind 0 has no dragged handle, so
    // nothing moves.
    if (mirror && k >= 1 && k <= 4) {
        const bool outDragged = k == 1 || k == 3;
        FixedPoint& dragged = outDragged ? out_ : in_;
        FixedPoint& opposite = outDragged ? in_ : out_;
        dragged = current_;
        Fixed vx = dragged.x - anchor_.x;
        Fixed vy = dragged.y - anchor_.y;
        const int shifts = ReduceHandleVector(&vx, &vy);
        // With the anchor at (10, 10) and the dragged handle at (14, 12), the symmetric opposite
        // goes to (6, 8). An aligned opposite of length 5, facing a drag of (10, 0) from the
        // anchor, ends at (-5, 0) from it; one lying on the anchor has length 0 and stays there.
        if (k == 3 || k == 4) {
            // A symmetric pair: the opposite handle as long as the dragged
            // one (the reduced vector scaled back).
            const double scale = std::ldexp(1.0, shifts);
            opposite = FixedPoint{RoundToFixed(anchor_.x - vx * scale), RoundToFixed(anchor_.y - vy * scale)};
        } else if (vx != 0 || vy != 0) {
            // Aligned: the opposite handle keeps its own length.
            const double own = std::hypot(static_cast<double>(opposite.x) - anchor_.x,
                                          static_cast<double>(opposite.y) - anchor_.y);
            const double v = FixedToDouble(FixedVectorLength(vx, vy)) * 65536.0;
            if (v > 0)
                opposite = FixedPoint{RoundToFixed(anchor_.x - vx * own / v), RoundToFixed(anchor_.y - vy * own / v)};
        }
    }
    // Without handles there is nothing to align, so the point becomes a corner; the
    // arrival-direction case keeps type 1 even when its handle has no length.
    if (!alongSegment && in_ == anchor_ && out_ == anchor_)
        type = 0;
    typeToWrite_ = static_cast<int16_t>((typeToWrite_ & ~0xF) | type);
    // Shift constrains the next motion around this point: the anchor while a handle is dragged,
    // but the reference from the press when the point itself moves, because the anchor then
    // travels with the pointer.
    reference_ = (k == 0 || movePoint) ? referenceAtDown_ : anchor_;
}

// Starts from the stored point so that fields not set here survive. It needs work_, which both
// callers test first.
PathPoint BezierTool::OwnSpacePoint() const {
    using namespace beziertool_detail;
    FixedMatrix fromPage = kIdentityMatrix;
    work_->GetMatrix(nullptr, &fromPage, true);
    PathPoint p;
    const int16_t index = static_cast<int16_t>((part_ & 0xFFF) - 1);
    if (index >= 0 && index < work_->GetPointCount())
        p = work_->Points()[index];
    p.kind = typeToWrite_;
    p.anchor = Map(fromPage, anchor_);
    p.in = Map(fromPage, in_);
    p.out = Map(fromPage, out_);
    return p;
}

void BezierTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || !work_ || part_ == 0)
        return;
    try {
        // The point goes into the working copy (its automatic neighbours
        // follow); the picture is drawn here, the same for the same state,
        // so that drawing it again in invert mode takes it off exactly.
        // (MovePointTo's own drawing follows the selection marks shown in
        // the window, which a working copy does not have.)
        work_->MovePointTo(OwnSpacePoint(), part_, nullptr);
        const int16_t index = static_cast<int16_t>((part_ & 0xFFF) - 1);
        OPtr<Path> piece(NewPath());
        const int16_t prev = work_->PrevPointIndex(index), next = work_->NextPointIndex(index);
        if (prev >= 0)
            piece->AppendPoint(work_->Points()[prev]);
        piece->AppendPoint(work_->Points()[index]);
        if (next >= 0 && next != prev)
            piece->AppendPoint(work_->Points()[next]);
        FixedMatrix toPage = kIdentityMatrix;
        work_->GetMatrix(&toPage, nullptr, true);
        if (piece->GetPointCount() > 1)
            env->FramePath(piece.get(), (toPage.flags & kMtxIdentity) ? nullptr : &toPage, 1);
        if (!(in_ == anchor_))
            env->DrawLine(anchor_, in_);
        if (!(out_ == anchor_))
            env->DrawLine(anchor_, out_);
    } catch (const ExceptionRec&) {
        // A failed band leaves the track going.
    }
}

void BezierTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    if (work_ && part_ != 0 && moved_) {
        const PathPoint p = OwnSpacePoint();
        // The point is written before the ends are compared, since this drag may be what brings
        // them together.
        work_->SetPointAt(p.kind, p.anchor, p.in, p.out, part_);
        work_->CloseIfEndsMeet(SnapTolerance());
    }
    if (!moved_)
        ApplyClickAction(current_, false);
    Commit(doc);
}

void BezierTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    PathTool::UpdateTrackDisplay(display, mode);
    if (display && mode != kHovering)
        display->ShowDragVector(current_.x, current_.y, start_.x, start_.y);
}

BezierTool* GetBezierTool() {
    OPtr<BezierTool>& slot = beziertool_detail::TheState().tool;
    if (!slot) {
        OPtr<BezierTool> tool(NewToolObject<BezierTool>());
        tool->Init(classid::kBezierTool);
        slot = tool;
    }
    return slot.get();
}

static Tool* BezierToolGetter() {
    return GetBezierTool();
}

IW_REGISTER_TOOL_GETTER(classid::kBezierTool, BezierToolGetter);

}  // namespace iw
