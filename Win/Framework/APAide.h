#pragma once
// The panel aide: the aide of a panel manager (VeltoPanel) that owns the
// panel's view and shows its window when the panel is activated. Dialog
// aides, the ruler and the tracking display build on it.

#include <cstdint>

#include "Core/Props/VeltoManager.h"

namespace iw {

class MView;

class APAide : public VeltoAide, public PanelAideLink {
    IW_OBJECT_CLASS(APAide, classid::kAPAide)
public:
    APAide() = default;
    // Releases the view, taking it out of its superview first.
    ~APAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    virtual void PanelHook1() {}
    virtual void ViewHook(Word, Word) {}
    virtual void PanelHook2() {}
    // Shows the view's window.
    void Activate() override;
    void Dismiss() override {}
    virtual void Enable(bool flag) { (void)flag; }
    virtual MView* GetWindow() const { return view_; }
    virtual void SetWindow(MView* view);

private:
    MView* view_ = nullptr;
};

}  // namespace iw
