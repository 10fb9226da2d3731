#include "tools/LineTool.h"

#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/ConstrainPoint.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "tools/PerspectivePointSnap.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(LineTool);

namespace linetool_detail {

struct LineToolState : RuntimeState {
    OPtr<LineTool> tool;
};

LineToolState& TheState() {
    return Runtime::Get().State<LineToolState>();
}

constexpr int32_t kLineSnap = 0x4F;

PathPoint LinePoint(FixedPoint p) {
    PathPoint point;
    point.kind = 0;
    point.marks = 0;
    point.handleModes = kHandlesAutomatic;
    point.anchor = point.in = point.out = p;
    return point;
}

}  // namespace linetool_detail

LineTool::LineTool(const LineTool& other) : Tool(other), centreCursor_(other.centreCursor_) {
    RetainObj(centreCursor_);
}

LineTool::~LineTool() {
    ReleaseObj(std::exchange(centreCursor_, nullptr));
}

Object* LineTool::Init(int32_t classId) {
    OPtr<LineTool>& slot = linetool_detail::TheState().tool;
    if (slot && slot.get() != this)
        return slot.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
    SetDefaultCursor(cross.get());
    MCursor* centre = LoadToolCursorQuietly("drawcenter");
    RetainObj(centre);
    ReleaseObj(std::exchange(centreCursor_, centre));
    ReleaseObj(ExchangeTrackCursor(nullptr));
    return self;
}

void LineTool::UpdateTrackCursor() {
    SetTrackCursor((modifiers_ & kToolModFromCentre) ? centreCursor_ : nullptr);
}

Tool* LineTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    const Fixed pixel = view && view->GetPixelSize() > 0 ? view->GetPixelSize() : kFixedOne;
    if (doc && !SnapToPerspectiveGrid(doc, &p, pixel * snapDistance_))
        doc->SnapPoint(&p, pixel, linetool_detail::kLineSnap);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    gridSnapped_ = false;
    UpdateTrackCursor();
    return this;
}

int32_t LineTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    const bool onGrid = doc && SnapToPerspectiveGrid(doc, &p, SnapTolerance());
    if (doc && !onGrid)
        doc->SnapPoint(&p, pixelSize_, linetool_detail::kLineSnap);
    const int32_t word = Tool::TrackMove(p.x, p.y, doc);
    // A point the perspective grid took stays on it.
    gridSnapped_ = onGrid;
    if ((modifiers_ & kToolModConstrain) && !onGrid)
        current_ = ConstrainPoint(start_, current_);
    UpdateTrackCursor();
    return word;
}

void LineTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    // The base snaps with the hover request.
    Tool::Hover(x, y, doc, view, env);
    UpdateTrackCursor();
}

void LineTool::ModifiersChanged() {
    prevModifiers_ = modifiers_;
    modifiers_ = GetTrackModifiers();
    UpdateTrackCursor();
}

void LineTool::LineEnds(FixedPoint* first, FixedPoint* second) const {
    FixedRect r{};
    ConstrainDragRectMin(start_, previous_, current_, false, false, false, (modifiers_ & kToolModFromCentre) != 0, &r,
                         nullptr, 0);
    const bool startLeft = start_.x <= current_.x;
    const bool startTop = start_.y <= current_.y;
    *first = FixedPoint{startLeft ? r.x0 : r.x1, startTop ? r.y0 : r.y1};
    *second = FixedPoint{startLeft ? r.x1 : r.x0, startTop ? r.y1 : r.y0};
}

void LineTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    FixedPoint a{}, b{};
    LineEnds(&a, &b);
    env->MoveTo(a);
    env->LineTo(b);
    env->StrokePath();
}

void LineTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    if (doc && !(current_ == start_)) {
        if ((modifiers_ & kToolModConstrain) && !gridSnapped_)
            current_ = ConstrainPoint(start_, current_);
        FixedPoint a{}, b{};
        LineEnds(&a, &b);
        try {
            NewGuard<Path> path(NewPath());
            OPtr<PropLst> attrs;
            if (Block* block = doc->AccessBlock())
                if (PropLst* defaults = block->GetPropLst())
                    attrs = static_cast<PropLst*>(defaults->Clone());
            path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, attrs.get());
            path->InsertPoint(0, linetool_detail::LinePoint(a), false);
            path->InsertPoint(1, linetool_detail::LinePoint(b), true);
            OPtr<Path> hold(path.Hand());
            RunElementCommand(CommandName(kLineCommandItem), doc, hold.get());
        } catch (const ExceptionRec&) {
            StopBusyIndicator();
            throw;
        }
    }
    StopBusyIndicator();
}

void LineTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (display && mode != kHovering)
        display->ShowDragVector(current_.x, current_.y, start_.x, start_.y);
}

LineTool* GetLineTool() {
    OPtr<LineTool>& slot = linetool_detail::TheState().tool;
    if (!slot) {
        OPtr<LineTool> tool(NewToolObject<LineTool>());
        tool->Init(classid::kLineTool);
        slot = tool;
    }
    return slot.get();
}

static Tool* LineToolGetter() {
    return GetLineTool();
}

IW_REGISTER_TOOL_GETTER(classid::kLineTool, LineToolGetter);

}  // namespace iw
