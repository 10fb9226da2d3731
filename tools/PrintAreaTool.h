#pragma once
// The print-area tool (class 511, tool command 801): one instance per
// process. It draws, moves and resizes the document's print area (the
// "PrintAreaInfo" record of the document) and prints it with a click inside
// it. A press inside the area's inner part prints on a release there; a
// press on one of the eight handles resizes the area, on its edge moves it;
// anywhere else the area is removed and a drag draws a new one (Shift: a
// square). The tool remembers the tool that was selected when it was chosen
// and gives the selection back to it (ReturnToPreviousTool, which Escape
// in the document view and printing run).

#include <array>
#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "tools/Tool.h"

namespace iw {

class DocMan;
class DrawEnvZero;
class GrafView;
class MCursor;

// The zones of a print area R for a tolerance a: bands of half-width a
// around the four edges and the two centre lines, and the inner area (R
// shrunk by a). Points on a band's edge count as inside.
struct PrintAreaInfo {
    // Zones: 0 outside, 1 a left or right middle handle, 2 a top or bottom
    // middle handle, 3 the bottom-right or top-left corner, 4 the edge,
    // 5 the top-right or bottom-left corner, 6 the inner area.
    static int16_t PartAt(const FixedRect& r, FixedPoint p, Fixed a);
    // Handles: 1 bottom-left, 2 bottom-middle, 3 bottom-right, 4 top-left,
    // 5 top-middle, 6 top-right, 7 left-middle, 8 right-middle; 0 none.
    static int16_t HandleAt(const FixedRect& r, FixedPoint p, Fixed a);
    // On an edge band away from the handles.
    static bool OnEdge(const FixedRect& r, FixedPoint p, Fixed a);
    static bool InInner(const FixedRect& r, FixedPoint p, Fixed a);
    // The area resized by the handle dragged from anchor to current; with
    // square the corners make the smaller side the larger, the middle
    // handles make the other side the dragged one, about the old centre.
    // The result is normalised.
    static FixedRect ResizeByHandle(const FixedRect& area, FixedPoint anchor, int16_t code, FixedPoint current,
                                    bool square);
    // The rectangle a drag from press to current spans; with square a
    // square of the larger side, from the press in the drag's directions.
    static FixedRect AreaFromDrag(FixedPoint press, FixedPoint current, bool square);
    // Whether the area is a print area (x0 < x1 and y0 < y1).
    static bool IsSet(const FixedRect& r) { return r.x0 < r.x1 && r.y0 < r.y1; }
};

// Shift in the tracking flag word: the square constraint of the tool.
inline constexpr int32_t kPrintAreaSquare = 0x1;
// The alert asked before printing a document marked by header flag 0x40,
// and its text (item 1 of the print-area list).
inline constexpr int32_t kPrintAreaAlert = 4100;
inline constexpr int32_t kPrintAreaTextList = 25383;

class PrintAreaTool : public Tool {
    IW_OBJECT_CLASS(PrintAreaTool, classid::kPrintAreaTool)
    IW_CLONEABLE(PrintAreaTool)
public:
    PrintAreaTool();
    ~PrintAreaTool() override;

    // The singleton's start: loads the cursors, "printarea" the default.
    Object* Init(int32_t classId) override;

    int32_t GetToolCmdId() override { return 801; }
    // The print-area page (512) while the current document has a print
    // area (left < right and top < bottom); 0 otherwise.
    int32_t GetInspectorPageId() override;

    // Records the tool as the one to return to (nothing for null or for
    // this tool itself, so that choosing the tool twice keeps the first).
    void RecordPreviousTool(Object* tool);
    Object* GetPreviousTool() const { return previous_.get(); }
    // Forgets the recorded tool (the toolbox takes the tool at start-up,
    // when there is nothing to return to).
    void ForgetPreviousTool() { previous_.reset(); }

    // When a previous tool is recorded it becomes the selected tool again
    // and is forgotten; then, with a document, everything selected is
    // deselected and the stored print area is applied again.
    void ReturnToPreviousTool(DocMan* doc);

    // --- The protocol.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void TrackCleanup() override;
    bool DrawsFeedback() override { return true; }
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // The cursor of the zone under the current point in the active view of
    // the current document (which also becomes the default cursor).
    MCursor* GetCursor() override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    // The stored area applied again and the selection emptied; false.
    bool WantsPressure() override;

    // The track's mode, chosen at the press.
    enum Mode : int16_t { kNewArea = 0, kPrintClick = 1, kMoveArea = 2, kResizeArea = 3 };
    Mode GetMode() const { return mode_; }
    int16_t GetHandleCode() const { return handle_; }
    // The area the track gives at the current point: the stored area moved
    // or resized, or the new area from the drag.
    FixedRect PendingArea(DocMan* doc) const;
    // The outline the last DrawFeedback drew (empty for the print click).
    const FixedRect& GetFeedbackRect() const { return feedback_; }

    // The cursor of a zone (0 to 6).
    enum CursorIndex : int16_t {
        kCursorScaleU, kCursorScaleD, kCursorScaleY, kCursorScaleX, kCursorHand, kCursorGo, kCursorArea,
        kCursorCount
    };
    static const char* CursorName(int16_t index);
    static int16_t CursorForZone(int16_t zone);
    MCursor* GetNamedCursor(int16_t index) const { return cursors_[size_t(index)]; }
    // The cursor for a point of the document (the active view's tolerance).
    MCursor* CursorAt(DocMan* doc, FixedPoint point);

private:
    void ClearTrack();
    void StoreArea(DocMan* doc, const FixedRect& area);
    void PrintArea(DocMan* doc);

    OPtr<Object> previous_;
    std::array<MCursor*, kCursorCount> cursors_{};  // retained; null when a resource is missing
    FixedPoint moveAnchor_{};
    Mode mode_ = kNewArea;
    FixedPoint handleAnchor_{};
    int16_t handle_ = 0;
    bool moved_ = false;
    bool returnAfterTrack_ = false;  // printed: the previous tool comes back after the track
    FixedRect feedback_{};
};

// The process's print-area tool, made on first use (-108 when memory runs
// out). Every call records the selected tool ("SelectedTool") as the tool
// to return to.
PrintAreaTool* GetPrintAreaTool();

// The document's print area (empty when none) and its tolerance in the
// active view: "PickDistance" pixels; false without an active view.
bool PrintAreaPickTolerance(DocMan* doc, Fixed* tolerance);

}  // namespace iw
