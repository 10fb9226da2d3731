#pragma once
// The lens fill page LensFlEd: lens fills of six modes (transparency,
// magnify, lighten, darken, invert, monochrome) with an amount (field and
// scroll bar), a colour for transparency and monochrome, an optional
// centre point taken from the selection and two options. A new mode, a
// well's colour, the option boxes and the end of a scroll apply at once;
// typed amounts and centres are read when the page applies (Enter too).

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class LensFill;

class LensFlEd : public FillEd {
    IW_OBJECT_CLASS(LensFlEd, classid::kLensFlEd)
public:
    LensFlEd() = default;
    ~LensFlEd() override;
    void SetAttribute(Object* fill) override;
    OPtr<Object> BuildAttribute() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kLensFlEdAide; }
    Object* CreateAide() override;
    // A new lens of the mode from the fill (a lens keeps its parameters,
    // any other fill gives its colour).
    OPtr<LensFill> MakeDefaultLensFill(Object* fill, int16_t mode);
    void ChangeLensMode(int16_t mode);
    LensFill* GetWorkingFill() const { return working_; }

private:
    void SetWorking(LensFill* fill);
    LensFill* working_ = nullptr;  // retained
};

class LensFlEdAide : public FillEdAide {
    IW_OBJECT_CLASS(LensFlEdAide, classid::kLensFlEdAide)
public:
    static constexpr int32_t kTemplate = 20510, kStyleTemplate = 20560, kModeList = 20510;
    static constexpr uint32_t kMode = 201, kColorWell = 202, kMonoWell = 216, kCenterBox = 217, kOption1 = 222,
                              kOption2 = 223, kCenterX = 219, kCenterY = 221;

    LensFlEdAide() = default;
    ~LensFlEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // The mode of list 201's entry (0 without a window).
    int16_t GetMode();
    int16_t GetCurrentMode() const { return mode_; }
    void ShowLensFill(LensFill* lens);
    void ReadLensFill(LensFill* lens);
    void OnColorChanged(Object* color) override;
    LensFill* GetShownFill() const { return shown_; }
    // The amount field and scroll bar of a mode (0 for none).
    static uint32_t AmountField(int16_t mode);
    static uint32_t AmountBar(int16_t mode);

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetOther(plat::Event& e) override;

private:
    void ShowModeControls(int16_t mode);
    void SetShown(LensFill* lens);
    void AmountTyped(uint32_t field);
    LensFill* shown_ = nullptr;  // retained
    int16_t mode_ = 0;
    bool filling_ = false;
};

LensFlEd* NewLensFlEd();

}  // namespace iw
