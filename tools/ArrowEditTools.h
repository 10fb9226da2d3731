#pragma once
// The two tools of the arrowhead editor that differ from the ordinary ones.
// ArrowEditSelectTool is the select tool with the editor's marquee rules:
// while it drags a marquee its editor window ignores board changes (the
// window's tracking flag), and a marquee that leaves nothing selected
// deselects everything at the release. ArrowEditBezierTool is the Bezier
// pen restricted to one shape: with exactly one path selected a press that
// misses that path does nothing (unless the path is being drawn: open, with
// an end point selected), and a press that would start a new path instead
// of continuing it does nothing either; with no or several
// elements selected the pen starts a new path as usual.
//
// Both are singletons for the program, made on first request and then
// pointed at the editor window that asks (plain pointers: the editor
// forgets its window with ForgetArrowEditWindow before the window goes).

#include <cstdint>

#include "tools/BezierTool.h"
#include "tools/PointerTool.h"

namespace iw {

class ArrowEditWindow;

class ArrowEditSelectTool : public SelectTool {
    IW_OBJECT_CLASS(ArrowEditSelectTool, classid::kArrowEditSelectTool)
    IW_CLONEABLE(ArrowEditSelectTool)
public:
    ArrowEditSelectTool() = default;
    // The select tool's set-up with the cursor "arrow", never the shared
    // select tool.
    Object* Init(int32_t classId) override;
    // The select tool's press; a press on nothing (a marquee) sets the
    // window's tracking flag.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // The select tool's release; an empty selection then deselects all;
    // the tracking flag is cleared.
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void TrackCleanup() override;
    int32_t GetToolCmdId() override { return 621; }

    ArrowEditWindow* GetWindow() const { return window_; }
    void SetWindow(ArrowEditWindow* window) { window_ = window; }

protected:
    ArrowEditSelectTool(const ArrowEditSelectTool& other) = default;

private:
    ArrowEditWindow* window_ = nullptr;  // not retained
};

class ArrowEditBezierTool : public BezierTool {
    IW_OBJECT_CLASS(ArrowEditBezierTool, classid::kArrowEditBezierTool)
    IW_CLONEABLE(ArrowEditBezierTool)
public:
    ArrowEditBezierTool() = default;
    // The pen's set-up with the cursor "cross", never the shared pen.
    Object* Init(int32_t classId) override;
    // See the file comment; answers null (nothing tracks) when the press is
    // not allowed.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

    // Whether the current press may track.
    bool IsTrackAllowed() const { return trackAllowed_; }
    ArrowEditWindow* GetWindow() const { return window_; }
    void SetWindow(ArrowEditWindow* window) { window_ = window; }

    // The press rule alone: true when the selection lets a press at the
    // point start: with one selected path only a point within the tolerance
    // of it, or anywhere while that path is open with an end point selected
    // (the shape being drawn takes its next point).
    static bool PressAllowed(DocMan* doc, FixedPoint point, Fixed tolerance);

protected:
    ArrowEditBezierTool(const ArrowEditBezierTool& other) = default;

private:
    ArrowEditWindow* window_ = nullptr;  // not retained
    bool trackAllowed_ = false;
};

// The singletons, pointed at the window (-108 when they cannot be made).
ArrowEditSelectTool* GetArrowEditSelectTool(ArrowEditWindow* window);
ArrowEditBezierTool* GetArrowEditBezierTool(ArrowEditWindow* window);
// Both tools forget the window when they point at it.
void ForgetArrowEditWindow(ArrowEditWindow* window);

// Whether the arrowhead editor is open: quick copy with Alt is off while
// it runs (the editor's transform and drag tools only move).
bool ArrowheadEditorRunning();
void SetArrowheadEditorRunning(bool running);

}  // namespace iw
