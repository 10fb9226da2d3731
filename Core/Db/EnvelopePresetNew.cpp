/*
 * Builds a user preset from an envelope's current outline and, once a name has been accepted, adds
 * it to the shared list and saves that list. The dialog is a function installed from outside that
 * is handed the name check here, and nothing is built until it answers true.
 */
#include "Core/Db/EnvelopePresetNew.h"

#include <memory>

#include "Core/Db/Envelope.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/EditHelpers.h"

namespace iw {

namespace {

PresetNameDialog nameDialog = nullptr;

bool AcceptPresetName(const std::string& name) {
    if (!EnvelopePresetNameExists(name))
        return true;
    PostError(kErrPresetNameTaken, kPresetNameContext, nullptr);
    return false;
}

}  // namespace

void SetPresetNameDialog(PresetNameDialog dialog) {
    nameDialog = dialog;
}

EnvelopePreset MakeEnvelopePreset(Envelope* envelope, const std::string& name) {
    EnvelopePreset preset;
    // The file reader refuses names above this limit and stops at that record, which would also
    // lose the presets after it.
    preset.name = name.substr(0, kMaxPresetNameBytes);
    FixedRect bounds = kEmptyUnionBox;
    FigureBounds(envelope, nullptr, nullptr, &bounds);
    preset.left = bounds.x0;
    preset.top = bounds.y0;
    preset.right = bounds.x1;
    preset.bottom = bounds.y1;
    const int16_t n = envelope->GetPointCount();
    for (int16_t i = 0; i < n; ++i) {
        PathPoint p;
        envelope->AccessPoint(i, &p, true);
        preset.points.push_back({p.kind, p.marks, p.handleModes, p.anchor, p.in, p.out});
    }
    preset.fractions = envelope->GetFractions();
    // GetFractions leaves out the trailing 0 that the preset keeps.
    preset.fractions.push_back(0);
    preset.corners = envelope->GetCorners();
    preset.builtIn = false;
    return preset;
}

void NewEnvelopePreset(Envelope* envelope) {
    if (!envelope || !nameDialog)
        return;
    const std::string proposed = EnvelopeText(2) + std::to_string(EnvelopePresetUserCount() + 1);
    std::string name;
    if (!nameDialog(proposed, AcceptPresetName, &name))
        return;
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(MakeEnvelopePreset(envelope, name)));
    SaveEnvelopePresets();
}

}  // namespace iw
