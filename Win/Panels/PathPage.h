#pragma once
// The path page PathEd (314) of the object inspector: the path's closed
// (502) and even-odd (501) flags, its flatness (503, a whole number 0 to
// 100 typed as numbers joined by + and -) and point count (504); for the
// selected points their point type (radios 30020 curve, 30021 corner,
// 30022 connector, none checked for a mixed selection), automatic curvature
// (512) and the retraction of either handle (buttons 30023 incoming, 30024
// outgoing); with exactly one point selected its location (515 x, 517 y)
// in the document's units.
//
// A click on a check box, a radio or a retract button applies at once;
// Enter applies and activates the main window; leaving an edited field
// applies (a field left as it was shown applies nothing, so that moving
// through the fields adds no empty undo steps). Every apply is one undoable
// step on the path.

#include <cstdint>
#include <string>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class PathEd : public ElemEd {
    IW_OBJECT_CLASS(PathEd, classid::kPathEd)
public:
    PathEd() = default;
    // Shows the path's flags, flatness and count and the values of its
    // selected points.
    void SetElement(Element* element) override;
    // Writes what differs into the command's copy of the path.
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kPathEdAide; }
    Object* CreateAide() override;
};

class PathEdAide : public ElemEdAide {
    IW_OBJECT_CLASS(PathEdAide, classid::kPathEdAide)
public:
    static constexpr int32_t kTemplate = 20225, kHelpTopic = 131;
    static constexpr uint32_t kEvenOdd = 501, kClosed = 502, kFlatness = 503, kCount = 504, kTypeCaption = 505,
                              kHandleCaption = 509, kAutomatic = 512, kLocationCaption = 513, kXCaption = 514,
                              kX = 515, kYCaption = 516, kY = 517, kCurve = 30020, kCorner = 30021,
                              kConnector = 30022, kRetractIn = 30023, kRetractOut = 30024;

    PathEdAide() = default;
    PathEdAide(const PathEdAide& other)
        : ElemEdAide(), radio_(other.radio_), retractIn_(other.retractIn_), retractOut_(other.retractOut_) {}
    VeltoAide* InitAide(int32_t classId) override;

    // Without a window: closed 1, even-odd 0, flatness 0.
    void GetPathValues(int16_t* closed, int16_t* evenOdd, int16_t* flatness);
    // The type of the remembered radio (-1 for none), the automatic box and
    // the two retract requests, which reading clears.
    void GetPointValues(int16_t* type, int16_t* automatic, bool* retractIn, bool* retractOut);
    // The location fields in the document's units; false without a window.
    // A field left as it was shown gives the shown value back exactly, so
    // that applying something else does not move the point by the
    // rounding of its text.
    bool GetLocation(Fixed* x, Fixed* y);
    void HidePointControls();
    void HideLocation();
    void ShowPathValues(int16_t closed, int16_t evenOdd, int16_t flatness);
    void ShowPointCount(int16_t count);
    // Remembers and checks the radio of the type (-1: none checked) and
    // shows the point controls.
    void ShowPointValues(int16_t type, bool allAutomatic);
    void ShowLocation(Fixed x, Fixed y);
    // The location fields read in the old units and written in the new.
    void SetTarget(Object* units) override;

    int16_t RememberedRadio() const { return radio_; }
    // The flatness of a text: numbers joined by + and -, held within
    // 0 ... 100 and truncated; a text that is no number gives 0.
    static int16_t FlatnessOfText(const std::string& text);

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    void Apply();
    // The field's text as it was last shown.
    void NoteShown(uint32_t id);
    bool ChangedSinceShown(uint32_t id);

    int16_t radio_ = 0;
    bool retractIn_ = false;
    bool retractOut_ = false;
    std::string shown_[3];  // flatness, x, y
    Fixed shownLocation_[2] = {};
};

PathEd* NewPathEd();

}  // namespace iw
