#include "Win/View/Tool.h"

#include <utility>

#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/Rulers.h"
#include "Win/View/TrkDisp.h"

namespace iw {

namespace tool_detail {

struct ToolSourceState : RuntimeState {
    ToolCommandSource source = nullptr;
};

}  // namespace tool_detail

IW_REGISTER_CLASS(Tool);

Tool::~Tool() {
    ReleaseObj(std::exchange(defaultCursor_, nullptr));
    ReleaseObj(std::exchange(hoverCursor_, nullptr));
    ReleaseObj(std::exchange(trackCursor_, nullptr));
}

bool SmartCursorsOn() {
    return !GetPrefValue("DoSmartCursors") || GetPrefBool("DoSmartCursors");
}

MCursor* Tool::GetCursor() {
    if (!SmartCursorsOn())
        return defaultCursor_;
    if (trackCursor_)
        return trackCursor_;
    return hoverCursor_ ? hoverCursor_ : defaultCursor_;
}

void Tool::ShowRulerPosition(RulerMgr* rulers, int16_t) {
    if (rulers)
        rulers->SetCursorMarks(current_.x, current_.y);
}

void Tool::UpdateTrackDisplay(TrkDisp* display, int16_t) {
    if (display)
        display->ShowPoint(current_.x, current_.y);
}

void Tool::SetDefaultCursor(MCursor* cursor) {
    RetainObj(cursor);
    ReleaseObj(std::exchange(defaultCursor_, cursor));
}

void Tool::SetHoverCursor(MCursor* cursor) {
    if (!SmartCursorsOn())
        return;
    RetainObj(cursor);
    ReleaseObj(std::exchange(hoverCursor_, cursor));
}

bool Tool::SetTrackCursor(MCursor* cursor) {
    if (!SmartCursorsOn())
        return false;
    RetainObj(cursor);
    ReleaseObj(std::exchange(trackCursor_, cursor));
    return true;
}

void SetToolCommandSource(ToolCommandSource source) {
    Runtime::Get().State<tool_detail::ToolSourceState>().source = source;
}

Object* ToolForCommand(int32_t id) {
    ToolCommandSource source = Runtime::Get().State<tool_detail::ToolSourceState>().source;
    return source ? source(id) : nullptr;
}

}  // namespace iw
