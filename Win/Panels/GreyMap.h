#pragma once
// The working record of the image grey-map dialog (GreyMapEdit): the grey
// map of a placed one-bit or grey image as n levels of 0 (black) to 200
// (white), n = 2 for one bit per sample and 16 otherwise, stored in the
// element's "LightControl" attribute as a Data blob of n big-endian 16-bit
// entries. The record holds the map being edited, the map the dialog opened
// with, the mode, and the lightness and contrast that the steppers apply to
// the reference map (the map as the last direct edit left it).
//
// Nothing here draws or touches a window; GreyMapDialog.cpp puts the record
// on the dialog's controls.

#include <array>
#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class Element;

inline constexpr int32_t kGreyMapBlack = 0;
inline constexpr int32_t kGreyMapWhite = 200;
inline constexpr int32_t kGreyMapContrastNeutral = 50;
inline constexpr int32_t kGreyMapContrastMax = 100;
inline constexpr int32_t kGreyMapLightnessLimit = 200;
inline constexpr int32_t kGreyMapValueLimit = 32767;

// The mode radio buttons of the dialog; 118 and 119 are the two-level modes.
inline constexpr uint32_t kGreyModeTwoLevelA = 118, kGreyModeTwoLevelB = 119, kGreyModeTransparent = 120,
                          kGreyModeGrey = 121;

// gain[c] = round(64 tan(min(0.9 c, 88) degrees)) for c = 0..100: 64 at the
// neutral 50, 1833 from 98 on.
const std::array<int32_t, 101>& GreyMapGainTable();

// The map an element carries: its "LightControl" entries (a stored map of a
// transparent image forced to two levels: below 100 black, else white), or
// without one the linear ramp 200 i / (n - 1) rounded; a transparent image
// without a map has its first half black and its second white. Entries
// missing from a short blob repeat the last one read.
std::vector<int32_t> ReadGreyMap(const Object* lightControl, int32_t levels, bool transparent);
// A Data blob of the entries limited to 0..200, big-endian. -108 when
// memory runs out.
OPtr<Object> MakeGreyMapData(const std::vector<int32_t>& map);
// Sets the element's "LightControl" to the map through one undoable
// property command run by the document. Does nothing without a document
// or element.
void ApplyGreyMap(DocMan* document, Element* image, const std::vector<int32_t>& map);

class GreyMapEdit {
public:
    // bitsPerSample 1 gives two levels, anything else sixteen. The opening
    // map as ReadGreyMap gives it; the mode 1 for a one-bit image, 2 for a
    // transparent grey image and 3 for a grey one, with its radio button
    // (120 for mode 2, 121 for mode 3, else 118) checked.
    GreyMapEdit(int32_t bitsPerSample, bool transparent, const Object* lightControl);

    int32_t Levels() const { return static_cast<int32_t>(bars_.size()); }
    bool IsOneBit() const { return oneBit_; }
    int32_t Mode() const { return mode_; }
    uint32_t CheckedMode() const { return checked_; }
    void SetCheckedMode(uint32_t radio) { checked_ = radio; }
    bool IsTwoLevel() const { return checked_ == kGreyModeTwoLevelA || checked_ == kGreyModeTwoLevelB; }

    // The displayed values: may lie outside 0..200 after a contrast or
    // lightness step; drawn and stored limited to it.
    const std::vector<int32_t>& Bars() const { return bars_; }
    const std::vector<int32_t>& OpeningMap() const { return opening_; }
    std::vector<int32_t> ClippedMap() const;
    int32_t Contrast() const { return contrast_; }
    int32_t Lightness() const { return lightness_; }
    int32_t Selected() const { return selected_; }
    bool Changed() const { return changed_; }
    void ClearChanged() { changed_ = false; }

    // One bar set to a value (snapped to 0 or 200 in the two-level modes;
    // for a one-bit image there the other bar takes the opposite level).
    // Answers the indices whose value changed.
    std::vector<int32_t> SetBar(int32_t index, int32_t value);
    // Bars from..to (either order) set to one value, as a drag across them.
    std::vector<int32_t> SetBars(int32_t from, int32_t to, int32_t value);
    void Select(int32_t index);
    // The arrow keys: the selection moved by count within the bars, or the
    // selected value changed by count (two-level: to white up, black down).
    void MoveSelection(int32_t count);
    std::vector<int32_t> StepSelected(int32_t count);
    // The end of a direct edit: the bars become the reference, the contrast
    // neutral and the lightness 0.
    void EndEdit();

    // Lightness and contrast steps of +1 or -1 (limited to -200..200 and
    // 0..100); nothing in the two-level modes. Answer the changed bars.
    std::vector<int32_t> StepLightness(int32_t delta);
    std::vector<int32_t> StepContrast(int32_t delta);

    enum class Preset { kNormal, kNegative, kPosterise, kSolarise };
    void ApplyPreset(Preset preset);
    // The opening map and mode back; changed set.
    void Reset();

private:
    std::vector<int32_t> SetAll(const std::vector<int32_t>& values);
    std::vector<int32_t> Recompute();
    void TakeReference();

    bool oneBit_ = false;
    int32_t mode_ = 3;
    uint32_t checked_ = kGreyModeGrey;
    uint32_t openingChecked_ = kGreyModeGrey;
    std::vector<int32_t> opening_;
    std::vector<int32_t> bars_;
    std::vector<int32_t> reference_;
    int32_t smallest_ = 0;  // indices into the reference
    int32_t largest_ = 0;
    int32_t midpoint_ = 100;
    int32_t contrast_ = kGreyMapContrastNeutral;
    int32_t lightness_ = 0;
    int32_t offset_ = 0;
    int32_t selected_ = 0;
    bool changed_ = false;
};

}  // namespace iw
