#include "tools/MagnifyTool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TrkDisp.h"
#include "Win/View/ViewCommands.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(MagnifyTool);

namespace magnifytool_detail {

struct MagnifyToolState : RuntimeState {
    OPtr<MagnifyTool> tool;
};

MagnifyToolState& TheState() {
    return Runtime::Get().State<MagnifyToolState>();
}

void Keep(MCursor*& slot, MCursor* cursor) {
    RetainObj(cursor);
    ReleaseObj(std::exchange(slot, cursor));
}

}  // namespace magnifytool_detail

MagnifyTool::MagnifyTool(const MagnifyTool& other)
    : Tool(other), magnify_(other.magnify_), demagnify_(other.demagnify_), nomagnify_(other.nomagnify_) {
    RetainObj(magnify_);
    RetainObj(demagnify_);
    RetainObj(nomagnify_);
}

MagnifyTool::~MagnifyTool() {
    ReleaseObj(std::exchange(magnify_, nullptr));
    ReleaseObj(std::exchange(demagnify_, nullptr));
    ReleaseObj(std::exchange(nomagnify_, nullptr));
}

Object* MagnifyTool::Init(int32_t classId) {
    using namespace magnifytool_detail;
    MagnifyToolState& state = TheState();
    if (classId == classid::kMagnifyTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> in(LoadToolCursorQuietly("magnify"));
    OPtr<MCursor> out(LoadToolCursorQuietly("demagnify"));
    OPtr<MCursor> none(LoadToolCursorQuietly("nomagnify"));
    Keep(magnify_, in.get());
    Keep(demagnify_, out.get());
    Keep(nomagnify_, none.get());
    SetDefaultCursor(magnify_);
    return self;
}

bool MagnifyTool::AtZoomEnd(GrafView* view, bool zoomOut) {
    if (!view)
        return false;
    const Fixed zoom = view->GetZoom();
    return zoomOut ? zoom <= GrafView::ZoomTableValue(GrafView::ZoomFirstIndex())
                   : zoom >= GrafView::ZoomTableValue(GrafView::ZoomLastIndex());
}

MCursor* MagnifyTool::ChooseCursor(GrafView* view, int32_t modifiers) const {
    const bool out = (modifiers & kToolModZoomOut) != 0;
    if (AtZoomEnd(view, out))
        return nomagnify_;
    return out ? demagnify_ : magnify_;
}

GrafView* MagnifyTool::ActiveView(DocMan* doc) const {
    if (doc)
        if (auto* active = ObjectCast<GrafView>(doc->GetValue("ActiveView")))
            return active;
    if (view_)
        return view_;
    DocMan* current = GetCurrentDocMan();
    return current ? ObjectCast<GrafView>(current->GetValue("ActiveView")) : nullptr;
}

MCursor* MagnifyTool::GetCursor() {
    if (MCursor* chosen = ChooseCursor(ActiveView(nullptr), GetTrackModifiers()))
        SetDefaultCursor(chosen);
    return Tool::GetCursor();
}

Tool* MagnifyTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    view_ = view;
    return this;
}

int32_t MagnifyTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    GrafView* view = ActiveView(doc);
    MCursor* chosen = ChooseCursor(view, GetTrackModifiers());
    if (chosen && chosen != defaultCursor_) {
        if (view && view->GetViewAide())
            view->GetViewAide()->SetToolCursor(chosen);
        SetDefaultCursor(chosen);
    }
    return Tool::TrackMove(x, y, doc);
}

bool MagnifyTool::IsDrag(Fixed pixels) const {
    const int64_t limit = int64_t{pixels} * pixelSize_;
    return std::llabs(int64_t{current_.x} - start_.x) > limit || std::llabs(int64_t{current_.y} - start_.y) > limit;
}

void MagnifyTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    GrafView* target = ActiveView(doc);
    if (!target)
        target = view;
    const bool out = (modifiers_ & kToolModZoomOut) != 0;
    const int32_t direction = out ? -1 : 1;
    if (target) {
        if (IsDrag(kZoomClickPixels)) {
            const FixedRect rect{std::min(start_.x, current_.x), std::min(start_.y, current_.y),
                                 std::max(start_.x, current_.x), std::max(start_.y, current_.y)};
            target->ZoomTo(true, rect, current_, direction);
        } else if (modifiers_ & kToolModRightZoom) {
            if (target->GetZoom() == kFixedOne)
                target->ZoomToObject(nullptr);
            else
                target->ZoomTo(false, FixedRect{}, current_, 0);
        } else if (!AtZoomEnd(target, out)) {
            // At the end of the table a step would only move the view to
            // the click point; the "nomagnify" cursor says nothing happens.
            target->ZoomTo(false, FixedRect{}, current_, (modifiers_ & kToolModZoomStep) ? 100 * direction : direction);
        }
    }
    RepublishActiveTool();
    StopBusyIndicator();
}

void MagnifyTool::TrackCleanup() {
    GrafView* target = view_;
    view_ = nullptr;
    if (!target || !(modifiers_ & 0x1) || !IsDrag(2))
        return;
    ViewCommands commands(target, target->GetViewAide());
    commands.NewCustomView();
}

void MagnifyTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    const FixedRect rect{std::min(start_.x, current_.x), std::min(start_.y, current_.y),
                         std::max(start_.x, current_.x), std::max(start_.y, current_.y)};
    env->FrameRect(rect, 0, false);
}

void MagnifyTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    display->ShowRect(current_.x, current_.y, std::abs(current_.x - start_.x), std::abs(current_.y - start_.y));
}

MagnifyTool* GetMagnifyToolInstance() {
    OPtr<MagnifyTool>& slot = magnifytool_detail::TheState().tool;
    if (!slot) {
        OPtr<MagnifyTool> tool(NewToolObject<MagnifyTool>());
        tool->Init(classid::kMagnifyTool);
        slot = tool;
    }
    return slot.get();
}

static Tool* MagnifyToolGetter() {
    return GetMagnifyToolInstance();
}

IW_REGISTER_TOOL_GETTER(classid::kMagnifyTool, MagnifyToolGetter);

}  // namespace iw
