#pragma once
// The transform panel: one floating panel (the switch, panel id 453) whose
// page buttons choose among the pages of the transform tools: move,
// rotate, scale, skew and reflect. Each page is a manager (XformPanel and its
// subclasses) with a page aide that runs the page's sheet (a dialog
// template of the language resources). A page shows the value of its board
// key ("XformRotate", "XformScale", "XformSkew", "XformReflect") as soon as
// it is shown and whenever the key changes, so the page shows what the tool
// just did; Apply publishes the page's values and transforms the selection
// with the page's matrix about the page's centre as one command.
//
// Items shared by every sheet: centre x 120 and y 124 (in the document's
// units), the option boxes 127 contents, 128 fills, 129 lines, copies 134,
// Apply 1. Values on the keys are texts written through std::to_chars
// ("%.10f", trailing zeros removed; pairs "%.10f %.10f"); the scale page
// shows percentages and the skew page degrees.

#include <cstdint>
#include <memory>

#include "Core/Math/FixedMatrix.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/PanelGroups.h"

namespace iw {

class MString;
class UnitHandler;
struct TransformRecord;

// The sheet templates of the pages.
inline constexpr int32_t kXformPageCount = 5;
inline constexpr int32_t kMoveSheetTemplate = 20130;
inline constexpr uint32_t kMoveHorizontalItem = 121, kMoveVerticalItem = 125;
inline constexpr int32_t kRotateSheetTemplate = 20132, kScaleSheetTemplate = 20133, kSkewSheetTemplate = 20134,
                         kReflectSheetTemplate = 20131, kXformSwitchTemplate = 20135;
// The switch panel's page buttons (move, rotate, scale, skew, reflect) and
// its help topic.
inline constexpr uint32_t kXformMoveButton = 30001, kXformReflectButton = 30005;
inline constexpr int32_t kXformHelpTopic = 147;
// Window > Transform (the switch panel's close box goes through it).
inline constexpr uint32_t kXformMenuCommand = 338;
// The sheets' items.
inline constexpr uint32_t kXformCentreXItem = 120, kXformCentreYItem = 124, kXformContentsItem = 127,
                          kXformFillsItem = 128, kXformLinesItem = 129, kXformCopiesItem = 134,
                          kXformApplyItem = 1;
inline constexpr uint32_t kRotateAngleItem = 113, kReflectAngleItem = 112, kScaleUniformBoxItem = 130,
                          kScaleUniformItem = 131, kScaleHorizontalItem = 108, kScaleVerticalItem = 111,
                          kSkewHorizontalItem = 108, kSkewVerticalItem = 111;
// The command name of Apply (item of the command-name list).
inline constexpr int32_t kXformApplyCommandItem = 47;
// The smallest factor the scale page builds or publishes (one percent).
inline constexpr Fixed kScalePageMinimum = 655;

// The page aide: the sheet's dialog window and the shared items. Every
// operation does nothing (getters answer their defaults) without a window.
class XformPanelAide : public DialogAide {
    IW_OBJECT_CLASS(XformPanelAide, classid::kXformPanelAide)
public:
    XformPanelAide() = default;
    // The centre fields in the document's units (points without one).
    void GetCentre(Fixed* x, Fixed* y) const;
    void ShowCentre(Fixed x, Fixed y);
    void SetOptionBox(uint32_t item, bool on);
    // Field 134 as a 16-bit integer; 0 when it does not parse or is negative.
    int16_t GetCopies() const;
    void SetCopies(int32_t copies);
    // The page's button id (30001 to 30005).
    int16_t GetSheetKind() const { return sheetKind_; }
    void SetSheetKind(int16_t kind) { sheetKind_ = kind; }
    // The sheet and the switch panel that holds it (its Apply and page
    // buttons) take the same enabled state.
    void Enable(bool flag) override;

private:
    int16_t sheetKind_ = 0;
};

class RotatePanelAide : public XformPanelAide {
    IW_OBJECT_CLASS(RotatePanelAide, classid::kRotatePanelAide)
public:
    // Item 113 as a sum of numbers, clamped to +-32767; 0 when it does not
    // parse.
    Fixed GetAngle() const;
    // Four decimals.
    void SetAngle(Fixed angle);
};

class ReflectPanelAide : public XformPanelAide {
    IW_OBJECT_CLASS(ReflectPanelAide, classid::kReflectPanelAide)
public:
    // Item 112 reduced into 0..360 ("-90" is 270).
    Fixed GetAngle() const;
    // Two decimals, trailing zeros and point removed.
    void SetAngle(Fixed angle);
};

class ScalePanelAide : public XformPanelAide {
    IW_OBJECT_CLASS(ScalePanelAide, classid::kScalePanelAide)
public:
    // The factors (1.0 = 100 %): with box 130 both from item 131, otherwise
    // from items 108 and 111; an unreadable field counts 100 %.
    void GetScale(Fixed* sx, Fixed* sy) const;
    // 108, 111 and 131 as percentages with two decimals; box 130 checked
    // when both are equal; then the sheet hears a click on 130.
    void SetScale(Fixed sx, Fixed sy);
    // Shows 131 (checked) or 108 and 111 with their labels.
    void ShowUniformFields(bool uniform);
};

class SkewPanelAide : public XformPanelAide {
    IW_OBJECT_CLASS(SkewPanelAide, classid::kSkewPanelAide)
public:
    // Items 108 and 111 in degrees, each reduced into 0..360.
    void GetSkewAngles(Fixed* ax, Fixed* ay) const;
    void SetSkewAngles(Fixed ax, Fixed ay);
};

// The page base: the shared keys, the option bits and Apply.
class XformPanel : public VeltoPanel {
    IW_OBJECT_CLASS(XformPanel, classid::kXformPanel)
public:
    XformPanel() = default;
    ~XformPanel() override;
    // The shared keys ("XformCenter", "XformCopies", the option
    // preferences), then the page's own key; "CurrentDocMan" moves the
    // page to that document's "SelectionInfo", whose changes set the centre.
    void Notify(Object* key, Object* value) override;
    // Subscribes to the shared keys and to the page's key, each delivered at
    // once, so that the page shows the current values, and to the current
    // document's selection.
    void Show() override;
    // Stops listening to the document's selection.
    void LeaveDocument();
    // The centre of the selection's bounds (the handle tool's centre while
    // it is the current tool) published as "XformCenter", unless Apply is
    // transforming the selection; nothing without a selection.
    void OnSelectionInfo(Object* info);
    // Option 1 with "TransformFills", 4 with "TransformContents".
    void FillXformOptions(void* record) override;
    // The page's matrix about the centre into the record; nothing here.
    virtual void BuildMatrix(TransformRecord* record);
    // Publishes "XformCenter" and "XformCopies" from the shared fields;
    // the pages add their own key.
    virtual void StoreValues();
    // StoreValues, then the page's transform of the unlocked selection (or
    // of the selection with copies) as one command named by item 47, with
    // the centre before and after; with Shift held the transform panel is
    // hidden after. Errors are reported with that name, and of the keys
    // only "XformCenter" and "XformCopies" keep the fields' values.
    void Apply();
    // The page's board key and sheet template.
    virtual const char* GetPageKey() const { return nullptr; }
    virtual int32_t GetSheetTemplate() const { return 0; }
    // Shows a value of the page's key in the fields; nothing here.
    virtual void ShowValue(MString* value) { (void)value; }
    // The current document's units changed; nothing here.
    virtual void OnUnitsChanged(Object* units) { (void)units; }
    XformPanelAide* GetPageAide();
    // "XformCopies" back to 0 (a page attached or hidden starts without
    // copies).
    void ResetCopies();
    // The centre of the shared fields.
    FixedPoint ReadCentre();

private:
    void ListenToDocument(Object* doc);

