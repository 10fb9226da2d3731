#pragma once
// The halftone page HtoneEd (panel 176): the screen (list 101: "Default",
// "Round dot", "Line", "Ellipse"), the angle (field 2201 with its dial
// 2202) and the frequency (field 104, scroll bar 105, 20 to 300) of the
// selection's halftone, the board value "CurrentHalftone". A screen chosen
// in the list, the dial's release and the end of a scroll apply at once;
// Enter applies what the fields hold. "Default" with both fields empty
// removes the screen. Without a document every control is disabled.
// While the graphic-style dialog is open (its host window set,
// InspectorSwitchers.h) the page made for it is a modeless child dialog
// (template 20281) of that window instead of a panel sheet; what it applies
// then becomes the style's halftone ("ModalStyle": "CurrentHalftone").

#include <cstdint>

#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"

namespace iw {

class HtoneEd : public DocPanel {
    IW_OBJECT_CLASS(HtoneEd, classid::kHtoneEd)
public:
    HtoneEd() = default;
    void AttachDocument() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kHtoneEdAide; }
    Object* CreateAide() override;
    // ("Default", -1.0, -1.0) removes the halftone; otherwise a new
    // halftone of the rounded frequency, one undoable step (item 66).
    void ApplyHalftone(Object* screen, Fixed angle, Fixed frequency);
};

class HtoneEdAide : public DialogAide {
    IW_OBJECT_CLASS(HtoneEdAide, classid::kHtoneEdAide)
public:
    static constexpr int32_t kTemplate = 20282, kStyleTemplate = 20281, kScreenList = 20280;
    static constexpr uint32_t kScreen = 101, kAngle = 2201, kDial = 2202, kFrequency = 104, kFrequencyBar = 105;

    HtoneEdAide() = default;
    ~HtoneEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;
    // A halftone, none (entry 0) or "MultiValued" (no entry, empty fields).
    void ShowHalftone(Object* halftone);
    // The screen, angle and frequency the controls hold.
    void ReadHalftoneControls(Object** screen, Fixed* angle, Fixed* frequency);
    intptr_t SheetEvent(plat::Event& e);

private:
    void ApplyControls();
    void Scroll(uint32_t request, int32_t position);
    bool showing_ = false;
    // The page is the style dialog's child dialog (template 20281).
    bool inStyleDialog_ = false;
};

// The halftone page's child dialog inside the open graphic-style dialog (0
// while there is none).
plat::WindowId GetStyleHalftoneChild();

// The entry of list 101 for a screen name (0 for any other).
int32_t ScreenListIndex(Object* screen);

}  // namespace iw
