#pragma once
// KUIPanel: the library's floating panel, a modeless dialog from a template
// that lives above the frame window as an owned pop-up with plat's caption.
// While dragged by its caption it snaps to the other panels, the frame and
// the screen; with Ctrl it docks to the panel it snaps to (a docking wedge
// joins the pair, and the group moves, rolls up and restores as one); it
// rolls up to its caption instead of minimising; it keeps itself on the
// screen.
//
// Roll-up lives in the style: a rolled-up panel has 0x10000 (the maximise
// box, shown as the restore button) and no 0x20000; a normal panel has
// 0x20000 (the minimise box, the roll-up button) and no 0x10000.

#include <cstdint>

#include "panel-library/LibraryFrame.h"
#include "panel-library/PointerArrays.h"
#include "platform/window.h"

namespace iw {

class ADockWedge;
class KUIPanel;

// One snapping target of the move loop: a panel (null for the frame
// window) and its window rectangle.
struct KUIDRAGINFO {
    KUIPanel* panel = nullptr;
    plat::Rect rect;
};

enum DRAGPANELRESULT : int32_t {
    DRAGPANEL_CANCEL = 0,   // Esc
    DRAGPANEL_MOVED = 1,    // moved without snapping
    DRAGPANEL_SNAPPED = 2,  // snapped to a panel, the frame or the screen
    DRAGPANEL_DOCK = 3,     // snapped to a panel to dock to
};

inline constexpr uint32_t kKUIRolledUpStyle = 0x10000;  // WS_MAXIMIZEBOX
inline constexpr uint32_t kKUINormalStyle = 0x20000;    // WS_MINIMIZEBOX
// The snapping distance and the gaps left between snapped panels.
inline constexpr int32_t kKUISnapDistance = 12;
inline constexpr int32_t kKUISnapGap = 1;
inline constexpr int32_t kKUIDockGap = 8;

// The snapping rules of the move loop (screen rectangles; the moving one is
// shifted, never resized). Each answers 1 when it snapped.
// Outside: the moving rectangle's left edge strictly within 12 of the fixed
// right edge goes to fixed right + gap, else its right edge within 12 of the
// fixed left edge to fixed left - gap; top and bottom likewise. Nothing
// unless the fixed rectangle grown by 12 meets the moving one.
int32_t _SnapOutsideRect(const plat::Rect& fixed, plat::Rect& moving, int32_t gap);
// The same test; lines up like edges (left with left, else right with
// right; top with top, else bottom with bottom), without a gap.
int32_t _SnapOutsideRectSP(const plat::Rect& fixed, plat::Rect& moving, int32_t gap);
// Inside a container: an edge within 12 of the container's like edge goes
// to it, gap inside.
int32_t _SnapInsideRect(const plat::Rect& container, plat::Rect& moving, int32_t gap);

class KUIPanel : public AWindow {
public:
    KUIPanel();
    KUIPanel(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module);
    ~KUIPanel() override;

    intptr_t DefaultDispatch(plat::Event& e) override;
    intptr_t _Dispatch(plat::Event& e) override;

    // Adjusts the template copy before the window is made: WS_EX_CONTROLPARENT
    // set, the style forced to a captioned pop-up.
    virtual void _VerifyPanelTemplate(plat::DlgTemplate* tmpl);
    // The move loop proper (see OnScMove).
    virtual DRAGPANELRESULT _DragWindowAction(plat::ScreenOverlay& overlay, plat::Point* grab, plat::Rect* outline,
                                              KUIDRAGINFO* targets, int32_t count, KUIPanel** target);
    virtual void _AdjustPanelOnScreen();
    virtual void _AddHandleToList(KUIPanel* panel);
    virtual void _RemoveHandleFromList(KUIPanel* panel);
    virtual int32_t _DragWindowSetup(plat::ScreenOverlay& overlay);
    virtual int32_t _DragWindowCleanup(plat::ScreenOverlay& overlay);
    // Toggles the outline (the XOR rectangle of the move loop).
    virtual void _DragUserFeedback(plat::ScreenOverlay& overlay, const plat::Rect* outline);
    // Makes the window from the template (module null: the template module;
    // parent null: the frame window); 1, or 0 when the module, template or
    // parent is unusable.
    virtual int32_t Create(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module);
    virtual void GetRestoreRect(plat::Rect* r);
    virtual void SetRestoreRect(const plat::Rect* r);
    // The rolled-up rectangle: the window rectangle with no client height.
    virtual void GetMinimizeRect(plat::Rect* r);
    // Where a rolled-up group goes; the base leaves the point alone.
    virtual void GetMinimizeDockPosition(plat::Point* at);

