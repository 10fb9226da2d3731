#include "tools/ToolInstances.h"

#include "tools/MutantTool.h"
#include "tools/CommandPalette.h"

#include "tools/PointerTool.h"
#include "tools/RulerTool.h"
#include "tools/TextTool.h"

#include <map>
#include <utility>

#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "tools/GuideTools.h"
#include "tools/OriginTool.h"
#include "tools/PageTool.h"
#include "Win/View/Rulers.h"
#include "Win/View/IWWindow.h"

namespace iw {

namespace toolinstances_detail {

// The table is searched by command and by class, and the first match wins. A command or class
// should therefore stand in one row only.
struct ToolRow {
    int32_t command;
    const char* name;
    int32_t classId;
};

// The tool of each tool command, with its class.
constexpr ToolRow kToolRows[] = {
    {621, "SelectTool", classid::kSelectTool},   {622, "TextTool", classid::kTextTool},
    {623, "RectTool", classid::kRectTool},       {624, "NGonTool", classid::kNGonTool},
    {625, "OvalTool", classid::kOvalTool},       {626, "LineTool", classid::kLineTool},
    {627, "InkwrightTool", classid::kInkwrightTool}, {628, "BezierTool", classid::kBezierTool},
    {629, "KnifeTool", classid::kKnifeTool},     {630, "PointTool", classid::kPointTool},
    {631, "FreeTool", classid::kFreeTool},       {632, "CropTool", classid::kCropTool},
    {633, "RotateTool", classid::kRotateTool},   {634, "ReflectTool", classid::kReflectTool},
    {635, "ScaleTool", classid::kScaleTool},          {636, "SkewTool", classid::kSkewTool},
    {637, "TraceTool", classid::kTraceTool},     {638, "MagnifyTool", classid::kMagnifyTool},
    {639, "LassoTool", classid::kLassoTool},     {640, "PageTool", classid::kPageTool},
    {641, "GridTool", classid::kGridTool},           {801, "PrintAreaTool", classid::kPrintAreaTool},
    {802, "SubSelectTool", classid::kSubSelectTool}, {803, "HandTool", classid::kHandTool},
};

struct ToolState : RuntimeState {
    std::map<int32_t, OPtr<ToolStandIn>> standIns;
};

// The getters of the built tools: code, the same for every run.
std::map<int32_t, ToolGetter>& Getters() {
    // A static inside the function is built on the first call. Registrations from the static
    // initialisers of other source files therefore work in whatever order they run.
    static std::map<int32_t, ToolGetter> getters;
    return getters;
}
ToolState& TheToolState() {
    return Runtime::Get().State<ToolState>();
}

// The ids have a gap (641 is followed by 801), so a row cannot be found by subtracting 621.
const ToolRow* FindRow(int32_t id) {
    for (const ToolRow& row : kToolRows)
        if (row.command == id)
            return &row;
    return nullptr;
}

// The tools of this folder as their classes' singletons.
[[maybe_unused]] const bool kBuiltToolsRegistered = [] {
    // Only the function is stored here; the tool itself is asked for when the getter is called.
    // The lambda supplies the exact Tool* return type that ToolGetter needs.
    RegisterToolGetter(classid::kPageTool, []() -> Tool* { return GetPageTool(); });
    RegisterToolGetter(classid::kHorzGuideTool, []() -> Tool* { return GetHorzGuideTool(); });
    RegisterToolGetter(classid::kVertGuideTool, []() -> Tool* { return GetVertGuideTool(); });
    RegisterToolGetter(classid::kOriginTool, []() -> Tool* { return GetOriginTool(); });
    return true;
}();

}  // namespace toolinstances_detail

// A second registration for a class replaces the first.
bool RegisterToolGetter(int32_t classId, ToolGetter getter) {
    if (!getter)
        return false;
    toolinstances_detail::Getters()[classId] = getter;
    return true;
}

ToolGetter FindToolGetter(int32_t classId) {
    const auto& getters = toolinstances_detail::Getters();
    const auto it = getters.find(classId);
    return it == getters.end() ? nullptr : it->second;
}

Tool* GetToolOfClass(int32_t classId) {
    if (ToolGetter getter = FindToolGetter(classId))
        return getter();
    const MetaClass* record = GetClassRecord(classId);
    if (!record || !record->IsKindOf(classid::kTool))
        return nullptr;
    // The entry is created only after the class check, so an id that is no tool class leaves
    // nothing in the map. The reference stays valid even if other entries are added meanwhile.
    OPtr<ToolStandIn>& slot = toolinstances_detail::TheToolState().standIns[classId];
    if (!slot) {
        auto* tool = new ToolStandIn(classId, record->name ? record->name : "Tool");
        // The slot takes hold of the tool before Init runs, so a lookup of the same class from
        // within Init would find this object instead of making another.
        slot = tool;
        tool->Init(classId);
    }
    return slot.get();
}

Tool* GetPointerTool() {
    return GetToolOfClass(classid::kSelectTool);
}

Object* GetToolForCommand(int32_t id) {
    const toolinstances_detail::ToolRow* row = toolinstances_detail::FindRow(id);
    if (!row)
        return nullptr;
    // The pointer tool goes through the application's shared source, which InstallToolServices
    // sets to GetPointerTool.
    if (id == 621)
        return SharedPointerTool();
    return GetToolOfClass(row->classId);
}

// For example, the arrow-editing Bezier class is turned into the Bezier class and gives 628, while
// a guide tool has no row and gives 0.
int32_t ToolCmdIdForClass(int32_t classId) {
    // The arrow-editing tools answer like their bases.
    if (classId == classid::kArrowEditSelectTool)
        classId = classid::kSelectTool;
    else if (classId == classid::kArrowEditBezierTool)
        classId = classid::kBezierTool;
    for (const toolinstances_detail::ToolRow& row : toolinstances_detail::kToolRows)
        if (row.classId == classId)
            return row.command;
    return 0;
}

int32_t ToolStandIn::GetToolCmdId() {
    return ToolCmdIdForClass(classId_);
}

// The view refers to a string literal of the table, so it stays valid for the whole run.
std::string_view ToolNameForCommand(int32_t id) {
    const toolinstances_detail::ToolRow* row = toolinstances_detail::FindRow(id);
    return row ? std::string_view(row->name) : std::string_view();
}

void InstallToolServices() {
    // Plug-in tools: the callback's tool slots and the plug-in tools toolbar.
    InstallModletToolHooks();
    SetToolCommandSource(&GetToolForCommand);
    SetPointerToolSource([]() -> Object* { return GetPointerTool(); });
    // Each hook set is read, changed in some fields and written back, so that fields filled by
    // others survive. A change made by someone else between the read and the write would be lost.
    DocWindowHooks hooks = GetDocWindowHooks();
    hooks.pageToolCurrent = &PageToolIsCurrent;
    hooks.pageToolDelete = &PageToolDeleteKey;
    hooks.pageToolNudge = &PageToolNudgeKey;
    SetDocWindowHooks(hooks);
    RulerTrackingHooks rulerHooks = GetRulerTrackingHooks();
    ViewToolHooks viewHooks = GetViewToolHooks();
    viewHooks.showSnapCursor = &ShowSnapCursorOnActiveTool;
    viewHooks.updateTrackDisplay = [](Object* tracker, TrkDisp* display) {
        if (auto* tool = ObjectCast<Tool>(tracker))
            tool->UpdateTrackDisplay(display, tool->GetTrackState());
    };
    viewHooks.setSticky = [](Object* tool, bool sticky) {
        if (auto* text = dynamic_cast<TextTool*>(tool))
            text->SetSticky(sticky);
        else if (auto* standIn = dynamic_cast<ToolStandIn*>(tool))
            standIn->SetSticky(sticky);
    };
    viewHooks.rulerTool = []() -> Object* { return GetRulerTool(); };
    viewHooks.enterTransformHandles = &EnterTransformHandles;
    SetViewToolHooks(viewHooks);
    rulerHooks.showFeedback = [](Object* tracker, RulerMgr* rulers) {
        if (auto* tool = ObjectCast<Tool>(tracker))
            tool->ShowRulerPosition(rulers, tool->GetTrackState());
    };
    // Written back before InstallGuideTools runs, so this copy cannot overwrite ruler hooks set
    // from there.
    SetRulerTrackingHooks(rulerHooks);
    InstallGuideTools();
    // The Customize sheet's commands page.
    InstallCommandPalette();
    // Alt-click with the text tool (or "TextEditorDialog"): the text window.
    InstallTextWindowOpener();
}

}  // namespace iw
