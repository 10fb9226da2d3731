#pragma once
// The envelope toolbar's preset controls: every copy of combo box 729 in
// the toolbars and the delete control 788 (toolbar button and menu item),
// as the envelope preset list (Core/Db/EnvelopePresets.h) drives them. The
// toolbars install it at start-up.

#include <cstdint>
#include <string_view>

#include "Core/Db/EnvelopePresets.h"

namespace iw {

inline constexpr uint16_t kEnvelopePresetCombo = 729;
inline constexpr uint16_t kEnvelopeDeleteControl = 788;

class EnvelopeToolbarControls : public EnvelopePresetControls {
public:
    void ComboReset() override;
    void ComboAdd(std::string_view name) override;
    void ComboInsert(int32_t index, std::string_view name) override;
    void ComboDelete(int32_t index) override;
    void ComboSelect(int32_t index) override;
    void EnableDeleteControl(bool enable) override;
    void EnableDeleteMenuItem(bool enable) override;
};

// The one instance, installed on the preset list (a second call does
// nothing new).
void InstallEnvelopeToolbarControls();

}  // namespace iw