    static void GetWndClassEx(plat::WindowClass& cls);
    int32_t GetFrameWidth() const;

    // ---- docking ----
    // Joins the other panel with a wedge; 0 (nothing changes) when the two
    // windows do not touch.
    int32_t DockKUIPanel(KUIPanel* other);
    void RemoveDock(ADockWedge* wedge);
    void UnDockAllPanels();
    void DestroyDockedPanels();
    void AdjustAllDockingWedges();
    int32_t IsPanelDockable() const { return dockable_; }
    void SetPanelDockable(int32_t on);
    OrderedPtrArray* GetWedgeDockList() { return &wedges_; }
    // Appends the companion of every wedge (last wedge first).
    void GetPanelDockList(OrderedPtrArray* list);
    // Appends every panel of the docking group, this one first.
    void GetDockingGroupList(OrderedPtrArray* list);
    // The union of the group's window rectangles (this window's without a
    // wedge).
    void CalcDockedRect(plat::Rect* r);
    void UpdateDockedPanels(const plat::Size* by, AWindow* except);
    void UpdateAllDockedPanels(const plat::Size* by, AWindow* except);

    // ---- roll-up ----
    int32_t IsPanelMinimized() const;
    int32_t PanelMaximizing() const { return restoring_; }
    void SetMaximizeFlag(int32_t on) { restoring_ = on; }
    // Rolls the panel into the batch: 0, or 1 when the batch failed.
    int32_t MinimizePanel(plat::DeferId batch, plat::Point* rowStart, plat::Point* position, plat::Size* limit);
    int32_t MaximizePanel(plat::DeferId batch);
    intptr_t OnScMinimize();
    intptr_t OnScMaximize();
    // The move loop, from the caption press at the screen point.
    intptr_t OnScMove(int32_t x, int32_t y);
    // The last move loop's result (for the host and tests).
    DRAGPANELRESULT LastDragResult() const { return lastDrag_; }

    intptr_t OnSize();
    intptr_t OnActivate(uint32_t state, int32_t minimized, plat::WindowId other);
    intptr_t OnShowWindow(int32_t show, int32_t status);
    intptr_t OnNCLButtonDown(uint32_t hit, plat::Point at);
    intptr_t OnSysCommand(uint32_t command, int32_t x, int32_t y) override;
    // The same with the point packed as SysCommand carries it.
    intptr_t OnSysCommand(uint32_t command, intptr_t lparam) {
        return OnSysCommand(command, plat::xOf(lparam), plat::yOf(lparam));
    }

    // Every panel whose window was made, in creation order.
    static OrderedPtrArray m_PanelList;

    // Puts back the style and restore rectangle of the last roll-up or
    // restore step, for a batch that failed after this panel's step.
    void _UndoRollStep();

protected:
    struct RollUndo {
        bool valid = false;
        uint32_t style = 0;
        plat::Rect restore{};
    };
    friend class ADockWedge;
    OrderedPtrArray wedges_;
    RollUndo undo_;
    int32_t dying_ = 0;
    plat::Rect restore_{};
    int32_t restoring_ = 0;
    int32_t dockable_ = 1;
    DRAGPANELRESULT lastDrag_ = DRAGPANEL_CANCEL;
};

}  // namespace iw
