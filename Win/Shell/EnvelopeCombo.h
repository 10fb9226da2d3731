#pragma once
// The envelope toolbar's preset list (control 729): the window class
// "EnvelopeCombo", a drop-down list of the presets in a control of its own
// whose open list is accompanied by a preview pop-up (dialog 23474) that
// draws the outline of the highlighted preset. The combo-box messages the
// preset list sends the control go to its inner combo box (child 20001);
// a choice reaches the toolbar's owner as the command of 729 with
// notification 9. The class is registered with the module's controls at
// start-up (InstallEnvelopeComboClass installs its registration).

#include <cstdint>

#include "Core/Db/EnvelopePresetFile.h"
#include "Win/Framework/ToolbarCombo.h"
#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr char kEnvelopeComboClass[] = "EnvelopeCombo";
inline constexpr uint32_t kEnvelopeComboBoxId = 20001;
inline constexpr char kEnvelopeComboProcProp[] = "_X_COMBOPROC_X_";
inline constexpr int32_t kEnvelopePreviewDialog = 23474;
inline constexpr uint32_t kEnvelopePreviewArea = 101;
inline constexpr uint32_t kEnvelopeComboTipString = 729;

class CEnvelopeCombo : public ToolbarCombo {
public:
    CEnvelopeCombo(plat::WindowId window, int32_t width);
    ~CEnvelopeCombo() override;
    bool Handle(plat::Event& e, intptr_t* result) override;

    // The preview pop-up all envelope combos share (0 before the first).
    static plat::WindowId PreviewWindow();

private:
    void ShowPreview();
    void RedrawPreview();
};

// The points of a preset's outline in the preview area (w x h pixels): the
// bounds' centre at the area's centre, scaled by the smaller of 5/6 of the
// width and of the height over the bounds, y up. For every point i its
// anchor, its outgoing handle and the incoming handle of point i + 1, then
// the first anchor again: 3 x count + 1 points of a closed Bezier run.
std::vector<plat::Point> EnvelopePreviewPoints(const EnvelopePreset& preset, int32_t w, int32_t h);

bool RegisterEnvelopeComboClass();
void UnregisterEnvelopeComboClass();
// Installs the registration into the module's start-up registration.
void InstallEnvelopeComboClass();

}  // namespace iw
