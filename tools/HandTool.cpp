/*
 * Scrolls a view by the pointer's distance from the press, measured in document coordinates, at
 * each move. One shared tool lives in the Runtime state; GetHandToolInstance makes it, and the
 * registered getter hands it out by class id.
 */
#include "tools/HandTool.h"

#include "Core/Db/DocMan.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/Rulers.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(HandTool);

namespace handtool_detail {

struct HandToolState : RuntimeState {
    OPtr<HandTool> tool;
};

HandToolState& TheState() {
    return Runtime::Get().State<HandToolState>();
}

}  // namespace handtool_detail

Object* HandTool::Init(int32_t classId) {
    handtool_detail::HandToolState& state = handtool_detail::TheState();
    // A second hand tool is left without setup here, so callers must go on with the returned
    // object.
    if (classId == classid::kHandTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> hand(LoadToolCursorQuietly("hand"));
    SetDefaultCursor(hand.get());
    return self;
}

Tool* HandTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    view_ = view;
    // Reset at the press and not at the end, so ScrolledBy still answers after the drag.
    scrolled_ = FixedPoint{};
    return this;
}

GrafView* HandTool::ViewToScroll(DocMan* doc) const {
    // The document's active view when it has one, else the view pressed in.
    if (doc)
        if (auto* active = ObjectCast<GrafView>(doc->GetValue("ActiveView")))
            return active;
    return view_;
}

int32_t HandTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = Tool::TrackMove(x, y, doc);
    // Grabbed at x 100 with the pointer now at 130, the view scrolls by 30. The pointer is then
    // over 100 again, so the next difference holds only new motion and start_ can stay fixed.
    const Fixed dx = current_.x - start_.x;
    const Fixed dy = current_.y - start_.y;
    if (GrafView* view = ViewToScroll(doc); view && (dx != 0 || dy != 0)) {
        view->ScrollBy(dx, dy);
        scrolled_.x += dx;
        scrolled_.y += dy;
    }
    return word;
}

void HandTool::TrackEnd(DocMan* doc, GrafView* view) {
    Tool::TrackEnd(doc, view);
    // The pointer is not owned and must not outlast the drag.
    view_ = nullptr;
}

void HandTool::ShowRulerPosition(RulerMgr* rulers, int16_t mode) {
    if (mode == kBegun) {
        if (rulers)
            rulers->EraseMarks();
        return;
    }
    if (mode == kMoving)
        return;
    Tool::ShowRulerPosition(rulers, mode);
}

HandTool* GetHandToolInstance() {
    OPtr<HandTool>& slot = handtool_detail::TheState().tool;
    if (!slot) {
        OPtr<HandTool> tool(NewToolObject<HandTool>());
        // Init runs while the slot is still empty, so it cannot answer another tool.
        tool->Init(classid::kHandTool);
        slot = tool;
    }
    return slot.get();
}

static Tool* HandToolGetter() {
    return GetHandToolInstance();
}

IW_REGISTER_TOOL_GETTER(classid::kHandTool, HandToolGetter);

}  // namespace iw
