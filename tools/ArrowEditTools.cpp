#include "tools/ArrowEditTools.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/ArrowEditWindow.h"
#include "Win/View/GrafView.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(ArrowEditSelectTool);
IW_REGISTER_CLASS(ArrowEditBezierTool);

namespace arrow_edit_tools_detail {

struct State {
    OPtr<ArrowEditSelectTool> select;
    OPtr<ArrowEditBezierTool> pen;
    bool editorRunning = false;
};

State& TheState() {
    static State state;
    return state;
}

// The only selected element when it is a path, else null.
Path* OnlySelectedPath(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() != 1)
        return nullptr;
    return ObjectCast<Path>(selection->At(0));
}

// "PickDistance" in device pixels (3 when not set).
Fixed PickDistance() {
    if (!GetPrefValue("PickDistance"))
        return 3 * kFixedOne;
    const int32_t n = GetPrefInteger("PickDistance");
    return (n < 0 ? 0 : n) * kFixedOne;
}

}  // namespace arrow_edit_tools_detail

namespace aetd = arrow_edit_tools_detail;

// --- ArrowEditSelectTool

Object* ArrowEditSelectTool::Init(int32_t classId) {
    // The select tool's own set-up answers the shared select tool for its
    // class only; this class gets its own.
    return SelectTool::Init(classId);
}

Tool* ArrowEditSelectTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool* tracker = SelectTool::TrackBegin(x, y, doc, clickInfo, view);
    // A press on nothing: the marquee stays with this tool (the select
    // tool would hand it to the shared select tool), and the window
    // ignores board changes until the release.
    if (tracker && GetDragKind() == kDragMarquee) {
        tracker = this;
        if (window_)
            window_->SetTracking(true);
    }
    return tracker;
}

void ArrowEditSelectTool::TrackEnd(DocMan* doc, GrafView* view) {
    struct Clear {
        ArrowEditWindow* window;
        ~Clear() {
            if (window)
                window->SetTracking(false);
        }
    } clear{window_};
    SelectTool::TrackEnd(doc, view);
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (doc && (!selection || selection->Count() == 0)) {
        // The window catches up with the selection after the marquee.
        if (window_)
            window_->SetTracking(false);
        doc->SelectAllOrNone(false);
    }
}

void ArrowEditSelectTool::TrackCleanup() {
    if (window_)
        window_->SetTracking(false);
    SelectTool::TrackCleanup();
}

ArrowEditSelectTool* GetArrowEditSelectTool(ArrowEditWindow* window) {
    OPtr<ArrowEditSelectTool>& slot = aetd::TheState().select;
    if (!slot) {
        OPtr<ArrowEditSelectTool> tool(NewToolObject<ArrowEditSelectTool>());
        tool->Init(classid::kArrowEditSelectTool);
        slot = tool;
    }
    if (window)
        slot->SetWindow(window);
    return slot.get();
}

// --- ArrowEditBezierTool

Object* ArrowEditBezierTool::Init(int32_t classId) {
    // Not the Bezier tool's Init: that one answers the shared pen.
    Object* self = PathTool::Init(classId);
    OPtr<MCursor> cross(LoadMCursor(classid::kMCursor, "cross"));
    if (cross)
        SetDefaultCursor(cross.get());
    return self;
}

bool ArrowEditBezierTool::PressAllowed(DocMan* doc, FixedPoint point, Fixed tolerance) {
    Path* path = aetd::OnlySelectedPath(doc);
    if (!path)
        return true;
    // The shape being drawn: an open path with an end point selected takes
    // its next point anywhere.
    const int16_t count = path->GetPointCount();
    if (!path->IsClosed() && count > 0) {
        const PathPoint* points = path->Points();
        if ((points[0].marks & kPointSelected) || (points[count - 1].marks & kPointSelected))
            return true;
    }
    Object* part = nullptr;
    return path->HitTest(point.x, point.y, tolerance, nullptr, &part) != 0;
}

Tool* ArrowEditBezierTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    trackAllowed_ = false;
    Path* selected = aetd::OnlySelectedPath(doc);
    const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
    if (!PressAllowed(doc, FixedPoint{x, y}, FixedMul(aetd::PickDistance(), pixel)))
        return nullptr;
    OPtr<Path> keep(selected);
    Tool* tracker = BezierTool::TrackBegin(x, y, doc, clickInfo, view);
    if (selected && tracker && GetTarget() != selected) {
        // The press would begin a second shape: the new path goes.
        TrackCleanup();
        return nullptr;
    }
    trackAllowed_ = tracker != nullptr;
    return tracker;
}

int32_t ArrowEditBezierTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    return trackAllowed_ ? BezierTool::TrackMove(x, y, doc) : 0;
}

void ArrowEditBezierTool::TrackEnd(DocMan* doc, GrafView* view) {
    if (trackAllowed_)
        BezierTool::TrackEnd(doc, view);
    trackAllowed_ = false;
}

void ArrowEditBezierTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    if (trackAllowed_)
        BezierTool::DrawFeedback(view, env);
}

void ArrowEditBezierTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    if (trackAllowed_)
        BezierTool::UpdateTrackDisplay(display, mode);
}

ArrowEditBezierTool* GetArrowEditBezierTool(ArrowEditWindow* window) {
    OPtr<ArrowEditBezierTool>& slot = aetd::TheState().pen;
    if (!slot) {
        OPtr<ArrowEditBezierTool> tool(NewToolObject<ArrowEditBezierTool>());
        tool->Init(classid::kArrowEditBezierTool);
        slot = tool;
    }
    if (window)
        slot->SetWindow(window);
    return slot.get();
}

void ForgetArrowEditWindow(ArrowEditWindow* window) {
    aetd::State& state = aetd::TheState();
    if (state.select && state.select->GetWindow() == window)
        state.select->SetWindow(nullptr);
    if (state.pen && state.pen->GetWindow() == window)
        state.pen->SetWindow(nullptr);
}

bool ArrowheadEditorRunning() {
    return aetd::TheState().editorRunning;
}

void SetArrowheadEditorRunning(bool running) {
    aetd::TheState().editorRunning = running;
}

static Tool* ArrowEditSelectToolGetter() {
    return GetArrowEditSelectTool(nullptr);
}

static Tool* ArrowEditBezierToolGetter() {
    return GetArrowEditBezierTool(nullptr);
}

IW_REGISTER_TOOL_GETTER(classid::kArrowEditSelectTool, ArrowEditSelectToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kArrowEditBezierTool, ArrowEditBezierToolGetter);

}  // namespace iw
