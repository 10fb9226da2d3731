#pragma once
// The PostScript fill page PSFlEd (292) and stroke page PSLnEd (295): a
// colour (well 201) and the user's PostScript code (203 on the fill page,
// 204 on the stroke page), the stroke page also a width (combo 299 with the
// stock weights). Each apply builds a new PSFill or PSLine that the page
// base gives to the selection as one step.
//
// The fill page applies when a colour is chosen in the well and when the
// code field loses the focus; Enter does not apply there. The stroke page
// applies on Enter (then activates the main window), a chosen colour, the
// code field losing the focus and a stock weight chosen in the list.
//
// The code is stored whole, as loaded or typed: a document may hold code
// of any length, and a long procedure is never cut short on apply. A code
// field left as it was shown applies nothing (no empty undo steps).

#include <cstdint>
#include <string>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class PSFlEd : public FillEd {
    IW_OBJECT_CLASS(PSFlEd, classid::kPSFlEd)
public:
    PSFlEd() = default;
    // The fill's colour (the selection's fill colour without one) and, for
    // a PostScript fill, its code; else the text "fill".
    void SetAttribute(Object* fill) override;
    // A new PSFill of the colour and the code.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kPSFlEdAide; }
    Object* CreateAide() override;
};

class PSFlEdAide : public FillEdAide {
    IW_OBJECT_CLASS(PSFlEdAide, classid::kPSFlEdAide)
public:
    static constexpr int32_t kTemplate = 20504, kStyleTemplate = 20564, kHelpTopic = 150;
    static constexpr uint32_t kWell = 201, kCode = 203;

    PSFlEdAide() = default;
    PSFlEdAide(const PSFlEdAide& other);
    ~PSFlEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // The held colour and the code field's text; false (both untouched)
    // without a window.
    bool GetValues(OPtr<Object>* color, std::string* code);
    void SetColor(Object* color);
    void ShowValues(Object* color, const std::string& code);
    Object* GetColor() const { return color_; }
    void OnColorChanged(Object* color) override;
    // The well shows the held colour.
    void RedrawEditor();

protected:
    void OnSheetInit() override { RedrawEditor(); }
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    Object* color_ = nullptr;  // retained
    std::string shownCode_;
};

class PSLnEd : public LineEd {
    IW_OBJECT_CLASS(PSLnEd, classid::kPSLnEd)
public:
    PSLnEd() = default;
    // The stroke's colour (the selection's stroke colour without one) and
    // width (1.0 without a stroke) and, for a PostScript stroke, its code;
    // else the text "stroke".
    void SetAttribute(Object* stroke) override;
    // A new PSLine of the colour, the width and the code.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kPSLnEdAide; }
    Object* CreateAide() override;
};

class PSLnEdAide : public LineEdAide {
    IW_OBJECT_CLASS(PSLnEdAide, classid::kPSLnEdAide)
public:
    static constexpr int32_t kTemplate = 20521, kStyleTemplate = 20571, kHelpTopic = 135;
    static constexpr uint32_t kWell = 201, kWidthLabel = 202, kCode = 204, kWidth = 299;

    PSLnEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    void GetWidthControlIds(uint32_t* first, uint32_t* second) override {
        *first = kWidth;
        *second = kWidthLabel;
    }
    // The code field's text; false without a window.
    bool GetCode(std::string* code);
    void ShowCode(const std::string& code);
    void SetColor(Object* color) override;
    void OnColorChanged(Object* color) override;
    void RedrawEditor();

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    std::string shownCode_;
};

}  // namespace iw
