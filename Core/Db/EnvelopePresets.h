#pragma once
// The envelope preset list of the running program: user presets first, in
// the order of their creation (indices 0 .. userCount - 1), then the
// built-in presets. The first built-in entry, at index userCount, separates
// the two kinds in the combo box and is never made current. The list is
// loaded from the presets file at start-up and saved after every change.
//
// The toolbar's combo box (control 729) and delete button (control 788, also
// menu item 788) are reached through EnvelopePresetControls, which the
// window framework installs; without it the list works alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Db/EnvelopePresetFile.h"

namespace iw {

// The toolbar controls that show the list.
class EnvelopePresetControls {
public:
    virtual ~EnvelopePresetControls() = default;
    // Combo box 729.
    virtual void ComboReset() = 0;
    virtual void ComboAdd(std::string_view name) = 0;
    virtual void ComboInsert(int32_t index, std::string_view name) = 0;
    virtual void ComboDelete(int32_t index) = 0;
    virtual void ComboSelect(int32_t index) = 0;
    // Toolbar control 788 and menu item 788 (delete preset).
    virtual void EnableDeleteControl(bool enable) = 0;
    virtual void EnableDeleteMenuItem(bool enable) = 0;
};

// Installs the controls (null: none). The caller keeps them alive while installed.
void SetEnvelopePresetControls(EnvelopePresetControls* controls);

// Reads the presets file into the list (once, at start-up). A file that
// cannot be opened leaves the list empty; a malformed record ends the reading
// and keeps the presets read before it. Afterwards the current preset is the
// first entry after the separator (0 for a list of one entry).
void LoadEnvelopePresets();
// Writes the whole list to the presets file (temporary file, then renamed);
// failures are silent.
void SaveEnvelopePresets();
// The same with an explicit file.
void LoadEnvelopePresetsFrom(const std::filesystem::path& file);
void SaveEnvelopePresetsTo(const std::filesystem::path& file);
// The presets file: the file named by string list 25362 item 1 in
// application folder 11.
std::filesystem::path EnvelopePresetsFile();

inline constexpr int32_t kEnvelopeTextList = 25362;
// Item of the envelope texts (string list 25362): 1 the presets file, 2 the
// proposed name of a new preset, 3 and 4 the chart and text warnings.
std::string EnvelopeText(int32_t item);

// Adds a preset: one of the same name is replaced; a built-in one goes to the
// end, a user one after the other user presets. It becomes current.
void AddEnvelopePreset(std::unique_ptr<EnvelopePreset> preset);
// The preset at index (-1: the current one); null when there is none there.
const EnvelopePreset* GetEnvelopePreset(int32_t index);
// Makes the index current, clamped to the list (0 for an empty list).
void SetCurrentEnvelopePreset(int32_t index);
// index + 1 when index is the separator entry (userCount), else index.
int32_t SkipPresetSeparator(int32_t index);
// Exact, case-sensitive comparison.
bool EnvelopePresetNameExists(std::string_view name);
// A current preset exists and is a user preset.
bool CurrentPresetIsUser();
// Menu item 788: deletes the current preset when it is a user preset.
void DeleteEnvelopePreset();
// Lists every preset in combo box 729, selects the current one, updates the
// delete control.
void FillPresetCombo();
// Enables toolbar control 788 and menu item 788 exactly when the current
// preset is a user preset.
void UpdatePresetDeleteUI();
// Combo box 729 reported a selection.
void EnvelopePresetComboSelected(int32_t index);

// The preview of a preset in an area of w x h device pixels: the outline as
// one Bezier poly-line of 3 P + 1 device points (per point its anchor, its
// outgoing handle and the next point's incoming handle, then the first
// anchor again), scaled to 5/6 of the area and centred, y pointing up.
struct PreviewPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const PreviewPoint&, const PreviewPoint&) = default;
};
std::vector<PreviewPoint> EnvelopePresetPreview(const EnvelopePreset& preset, int32_t w, int32_t h);

int32_t EnvelopePresetCount();
int32_t EnvelopePresetUserCount();
int32_t CurrentEnvelopePresetIndex();

}  // namespace iw
