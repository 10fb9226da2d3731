#include "tools/ToolInstances.h"

#include <map>
#include <utility>

#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/MCursor.h"
#include "tools/PageTool.h"
#include "Core/Props/Prefs.h"
#include "Win/View/Rulers.h"
#include "Win/View/TrkDisp.h"

namespace iw {

namespace toolinstances_detail {

struct ToolRow {
    int32_t command;
    const char* name;
    int32_t classId;
};

// The tool of each tool command; tools without a class id of their own
// are plain Tool objects under their name.
constexpr ToolRow kToolRows[] = {
    {621, "SelectTool", classid::kSelectTool},   {622, "TextTool", classid::kTool},
    {623, "RectTool", classid::kRectTool},       {624, "NGonTool", classid::kNGonTool},
    {625, "OvalTool", classid::kOvalTool},       {626, "LineTool", classid::kLineTool},
    {627, "InkwrightTool", classid::kInkwrightTool}, {628, "BezierTool", classid::kBezierTool},
    {629, "KnifeTool", classid::kKnifeTool},     {630, "PointTool", classid::kTool},
    {631, "FreeTool", classid::kFreeTool},       {632, "CropTool", classid::kTool},
    {633, "RotateTool", classid::kRotateTool},   {634, "ReflectTool", classid::kReflectTool},
    {635, "ScaleTool", classid::kTool},          {636, "SkewTool", classid::kTool},
    {637, "TraceTool", classid::kTraceTool},     {638, "MagnifyTool", classid::kTool},
    {639, "LassoTool", classid::kLassoTool},     {640, "PageTool", classid::kPageTool},
    {641, "GridTool", classid::kTool},           {801, "PrintAreaTool", classid::kPrintAreaTool},
    {802, "SubSelectTool", classid::kSubSelectTool}, {803, "HandTool", classid::kHandTool},
};

struct ToolState : RuntimeState {
    std::map<int32_t, OPtr<Tool>> tools;
};
ToolState& TheToolState() {
    return Runtime::Get().State<ToolState>();
}

const ToolRow* FindRow(int32_t id) {
    for (const ToolRow& row : kToolRows)
        if (row.command == id)
            return &row;
    return nullptr;
}

}  // namespace toolinstances_detail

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

Object* GetToolForCommand(int32_t id) {
    const toolinstances_detail::ToolRow* row = toolinstances_detail::FindRow(id);
    if (!row)
        return nullptr;
    if (id == 621)
        return SharedPointerTool();
    if (id == 640)
        return GetPageTool();  // docwin: the page tool keeps its page selection
    OPtr<Tool>& slot = toolinstances_detail::TheToolState().tools[id];
    if (!slot) {
        slot = NewObject<Tool>();
        slot->SetTool(row->classId, row->name);
    }
    return slot.get();
}

std::string_view ToolNameForCommand(int32_t id) {
    const toolinstances_detail::ToolRow* row = toolinstances_detail::FindRow(id);
    return row ? std::string_view(row->name) : std::string_view();
}

}  // namespace iw
