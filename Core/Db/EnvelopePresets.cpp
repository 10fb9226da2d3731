/*
 * Keeps the runtime's list of envelope presets and the index of the current one, and mirrors both
 * in a combo box when controls are installed. User presets stand first and built-in ones after
 * them. Loading feeds the records of a file through the same add path as a new preset, and saving
 * writes the whole list back. The delete controls follow the current preset, so they are refreshed
 * after the index has changed.
 */
#include "Core/Db/EnvelopePresets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/sys.h"

namespace iw {

namespace {

struct PresetListState : RuntimeState {
    std::vector<std::unique_ptr<EnvelopePreset>> list;
    // Entries 0 to userCount - 1 are user presets and the rest are built-in; a new user preset
    // goes in at userCount, so this count must change together with the list.
    int32_t userCount = 0;
    int32_t current = 0;
    EnvelopePresetControls* controls = nullptr;
};

PresetListState& ThePresetListState() { return Runtime::Get().State<PresetListState>(); }

int32_t Count(const PresetListState& s) { return static_cast<int32_t>(s.list.size()); }

int32_t Clamp(const PresetListState& s, int32_t index) {
    // std::clamp needs a lower bound not above the upper one, and an empty list would give 0 and
    // -1.
    if (s.list.empty()) return 0;
    return std::clamp(index, 0, Count(s) - 1);
}

}  // namespace

void SetEnvelopePresetControls(EnvelopePresetControls* controls) { ThePresetListState().controls = controls; }

std::string EnvelopeText(int32_t item) {
    try {
        return LoadLanguageListString(kEnvelopeTextList, item);
    } catch (const ExceptionRec&) {
        return {};  // no language library: no texts
    }
}

std::filesystem::path EnvelopePresetsFile() {
    const std::string name = EnvelopeText(1);
    if (name.empty()) return {};
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderEnvelopes);
    return folder.empty() ? folder : folder / name;
}

void LoadEnvelopePresets() {
    const std::filesystem::path file = EnvelopePresetsFile();
    if (!file.empty()) LoadEnvelopePresetsFrom(file);
}

void SaveEnvelopePresets() {
    const std::filesystem::path file = EnvelopePresetsFile();
    if (!file.empty()) SaveEnvelopePresetsTo(file);
}

