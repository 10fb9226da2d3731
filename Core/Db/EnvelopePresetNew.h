#pragma once
// A new envelope preset from the selected envelope (menu item 694): the
// user names it in dialog 23473, and the preset keeps the envelope's
// outline, fractions and corners exactly.

#include <string>

#include "Core/Db/EnvelopePresetFile.h"

namespace iw {

class Envelope;

// Dialog 23473: runs modally proposing a name; on OK it calls accept, and
// stays open while accept answers false. False on Cancel; on OK the name in
// *name. The window framework installs it; without one no preset is made.
using PresetNameAccept = bool (*)(const std::string& name);
using PresetNameDialog = bool (*)(const std::string& proposed, PresetNameAccept accept, std::string* name);
void SetPresetNameDialog(PresetNameDialog dialog);

// The error of a name that is taken (shown as an alert with context 117).
inline constexpr int32_t kErrPresetNameTaken = 69;
inline constexpr int32_t kPresetNameContext = 117;

// The preset of an envelope: its exact outline bounds, points, fractions
// and corners; a user preset.
EnvelopePreset MakeEnvelopePreset(Envelope* envelope, const std::string& name);
// Menu item 694: asks for a name (proposed: item 2 of the envelope texts
// followed by the user preset count + 1), adds the preset and saves the
// list. Nothing without an envelope or on Cancel.
void NewEnvelopePreset(Envelope* envelope);

}  // namespace iw
