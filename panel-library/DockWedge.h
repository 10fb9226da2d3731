#pragma once
// ADockWedge: the small pop-up that joins two docked panels across the
// 8-pixel gap between them, holding one push button that undocks the pair
// when clicked. Panels joined by wedges, directly or through other panels,
// form a docking group that moves, rolls up, restores and comes to the
// front as one; KUIPanel hands its group operations to its first wedge.

#include <cstdint>

#include "panel-library/FloatingPanel.h"
#include "panel-library/LibraryFrame.h"
#include "panel-library/PointerArrays.h"

namespace iw {

// Gathers the panels and wedges one chain of moves has moved, so that a
// ring of wedges moves each once. The outermost of nested chains owns the
// record.
class KUIMoveChain {
public:
    explicit KUIMoveChain(const void* origin);
    ~KUIMoveChain();
    KUIMoveChain(const KUIMoveChain&) = delete;
    KUIMoveChain& operator=(const KUIMoveChain&) = delete;
    // True the first time a window is offered during the chain.
    static bool First(const void* window);

private:
    bool outer_;
};

class ADockWedge : public AWindow {
public:
    // 0 none; the edges found equal when the wedge was last fitted: 1 left,
    // 2 top, 3 right, 4 bottom (tops, then bottoms, lefts, rights).
    enum Alignment : int32_t { kNone = 0, kLeft = 1, kTop = 2, kRight = 3, kBottom = 4 };

    ~ADockWedge() override;
    intptr_t _Dispatch(plat::Event& e) override;

    // Builds the wedge between the panels; throws the int 0 when their
    // windows, grown by 8, do not meet.
    static ADockWedge* Creator(KUIPanel* first, KUIPanel* second);
    // The other panel of the pair (null when both are this one).
    KUIPanel* GetCompanion(const KUIPanel* panel) const;
    KUIPanel* GetFirstPanel() const { return first_; }
    KUIPanel* GetSecondPanel() const { return second_; }
    plat::WindowId GetButton() const { return button_; }
    int32_t GetAlignment() const { return alignment_; }
    // The panels of the group (depth-first along the wedges, the panel first)
    // and, when asked, the wedges met on the way; each once.
    void CreateComprehensiveDockList(KUIPanel* panel, OrderedPtrArray* panels, OrderedPtrArray* wedges) const;
    static void _ShowDockWedgeList(OrderedPtrArray* wedges, int32_t show);
    // The union of the group's panel rectangles (wedges not included).
    void CalculateDockRect(KUIPanel* panel, plat::Rect* r) const;
    // Moves this wedge and everything docked beyond it from the moved panel.
    void UpdatePanels(KUIPanel* moved, const plat::Size* by);
    // Moves every member of the group but the panel, in one batch.
    void UpdateAllDockedPanels(KUIPanel* panel, const plat::Size* by);
    // Keeps the pair joined after the panel was resized.
    void PanelSized(KUIPanel* panel);
    // The panel is going: the rest of the group goes too, then the wedge.
    void PanelDestroyed(KUIPanel* panel);
    void MinimizeAllPanels(KUIPanel* panel);
    void MaximizeAllPanels(KUIPanel* panel);
    void ActivateAllPanels(KUIPanel* panel);
    // Moves the panel back against the wedge after it changed its own size
    // or shape, then refits.
    void AdjustDockingWedge(KUIPanel* panel);
    // Fits the wedge between the panels; 0 when they do not meet.
    int32_t _CalcDockingSizeAndPos();
    void _CalcButtonSizeAndPos() const;
    intptr_t OnCommand(uint32_t notification, uint32_t id, plat::WindowId control);

private:
    ADockWedge() = default;
    plat::WindowId button_ = 0;
    KUIPanel* first_ = nullptr;
    KUIPanel* second_ = nullptr;
    int32_t alignment_ = kNone;
};

}  // namespace iw