    OPtr<Object> selectionBoard_;  // the board whose "SelectionInfo" the page hears
    bool applying_ = false;
};

class RotatePanel : public XformPanel {
    IW_OBJECT_CLASS(RotatePanel, classid::kRotatePanel)
public:
    int32_t GetAideClassId() override { return classid::kRotatePanelAide; }
    Object* CreateAide() override;
    void BuildMatrix(TransformRecord* record) override;
    void StoreValues() override;
    const char* GetPageKey() const override { return "XformRotate"; }
    int32_t GetSheetTemplate() const override { return kRotateSheetTemplate; }
    void ShowValue(MString* value) override;
};

class ReflectPanel : public XformPanel {
    IW_OBJECT_CLASS(ReflectPanel, classid::kReflectPanel)
public:
    int32_t GetAideClassId() override { return classid::kReflectPanelAide; }
    Object* CreateAide() override;
    void BuildMatrix(TransformRecord* record) override;
    void StoreValues() override;
    const char* GetPageKey() const override { return "XformReflect"; }
    int32_t GetSheetTemplate() const override { return kReflectSheetTemplate; }
    void ShowValue(MString* value) override;
};

class ScalePanel : public XformPanel {
    IW_OBJECT_CLASS(ScalePanel, classid::kScalePanel)
public:
    int32_t GetAideClassId() override { return classid::kScalePanelAide; }
    Object* CreateAide() override;
    // Also option 2 with "TransformLines".
    void FillXformOptions(void* record) override;
    // Factors of at least 0.01.
    void BuildMatrix(TransformRecord* record) override;
    void StoreValues() override;
    const char* GetPageKey() const override { return "XformScale"; }
    int32_t GetSheetTemplate() const override { return kScaleSheetTemplate; }
    void ShowValue(MString* value) override;
};

class SkewPanel : public XformPanel {
    IW_OBJECT_CLASS(SkewPanel, classid::kSkewPanel)
public:
    int32_t GetAideClassId() override { return classid::kSkewPanelAide; }
    Object* CreateAide() override;
    void BuildMatrix(TransformRecord* record) override;
    // Publishes the tangents of the two angles.
    void StoreValues() override;
    const char* GetPageKey() const override { return "XformSkew"; }
    int32_t GetSheetTemplate() const override { return kSkewSheetTemplate; }
    // Tangents shown as angles.
    void ShowValue(MString* value) override;
};

// The move page (254): the horizontal and vertical distances (items 121
// and 125, plain lengths in the document's units, no ruler origin) kept in
// "XformMove" (and in the preference of that name for the next run);
// applying moves the selection by exactly those distances.
class MovePanelAide : public XformPanelAide {
    IW_OBJECT_CLASS(MovePanelAide, classid::kMovePanelAide)
public:
    // 0 and 0 without a sheet.
    void ReadMove(Fixed* horizontal, Fixed* vertical, const UnitHandler* units) const;
    void ShowMove(Fixed horizontal, Fixed vertical, const UnitHandler* units);
};

class MovePanel : public XformPanel {
    IW_OBJECT_CLASS(MovePanel, classid::kMovePanel)
public:
    int32_t GetAideClassId() override { return classid::kMovePanelAide; }
    Object* CreateAide() override;
    // The translation by the two distances.
    void BuildMatrix(TransformRecord* record) override;
    void StoreValues() override;
    const char* GetPageKey() const override { return "XformMove"; }
    int32_t GetSheetTemplate() const override { return kMoveSheetTemplate; }
    void ShowValue(MString* value) override;
    // The remembered distances shown again in the new units.
    void OnUnitsChanged(Object* units) override;
};
MovePanel* NewMovePanel();
MovePanelAide* NewMovePanelAide();

// The pages: NewRotatePanel and NewReflectPanel answer null when the page
// cannot be made or initialised; NewScalePanel and NewSkewPanel raise -108
// when memory runs out and pass an initialisation error on (the half-made
// page released). The aide creators raise as the latter two.
RotatePanel* NewRotatePanel();
ReflectPanel* NewReflectPanel();
ScalePanel* NewScalePanel();
SkewPanel* NewSkewPanel();
RotatePanelAide* NewRotatePanelAide();
ReflectPanelAide* NewReflectPanelAide();
ScalePanelAide* NewScalePanelAide();
SkewPanelAide* NewSkewPanelAide();

// The transform panel (panel id 453): one floating panel (the switch
// panel, template 20135) with a row of five page buttons, 30001 move to
// 30005 reflect, over the sheet of the page shown. Only the page shown has
// an aide and a sheet: choosing another page deletes the previous page's
// aide (and its sheet) and makes the new page's. Apply (item 1 of a sheet)
// goes to the switch panel, which applies the current page.
class XformSwitch;
class TransformSwitchPanel : public IWKUIPanel {
public:
    explicit TransformSwitchPanel(XformSwitch* owner);
    intptr_t _Dispatch(plat::Event& e) override;
    void Forget() { owner_ = nullptr; }

private:
    XformSwitch* owner_;
};

class XformSwitch : public VeltoPanel {
    IW_OBJECT_CLASS(XformSwitch, classid::kXformSwitch)
public:
    XformSwitch();
    ~XformSwitch() override;
    // Makes the five pages, then the switch panel window unless its making
    // was deferred (MarkSwitchPanelDeferred) to the first page shown.
    Object* Init(int32_t classId) override;
    // A page's class id: that page becomes the current page and is shown;
    // any other id shows the current page.
    void SwitchTo(int32_t classId) override;
    // Shows the panel window (made when there is none) and the current page.
    void Show() override;
    void Hide() override;
    // The page of a class id (254, 352, 355, 365, 375), or null.
    XformPanel* GetPage(int32_t classId) const;
    XformPanel* GetPageAt(int32_t index) const;
    XformPanel* GetCurrentPage() const;
    int32_t GetPageIndex() const { return index_; }
    TransformSwitchPanel* GetSwitchPanel() const { return panel_.get(); }
    plat::WindowId GetPanelWindow() const;
    // A page button's command: 30002 to 30005 choose pages 1 to 4, any other
    // command page 0.
    void ChoosePage(uint32_t command);
    // Makes the switch panel window; false when the template cannot be made.
    bool CreateSwitchPanelWindow();
    // The new page index; with a window and a new index, the previous
    // page's aide is detached and deleted.
    void SetPageIndex(int32_t index);
    // Makes the window when it was deferred, activates it, gives the current
    // page an aide and a sheet when it has none and fills it from the board,
    // and checks the page's button.
    void ShowPage();
    // The page's sheet (its template as a child dialog of the switch panel,
    // under the page buttons); the aide's sheet kind is the page's button.
    // An index outside 1 to 4 makes the move page.
    bool CreateTransformSheet(XformPanelAide* aide, int32_t index);
    // Apply of the current page, then the main window is activated.
    void ApplyCurrentPage();
    // The switch panel window is being destroyed.
    void WindowGone();

private:
    void DropPageAide(int32_t index);

    OPtr<XformPanel> pages_[kXformPageCount];
    int32_t index_ = 0;
    XformPanelAide* shown_ = nullptr;  // the aide whose sheet is shown (not retained)
    std::unique_ptr<TransformSwitchPanel> panel_;
};

// The sheet procedure of a page: context help first, then the sheet's
// own items; Apply goes to the switch panel. Exceptions are swallowed.
plat::WndProc TransformSheetProc(XformPanel* page, XformPanelAide* aide);

// -108 when memory runs out.
XformSwitch* NewXformSwitch();

// The transform panel (453) and its five pages (254, 352, 355, 365, 375):
// asking for any of them shows the one transform panel.
bool IsTransformPanelId(int32_t classId);

}  // namespace iw
