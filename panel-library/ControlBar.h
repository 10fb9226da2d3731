#pragma once
// CControlBar: the strip along one edge of the host's frame into which
// toolbars dock. There are exactly four (left, top, right, bottom), made
// together, hidden, by the first toolbar; a bar shows while it holds a
// visible toolbar. A bar keeps its toolbars in rows (top and bottom bars) or
// columns (left and right bars) on the grid of docked toolbar cells, packs
// them when one is dropped in, draws the docking outline while a toolbar is
// dragged over it and tells the frame (notification 5000) whenever its size
// or visibility changes, so that the frame lays its client area out around
// the bars (GetUnionArea).

#include <cstdint>
#include <vector>

#include "panel-library/LibraryFrame.h"
#include "platform/base.h"
#include "platform/dnd.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

class CToolBar;

// Notifications of a bar to its parent.
inline constexpr int32_t kCBNLayoutChanged = 5000;

class CControlBar : public AWindow {
public:
    enum SNAP_SIDE : int32_t { SNAP_LEFT = 1, SNAP_TOP = 2, SNAP_RIGHT = 3, SNAP_BOTTOM = 4 };

    CControlBar();
    ~CControlBar() override;
    intptr_t _Dispatch(plat::Event& e) override;

    // ---- the four bars ----
    // Makes the four bars under the parent (hidden, 200 x 200 at (0, 0),
    // sides 2, 4, 1, 3 in that order); false when one could not be made.
    static bool CreateControlBars(plat::WindowId parent);
    // Shrinks the rectangle by every visible bar.
    static void GetUnionArea(plat::Rect& r);
    // Snaps every bar to its parent again.
    static void UpdateControlBars();
    // The first bar whose window rectangle holds the screen point (hidden
    // bars too), or null.
    static CControlBar* ControlBarFromPoint(const plat::Point& screen);
    static CControlBar* GetControlBar(SNAP_SIDE side);
    static CControlBar* GetObjectPtr(plat::WindowId window);
    // Every bar, newest first.
    static const std::vector<CControlBar*>& List();
    static void GetWndClassEx(plat::WindowClass& cls);

    int32_t GetHeight() const;
    int32_t GetWidth() const;
    SNAP_SIDE GetSnapSide() const { return side_; }
    int32_t IsPointInBar(const plat::Point& screen) const;
    bool IsHorizontal() const { return side_ == SNAP_TOP || side_ == SNAP_BOTTOM; }

    // ---- toolbars ----
    // Docks the toolbar at the rectangle (null: the feedback rectangle);
    // flag 1 takes the empty rows into account and numbers the rows.
    void InsertToolBar(CToolBar& toolbar, const plat::Rect* rect, int32_t flag);
    // 1 when the toolbar was in the bar.
    int32_t RemoveToolBar(CToolBar& toolbar);
    void Reflow(CToolBar& toolbar);
    // Places the visible toolbars row by row and sizes, shows or hides the
    // bar.
    void Update();
    // The toolbars in row order (and, within a row, along the bar).
    const std::vector<CToolBar*>& ToolBars() const { return toolbars_; }
    int32_t GetToolBarCount() const { return static_cast<int32_t>(toolbars_.size()); }

    // ---- dragging a toolbar over the bar ----
    // The docking outline for the toolbar at the screen point (null: erase
    // only); with flag 1 an unchanged place draws nothing anew.
    void DrawDraggingToolBar(CToolBar& toolbar, const plat::Point* screen, int32_t flag);
    const plat::Rect& GetFeedbackRect() const { return feedback_; }
    // Whether an outline is drawn now (one flag for all bars).
    static bool IsOutlineDrawn();
    // The outlines on the screen (the drawing's record, for tests).
    static std::vector<plat::Rect> ShownOutlines();
    // The drop target's calls (points in the bar's client area); the
    // answers are the drop effects (2 move, 0 refused).
    uint32_t DragEnter(const plat::DragData& data, plat::Point client);
    uint32_t DragOver(plat::Point client);
    void DragLeave();
    uint32_t Drop(const plat::DragData& data, plat::Point client);

    // ---- the grid ----
    // The row of a rectangle: -998 when empty; a toolbar at top r x DH of a
    // horizontal bar (left r x DW of a vertical one) lies in row r + 1.
    int32_t _CalcToolBarRow(const plat::Rect& r) const;
    // The grid position of a coordinate for a step: 0 for a hidden bar;
    // (c / s) x s for c >= 1; (c / s) x s - s below (c = 0 gives -s).
    static int32_t GridPosition(int32_t c, int32_t s, bool hidden);
    // The docked cell step across the bar (DH for horizontal bars, DW for
    // vertical ones).
    int32_t Step() const;
    void _SnapToParent(plat::Rect& r) const;

private:
    // The side, the drop target, the list and the first snap.
    intptr_t OnCreate(intptr_t side);
    void _AdjustForBlankRows(plat::Rect& r) const;
    void _Reflow(size_t node, int32_t flag);
    int32_t _ShiftToolBarsLeft(size_t node, plat::Rect r, plat::Rect& previous);
    void _ShiftToolBarsRight(size_t node, plat::Rect r, plat::Rect previous);
    void _ShiftToolBarsDown(size_t node, plat::Rect r);
    void _InsertRow(int32_t row);
    void _UpdateToolBarsDockedRect();
    void _UpdateAllControlBars();
    void _NotifyParent();
    void _SnapToolRectInContainer(CToolBar& toolbar, plat::Rect& r, plat::Point client) const;
    void _DrawFrame(const plat::Rect& r);
    int32_t Along(const plat::Rect& r, bool end) const;
    void MoveAlong(plat::Rect& r, int32_t by) const;
    void MoveAcross(plat::Rect& r, int32_t by) const;
    void PlaceInRow(plat::Rect& r, int32_t row) const;
    ptrdiff_t IndexOf(const CToolBar& toolbar) const;

    SNAP_SIDE side_ = SNAP_TOP;
    std::vector<CToolBar*> toolbars_;
    plat::Rect feedback_{};
    CToolBar* dragged_ = nullptr;
};

}  // namespace iw
