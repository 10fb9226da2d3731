#pragma once
// The custom fill page CFillEd: the ten built-in procedural fills (bricks,
// tiger teeth, hatch, noise, black and white noise, top noise, squares,
// circles, random leaves, random grass). The type list 201 chooses the
// procedure; each type shows its own group of wells and fields (controls
// 202 ... 274). A new type, a changed well colour or the hatch box applies
// at once; the fields are read whenever the page applies (Enter too).
//
// The type last chosen is kept for the run: a fill that is not a custom
// fill shows as a new fill of that type (black and white noise before any
// choice).

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class CustomProc;

inline constexpr int16_t kCustomFillTypes = 10;
// The procedure name of a custom fill type, empty for other numbers.
const char* CustomFillTypeName(int16_t type);
// The type of a custom fill by its procedure name, -1 when none.
int16_t CustomFillTypeOf(const CustomProc* fill);
// The type the page gives new fills (4 before any choice).
int16_t RecordedCustomFillType();

class CFillEd : public FillEd {
    IW_OBJECT_CLASS(CFillEd, classid::kCFillEd)
public:
    CFillEd() = default;
    ~CFillEd() override;
    // A copy of a custom fill, or a new fill of the current type in the
    // fill's colours (the selection's or current colour and white without).
    void SetAttribute(Object* fill) override;
    // A copy of the working fill with the fields read into it.
    OPtr<Object> BuildAttribute() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kCFillEdAide; }
    Object* CreateAide() override;
    // A new CustomProc of the type in the colours of the fill (a real fill
    // only), defaults for the rest.
    OPtr<CustomProc> MakeDefaultCustomFill(Object* fill, int16_t type);
    // The working fill becomes a default fill of the type, shown.
    void ChangeCustomFillType(int16_t type);
    CustomProc* GetWorkingFill() const { return working_; }

private:
    void SetWorking(CustomProc* fill);
    CustomProc* working_ = nullptr;  // retained
};

class CFillEdAide : public FillEdAide {
    IW_OBJECT_CLASS(CFillEdAide, classid::kCFillEdAide)
public:
    static constexpr int32_t kTemplate = 20505, kStyleTemplate = 20565, kTypeList = 20505;
    static constexpr uint32_t kType = 201, kFirstControl = 202, kLastControl = 274;

    CFillEdAide() = default;
    ~CFillEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // The current type, recorded for new fills (4 while none).
    int16_t GetChosenType();
    int16_t GetCurrentType() const { return type_; }
    void ShowCustomFill(CustomProc* fill);
    // The fields of the current type, clamped and written back, into the
    // fill's parameters.
    void ReadCustomFill(CustomProc* fill);
    void RefreshCustomFillWells();
    void OnColorChanged(Object* color) override;
    CustomProc* GetShownFill() const { return shown_; }

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    void ShowTypeControls(int16_t before, int16_t after);
    void SetShown(CustomProc* fill);
    CustomProc* shown_ = nullptr;  // retained
    int16_t type_ = -1;
    bool filling_ = false;
};

CFillEd* NewCFillEd();

}  // namespace iw