// Adds to the list already held rather than clearing it; a preset from the file replaces one of
// the same name. When the file cannot be read, nothing changes.
void LoadEnvelopePresetsFrom(const std::filesystem::path& file) {
    const std::optional<std::string> bytes = plat::readFile(file, kMaxPresetFileBytes);
    if (!bytes) return;
    PresetReadResult read = ReadEnvelopePresetFile(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    bool lastIsUser = false;
    for (EnvelopePreset& p : read.presets) {
        lastIsUser = !p.builtIn;
        AddEnvelopePreset(std::make_unique<EnvelopePreset>(std::move(p)));
    }
    PresetListState& s = ThePresetListState();
    // The entry at userCount is treated as the separator, so the one after it is chosen: with 2
    // user presets and 3 other entries, index 3.
    s.current = Clamp(s, Count(s) > 1 ? s.userCount + 1 : 0);
    if (s.controls) {
        s.controls->ComboSelect(s.userCount + 1);
        s.controls->EnableDeleteControl(false);
        s.controls->EnableDeleteMenuItem(!read.presets.empty() && lastIsUser);
    }
}

void SaveEnvelopePresetsTo(const std::filesystem::path& file) {
    const PresetListState& s = ThePresetListState();
    std::vector<EnvelopePreset> all;
    all.reserve(s.list.size());
    for (const auto& p : s.list) all.push_back(*p);
    const std::vector<uint8_t> bytes = WriteEnvelopePresetFile(all);
    plat::writeFileAtomic(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void AddEnvelopePreset(std::unique_ptr<EnvelopePreset> preset) {
    if (!preset) return;
    PresetListState& s = ThePresetListState();
    // A preset of the same name goes first, with its combo entry.
    for (int32_t i = 0; i < Count(s); ++i) {
        if (s.list[static_cast<size_t>(i)]->name == preset->name) {
            if (!s.list[static_cast<size_t>(i)]->builtIn) --s.userCount;
            s.list.erase(s.list.begin() + i);
            if (s.controls) s.controls->ComboDelete(i);
            break;
        }
    }
    // The position is worked out after the removal, since that can lower the user count. With 2
    // user and 3 built-in presets, a new user preset lands at 2 and moves the built-in ones up,
    // while a new built-in one lands at 5.
    int32_t index;
    // Copied because the preset has been moved away by the time the combo needs its name.
    const std::string name = preset->name;
    if (preset->builtIn) {
        index = Count(s);
        s.list.push_back(std::move(preset));
        if (s.controls) s.controls->ComboAdd(name);
    } else {
        index = s.userCount;
        s.list.insert(s.list.begin() + index, std::move(preset));
        ++s.userCount;
        if (s.controls) s.controls->ComboInsert(index, name);
    }
    s.current = Clamp(s, index);
    if (s.controls) s.controls->ComboSelect(s.current);
    UpdatePresetDeleteUI();
}

// An index of -1 stands for the current preset. The list keeps ownership, so the pointer is good
// only until that preset is deleted or replaced.
const EnvelopePreset* GetEnvelopePreset(int32_t index) {
    const PresetListState& s = ThePresetListState();
    if (index == -1) index = s.current;
    if (index < 0 || index >= Count(s)) return nullptr;
    return s.list[static_cast<size_t>(index)].get();
}

void SetCurrentEnvelopePreset(int32_t index) {
    PresetListState& s = ThePresetListState();
    s.current = Clamp(s, index);
}

int32_t SkipPresetSeparator(int32_t index) { return index == ThePresetListState().userCount ? index + 1 : index; }

bool EnvelopePresetNameExists(std::string_view name) {
    for (const auto& p : ThePresetListState().list)
        if (p->name == name) return true;
    return false;
}

bool CurrentPresetIsUser() {
    const EnvelopePreset* p = GetEnvelopePreset(-1);
    return p && !p->builtIn;
}

void DeleteEnvelopePreset() {
    if (!CurrentPresetIsUser()) return;
    PresetListState& s = ThePresetListState();
    const int32_t removed = s.current;
    s.list.erase(s.list.begin() + removed);
    --s.userCount;
    if (s.controls) s.controls->ComboDelete(removed);
    if (s.current >= Count(s)) s.current = s.list.empty() ? 0 : Count(s) - 1;
    if (s.current == 0 && s.userCount == 0 && Count(s) > 1) s.current = 1;  // past the separator
    if (s.controls) s.controls->ComboSelect(s.current);
    UpdatePresetDeleteUI();
    SaveEnvelopePresets();
}

void FillPresetCombo() {
    PresetListState& s = ThePresetListState();
    if (!s.controls) return;
    s.controls->ComboReset();
    // Adding in list order makes combo positions equal list indices, which the selection calls
    // rely on.
    for (const auto& p : s.list) s.controls->ComboAdd(p->name);
    s.controls->ComboSelect(s.current);
    UpdatePresetDeleteUI();
}

void UpdatePresetDeleteUI() {
    PresetListState& s = ThePresetListState();
    if (!s.controls) return;
    const bool user = CurrentPresetIsUser();
    s.controls->EnableDeleteControl(user);
    s.controls->EnableDeleteMenuItem(user);
}

void EnvelopePresetComboSelected(int32_t index) {
    PresetListState& s = ThePresetListState();
    index = SkipPresetSeparator(index);
    if (s.controls) s.controls->ComboSelect(index);
    s.current = Clamp(s, index);
    UpdatePresetDeleteUI();
}

std::vector<PreviewPoint> EnvelopePresetPreview(const EnvelopePreset& preset, int32_t w, int32_t h) {
    std::vector<PreviewPoint> out;
    const size_t n = preset.points.size();
    if (n == 0) return out;
    constexpr Fixed kFiveSixths = 54613;
    const Fixed bw = preset.right - preset.left, bh = preset.bottom - preset.top;
    // The outline is fitted into five sixths of the area (54613 / 65536), and the smaller scale
    // serves both axes to keep its proportions. For w = h = 120 and bounds 200 by 100, sx is about
    // 0.5 and sy about 1.0, so it is drawn about 100 by 50.
    const Fixed sx = FixedDiv(FixedMul(w * kFixedOne, kFiveSixths), bw);
    const Fixed sy = FixedDiv(FixedMul(h * kFixedOne, kFiveSixths), bh);
    const Fixed scale = std::min(sx, sy);
    const Fixed cx = preset.left + bw / 2, cy = preset.top + bh / 2;
    auto device = [&](const FixedPoint& p) {
        const Fixed x = FixedMul(p.x - cx, scale) + w * kFixedHalf;
        const Fixed y = FixedMul(p.y - cy, scale) + h * kFixedHalf;
        // The shift drops the fraction, and subtracting from h turns the y axis over.
        return PreviewPoint{x >> 16, h - (y >> 16)};
    };
    out.reserve(3 * n + 1);
    // Each segment gives its anchor, its outgoing handle and the next point's incoming handle, the
    // order of a Bezier chain; the modulus leads the last segment back to the first point. Four
    // points give 13 entries with the closing anchor.
    for (size_t i = 0; i < n; ++i) {
        out.push_back(device(preset.points[i].anchor));
        out.push_back(device(preset.points[i].out));
        out.push_back(device(preset.points[(i + 1) % n].in));
    }
    out.push_back(device(preset.points[0].anchor));
    return out;
}

int32_t EnvelopePresetCount() { return Count(ThePresetListState()); }
int32_t EnvelopePresetUserCount() { return ThePresetListState().userCount; }
int32_t CurrentEnvelopePresetIndex() { return ThePresetListState().current; }

}  // namespace iw
